#pragma once
// The console: the terminal the program was started from (its standard input, when that
// is a terminal). While a program reads console input the terminal is in raw mode with
// the terminal's own mouse reporting; it is put back exactly as it was found when the
// reading ends and on every way the process can end (exit, platform_exit, a terminating
// or fatal signal; a stop with Ctrl+Z restores it until the process goes on). Without a
// terminal nothing is changed and no console input ever arrives.

#include <cstdint>
#include <string>

enum : int32_t {
    console_event_other = 0,  // something the terminal sent that is neither key nor mouse
    console_event_key = 1,
    console_event_mouse = 2,
};

struct ConsoleEvent {
    int32_t kind = console_event_other;
    int32_t scan_code = 0;  // key: the PC keyboard's scan code (0 for keys it lacks)
    int32_t column = 0;     // mouse: 1-based cell
    int32_t row = 0;
    int32_t buttons = 0;    // mouse: buttons held, bit 0 left, bit 1 right, bit 2 middle
};

// Terminals report key presses as bytes and escape sequences, and mouse events in the
// SGR (ESC [ < b ; x ; y M/m) or the older ESC [ M form. The decoder gathers the bytes
// and turns them into events; it is plain code that tests feed directly.
constexpr int32_t console_decoder_capacity = 256;
struct ConsoleDecoder {
    uint8_t bytes[console_decoder_capacity] = {};
    int32_t length = 0;
    int32_t buttons = 0;  // mouse buttons held, as the events so far left them
};
// Appends bytes; what does not fit is dropped. Returns the bytes taken.
int32_t console_decoder_feed(ConsoleDecoder& decoder, const uint8_t* bytes, int32_t count);
// Takes the next event from the gathered bytes. `complete` says that no more bytes are
// on their way, so an unfinished sequence is taken as it is (a lone ESC is the Escape
// key). False when there is nothing, or only the start of a sequence, to take.
bool console_decode(ConsoleDecoder& decoder, ConsoleEvent& event, bool complete);

// True when the console's input is a terminal.
bool platform_console_is_terminal();
// True when standard output is a terminal. Terminal control sequences (clearing,
// colours, cursor moves) are written only then, so that output redirected to a file
// holds the printed text alone.
bool platform_console_output_is_terminal();
// Raw mode with mouse reporting until the matching platform_console_end (calls nest).
// False, changing nothing, without a terminal.
bool platform_console_begin();
void platform_console_end();
// Waits up to timeout_ms (0: only what is there) for the next event: 1 with an event,
// 0 when none came, -1 when no console input can come (no terminal, or it hung up).
int platform_console_read(ConsoleEvent& event, int timeout_ms);
// Drops the input typed so far.
void platform_console_flush();
// The terminal's cursor (1-based), asked of the terminal itself; false when it does not
// answer within a short time or there is no terminal.
bool platform_console_cursor(int32_t& row, int32_t& column);
// Puts the terminal back as found, at once. Safe in a signal handler and from any
// thread; does nothing unless raw mode is on.
void platform_console_restore();

// Tests: the console reads this terminal instead of standard input (-1: standard input
// again). The terminal must not be in raw mode.
void platform_console_attach(int fd);

// ---------------------------------------------------------------- the terminal's window
// Output to the terminal the program was started from (its controlling terminal):
// without one these have no effect.

// True when the process has a controlling terminal.
bool platform_console_present();
// Sets the terminal window's title (UTF-8) with the terminal's title sequence. Control
// characters are left out, so that the text cannot end the sequence or start another.
void platform_console_set_title(const std::string& title);
// Asks the terminal to show its window again (de-iconify) or to hide it (iconify).
// Terminals that do not allow programs to do this ignore the request.
void platform_console_show(bool show);
// Tests: the terminal's window is the terminal open on fd (a pseudo-terminal, kept open
// by the caller); -1 goes back to the controlling terminal.
void platform_console_use(int fd);
