// The shared number reader: digit rules, the scanner that turns a field into a
// NumberToken, and the converters from a token to integers and floating values.
//
// Floating values are rounded correctly from every stored digit: the digits and the
// exponent are written as one integer mantissa with a decimal exponent ("12345e-3", no
// point, so no locale can change its reading) and read by std::from_chars, which rounds
// exactly and reports results past the type's range instead of producing them (for
// extended precision, subnormal results are read by the C library: see read_subnormal).
#include "runtime/strings/number_token.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>

NumberToken number_token;

void token_clear(NumberToken& token) {
    token.negative = false;
    token.digit_count = 0;
    token.exponent = 0;
    token.radix = radix_decimal;
}

// ---------------------------------------------------------------- digit rules

int32_t radix_digit_value(uint8_t c, uint8_t radix) {
    int32_t v;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else return -1;
    int32_t base = radix == radix_hexadecimal ? 16 : radix == radix_octal ? 8 : radix == radix_binary ? 2 : 10;
    return v < base ? v : -1;
}

uint8_t radix_of_letter(uint8_t c) {
    switch (c) {
    case 'H': case 'h': return radix_hexadecimal;
    case 'O': case 'o': return radix_octal;
    case 'B': case 'b': return radix_binary;
    default: return radix_decimal;
    }
}

bool radix_digits_fit(const NumberToken& t) {
    switch (t.radix) {
    case radix_hexadecimal: return t.digit_count <= 16;
    case radix_binary: return t.digit_count <= 64;
    case radix_octal: return t.digit_count < 22 || (t.digit_count == 22 && t.digits[0] <= '1');
    default: return false;
    }
}

uint64_t radix_bits(const NumberToken& t) {
    uint32_t shift = t.radix == radix_hexadecimal ? 4 : t.radix == radix_octal ? 3 : 1;
    uint64_t bits = 0;
    for (uint16_t i = 0; i < t.digit_count; ++i) {
        bits = (bits << shift) | static_cast<uint64_t>(radix_digit_value(static_cast<uint8_t>(t.digits[i]), t.radix));
    }
    return bits;
}

int32_t compare_token_digits(const NumberToken& t, const char* limit) {
    for (size_t k = 0; limit[k]; ++k) {
        char d = k < t.digit_count ? t.digits[k] : '0';
        if (d != limit[k]) return d < limit[k] ? -1 : 1;
    }
    return 0;
}

// ---------------------------------------------------------------- the scanner

NumberSource number_source(const uint8_t* first, const uint8_t* last) {
    return NumberSource{first, last, nullptr, nullptr, false};
}

namespace {

// The characters a DATA item may end with to name its type.
bool is_type_suffix(int32_t c) {
    return c == '!' || c == '#' || c == '$' || c == '%' || c == '&' || c == '`' || c == '~';
}

// Scan states of a decimal number.
enum : int {
    state_start = 0,
    state_integer = 1,
    state_fraction = 2,
    state_exponent_letter = 3,
    state_exponent = 4,
    state_suffix = 5,
};

// A DATA item ends at a comma or at the end of its text.
bool ends_data_item(int32_t c) { return c == ',' || c == -1; }

int32_t scan_prefixed(NumberSource& src, NumberSyntax syntax, NumberToken& t) {
    ++src.at;  // the "&"
    int32_t c = source_peek(src);
    if (c == -2) return scan_malformed;
    uint8_t radix = radix_decimal;
    if (c >= 0) radix = radix_of_letter(static_cast<uint8_t>(c));
    if (radix == radix_decimal) {
        // A file field or a text reads "&" and what follows it as a zero.
        return syntax == NumberSyntax::data ? int32_t{scan_malformed} : int32_t{scan_token_read};
    }
    ++src.at;
    t.radix = radix;
    bool too_many = false;
    for (;;) {
        c = source_peek(src);
        if (c < 0) break;
        int32_t d = radix_digit_value(static_cast<uint8_t>(c), radix);
        if (d < 0) break;
        ++src.at;
        if (t.digit_count == 0 && d == 0) continue;
        if (t.digit_count == token_digit_room) {
            if (syntax == NumberSyntax::data) return scan_too_many_digits;
            // A text's converter refuses the full token all the same.
            if (syntax == NumberSyntax::file) too_many = true;
            continue;
        }
        t.digits[t.digit_count++] = static_cast<char>(c);
    }
    if (c == -2) return scan_malformed;
    if (syntax == NumberSyntax::data) {
        if (is_type_suffix(c)) {
            ++src.at;
            c = source_peek(src);
        }
        if (!ends_data_item(c)) return scan_malformed;
    }
    return too_many ? scan_too_many_digits : scan_token_read;
}

int32_t scan_decimal(NumberSource& src, NumberSyntax syntax, NumberToken& t) {
    int state = state_start;
    bool too_many = false;
    bool exponent_negative = false;
    uint64_t exponent_value = 0;
    int32_t exponent_digits = 0;
    const bool data = syntax == NumberSyntax::data;

    for (;;) {
        int32_t c = source_peek(src);
        if (c == -2) return scan_malformed;
        if (c == -1 || (data && c == ',')) break;
        bool fits = true;
        if (syntax == NumberSyntax::text && (c == ' ' || c == '\t')) {
            ++src.at;
            continue;
        }
        if (c >= '0' && c <= '9') {
            if (state == state_suffix) {
                fits = false;
            } else if (state <= state_integer) {
                state = state_integer;
                if (c != '0' || t.digit_count > 0) {
                    if (t.digit_count > 0) ++t.exponent;
                    if (t.digit_count < token_digit_room) {
                        t.digits[t.digit_count++] = static_cast<char>(c);
                    } else if (data) {
                        return scan_too_many_digits;
                    } else if (syntax == NumberSyntax::file) {
                        too_many = true;
                    }
                }
            } else if (state == state_fraction) {
                if (c == '0' && t.digit_count == 0) {
                    --t.exponent;
                } else if (t.digit_count < token_digit_room) {
                    t.digits[t.digit_count++] = static_cast<char>(c);
                } else if (data) {
                    return scan_too_many_digits;
                } else if (syntax == NumberSyntax::file) {
                    too_many = true;
                }
            } else {
                state = state_exponent;
                if (c != '0' || exponent_digits > 0) {
                    if (exponent_digits == 18) {
                        if (data) return scan_too_many_digits;
                        if (syntax == NumberSyntax::text) break;
                        too_many = true;
                    } else {
                        ++exponent_digits;
                        exponent_value = exponent_value * 10 + static_cast<uint64_t>(c - '0');
                    }
                }
            }
        } else if (c == '-' || c == '+') {
            if (state == state_start) {
                t.negative = c == '-';
                state = state_integer;
            } else if (state == state_exponent_letter) {
                exponent_negative = c == '-';
                state = state_exponent;
            } else {
                fits = false;
            }
        } else if (c == '.') {
            if (state >= state_fraction) {
                fits = false;
            } else {
                if (t.digit_count == 0) t.exponent = -1;
                state = state_fraction;
            }
        } else if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
            if (state >= state_exponent_letter) fits = false;
            else state = state_exponent_letter;
        } else if (data && is_type_suffix(c)) {
            state = state_suffix;
        } else {
            fits = false;
        }
        if (!fits) {
            if (data) return scan_malformed;
            break;
        }
        ++src.at;
    }

    if (t.digit_count == 0) {
        t.exponent = 0;
        t.negative = false;
    } else {
        int64_t e = static_cast<int64_t>(exponent_value);
        t.exponent += exponent_negative ? -e : e;
    }
    return too_many ? scan_too_many_digits : scan_token_read;
}

}  // namespace

int32_t scan_number(NumberSource& src, NumberSyntax syntax, NumberToken& t) {
    token_clear(t);
    int32_t c = source_peek(src);
    if (syntax != NumberSyntax::data) {
        while (c == ' ' || (c == '\t' && syntax == NumberSyntax::text)) {
            ++src.at;
            c = source_peek(src);
        }
    }
    if (c == -2) return scan_malformed;
    if (c == -1) return scan_nothing_left;
    if (c == '&') return scan_prefixed(src, syntax, t);
    return scan_decimal(src, syntax, t);
}

// ---------------------------------------------------------------- integers

namespace {

// The integer part of a decimal token (its first exponent + 1 digits, missing ones
// zeros) and whether its first dropped digit rounds it away from zero. The caller has
// checked that the integer part fits 64 bits.
uint64_t integer_magnitude(const NumberToken& t, bool& round_up) {
    uint64_t v = 0;
    for (int64_t i = 0; i <= t.exponent; ++i) {
        char d = i < t.digit_count ? t.digits[i] : '0';
        v = v * 10 + static_cast<uint64_t>(d - '0');
    }
    int64_t next = t.exponent + 1;
    round_up = next >= 0 && next < t.digit_count && t.digits[next] >= '5';
    return v;
}

constexpr const char* int64_largest = "9223372036854775807";
constexpr const char* int64_most_negative = "9223372036854775808";
constexpr const char* uint64_largest = "18446744073709551615";
constexpr const char* double_largest = "17976931348623157";

}  // namespace

bool token_to_int64(const NumberToken& t, int64_t& value) {
    value = 0;
    if (t.digit_count == 0) return true;
    if (t.radix != radix_decimal) {
        if (!radix_digits_fit(t)) return false;
        value = static_cast<int64_t>(radix_bits(t));
        return true;
    }
    if (t.exponent > 18) return false;
    if (t.exponent == 18 && compare_token_digits(t, t.negative ? int64_most_negative : int64_largest) > 0) {
        return false;
    }
    bool round_up = false;
    uint64_t magnitude = integer_magnitude(t, round_up);
    const uint64_t largest = t.negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    if (round_up) {
        if (magnitude == largest) return false;
        ++magnitude;
    }
    value = t.negative ? static_cast<int64_t>(uint64_t{0} - magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

bool token_to_uint64(const NumberToken& t, uint64_t& value) {
    value = 0;
    if (t.digit_count == 0) return true;
    if (t.radix != radix_decimal) {
        if (!radix_digits_fit(t)) return false;
        value = radix_bits(t);
        return true;
    }
    if (t.negative && t.exponent >= 0) return false;
    if (t.exponent >= 20) return false;
    if (t.exponent == 19 && compare_token_digits(t, uint64_largest) > 0) return false;
    bool round_up = false;
    uint64_t magnitude = integer_magnitude(t, round_up);
    if (round_up) {
        if (t.negative || magnitude == std::numeric_limits<uint64_t>::max()) return false;
        ++magnitude;
    }
    // A negative fraction that rounds to nothing is 0.
    value = t.negative ? 0 : magnitude;
    return true;
}

// ---------------------------------------------------------------- floating values

namespace {

// "-ddddde-x": the digits as an integer and the exponent of its last digit.
struct MantissaText {
    char text[1 + token_digit_room + 1 + 24];
    size_t length;
};

void mantissa_text(const NumberToken& t, MantissaText& m) {
    char* p = m.text;
    if (t.negative) *p++ = '-';
    std::memcpy(p, t.digits, t.digit_count);
    p += t.digit_count;
    *p++ = 'e';
    p = std::to_chars(p, m.text + sizeof m.text, t.exponent - (t.digit_count - 1)).ptr;
    m.length = static_cast<size_t>(p - m.text);
}

// The library's reading of extended precision reports every value below the smallest
// normal one as out of range, though it is a subnormal value still. The C library reads
// it correctly rounded and says only that it is that small; a result of 0 (or infinity)
// is out of range indeed.
bool read_subnormal(const MantissaText& m, long double& value) {
    char text[sizeof m.text + 1];
    std::memcpy(text, m.text, m.length);
    text[m.length] = '\0';
    long double v = std::strtold(text, nullptr);
    if (v == 0 || !std::isfinite(v) || std::fabs(v) >= std::numeric_limits<long double>::min()) return false;
    value = v;
    return true;
}

// Exponents this far out are infinite or zero in every type; the text never needs them.
constexpr int64_t exponent_far_out = 100000;

template <typename T>
bool round_token(const NumberToken& t, T& value) {
    if (t.digit_count == 0) {
        value = 0;
        return true;
    }
    if (t.radix != radix_decimal) {
        if (!radix_digits_fit(t)) return false;
        value = static_cast<T>(static_cast<int64_t>(radix_bits(t)));
        return true;
    }
    if (t.exponent > exponent_far_out || t.exponent < -exponent_far_out) return false;
    MantissaText m;
    mantissa_text(t, m);
    T v{};
    auto r = std::from_chars(m.text, m.text + m.length, v);
    if constexpr (std::is_same_v<T, long double>) {
        if (r.ec == std::errc::result_out_of_range && t.exponent < 0) return read_subnormal(m, value);
    }
    if (r.ec != std::errc()) return false;
    value = v;
    return true;
}

// The value past the range of its type: infinite above it, with the sign; below it 0,
// never a negative zero.
template <typename T>
T out_of_range(const NumberToken& t) {
    if (t.exponent <= 0) return T(0);
    return t.negative ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::infinity();
}

}  // namespace

bool token_round_single(const NumberToken& t, float& value) { return round_token(t, value); }
bool token_round_double(const NumberToken& t, double& value) { return round_token(t, value); }
bool token_round_extended(const NumberToken& t, long double& value) { return round_token(t, value); }

bool token_to_float(const NumberToken& t, long double& value) {
    value = 0;
    if (t.digit_count == 0) return true;
    if (t.radix != radix_decimal) {
        if (!radix_digits_fit(t)) return false;
        value = static_cast<long double>(static_cast<int64_t>(radix_bits(t)));
        return true;
    }
    if (t.exponent >= 309) return false;
    if (t.exponent == 308 && compare_token_digits(t, double_largest) > 0) return false;
    if (t.exponent < -324) return true;
    double v;
    if (!token_round_double(t, v)) v = out_of_range<double>(t);
    value = v;
    return true;
}

float token_to_single(const NumberToken& t) {
    float v;
    if (!token_round_single(t, v)) v = out_of_range<float>(t);
    return v;
}

long double token_to_extended(const NumberToken& t) {
    long double v;
    if (!token_round_extended(t, v)) v = out_of_range<long double>(t);
    return v;
}
