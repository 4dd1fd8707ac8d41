#pragma once
// The statement frame: what runs after every translated statement. When nothing is
// pending it costs the release of the statement's temporaries and one test of
// check_pending; everything else happens in statement_check.

#include <cstdint>

#include "runtime/core/flags.h"
#include "runtime/core/process.h"
#include "runtime/strings/basic_string.h"

// The temporary mark taken when the main program starts; every statement releases the
// temporary list back to it.
extern uint32_t statement_mark;

// Runs when check_pending is set: parks on exit, holds while suspended, reports a
// pending error with the statement's line, or dispatches trapped events. Cold: the
// frames' calls of it are laid out away from the statements they follow.
[[gnu::cold]] void statement_check(int32_t line, int32_t include_line, const char* include_name);

// statement_check for a program that registered no event handlers: it then never runs
// the program's code, and says so to the compiler (leaf), which may keep the program's
// variables in registers across the frames. A program with event handlers uses the
// frames `<with_event_handlers>`, whose check may run them and change any variable.
[[gnu::cold, gnu::leaf]] void statement_check_without_handlers(int32_t line, int32_t include_line,
                                                                 const char* include_name);
constexpr bool with_event_handlers = true;

// The check a frame makes when check_pending is set.
template <bool handlers>
inline void frame_check(int32_t line) {
    if constexpr (handlers) statement_check(line, 0, nullptr);
    else statement_check_without_handlers(line, 0, nullptr);
}

// Runs the handlers of due button, key and timer traps.
void dispatch_traps();

// The translator numbers the program's trap handlers; handler n is handlers[n]
// (0 means none). A program without handlers registers nothing.
using TrapHandler = void (*)(int64_t argument);
void register_trap_handlers(const TrapHandler* handlers, int32_t count);

// True while some timer trap has a handler and is not off.
bool timer_traps_armed();
// One pass of the timer thread at time `now` (seconds): marks due timer traps.
void timer_traps_tick(double now);
// The timer thread: marks due timer traps every millisecond until the exit request.
void timer_thread_body();

// Registers a translated program with the runtime before it starts: its body (run on
// the program thread), the timer thread, and statement_check for the waits inside
// runtime operations. A console program registers its source file's name as well, for
// its error lines, and starts without a window:
//     register_program(program_body);
//     register_program_source("game.bas");
//     return runtime_start_console(argc, argv);
void register_program(void (*program_body)());

// The prologue before the program's variables are made: the floating-point signal
// handler, the statement mark and the scope lock.
void program_prologue();
// After the variables: a program started to take over from another one (its command
// line ends with the hand-over suffix) takes the folder and the screen from the
// hand-over file here, deletes the file and drops the suffix (program/chain.cpp).
void chain_handover_check();

inline bool check_is_pending() { return read_flag(runtime_flags.check_pending) != 0; }

// After a print, title or other plain statement.
template <bool handlers = false>
inline void frame_after_statement(int32_t line) {
    release_temporaries(statement_mark, 0);
    if (check_is_pending()) frame_check<handlers>(line);
}

// After a line input statement, which returns early when the process is to end.
template <bool handlers = false>
inline void frame_after_line_input(int32_t line) {
    if (runtime_flags.exit_requested.load(std::memory_order_relaxed)) park_program_thread();
    frame_after_statement<handlers>(line);
}

// After a clear-screen statement, which makes no temporaries.
template <bool handlers = false>
inline void frame_after_clear(int32_t line) {
    if (check_is_pending()) frame_check<handlers>(line);
}

// A block IF on a string comparison: true when the block is to be entered. An error
// raised by the comparison enters the block and is reported at the IF's line first.
template <bool handlers = false>
inline bool frame_block_if(int32_t line, int32_t comparison) {
    if (release_temporaries(statement_mark, comparison) == 0 && !error_pending()) return false;
    if (check_is_pending()) frame_check<handlers>(line);
    return true;
}

// A block IF on a condition that made no temporary string: as frame_block_if, with
// nothing to release (also inside procedures, which then take no mark).
template <bool handlers = false>
inline bool frame_block_if_plain(int32_t line, int32_t condition) {
    if (condition == 0 && !error_pending()) return false;
    if (check_is_pending()) frame_check<handlers>(line);
    return true;
}

// A block IF on a condition that cannot raise an error: a false one has nothing to
// report and skips the block without a test of the flags.
template <bool handlers = false>
inline bool frame_block_if_cannot_fail(int32_t line, int32_t condition) {
    if (condition == 0) return false;
    if (check_is_pending()) frame_check<handlers>(line);
    return true;
}
