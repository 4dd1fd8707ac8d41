/*
 * Sends LPRINT items to printer_print, always with flag 0 except for the line end, which passes 1.
 * Numbers are formatted by the number_text functions and get one trailing blank. The comma, TAB
 * and SPC build blanks from the printer's current position.
 */
#include "runtime/language/line_printer.h"

#include "runtime/core/flags.h"
#include "runtime/screen/print.h"
#include "runtime/screen/print_tabs.h"
#include "runtime/screen/printer.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/number_text.h"

namespace {

constexpr int32_t zone_width = 14;

void lprint_number_text(BasicString* text) {
    if (error_pending()) return;
    static const char blank = ' ';
    // The blank is joined to the number's text, so both go to the printer as one string.
    printer_print(string_concat(text, string_from_text(&blank, 1)), 0);
}

// TAB and SPC measure the printer page while printing_to_printer is set.
void lprint_measured(BasicString* (*measure)(int32_t), int32_t n) {
    if (error_pending()) return;
    // The flag is set only around the measure call, so the tab functions count printer columns; it
    // is cleared before the blanks are printed.
    print_tabs.printing_to_printer = 1;
    BasicString* blanks = measure(n);
    print_tabs.printing_to_printer = 0;
    printer_print(blanks, 0);
}

}  // namespace

void lprint_value(BasicString* text) { printer_print(text, 0); }

void lprint_number(int64_t value) { lprint_number_text(int64_to_text(value)); }
void lprint_number(uint64_t value) { lprint_number_text(uint64_to_text(value)); }
void lprint_number(float value) { lprint_number_text(single_to_text(value)); }
void lprint_number(double value) { lprint_number_text(double_to_text(value)); }
void lprint_number(long double value) { lprint_number_text(long_double_to_text(value)); }

void lprint_next_zone() {
    if (error_pending()) return;
    int32_t column = printer_position(0);
    // The blank count is 14 - (column-1) % 14, always 1 to 14. Column 1 gives 14 blanks, reaching
    // column 15; column 20 gives 9, reaching column 29.
    BasicString* blanks = string_new(static_cast<uint32_t>(zone_width - (column - 1) % zone_width), true);
    for (int32_t i = 0; i < blanks->length; ++i) blanks->chars[i] = ' ';
    printer_print(blanks, 0);
}

void lprint_tab(int32_t column) { lprint_measured(tab_function, column); }
void lprint_spaces(int32_t count) { lprint_measured(space_function, count); }

// An empty string with flag 1 ends the line without adding text.
void lprint_line_end() { printer_print(shared_empty_string, 1); }
