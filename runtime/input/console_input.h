#pragma once
// The sleep statement, console input, the console line statement and the print position
// functions (the row and column at which the next character will be printed).
//
// The console is the terminal the program was started from (platform/console.h): it is
// read when the console image is the source image. Terminals report key presses only, so
// every console key arrives as its press followed at once by its release. Program thread
// only.

#include <cstdint>

struct BasicString;

struct ConsoleInputState {
    // The scan code of the last console key event, negated for a release; 0 when none
    // is waiting.
    int32_t console_last_key = 0;
    // The 1-based cell and the buttons (bit 0 left, bit 1 right, bit 2 middle) of the
    // last console mouse event.
    int32_t console_mouse_x = 0;
    int32_t console_mouse_y = 0;
    int32_t console_mouse_buttons = 0;
    // The key whose release the next console read reports, 0 for none.
    int32_t pending_release = 0;
};
extern ConsoleInputState console_input;

// Forgets every console value (tests).
void console_input_reset();

// SLEEP: waits the given whole seconds or until a key is pressed. In the window a
// missing value or one of 0 or less waits for a key only; a trap handler that runs
// meanwhile ends the wait too. With the console image as source, the terminal's keys end
// it and only a missing value means no limit; without a terminal there is no key to wait
// for, so a wait without a limit ends at once.
void sleep_for(int32_t seconds, bool given);

// Reads one console event, waiting for it: 1 a key (console_last_key), 2 a mouse event
// (console_mouse_*), 0 anything else, or no console input (no terminal, the process is
// ending).
int32_t read_console_event();

// The last console key, consumed. With mode 0 given a release answers the scan code +
// 128, as a keyboard port reports it.
int32_t console_key(int32_t mode, bool given);

// The 1-based row and column at which the next character will be printed on the
// destination image (on the console: where the terminal's cursor is).
int32_t print_row();
int32_t print_column(int32_t ignored);

// Prints text and a line end on the console image, whatever the destination is.
void console_echo(const BasicString* text);
