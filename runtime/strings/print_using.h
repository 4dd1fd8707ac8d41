#pragma once
// PRINT USING: values formatted by a format string into an output string.
//
// A format holds numeric fields ("#" digit places, "." the point, "," thousands, "+" or
// "-" signs, "$$" a floating dollar, "**" asterisk fill, "**$" both, "^^^^" or "^^^^^"
// an exponent of two or three digits), string fields ("&" the whole string, "!" one
// character, "\  \" as many characters as the backslashes and blanks between them) and
// literal text, where "_" makes the next character literal.
//
// The translated statement calls one operation per value, passing the format position
// the previous call returned (0 for the first value). Each call appends to `output` the
// literal text up to the next field, the formatted value, and the literal text after it
// up to the following field, and returns that field's position (0 once the format's end
// was reached); a format shorter than the value list is used again from its start. The
// statement then prints `output` through the print engine like any other string, e.g.
//     position = using_double(format, amount, position, output);
//     position = using_format(format, position, output, name);
//     print_text(output, 1);
// so the formatting here knows nothing of the screen.
//
// Errors: a string for a numeric field or a number for a string field raises 13 "Type
// mismatch", a format without any field raises 5 "Illegal function call", and so does an
// infinite or not-a-number value; the call then returns 0 and `output` is unchanged.
// Every operation does nothing and returns 0 while a run-time error is pending. Program
// thread only: the prepared number and the field are shared.

#include <cstdint>

struct BasicString;

// The number a call formats: the digits of its magnitude, most significant first,
// without a point, read as an integer x 10^scale. Floating values carry up to 256
// significant digits (the exact decimal value, rounded at the 256th digit); trailing
// zeros are not stored (digits past digit_count are zeros). Zero is the single digit "0".
constexpr int32_t using_digit_room = 257;
struct UsingNumber {
    bool negative;
    char digits[using_digit_room];
    int32_t digit_count;
    int64_t scale;
};
extern UsingNumber using_number;

// The numeric field last formatted, as the scan of the format found it (with the overflow
// flag of its value).
struct UsingField {
    bool leading_sign;    // "+" before the field
    bool trailing_plus;   // "+" after it: "+" or "-"
    bool trailing_minus;  // "-" after it: "-" or a blank
    bool dollar;
    bool asterisk_fill;
    bool thousands;
    bool point;
    int32_t before;           // digit places before the point
    int32_t after;            // digit places after it
    int32_t exponent_digits;  // 0, or 2 for "^^^^" and 3 for "^^^^^"
    bool overflow;            // the value did not fit: "%" comes first
};
extern UsingField using_field;

int32_t using_int64(const BasicString* format, int64_t value, int32_t position, BasicString* output);
int32_t using_uint64(const BasicString* format, uint64_t value, int32_t position, BasicString* output);
// Exponent letters: "E" for single precision (and integers), "D" for double, "F" for
// extended precision.
int32_t using_single(const BasicString* format, float value, int32_t position, BasicString* output);
int32_t using_double(const BasicString* format, double value, int32_t position, BasicString* output);
int32_t using_long_double(const BasicString* format, long double value, int32_t position, BasicString* output);
// A string value; with a null value, the number in using_number (as the numeric
// operations prepare it) with the exponent letter "E".
int32_t using_format(const BasicString* format, int32_t position, BasicString* output, const BasicString* value);
