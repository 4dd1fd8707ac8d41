#pragma once
// LPRINT as translated programs call it: the items of a print statement on the printer
// page (runtime/screen/printer.h), TAB and SPC measured on that page, the comma's print
// zones counted from the printer head. Every operation does nothing while a run-time
// error is pending.

#include <cstdint>

struct BasicString;

void lprint_value(BasicString* text);
// A number item: its text and one blank after it.
void lprint_number(int64_t value);
void lprint_number(uint64_t value);
void lprint_number(float value);
void lprint_number(double value);
void lprint_number(long double value);
// The comma: blanks up to the next zone of 14 columns.
void lprint_next_zone();
void lprint_tab(int32_t column);
void lprint_spaces(int32_t count);
// The statement's line end.
void lprint_line_end();
