#pragma once
// The statements that prepare a screen for printing: clearing it, the colours, the text
// cursor and the print region. They work on the destination image (for the console
// image, on standard output through terminal sequences). Program thread only; each does
// nothing while a run-time error is pending.

#include <cstdint>

#include "runtime/screen/image.h"

// Bits of clear_screen's `given`.
enum : int32_t {
    clear_screen_given_method = 1,
    clear_screen_given_colour = 2,
};
void clear_screen(int32_t method, uint32_t colour, int32_t given);

// Bits of set_colours' `given`.
enum : int32_t {
    colours_given_fore = 1,
    colours_given_back = 2,
    colours_given_border = 4,
};
void set_colours(int32_t foreground, int32_t background, int32_t border, int32_t given);

// Bits of place_cursor's `given`.
enum : int32_t {
    cursor_given_row = 1,
    cursor_given_column = 2,
    cursor_given_visible = 4,
    cursor_given_start = 8,
    cursor_given_stop = 16,
};
// May switch the untouched start-up screen to 80 x 50 (which waits for the frame
// composer): call it without the screen lock held.
void place_cursor(int32_t row, int32_t column, int32_t visible, int32_t start, int32_t stop, int32_t given);

// `given` nonzero: rows top..bottom; zero: the whole page.
void set_print_region(int32_t top, int32_t bottom, int32_t given);

// ---------------------------------------------------------------- shared with the print engine

// Text columns and rows of an image: its cells for a text image; its pixels over the
// font's cell size otherwise (a proportional font counts pixel columns).
int32_t text_columns(const ImageRecord& r);
int32_t text_rows(const ImageRecord& r);

// Where the next character will be printed: a held line counts as column 1 of the next
// row (or of the region's last row when the cursor is already there).
int32_t next_print_row(const ImageRecord& r);
int32_t next_print_column(const ImageRecord& r);

// The attribute byte of printed text and blank cells: foreground bits 0-3, background
// bits 0-2 in bits 4-6, foreground bit 4 (blinking) in bit 7.
inline uint8_t text_attribute(const ImageRecord& r) {
    return static_cast<uint8_t>((r.fore_colour & 0x0F) | (r.back_colour & 0x07) << 4 | (r.fore_colour & 0x10) << 3);
}

// The clear-screen statement on any image, whether or not it is the destination (the
// printer page is cleared this way from the housekeeping thread). No argument checks;
// call with the screen lock held.
void clear_image(ImageRecord& r, int32_t method, uint32_t colour, int32_t given);
