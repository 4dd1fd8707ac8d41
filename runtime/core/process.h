#pragma once
// What every part of the runtime may ask of the running program: the arguments the
// process was started with, the name of its source file, whether it runs as a console
// program, the parking of the program thread, and the statement check that the program
// registers so that waits inside runtime operations can run it.

#include <atomic>
#include <cstdint>
#include <string>

// The statement frame's check: parks on exit, holds while suspended, reports a pending
// error with the line given, dispatches trapped events.
using StatementCheck = void (*)(int32_t line, int32_t include_line, const char* include_name);

struct ProcessState {
    int saved_argc = 0;
    char** saved_argv = nullptr;
    std::atomic<StatementCheck> statement_check{nullptr};
    // The program's source file name as the translated program registers it ("" when it
    // registers none). Written before the threads start.
    std::string source_name;
    // A console program: no window; errors and alerts go to standard error, END ends the
    // process at once. Set by the console start before any thread runs.
    std::atomic<bool> console_mode{false};
    // The code the exit sequence ends the process with.
    std::atomic<int32_t> exit_code{0};
};
extern ProcessState process_state;

// The argument at `index` as plain text (0 is the program path), "" outside
// 0..saved_argc - 1.
std::string command_argument_text(int32_t index);

// The program registers the name of its source file ("game.bas") before it starts.
void register_program_source(const char* name);
// The name error reports give the program: the registered source name, or else the
// program path as the process received it after its last slash or backslash.
std::string program_display_name();

// True when the program runs as a console program.
inline bool console_program() { return process_state.console_mode.load(std::memory_order_relaxed); }

// Marks the program thread as finished (stopped_threads bit 1) and blocks it for good.
[[noreturn]] void park_program_thread();

// The program registers its statement check at start, as it registers its body.
void register_statement_check(StatementCheck check);

// Run by every wait of the program thread on each of its passes: when something is
// pending (a trap, Pause, the end of the process, an error), the registered check deals
// with it as the statement frame would, reporting `line`. Without a registered check
// only the end of the process is honoured.
void wait_check(int32_t line);

// Forgets the arguments, the source name, the console mode, the exit code and the
// registered check (tests).
void process_state_reset();
