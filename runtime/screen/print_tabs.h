#pragma once
// TAB and SPC in print statements, and SCREEN, which reads back the character or the
// colour at a row and column of the source image (recognising built-in glyphs on pixel
// pages). Program thread only.

#include <cstdint>

struct BasicString;

// What the two print functions measure. print_target and print_file_number are set by
// the translated print-to-file statement; printing_to_printer by the printer statement.
struct PrintTabs {
    int32_t print_target = 1;         // 1 the destination image, 2 the file print_file_number
    int32_t print_file_number = 0;
    int32_t printing_to_printer = 0;  // nonzero: the printer page is measured
    BasicString* one_blank = nullptr; // one space, made on first use and kept
    // The output column of an open file: -1 when the number is not open, 0 for the
    // screen device. Filled in by the file layer.
    int64_t (*file_column)(int32_t number) = nullptr;
};
extern PrintTabs print_tabs;

// Start values (the file layer's handler is kept).
void print_tabs_reset();

// TAB(column): the blanks that move the next output to the column, or a line end and
// blanks when the output is already past it. A temporary string.
BasicString* tab_function(int32_t column);
// SPC(count): count blanks, starting a new line when they do not fit. A temporary string.
BasicString* space_function(int32_t count);
// SCREEN(row, column[, colour]): the character code, or with a nonzero colour flag the
// attribute or pixel colour, at a cell of the source image.
uint32_t screen_read(int32_t row, int32_t column, int32_t colour_flag, bool colour_flag_given);
