#pragma once
// Other programs started by the program (SHELL, CHAIN): they share its console (standard
// input, output and error), its environment and its current folder, and the program
// waits for them by polling.

#include <cstdint>
#include <string>
#include <vector>

// Starts a program with its arguments: argv[0] is its path, looked up in PATH when it
// holds no "/". The new process starts with every signal at its default and none
// blocked. Its process id, or -1 with the error number (errno) in `error`.
int64_t platform_process_start(const std::vector<std::string>& argv, int& error);

// Whether a started process has ended, without waiting: 1 with its exit code (128 + the
// signal's number for one that a signal ended), 0 while it runs, -1 when it is not a
// process of ours that can still be asked.
int platform_process_ended(int64_t process, int& exit_code);

// The shell that runs commands ("/bin/sh"), and the one a user works in: $SHELL when it
// is set, else the first.
std::string platform_command_shell();
std::string platform_user_shell();
