#pragma once
// The translated VarnoOS program.

#include <cstdint>

struct BasicString;

// The program's variables; the strings start empty and the integers at 0.
struct ProgramVariables {
    BasicString* boot_answer = nullptr;
    BasicString* app_choice = nullptr;
    BasicString* taskbar_choice = nullptr;
    BasicString* website = nullptr;
    BasicString* search_text = nullptr;
    int16_t* first_number = nullptr;
    int16_t* second_number = nullptr;
};
extern ProgramVariables program_variables;

// The host names the LineMode app answers for.
extern const char* const video_site;
extern const char* const own_site;
extern const char* const search_site;

// Registers the program and timer thread bodies with the runtime.
void register_main_program();
// The main program: prologue, then every statement in order. Never returns.
void main_program();
