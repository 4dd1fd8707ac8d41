#pragma once
// The print engine: text onto the destination image at its text cursor, with control
// characters, wrapping at the right edge, scrolling of the print region and print zones;
// glyphs at a pixel position; the printer page of the printer statement; the console.
// Program thread only. Every operation does nothing while a run-time error is pending.
// Call them without the screen lock held: they take it themselves and let it go for
// the bell's pause.

#include <atomic>
#include <cstdint>

struct BasicString;
struct ImageRecord;

// The engine's process-wide state. The printer flags are shared with the housekeeping
// thread, which hands an idle printer page over (runtime/screen/printer.h).
struct PrintState {
    int32_t control_chars_off = 0;  // 1: control characters print as glyphs
    int32_t raw_print = 0;          // 1 while the function-key line is drawn (never here)
    int32_t printer_column = 1;     // the printer head, 1-based
    int32_t console_column = 1;     // where the next character goes on standard output
    int32_t bell_ms = 250;          // the bell's pause; tests shorten it

    // The printer statement and the hand-over exclude each other with these two flags:
    // each side raises its own flag and then looks at the other's (sequentially
    // consistent), so at most one of them goes on.
    std::atomic<int32_t> printer_active{0};  // printer_print is printing on the page
    std::atomic<int32_t> printer_busy{0};    // the page is being handed over
    std::atomic<int32_t> printer_page{0};    // image handle of the printer page, 0 none yet
    std::atomic<int32_t> printer_page_dirty{0};
    std::atomic<double> printer_last_use{0.0};  // printer_clock() of the last printer statement
};
extern PrintState print_state;

// Back to the start values (the printer page is forgotten, not freed: tests call it after
// the image table was reset).
void print_engine_reset();

// The print statement's item: the text at the cursor, with a line end when `newline`.
void print_text(const BasicString* text, int32_t newline);
// The same for raw bytes (the translated program's literals, the engine's own spaces).
void print_bytes(const uint8_t* chars, int32_t length, int32_t newline);
// Before an item: a new line when the item would not fit on the rest of this one.
void fit_text(const BasicString* text);
// The comma separator: on to the next print zone (columns 1, 15, 29, ...).
void next_print_zone();
// Column 1 of the next row, scrolling the print region when the row leaves it.
void new_line();
// One character at the cursor, without moving it.
void put_glyph(uint32_t code);
// Pixel width of a character: the cell width, or for a proportional font the glyph's.
int32_t glyph_advance(uint32_t code);

// Bits of print_at_pixel's `given`.
enum : int32_t {
    at_pixel_given_relative = 1,
    at_pixel_given_handle = 2,
};
// Text with its top left corner at a graphics position, clipped to the view port; the
// text cursor of a pixel image does not move.
void print_at_pixel(float x, float y, const BasicString* text, int32_t handle, int32_t given);

// Mode 2 prints control characters as glyphs; any other mode makes them commands again.
void set_control_chars(int32_t mode);
int32_t get_control_chars();

// Makes a slot the destination (takes the screen lock).
void select_destination(int32_t slot);
// Back to a destination remembered earlier, unless that image has gone meanwhile.
void restore_destination(int32_t slot);
