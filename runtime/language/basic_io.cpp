/*
 * Connects the translated program's PRINT, STR$, HEX$, OCT$, INPUT, BEEP, SWAP, DATE$ and TIME$ to
 * the screen, line-input, number-text and clock services. A number item is turned into text, given
 * a trailing blank and then printed as a string item, so fit_text decides the line break for both.
 * The print, input, swap, HEX$/OCT$ and clock entries do nothing, or give an empty string, while
 * an error is pending. TAB and SPC build their blanks first and print them only when no error is
 * pending.
 */
#include "runtime/language/basic_io.h"

#include <cstdio>

#include "runtime/core/flags.h"
#include "runtime/input/line_input.h"
#include "runtime/platform/time.h"
#include "runtime/screen/print.h"
#include "runtime/screen/print_tabs.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/number_text.h"

namespace {

// A number's text and its trailing blank, printed like a string item.
void print_number_text(BasicString* text) {
    if (error_pending()) return;
    static const uint8_t blank = ' ';
    // The blank is added before fitting, so the fit counts it as part of the item.
    BasicString* item = string_concat(text, string_from_text(reinterpret_cast<const char*>(&blank), 1));
    print_value(item);
}

// Copies byte by byte into a string of exactly `length` chars; callers pass the count snprintf
// returned.
BasicString* text_of(const char* chars, int length) {
    BasicString* s = string_new(static_cast<uint32_t>(length), true);
    for (int i = 0; i < length; ++i) s->chars[i] = static_cast<uint8_t>(chars[i]);
    return s;
}

// The bits of a signed value as HEX$ and OCT$ write them.
uint64_t bits_of(int64_t value) {
    // A negative value keeps only the width it fits: -1 becomes 0xFFFF (HEX$ FFFF), -32768 becomes
    // 8000, and -70000 becomes FFFEEE90.
    if (value >= 0) return static_cast<uint64_t>(value);
    if (value >= INT16_MIN) return static_cast<uint16_t>(value);
    if (value >= INT32_MIN) return static_cast<uint32_t>(value);
    return static_cast<uint64_t>(value);
}

BasicString* digits_text(uint64_t value, const char* format) {
    if (error_pending()) return string_new(0, true);
    char buffer[32];
    // 32 bytes hold the longest result, the 22 octal digits of a 64-bit value, so n is the full
    // length.
    int n = std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned long long>(value));
    return text_of(buffer, n);
}

}  // namespace

void print_value(BasicString* text) {
    if (error_pending()) return;
    fit_text(text);
    print_text(text, 0);
}

void print_number(int64_t value) { print_number_text(int64_to_text(value)); }
void print_number(uint64_t value) { print_number_text(uint64_to_text(value)); }
void print_number(float value) { print_number_text(single_to_text(value)); }
void print_number(double value) { print_number_text(double_to_text(value)); }
void print_number(long double value) { print_number_text(long_double_to_text(value)); }

void print_next_zone() {
    if (error_pending()) return;
    next_print_zone();
}

void print_tab(int32_t column) {
    // tab_function and space_function run even while an error is pending; their result is printed
    // only when no error is pending after them.
    BasicString* blanks = tab_function(column);
    if (!error_pending()) print_text(blanks, 0);
}

void print_spaces(int32_t count) {
    BasicString* blanks = space_function(count);
    if (!error_pending()) print_text(blanks, 0);
}

BasicString* number_text(int64_t value) { return int64_to_text(value); }
BasicString* number_text(uint64_t value) { return uint64_to_text(value); }
BasicString* number_text(float value) { return single_to_text(value); }
BasicString* number_text(double value) { return double_to_text(value); }
BasicString* number_text(long double value) { return long_double_to_text(value); }

BasicString* hex_text(int64_t value) { return digits_text(bits_of(value), "%llX"); }
BasicString* octal_text(int64_t value) { return digits_text(bits_of(value), "%llo"); }
BasicString* hex_text(uint64_t value) { return digits_text(value, "%llX"); }
BasicString* octal_text(uint64_t value) { return digits_text(value, "%llo"); }

void input_statement(BasicString* prompt, int32_t count, int32_t line_end) {
    if (error_pending()) return;
    // The prompt is printed as it is, without the fit_text step that PRINT items get.
    if (prompt) print_text(prompt, 0);
    line_input(count, static_cast<uint8_t>(line_end));
}

void beep_statement() {
    static const uint8_t bell = 7;
    print_bytes(&bell, 1, 0);
}

void swap_strings(BasicString* a, BasicString* b) {
    if (error_pending() || a == b) return;
    // A temporary string holds a's value while b's is copied over it, and is then freed. The same
    // variable passed twice returns early.
    BasicString* keep = string_new(0, false);
    string_assign(keep, a);
    string_assign(a, b);
    string_assign(b, keep);
    string_free(keep);
}

BasicString* date_text() {
    LocalTime t;
    // A clock failure gives an empty string, not an error. Month then day, each padded to two
    // digits: month 3 and day 7 start the text as 03-07-.
    if (error_pending() || !platform_local_time(platform_wall_seconds(), t)) return string_new(0, true);
    char buffer[16];
    int n = std::snprintf(buffer, sizeof buffer, "%02d-%02d-%04d", t.month, t.day, t.year);
    return text_of(buffer, n);
}

BasicString* time_text() {
    LocalTime t;
    // Same fallback as DATE$; hours, minutes and seconds are each padded to two digits.
    if (error_pending() || !platform_local_time(platform_wall_seconds(), t)) return string_new(0, true);
    char buffer[16];
    int n = std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return text_of(buffer, n);
}
