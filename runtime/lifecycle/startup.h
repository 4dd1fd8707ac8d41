#pragma once
// Process start-up: the process-wide state every subsystem expects, the command line,
// the folders, the time base (strings/math_timing.h), the input devices, the threads and
// the window.

#include <cstdint>
#include <string>

struct BasicString;

struct StartupState {
    BasicString* startup_directory = nullptr;  // the current directory at process start
    BasicString* program_directory = nullptr;  // the executable's folder, made current
    BasicString* command_string = nullptr;     // the arguments joined by single spaces
    int32_t window_resizable = 1;
};
extern StartupState startup;

// The bodies of the program and timer threads, registered by the translated program.
void runtime_set_program(void (*program_body)(), void (*timer_body)());

// The whole start-up; runs the window event loop and returns only if it ever ends.
int runtime_start(int argc, char** argv);

// The start-up of a console program: no window, no display connection, no message box.
// The console image is the destination and the source, so PRINT writes standard output
// and LINE INPUT reads standard input; the program thread runs (the timer thread from the
// program's first timer handler on), and the calling thread keeps the house
// (console_housekeeping_pass) until the process ends: with 0 at END (or when the
// program's statements run out), with 1 after a run-time or critical error, whose line
// goes to standard error. Never returns.
[[noreturn]] int runtime_start_console(int argc, char** argv);
// Its first stage, for tests: the process-wide state as runtime_prepare makes it, less
// what only a window needs, with the console mode on and the console image selected.
void runtime_prepare_console(int argc, char** argv);

// Connects the subsystems that report to each other through registered handlers: the
// window's keys to the key translation, Alt+Enter to the window's presentation, the key
// watch to the window, the host services to the window's visibility and to the number
// reader. Part of runtime_prepare; tests that need the wiring call it.
void runtime_connect_subsystems();

// Start-up in three stages so that tests can start from a clean runtime without
// threads or a window: process-wide state, the threads, and the
// window with its event loop.
void runtime_prepare(int argc, char** argv);
void runtime_start_threads();
int runtime_run_window(int argc, char** argv);

// The command-line function: a copy of command_string, or with by_index the argument
// at that index (0 is the program path), empty outside 0..saved_argc - 1.
BasicString* command_argument(int32_t index, bool by_index);

// The current directory as a new string (error 7 / 51 on failure, see errors).
BasicString* current_directory();

// Joins argv[1..argc-1] with single spaces.
std::string join_command_line(int argc, char** argv);
// The folder part of an executable path: cut at the last slash or backslash,
// or just after a drive colon.
std::string executable_folder(const std::string& path);
