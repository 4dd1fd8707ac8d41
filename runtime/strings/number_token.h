#pragma once
// Text to number, the part every reader shares: the digit rules of decimal and prefixed
// (&H, &O, &B) numbers, one scanner that reduces a numeric field to a NumberToken, and
// the converters from a token to the integer and floating types with their range checks.
//
// Three readers use the scanner, each with its own syntax: READ of DATA items (a field is
// a well-formed number up to a comma, or it is refused), INPUT # of file fields (a number
// ends at the first character that does not fit it, the file reader handles separators),
// and text_value of the line input statement (the number at the start of a text, blanks
// skipped anywhere). The line input checks build their values on the same scanner and
// converters. Program thread only: number_token is shared.

#include <cstdint>

// ---------------------------------------------------------------- the token

enum : uint8_t {
    radix_decimal = 0,
    radix_hexadecimal = 1,
    radix_octal = 2,
    radix_binary = 3,
};

constexpr int32_t token_digit_room = 256;

// A number as digits: the value is d1.d2d3... x 10^exponent (decimal), or the digits of
// a prefixed number read in its radix. Leading zeros are never stored; a token without
// digits is zero, and then `exponent` is 0 and `negative` false.
struct NumberToken {
    bool negative;
    char digits[token_digit_room];  // ASCII, first significant digit first
    uint16_t digit_count;
    int64_t exponent;               // decimal exponent of the first digit
    uint8_t radix;
};

// The token every scan of a DATA item or a file field rebuilds.
extern NumberToken number_token;

void token_clear(NumberToken& token);

// ---------------------------------------------------------------- digit rules

// The value of c as a digit of the radix, or -1 (hexadecimal takes either case).
int32_t radix_digit_value(uint8_t c, uint8_t radix);
// The radix a letter after "&" names: H, O or B in either case; radix_decimal for others.
uint8_t radix_of_letter(uint8_t c);
// Whether a prefixed token's digits fit 64 bits: at most 16 hexadecimal digits, 64 binary
// digits, or 22 octal digits of which the first is 0 or 1.
bool radix_digits_fit(const NumberToken& token);
// The digits of a prefixed token that fits 64 bits, as a bit pattern.
uint64_t radix_bits(const NumberToken& token);

// The token's first digits against a limit's digits (missing digits count as zeros), the
// first difference deciding: -1, 0 or 1.
int32_t compare_token_digits(const NumberToken& token, const char* limit);

// ---------------------------------------------------------------- where characters come from

// The characters of a field: a buffered range [at, end). When the range runs out the
// scanner asks `refill` for more (a file reader refills from its file); without a refill
// function the range is all there is. A refill that fails sets `failed` and returns false.
// After a scan `at` points at the character that ended the number, not consumed.
struct NumberSource {
    const uint8_t* at;
    const uint8_t* end;
    bool (*refill)(NumberSource& source);
    void* context;
    bool failed;
};

// A source over a range of bytes.
NumberSource number_source(const uint8_t* first, const uint8_t* last);

// The next character without taking it: 0..255, -1 at the end of the input, -2 after a
// failed refill.
inline int32_t source_peek(NumberSource& s) {
    if (s.at == s.end && !(s.refill && s.refill(s) && s.at != s.end)) return s.failed ? -2 : -1;
    return *s.at;
}

// ---------------------------------------------------------------- the scanner

enum class NumberSyntax : uint8_t {
    // A DATA item: nothing but the number (a type suffix may end it) up to a comma or the
    // end; any other character is malformed. Too many digits stop the scan at once.
    data,
    // A file field: spaces before the number are skipped; the number ends at the first
    // character that does not fit it (a suffix, a blank, a second point, a comma, a line
    // end), which stays unread for the reader's separator handling. "&" followed by
    // anything but H, O or B is a zero. Too many digits are reported once the number's
    // characters are read.
    file,
    // The number written at the start of a text: spaces and tabs are skipped anywhere in
    // a decimal number, anything that does not fit ends it. Integer digits past the
    // token's room still count toward the magnitude, later fraction digits are dropped,
    // and a nineteenth exponent digit ends the number: such a scan never reports too
    // many digits.
    text,
};

// Scan statuses.
enum : int32_t {
    scan_token_read = 0,
    scan_too_many_digits = 1,  // more than 256 significant digits, or 19 exponent digits
    scan_nothing_left = 2,     // the input ended before the field
    scan_malformed = 3,        // not a well-formed DATA number, or a read error
};

// Reduces one numeric field to the token. A DATA scan stops before the comma that ends
// its field.
int32_t scan_number(NumberSource& source, NumberSyntax syntax, NumberToken& token);

// ---------------------------------------------------------------- converters

// The token as a signed 64-bit integer: a prefixed token gives its bit pattern (&HFFFF
// FFFFFFFFFFFF is -1); a decimal one is rounded by its first dropped digit, away from
// zero (2.5 gives 3, -2.5 gives -3). False when it does not fit.
bool token_to_int64(const NumberToken& token, int64_t& value);
// The same for an unsigned 64-bit integer; a negative fraction that rounds to 0 is 0.
bool token_to_uint64(const NumberToken& token, uint64_t& value);
// The token as a double precision value, correctly rounded from all its digits (widened
// to extended precision). False past the largest double (exponent 309 and up, or above
// 1.7976931348623157 at exponent 308); below exponent -324 the value is 0. A prefixed
// token's bit pattern is read as a signed integer.
bool token_to_float(const NumberToken& token, long double& value);
// Correctly rounded single and extended precision values of a token, without range
// checks: past the range they are infinite; below the smallest normal value they are
// subnormal, and 0 only below half the smallest subnormal value.
float token_to_single(const NumberToken& token);
long double token_to_extended(const NumberToken& token);
// The correctly rounded value in each type, for callers with range rules of their own:
// false, the value untouched, when the result is past the type's range, when a nonzero
// token rounds to zero, or when a prefixed token does not fit 64 bits.
bool token_round_single(const NumberToken& token, float& value);
bool token_round_double(const NumberToken& token, double& value);
bool token_round_extended(const NumberToken& token, long double& value);
