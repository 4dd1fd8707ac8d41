#pragma once
// PRINT, INPUT and the small statements around them, as translated programs call them.
// Every operation does nothing while a run-time error is pending.

#include <cstdint>

struct BasicString;

// ---------------------------------------------------------------- PRINT

// A string item: a new line first when it does not fit on the rest of the line.
void print_value(BasicString* text);
// A number item: its text (a blank or "-" before it) and one blank after it, fitted to
// the line like a string.
void print_number(int64_t value);
void print_number(uint64_t value);
void print_number(float value);
void print_number(double value);
void print_number(long double value);
// The comma: on to the next print zone.
void print_next_zone();
// TAB(column) and SPC(count).
void print_tab(int32_t column);
void print_spaces(int32_t count);

// ---------------------------------------------------------------- number text

// STR$ of each type: a blank or "-", then the digits.
BasicString* number_text(int64_t value);
BasicString* number_text(uint64_t value);
BasicString* number_text(float value);
BasicString* number_text(double value);
BasicString* number_text(long double value);
// HEX$ and OCT$: the digits of the value's bits; a negative value is written as the
// two's complement of 16 bits when it fits INTEGER, of 32 when it fits LONG, of 64
// otherwise.
BasicString* hex_text(int64_t value);
BasicString* octal_text(int64_t value);
BasicString* hex_text(uint64_t value);
BasicString* octal_text(uint64_t value);

// ---------------------------------------------------------------- INPUT

// Prints the prompt (when there is one) and reads a line into variables 1..count of the
// call descriptors (input_types and input_targets of the line input). With line_end 0
// the cursor stays on the input's line.
void input_statement(BasicString* prompt, int32_t count, int32_t line_end);

// ---------------------------------------------------------------- small statements

// BEEP: the bell, as printing character 7 sounds it.
void beep_statement();
// SWAP of two string variables: their values change places.
void swap_strings(BasicString* a, BasicString* b);
// DATE$ ("MM-DD-YYYY") and TIME$ ("HH:MM:SS") of the local time.
BasicString* date_text();
BasicString* time_text();
