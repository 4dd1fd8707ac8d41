// The checking side of line input: splitting the line into fields, the per-type checks
// that store a field into its variable, number_prefix_value and text_value. The digits
// of every number are read by the shared number scanner (runtime/strings/number_token.h);
// what is particular to line input is only which fields are acceptable while typing.

#include <cstring>
#include <iterator>

#include "runtime/input/line_input.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/number_token.h"

uint32_t input_types[input_variable_limit + 1];
void* input_targets[input_variable_limit + 1];
uint64_t prefix_value = 0;

namespace {

std::string_view view_of(const BasicString* s) {
    if (!s || s->length <= 0 || !s->chars) return {};
    return {reinterpret_cast<const char*>(s->chars), static_cast<size_t>(s->length)};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A token of a whole field as the shared scanner reads it in the text syntax; true when
// every character of the field belongs to the number.
bool scan_field(std::string_view field, NumberToken& token) {
    const uint8_t* first = reinterpret_cast<const uint8_t*>(field.data());
    NumberSource source = number_source(first, first + field.size());
    scan_number(source, NumberSyntax::text, token);
    return source.at == first + field.size();
}

// Digits of each base that the largest value of each integer size needs: a prefixed
// field may be two characters ("&H") longer than this.
struct PrefixDigits {
    uint32_t bits;
    int32_t hex, octal, binary;
};
constexpr PrefixDigits prefix_digits[] = {
    // bits  hex  octal  binary
    {   8,    2,    3,      8},
    {  16,    4,    6,     16},
    {  32,    8,   11,     32},
    {  64,   16,   22,     64},
};
static_assert(std::size(prefix_digits) == 4, "one row per integer size");

int32_t prefix_digit_limit(uint32_t bits, int32_t base_kind) {
    for (const PrefixDigits& row : prefix_digits) {
        if (row.bits != bits) continue;
        return base_kind == 1 ? row.hex : base_kind == 2 ? row.octal : row.binary;
    }
    return 0;
}

// Stores the low `bytes` bytes of a value (the variables are little-endian, and may be
// unaligned inside records).
void store_integer(void* target, uint64_t value, uint32_t bytes) {
    std::memcpy(target, &value, bytes);
}

void store_float(void* target, uint32_t bits, long double value) {
    if (bits == 32) {
        float f = static_cast<float>(value);
        std::memcpy(target, &f, sizeof f);
    } else if (bits == 64) {
        double d = static_cast<double>(value);
        std::memcpy(target, &d, sizeof d);
    } else {
        std::memcpy(target, &value, sizeof value);
    }
}

// ---------------------------------------------------------------- integers

bool check_integer(std::string_view f, uint32_t type, void* target) {
    uint32_t bits = type & input_type_size_mask;
    bool is_unsigned = (type & input_type_unsigned) != 0;
    uint64_t all_bits = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;

    if (f.empty()) {
        store_integer(target, 0, bits / 8);
        return true;
    }
    if (f[0] == '&') {
        int32_t base_kind = number_prefix_value(f);
        if (base_kind < 0 || prefix_value > all_bits) return false;
        if (base_kind > 0 && static_cast<int64_t>(f.size()) > 2 + prefix_digit_limit(bits, base_kind)) {
            return false;
        }
        // The raw bits: &HFFFF in a signed 16-bit variable is -1.
        store_integer(target, prefix_value, bits / 8);
        return true;
    }

    size_t i = 0;
    if (!is_unsigned && f[0] == '-') {
        i = 1;
        if (f.size() == 1) {
            store_integer(target, 0, bits / 8);
            return true;
        }
    }
    // No leading zeros: "0" and "-0" stand alone.
    if (f[i] == '0' && f.size() > i + 1) return false;
    for (size_t k = i; k < f.size(); ++k) {
        if (!is_digit(f[k])) return false;
    }
    // Digits only: the 64-bit converters check their limits, the smaller sizes follow.
    NumberToken token;
    scan_field(f, token);
    uint64_t bits_value = 0;
    if (is_unsigned) {
        if (!token_to_uint64(token, bits_value) || bits_value > all_bits) return false;
    } else {
        int64_t value = 0;
        if (!token_to_int64(token, value)) return false;
        int64_t highest = static_cast<int64_t>((uint64_t{1} << (bits - 1)) - 1);
        if (value > highest || value < -highest - 1) return false;
        bits_value = static_cast<uint64_t>(value);
    }
    store_integer(target, bits_value, bits / 8);
    return true;
}

// ---------------------------------------------------------------- floating point

// The limits of one floating-point precision. The effective exponent e of a number is
// the one of 0.d1d2d3... x 10^e.
struct FloatLimits {
    uint32_t bits;
    int32_t leading_zeros;   // most zeros after the point before the first digit
    int32_t highest;         // highest effective exponent
    int32_t lowest;          // lowest effective exponent
    int32_t digits;          // most significant digits when fraction digits are present
    const char* largest;     // first digits of the largest magnitude, at `highest`
    const char* smallest;    // first digits of the smallest magnitude, at `lowest`
};
constexpr FloatLimits float_limits[] = {
    // bits  zeros  highest  lowest  digits  largest     smallest
    {  32,     43,      39,    -44,      8,  "3402823",  "1401298"},
    {  64,    322,     309,   -323,     16,  "17976931", "4940656"},
};
static_assert(std::size(float_limits) == 2, "single and double precision");

bool check_float(std::string_view f, uint32_t type, void* target) {
    uint32_t bits = type & input_type_size_mask;
    if (f.empty()) {
        store_float(target, bits, 0);
        return true;
    }
    if (f[0] == '&') {
        if (number_prefix_value(f) < 0) return false;
        store_float(target, bits, static_cast<long double>(static_cast<int64_t>(prefix_value)));
        return true;
    }

    // The field's form: [-] integer digits [. fraction digits] [letter [sign] digits].
    size_t i = f[0] == '-' ? 1 : 0;
    size_t n = f.size();
    size_t integer_start = i;
    while (i < n && is_digit(f[i])) ++i;
    size_t integer_length = i - integer_start;
    // A "0" stands alone or directly before the point.
    if (integer_length > 0 && f[integer_start] == '0' && (integer_length > 1 || (i < n && f[i] != '.'))) {
        return false;
    }
    bool integer_digits = integer_length > 0 && f[integer_start] != '0';
    bool fraction_digits = false;
    int32_t leading_zeros = 0;  // between the point and the first nonzero digit
    bool nonzero = integer_digits;
    if (i < n && f[i] == '.') {
        ++i;
        fraction_digits = i < n && is_digit(f[i]);
        for (; i < n && is_digit(f[i]); ++i) {
            if (f[i] != '0') nonzero = true;
            else if (!nonzero) ++leading_zeros;
        }
    }
    if (i < n && (f[i] == 'E' || f[i] == 'e' || f[i] == 'D' || f[i] == 'd')) {
        if ((f[i] == 'D' || f[i] == 'd') && bits == 32) return false;
        // Only a number with a nonzero digit takes an exponent.
        if (!nonzero) return false;
        ++i;
        if (i < n && (f[i] == '-' || f[i] == '+')) ++i;
        if (i + 1 < n && f[i] == '0' && is_digit(f[i + 1])) return false;
        while (i < n && is_digit(f[i])) ++i;
    }
    if (i != n) return false;

    const FloatLimits* lim = bits == 256 ? nullptr : &float_limits[bits == 32 ? 0 : 1];
    // No nonzero digit ("-", ".", "0.00"): zero, never a negative zero.
    if (!nonzero) {
        if (lim && leading_zeros > lim->leading_zeros) return false;
        store_float(target, bits, 0);
        return true;
    }
    NumberToken token;
    scan_field(f, token);
    if (lim) {
        if (leading_zeros > lim->leading_zeros) return false;
        int64_t effective = token.exponent + 1;
        if (effective > lim->highest || effective < lim->lowest) return false;
        if (fraction_digits && token.digit_count > lim->digits) return false;
        if (effective == lim->highest && compare_token_digits(token, lim->largest) > 0) return false;
        if (effective == lim->lowest && compare_token_digits(token, lim->smallest) < 0) return false;
    }
    // A value past the precision's range (digits after the limit's, or any extended
    // value beyond a double) is refused instead of being stored as infinity or zero.
    if (bits == 32) {
        float v = 0;
        if (!token_round_single(token, v)) return false;
        store_float(target, bits, v);
    } else {
        double v = 0;
        if (!token_round_double(token, v)) return false;
        store_float(target, bits, v);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- prefixed numbers

int32_t number_prefix_value(std::string_view field) {
    prefix_value = 0;
    if (field.size() < 2 || field[0] != '&') return 0;
    NumberToken token;
    // The base letter, then nothing but digits of that base, no more than 64 bits hold.
    if (!scan_field(field, token) || token.radix == radix_decimal || !radix_digits_fit(token)) return -1;
    prefix_value = radix_bits(token);
    return token.radix;
}

int32_t number_prefix_value(const BasicString* field) {
    if (error_pending()) return -1;
    return number_prefix_value(view_of(field));
}

// ---------------------------------------------------------------- text_value

long double text_value(std::string_view t) {
    NumberToken token;
    const uint8_t* first = reinterpret_cast<const uint8_t*>(t.data());
    NumberSource source = number_source(first, first + t.size());
    scan_number(source, NumberSyntax::text, token);
    if (token.radix != radix_decimal) {
        if (!radix_digits_fit(token)) {
            raise_error(ErrorCode::overflow);
            return 0;
        }
        return static_cast<long double>(static_cast<int64_t>(radix_bits(token)));
    }
    return token_to_extended(token);
}

long double text_value(const BasicString* text) {
    if (error_pending()) return 0;
    return text_value(view_of(text));
}

// ---------------------------------------------------------------- the line check

bool split_last_field(std::string_view line, bool whole_line, int32_t count, int32_t& index,
                      std::string& field) {
    index = 1;
    field.clear();
    if (whole_line) {
        field.assign(line);
        return true;
    }
    enum { field_start, plain, quoted, closed } where = field_start;
    for (char c : line) {
        if (c == ',' && where != quoted) {
            if (++index > count) return false;
            field.clear();
            where = field_start;
            continue;
        }
        switch (where) {
        case field_start:
            if (c == '"') {
                where = quoted;
            } else {
                field += c;
                where = plain;
            }
            break;
        case plain:
            field += c;
            break;
        case quoted:
            if (c == '"') where = closed;
            else field += c;
            break;
        case closed:
            return false;
        }
    }
    return true;
}

bool whole_line_mode(uint32_t first_type) {
    return (first_type & input_type_string) && (first_type & input_type_whole_line);
}

bool check_field(std::string_view field, uint32_t type, void* target) {
    if (type & input_type_string) {
        BasicString* s = static_cast<BasicString*>(target);
        if (s->is_fixed && static_cast<size_t>(s->length) < field.size()) return false;
        string_assign(s, string_from_text(field.data(), static_cast<int32_t>(field.size())));
        return true;
    }
    if (type & input_type_float) return check_float(field, type, target);
    return check_integer(field, type, target);
}

bool check_line(std::string_view line, int32_t count) {
    int32_t index = 0;
    std::string field;
    if (!split_last_field(line, whole_line_mode(input_types[1]), count, index, field)) return false;
    return check_field(field, input_types[index], input_targets[index]);
}
