// The checking side of line input: splitting the line into fields, the per-type checks
// that store a field into its variable, number_prefix_value and text_value.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "runtime/input/line_input.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/strings/basic_string.h"

uint32_t input_types[input_variable_limit + 1];
void* input_targets[input_variable_limit + 1];
uint64_t prefix_value = 0;

namespace {

std::string_view view_of(const BasicString* s) {
    if (!s || s->length <= 0 || !s->chars) return {};
    return {reinterpret_cast<const char*>(s->chars), static_cast<size_t>(s->length)};
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of c as a digit of the base (2, 8 or 16), or -1.
int digit_value(char c, int base) {
    int v = -1;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    return v < base ? v : -1;
}

// The digits of a prefixed number ("&H", "&O" or "&B" and digits of that base), read up
// to the first character that is not one of them.
struct PrefixScan {
    int32_t kind = 0;       // 1 hexadecimal, 2 octal, 3 binary; 0 an unknown base letter
    uint64_t value = 0;
    size_t end = 0;         // where the digits stopped
    bool overflow = false;  // more significant digits than 64 bits hold
};

PrefixScan scan_prefixed(std::string_view t) {
    PrefixScan scan;
    int base;
    switch (t[1]) {
    case 'H': case 'h': scan.kind = 1; base = 16; break;
    case 'O': case 'o': scan.kind = 2; base = 8; break;
    case 'B': case 'b': scan.kind = 3; base = 2; break;
    default: return scan;
    }
    int32_t significant = 0;
    char first = 0;
    size_t i = 2;
    for (; i < t.size(); ++i) {
        int d = digit_value(t[i], base);
        if (d < 0) break;
        if (significant == 0 && d == 0) continue;
        if (significant == 0) first = t[i];
        ++significant;
        // 16 hexadecimal, 64 binary, or 22 octal digits of which the first is 0 or 1.
        if (base == 16 ? significant > 16
            : base == 2 ? significant > 64
                        : significant > 22 || (significant == 22 && first > '1')) {
            scan.overflow = true;
        }
        scan.value = scan.value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    scan.end = i;
    return scan;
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
    bool negative = false;
    if (!is_unsigned && f[0] == '-') {
        negative = true;
        i = 1;
        if (f.size() == 1) {
            store_integer(target, 0, bits / 8);
            return true;
        }
    }
    // No leading zeros: "0" and "-0" stand alone.
    if (f[i] == '0' && f.size() > i + 1) return false;
    uint64_t limit = is_unsigned ? all_bits : (uint64_t{1} << (bits - 1)) - (negative ? 0 : 1);
    uint64_t value = 0;
    for (; i < f.size(); ++i) {
        if (!is_digit(f[i])) return false;
        uint64_t d = static_cast<uint64_t>(f[i] - '0');
        if (value > (limit - d) / 10) return false;
        value = value * 10 + d;
    }
    store_integer(target, negative ? uint64_t{0} - value : value, bits / 8);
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

// Compares digits with a limit's digits, missing ones counting as zeros: <0, 0 or >0.
int compare_digits(const std::string& digits, const char* limit) {
    size_t n = std::strlen(limit);
    for (size_t k = 0; k < n; ++k) {
        char d = k < digits.size() ? digits[k] : '0';
        if (d != limit[k]) return d < limit[k] ? -1 : 1;
    }
    return 0;
}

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

    size_t i = 0;
    size_t n = f.size();
    bool negative = false;
    if (f[0] == '-') {
        negative = true;
        i = 1;
    }
    // Integer digits; a "0" stands alone or directly before the point.
    std::string integer;
    while (i < n && is_digit(f[i])) integer += f[i++];
    if (!integer.empty() && integer[0] == '0' && (integer.size() > 1 || (i < n && f[i] != '.'))) {
        return false;
    }
    if (integer == "0") integer.clear();

    std::string fraction;
    bool point = false;
    if (i < n && f[i] == '.') {
        point = true;
        ++i;
        while (i < n && is_digit(f[i])) fraction += f[i++];
    }
    // Significant digits, and the count of zeros between the point and the first one.
    std::string significant = integer;
    int32_t leading_zeros = 0;
    if (integer.empty()) {
        size_t first = fraction.find_first_not_of('0');
        leading_zeros = static_cast<int32_t>(first == std::string::npos ? fraction.size() : first);
        if (first != std::string::npos) significant = fraction.substr(first);
    } else {
        significant += fraction;
    }

    bool has_exponent = false;
    bool exponent_negative = false;
    std::string exponent_digits;
    if (i < n && (f[i] == 'E' || f[i] == 'e' || f[i] == 'D' || f[i] == 'd')) {
        if ((f[i] == 'D' || f[i] == 'd') && bits == 32) return false;
        // Only a number with a nonzero digit takes an exponent.
        if (significant.empty()) return false;
        has_exponent = true;
        ++i;
        if (i < n && (f[i] == '-' || f[i] == '+')) exponent_negative = f[i++] == '-';
        while (i < n && is_digit(f[i])) exponent_digits += f[i++];
        if (exponent_digits.size() > 1 && exponent_digits[0] == '0') return false;
    }
    if (i != n) return false;

    // Exponents past any limit are cut to a size that keeps the sums below in range.
    int32_t exponent = 0;
    for (char c : exponent_digits) exponent = std::min(exponent * 10 + (c - '0'), 100000);
    if (exponent_negative) exponent = -exponent;

    // No nonzero digit ("-", ".", "0.00"): zero, never a negative zero.
    if (significant.empty()) {
        if (bits != 256 && leading_zeros > float_limits[bits == 32 ? 0 : 1].leading_zeros) return false;
        store_float(target, bits, 0);
        return true;
    }
    if (bits != 256) {
        const FloatLimits& lim = float_limits[bits == 32 ? 0 : 1];
        if (leading_zeros > lim.leading_zeros) return false;
        int32_t effective = (integer.empty() ? -leading_zeros : static_cast<int32_t>(integer.size())) + exponent;
        if (effective > lim.highest || effective < lim.lowest) return false;
        if (!fraction.empty() && static_cast<int32_t>(significant.size()) > lim.digits) return false;
        if (effective == lim.highest && compare_digits(significant, lim.largest) > 0) return false;
        if (effective == lim.lowest && compare_digits(significant, lim.smallest) < 0) return false;
    }

    // The number as the converter reads it: sign, digits, point, exponent.
    std::string text = negative ? "-" : "";
    text += integer.empty() ? "0" : integer;
    if (point && !fraction.empty()) text += "." + fraction;
    if (has_exponent && !exponent_digits.empty()) text += "e" + std::to_string(exponent);
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // A value past the precision's range (digits after the limit's, or any extended
    // value beyond a double) is refused instead of being stored as infinity or zero.
    if (bits == 32) {
        float v = 0;
        auto r = std::from_chars(first, last, v);
        if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return false;
        store_float(target, bits, v);
    } else {
        double v = 0;
        auto r = std::from_chars(first, last, v);
        if (r.ec != std::errc() || r.ptr != last || !std::isfinite(v)) return false;
        store_float(target, bits, v);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------- prefixed numbers

int32_t number_prefix_value(std::string_view field) {
    prefix_value = 0;
    if (field.size() < 2 || field[0] != '&') return 0;
    PrefixScan scan = scan_prefixed(field);
    if (scan.kind == 0 || scan.end != field.size() || scan.overflow) return -1;
    prefix_value = scan.value;
    return scan.kind;
}

int32_t number_prefix_value(const BasicString* field) {
    if (error_pending()) return -1;
    return number_prefix_value(view_of(field));
}

// ---------------------------------------------------------------- text_value

namespace {

// Scan states of the decimal reader.
enum : int {
    scan_start = 0,
    scan_integer = 1,
    scan_fraction = 2,
    scan_exponent_letter = 3,
    scan_exponent = 4,
};

long double prefixed_text_value(std::string_view t) {
    if (t.size() < 3) return 0;
    PrefixScan scan = scan_prefixed(t);
    if (scan.overflow) {
        raise_error(ErrorCode::overflow);
        return 0;
    }
    return static_cast<long double>(static_cast<int64_t>(scan.value));
}

}  // namespace

long double text_value(std::string_view t) {
    if (t.empty()) return 0;

    int state = scan_start;
    char kept[text_value_digit_limit];
    int32_t kept_count = 0;
    int64_t integer_digits = 0;
    uint64_t accumulator = 0;
    bool negative = false;
    uint64_t exponent = 0;
    int32_t exponent_count = 0;
    bool exponent_negative = false;

    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == ' ' || c == '\t') continue;
        bool stop = false;
        if (c == '&') {
            if (state == scan_start) return prefixed_text_value(t.substr(i));
            stop = true;
        } else if (c == '+' || c == '-') {
            if (state == scan_start) {
                negative = c == '-';
                state = scan_integer;
            } else if (state == scan_exponent_letter) {
                exponent_negative = c == '-';
                state = scan_exponent;
            } else {
                stop = true;
            }
        } else if (c == '.') {
            if (state == scan_start || state == scan_integer) state = scan_fraction;
            else stop = true;
        } else if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
            if (state <= scan_fraction) state = scan_exponent_letter;
            else stop = true;
        } else if (is_digit(c)) {
            int d = c - '0';
            if (state <= scan_integer) {
                state = scan_integer;
                if (d == 0 && kept_count == 0) continue;
                // Past the store's room a digit only counts toward the magnitude.
                if (kept_count < text_value_digit_limit) kept[kept_count++] = c;
                ++integer_digits;
                accumulator = accumulator * 10 + static_cast<uint64_t>(d);
            } else if (state == scan_fraction) {
                if (d == 0 && kept_count == 0) {
                    --integer_digits;
                    continue;
                }
                if (kept_count < text_value_digit_limit) kept[kept_count++] = c;
            } else {
                state = scan_exponent;
                if (d == 0 && exponent_count == 0) continue;
                if (exponent_count == 18) break;
                ++exponent_count;
                exponent = exponent * 10 + static_cast<uint64_t>(d);
            }
        } else {
            stop = true;
        }
        if (stop) break;
    }

    if (kept_count == 0) return 0;
    if (exponent == 0 && integer_digits == kept_count && kept_count <= 18) {
        int64_t v = static_cast<int64_t>(accumulator);
        return static_cast<long double>(negative ? -v : v);
    }
    int64_t decimal_exponent = (exponent_negative ? -static_cast<int64_t>(exponent)
                                                  : static_cast<int64_t>(exponent)) +
                               integer_digits - 1;
    // Sign, the kept digits with a point after the first, and the exponent: at most
    // 1 + 256 + 1 + 1 + 20 characters.
    char text[text_value_digit_limit + 32];
    size_t at = 0;
    if (negative) text[at++] = '-';
    text[at++] = kept[0];
    if (kept_count > 1) {
        text[at++] = '.';
        std::memcpy(text + at, kept + 1, static_cast<size_t>(kept_count - 1));
        at += static_cast<size_t>(kept_count - 1);
    }
    text[at++] = 'E';
    auto r = std::to_chars(text + at, text + sizeof text - 1, decimal_exponent);
    *r.ptr = 0;
    return std::strtold(text, nullptr);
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
