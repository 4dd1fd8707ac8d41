#pragma once
// The statements and functions of translated programs that reach the host beyond the
// runtime's own services: SHELL and CHAIN, which start other programs, and file-name
// matching and short paths as strings of the program.

#include <cstdint>

struct BasicString;

// SHELL command$: the command runs in the command shell (/bin/sh -c) on the program's
// console, in its current folder, and the program waits until it ends. SHELL alone runs
// the user's shell ($SHELL) the same way, until the user leaves it. What the program
// wrote to its files reaches them first. Errors: 53 when the shell cannot be found, 70
// when it may not be run, 5 for any other failure to start it; what the command itself
// does (its exit code) is not an error.
void shell_statement(const BasicString* command, bool command_given);

// CHAIN program$: hands over to another program of this runtime. Every file is closed;
// a hand-over file (the current folder and the state of the screen, see
// runtime/files/screen_state.h) is written in the current folder; the program is started
// with the hand-over argument, in this folder, and this program's window is hidden while
// it runs. The name is a path; a name without "/" is the file of that name in the current
// folder, or else a program found in PATH. True when the program ran: it has ended, its
// exit code is this program's (process_state.exit_code), and this program ends next.
// False with the error raised when it could not start: 64 for an empty name, 53 when it
// is not found, 70 when it may not be run, 5 otherwise (the hand-over file is deleted).
bool chain_statement(const BasicString* program);

// -1 when a name matches a pattern with "*" and "?" as the directory listing matches
// names, else 0.
int32_t file_name_matches(const BasicString* pattern, const BasicString* name);
// The eight-plus-three form of a path from the root (a relative path from the current
// folder), each part upper-cased, as the directory listing shows folders.
BasicString* file_short_path(const BasicString* path);
// The program's address as the outside world sees it, as a temporary string ("" when it
// cannot be asked).
BasicString* network_public_address();
