// Number to text. Integers are one formatted conversion. Floating values are first
// written in exponent form with one digit more than the type holds ("% .6E" for single,
// "% .15E" for double precision) into a working buffer of fixed layout, which decides
// how many significant digits the value has and whether it is shown in fixed or in
// exponent form; the fixed form then converts the value itself again with just the
// decimals it needs, so its last digit is rounded from the full value.
#include "runtime/strings/number_text.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/strings/basic_string.h"

namespace {

// Positions in the single precision buffer: " d.ddddddE+xxx".
constexpr int single_last_digit = 8;
constexpr int single_exponent_letter = 9;
// Positions in the double precision buffer: " d.dddddddddddddddD+xxx".
constexpr int double_last_digit = 17;
constexpr int double_exponent_letter = 18;

// A new temporary of the requested length that keeps the produced characters only.
BasicString* text_result(uint32_t requested, const char* text, int produced) {
    BasicString* s = string_new(requested, true);
    std::memcpy(s->chars, text, static_cast<size_t>(produced));
    s->length = produced;
    return s;
}

template <typename... Args>
BasicString* formatted(uint32_t requested, const char* format, Args... args) {
    char text[32];
    int produced = std::snprintf(text, sizeof text, format, args...);
    return text_result(requested, text, produced);
}

// Values the working buffers cannot describe keep the sign position all the same.
bool non_finite_text(double x, uint32_t requested, BasicString*& result) {
    if (std::isnan(x)) {
        result = text_result(requested, " nan", 4);
    } else if (std::isinf(x)) {
        result = text_result(requested, x < 0 ? "-inf" : " inf", 4);
    } else {
        return false;
    }
    return true;
}

// The conversion writes at least two exponent digits; the buffer always holds three.
void normalise_exponent(char* buffer, int produced, int two_digit_length) {
    if (produced != two_digit_length) return;
    buffer[produced] = buffer[produced - 1];
    buffer[produced - 1] = buffer[produced - 2];
    buffer[produced - 2] = '0';
    buffer[produced + 1] = '\0';
}

// Significant digits left after dropping trailing zeros of the mantissa; 0 for zero.
int significant_digits(const char* buffer, int last_digit) {
    int count = last_digit - 1;
    for (int p = last_digit; p >= 1; --p) {
        if (buffer[p] == '0') {
            --count;
        } else if (buffer[p] != '.') {
            break;
        }
    }
    return count;
}

int read_exponent(const char* buffer, int sign_position) {
    const char* d = buffer + sign_position + 1;
    int e = (d[0] - '0') * 100 + (d[1] - '0') * 10 + (d[2] - '0');
    return buffer[sign_position] == '-' ? -e : e;
}

// Fixed form: x converted with just enough decimals; " 0.5" becomes " .5".
BasicString* fixed_form(double x, int count, int e, uint32_t requested) {
    int decimals = count - e - 1;
    if (decimals < 0) decimals = 0;
    char text[48];
    int produced = std::snprintf(text, sizeof text, "% .*f", decimals, x);
    if (text[1] == '0') {
        std::memmove(text + 1, text + 2, static_cast<size_t>(produced - 1));
        --produced;
    }
    return text_result(requested, text, produced);
}

// Exponent form: sign, the significant digits (no point for a single digit), the letter
// and sign of the exponent, then two exponent digits, or three from 100 up.
BasicString* exponent_form(const char* buffer, int count, int e, int letter, uint32_t requested) {
    char text[32];
    int n = 0;
    int last = count == 1 ? 1 : count + 1;
    for (int p = 0; p <= last; ++p) text[n++] = buffer[p];
    text[n++] = buffer[letter];
    text[n++] = buffer[letter + 1];
    for (int p = (e >= -99 && e <= 99) ? letter + 3 : letter + 2; p <= letter + 4; ++p) text[n++] = buffer[p];
    return text_result(requested, text, n);
}

}  // namespace

BasicString* int64_to_text(int64_t value) { return formatted(20, "% " PRIi64, value); }
BasicString* int32_to_text(int32_t value) { return formatted(11, "% i", value); }
BasicString* int16_to_text(int16_t value) { return formatted(6, "% i", static_cast<int>(value)); }
BasicString* int8_to_text(int8_t value) { return formatted(4, "% i", static_cast<int>(value)); }
BasicString* uint64_to_text(uint64_t value) { return formatted(21, " %" PRIu64, value); }
BasicString* uint32_to_text(uint32_t value) { return formatted(11, " %u", value); }
BasicString* uint16_to_text(uint16_t value) { return formatted(6, " %u", static_cast<unsigned>(value)); }
BasicString* uint8_to_text(uint8_t value) { return formatted(4, " %u", static_cast<unsigned>(value)); }

BasicString* single_to_text(float value) {
    constexpr uint32_t requested = 16;
    double x = value;
    BasicString* result;
    if (non_finite_text(x, requested, result)) return result;

    char buffer[32];
    normalise_exponent(buffer, std::snprintf(buffer, sizeof buffer, "% .6E", x), 13);
    int count = significant_digits(buffer, single_last_digit);
    if (count == 0) return text_result(requested, " 0", 2);
    int e = read_exponent(buffer, single_exponent_letter + 1);
    if (e <= 6 && e - count >= -8) return fixed_form(x, count, e, requested);
    return exponent_form(buffer, count, e, single_exponent_letter, requested);
}

BasicString* double_to_text(double x) {
    constexpr uint32_t requested = 32;
    BasicString* result;
    if (non_finite_text(x, requested, result)) return result;

    char buffer[40];
    normalise_exponent(buffer, std::snprintf(buffer, sizeof buffer, "% .15E", x), 22);
    // Sixteen digits ending in 9 are mostly the binary value's noise (0.7 + 0.1 + 0.1 +
    // 0.1): such a value is shown with fifteen digits, the sixteenth a 0.
    if (buffer[double_last_digit] == '9') {
        char fifteen[40];
        normalise_exponent(fifteen, std::snprintf(fifteen, sizeof fifteen, "% .14E", x), 21);
        std::memcpy(buffer, fifteen, double_last_digit);
        buffer[double_last_digit] = '0';
        std::strcpy(buffer + double_last_digit + 1, fifteen + double_last_digit);
    }
    buffer[double_exponent_letter] = 'D';
    int count = significant_digits(buffer, double_last_digit);
    if (count == 0) return text_result(requested, " 0", 2);
    int e = read_exponent(buffer, double_exponent_letter + 1);
    if (e <= 15 && e - count >= -17) return fixed_form(x, count, e, requested);
    return exponent_form(buffer, count, e, double_exponent_letter, requested);
}

BasicString* long_double_to_text(long double value) { return double_to_text(static_cast<double>(value)); }
