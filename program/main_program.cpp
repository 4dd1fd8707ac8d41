// VarnoOS 3.0, translated statement by statement. Every statement carries its source
// line number and is followed by its statement frame.

#include "program/main_program.h"

#include "program/frame.h"
#include "program/statements.h"
#include "runtime/display/window_title.h"
#include "runtime/core/lists.h"
#include "runtime/lifecycle/program_end.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/screen/text_screen.h"
#include "runtime/strings/number_text.h"

// The three sites the LineMode app knows.
const char* const video_site = "viewtube.com";
// The LineMode app compares the typed website against these texts, each turned into a string by
// site() at the comparison.
const char* const own_site = "varnoos.org";
const char* const search_site = "seekfind.com";

// The single set of program variables; every pointer stays null until create_variables fills it.
ProgramVariables program_variables;

namespace {

// The variables are created once, the first time the main program starts.
void create_variables() {
    // Each slot is filled only while it is still null, so a second call keeps the strings and
    // integers made before.
    ProgramVariables& v = program_variables;
    for (BasicString** s : {&v.boot_answer, &v.app_choice, &v.taskbar_choice, &v.website, &v.search_text}) {
        if (!*s) *s = string_new(0, false);
    }
    // Each integer gets two bytes from store_alloc, the size of an int16_t, and is set to 0 before
    // any statement reads it.
    for (int16_t** n : {&v.first_number, &v.second_number}) {
        if (!*n) {
            *n = static_cast<int16_t*>(store_alloc(2));
            **n = 0;
        }
    }
}

// Wraps a C text as a string so that string_equal can compare it with a program variable.
BasicString* site(const char* name) { return string_from_zstr(name); }

}  // namespace

// Runs the program's statements in source order; each call is followed by its statement frame,
// which carries the source line.
void main_program() {
    program_prologue();
    // The variables must exist from here on, because every statement below dereferences their
    // pointers.
    create_variables();
    chain_handover_check();
    ProgramVariables& v = program_variables;

    set_window_title(literal<"VarnoOS 3.0">());                                  // 4
    frame_after_statement(4);
    for (int32_t line = 5; line <= 12; ++line) frame_after_statement(line);    // 5-12

    print_item(literal<"Halvik Workstation">());                                 // 14
    frame_after_statement(14);
    print_empty_line();                                                         // 15
    frame_after_statement(15);
    line_input_string(literal<"boot: ">(), v.boot_answer);                       // 16
    // A line input is followed by its own frame kind, not frame_after_statement.
    frame_after_line_input(16);

    // The whole menu runs only when the boot answer is exactly "3"; frame_block_if gets the line
    // and the comparison and returns whether the block is entered. Any other answer skips straight
    // to end_program.
    if (frame_block_if(17, string_equal(v.boot_answer, literal<"3">()))) {      // 17
        print_item(literal<"Welcome to Varno 3.0">());                           // 18
        frame_after_statement(18);
        print_item(literal<"Start Menu:">());                                    // 19
        frame_after_statement(19);
        print_item(literal<"Apps:">());                                          // 20
        frame_after_statement(20);
        print_item(literal<"Explorer">());                                       // 21
        frame_after_statement(21);
        print_item(literal<"LineMode">());                                       // 22
        frame_after_statement(22);
        print_item(literal<"Antivirus">());                                      // 23
        frame_after_statement(23);
        print_item(literal<"Calculator">());                                     // 24
        frame_after_statement(24);
        print_item(literal<"Writer">());                                         // 25
        frame_after_statement(25);
        print_item(literal<"Game">());                                           // 26
        frame_after_statement(26);
        print_empty_line();                                                     // 28
        frame_after_statement(28);
        print_item(literal<"Settings:">());                                      // 30
        frame_after_statement(30);
        print_item(literal<"Taskbar">());                                        // 31
        frame_after_statement(31);
        print_empty_line();                                                     // 33
        frame_after_statement(33);
        // The chosen app name is kept in app_choice and tested below by a series of independent
        // IFs, not an else-if chain, so each test is made in turn although at most one can match.
        line_input_string(literal<"What want to run: ">(), v.app_choice);        // 35
        frame_after_line_input(35);
        // The screen is cleared after the choice, so the app's output starts on an empty screen.
        clear_screen(0, 0, 0);                                                  // 36
        frame_after_clear(36);

        if (frame_block_if(38, string_equal(v.app_choice, literal<"Taskbar">()))) {            // 38
            // The whole prompt is the list of taskbar apps; only the exact answer "Vantrel" prints
            // the connection line.
            line_input_string(literal<"Taskbar-Apps: Vantrel">(), v.taskbar_choice);          // 39
            frame_after_line_input(39);
            if (frame_block_if(40, string_equal(v.taskbar_choice, literal<"Vantrel">()))) {     // 40
                print_item(literal<"You connected to Halvik-Server">());                      // 41
                frame_after_statement(41);
            }
        }

        // Explorer only prints its fixed listing; it reads no input.
        if (frame_block_if(46, string_equal(v.app_choice, literal<"Explorer">()))) {           // 46
            print_item(literal<"Welcome to the Explorer">());                                 // 47
            frame_after_statement(47);
            print_item(literal<"Documents: lol.lo">());                                       // 48
            frame_after_statement(48);
            print_item(literal<"music: ">());                                                 // 49
            frame_after_statement(49);
            print_item(literal<"pictures:">());                                               // 50
            frame_after_statement(50);
        }

        // LineMode asks for a website, clears the screen, then compares the answer against each of
        // the three site texts in turn.
        if (frame_block_if(53, string_equal(v.app_choice, literal<"LineMode">()))) {           // 53
            print_item(literal<"Welcome to LineMode">());                                     // 54
            frame_after_statement(54);
            line_input_string(literal<"Website: ">(), v.website);                             // 55
            frame_after_line_input(55);
            clear_screen(0, 0, 0);                                                          // 56
            frame_after_clear(56);

            // A website matching none of the three sites prints nothing, and the program goes on
            // to the checks below.
            if (frame_block_if(57, string_equal(v.website, site(video_site)))) {            // 57
                print_item(literal<"Welcome to youtube">());                                  // 58
                frame_after_statement(58);
                print_item(literal<"Video: how to delete viruses">());                        // 59
                frame_after_statement(59);
                print_item(literal<"(Scrubbix)">());                                          // 60
                frame_after_statement(60);
                print_item(literal<"from Halvik">());                                         // 61
                frame_after_statement(61);
            }

            if (frame_block_if(64, string_equal(v.website, site(own_site)))) {              // 64
                print_item(literal<"the official Website of VarnoOs 3.0">());                 // 65
                frame_after_statement(65);
                print_item(literal<"Welcome you have VarnoOS 3.0 Congratolation">());         // 66
                frame_after_statement(66);
            }

            // Only the search site asks for more input; the search text must be exactly "varno" or
            // "OS" to print anything.
            if (frame_block_if(69, string_equal(v.website, site(search_site)))) {           // 69
                line_input_string(literal<"search: ">(), v.search_text);                      // 70
                frame_after_line_input(70);
                clear_screen(0, 0, 0);                                                      // 71
                frame_after_clear(71);
                if (frame_block_if(72, string_equal(v.search_text, literal<"varno">()))) {    // 72
                    print_item(literal<"Varno from Halvik and he makes VarnoOS">());          // 73
                    frame_after_statement(73);
                }
                if (frame_block_if(75, string_equal(v.search_text, literal<"OS">()))) {       // 75
                    print_item(literal<"VarnoOS">());                                         // 76
                    frame_after_statement(76);
                }
            }

            // Reached only when the answer was "LineMode", so neither of these matches.
            if (frame_block_if(80, string_equal(v.app_choice, literal<"Antivirus">()))) {      // 80
                print_item(literal<"your Pc is scanned">());                                  // 81
                frame_after_statement(81);
                print_item(literal<"you have no Viruses">());                                 // 82
                frame_after_statement(82);
            }

            if (frame_block_if(85, string_equal(v.app_choice, literal<"Calculator">()))) {     // 85
                // Both numbers are read as 16-bit integers into the storage create_variables
                // allocated.
                line_input_int16(literal<"Give me a number: ">(), v.first_number);            // 86
                frame_after_line_input(86);
                line_input_int16(literal<"Give me another Number: ">(), v.second_number);     // 87
                frame_after_line_input(87);
                // The sum of two sign-extended 16-bit values cannot overflow 32 bits.
                int32_t sum = int32_t{*v.first_number} + int32_t{*v.second_number};         // 88
                // The sum's text and one trailing space are joined and printed as one item; for
                // example 30000 and 30000 give 60000, past the 16-bit range but held exactly in
                // the 32-bit sum.
                print_item(string_concat(int64_to_text(sum), literal<" ">()));
                frame_after_statement(88);
            }
        }
    }

    // Every path, including a boot answer other than "3", ends here.
    end_program();
}

// The runtime receives main_program as the body it starts; main.cpp calls this before
// runtime_start.
void register_main_program() { register_program(main_program); }
