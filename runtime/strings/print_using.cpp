// PRINT USING. Each call prepares its number as digits and a power of ten (UsingNumber),
// then walks the format from the given position: literal text is collected, the first
// field takes the value, and the walk stops at the next field. The collected text is
// appended to the output string once, at the end of the call.
#include "runtime/strings/print_using.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/strings/basic_string.h"

UsingNumber using_number;
UsingField using_field;

namespace {

// What one call appends; kept between calls so that its room is reused.
std::string piece;
char exponent_letter = 'E';

// Significant digits of a floating value: the first and 255 after the point.
constexpr int floating_decimals = 255;

void set_zero(bool negative) {
    using_number.negative = negative;
    using_number.digits[0] = '0';
    using_number.digit_count = 1;
    using_number.scale = 0;
}

// Trailing zeros carry no value: they are dropped (digits past digit_count are zeros).
void drop_trailing_zeros() {
    UsingNumber& n = using_number;
    while (n.digit_count > 1 && n.digits[n.digit_count - 1] == '0') {
        --n.digit_count;
        ++n.scale;
    }
}

void prepare_integer(bool negative, uint64_t magnitude) {
    UsingNumber& n = using_number;
    n.negative = negative;
    n.digit_count = static_cast<int32_t>(std::to_chars(n.digits, n.digits + using_digit_room, magnitude).ptr - n.digits);
    n.scale = 0;
    drop_trailing_zeros();
}

// Reads "d.ddd...e+x" (any point character) of `produced` characters into using_number.
void take_exponent_text(const char* text, int produced, bool negative) {
    UsingNumber& n = using_number;
    n.negative = negative;
    n.digits[0] = text[0];
    std::memcpy(n.digits + 1, text + 2, floating_decimals);
    n.digit_count = floating_decimals + 1;
    int64_t exponent = 0;
    const char* e = text + 2 + floating_decimals + 1;  // after the letter
    std::from_chars(*e == '+' ? e + 1 : e, text + produced, exponent);
    n.scale = exponent - floating_decimals;
    drop_trailing_zeros();
}

// Infinities and NaN have no digits to place.
bool refuse_non_finite(bool finite) {
    if (!finite) raise_error(ErrorCode::illegal_function_call);
    return finite;
}

bool prepare_double(double x) {
    if (!refuse_non_finite(std::isfinite(x))) return false;
    if (x == 0) {
        set_zero(false);
        return true;
    }
    char text[floating_decimals + 16];
    auto r = std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::scientific, floating_decimals);
    take_exponent_text(text, static_cast<int>(r.ptr - text), x < 0);
    return true;
}

bool prepare_long_double(long double x) {
    if (!refuse_non_finite(std::isfinite(x))) return false;
    if (x == 0) {
        set_zero(false);
        return true;
    }
    char text[floating_decimals + 16];
    int produced = std::snprintf(text, sizeof text, "%.*Le", floating_decimals, std::fabs(x));
    take_exponent_text(text, produced, x < 0);
    return true;
}

// ---------------------------------------------------------------- the format

// Scan states of a numeric field.
enum : int {
    field_before = 0,
    field_after_sign = 1,
    field_digits = 2,
    field_decimals = 3,
    field_exponent = 4,
};

// The numeric field at `at` into `u`: the position after it, or -1 when there is none.
int64_t numeric_field(const uint8_t* f, int64_t length, int64_t at, UsingField& u) {
    u = UsingField{};
    int state = field_before;
    int64_t i = at;
    auto starts = [&](const char* text, int64_t n) { return length - i >= n && std::memcmp(f + i, text, size_t(n)) == 0; };
    while (i < length) {
        uint8_t c = f[i];
        if (state >= field_digits && (c == '+' || c == '-')) {
            (c == '+' ? u.trailing_plus : u.trailing_minus) = true;
            ++i;
            break;
        }
        if ((state == field_digits || state == field_decimals) && c == '^') {
            if (starts("^^^^^", 5)) {
                u.exponent_digits = 3;
                i += 5;
            } else if (starts("^^^^", 4)) {
                u.exponent_digits = 2;
                i += 4;
            } else {
                break;
            }
            state = field_exponent;
        } else if (state == field_decimals && c == '#') {
            ++u.after;
            ++i;
        } else if (state == field_digits && c == ',') {
            u.thousands = true;
            ++u.before;
            ++i;
        } else if (state <= field_digits && c == '#') {
            ++u.before;
            state = field_digits;
            ++i;
        } else if (state <= field_digits && c == '.') {
            u.point = true;
            state = field_decimals;
            ++i;
        } else if (state <= field_after_sign && starts("**$", 3)) {
            u.asterisk_fill = u.dollar = true;
            u.before += 2;
            i += 3;
            state = field_digits;
        } else if (state <= field_after_sign && starts("**", 2)) {
            u.asterisk_fill = true;
            u.before += 2;
            i += 2;
            state = field_digits;
        } else if (state <= field_after_sign && starts("$$", 2)) {
            u.dollar = true;
            u.before += 1;
            i += 2;
            state = field_digits;
        } else if (state == field_before && c == '+') {
            u.leading_sign = true;
            state = field_after_sign;
            ++i;
        } else {
            break;
        }
    }
    if (state < field_digits || u.before + u.after == 0) return -1;
    return i;
}

// The string field at `at`: its length in the format (0 for none); `width` is the number
// of characters it shows, -1 for the whole string.
int64_t string_field(const uint8_t* f, int64_t length, int64_t at, int64_t& width) {
    switch (f[at]) {
    case '&': width = -1; return 1;
    case '!': width = 1; return 1;
    case '\\': {
        int64_t j = at + 1;
        while (j < length && f[j] == ' ') ++j;
        if (j == length || f[j] != '\\') return 0;
        width = j - at + 1;
        return width;
    }
    default: return 0;
    }
}

// ---------------------------------------------------------------- numbers into fields

char digit_at(int64_t index) {
    const UsingNumber& n = using_number;
    return index >= 0 && index < n.digit_count ? n.digits[index] : '0';
}

bool is_zero() { return using_number.digit_count == 1 && using_number.digits[0] == '0'; }

// Rounds the digit string up at its first `kept` digits: carries run towards the front,
// and a carry out of the first digit adds a leading "1". The value's magnitude (digits
// before the point) stays where it was unless that carry adds a digit.
void round_up_at(int32_t kept) {
    UsingNumber& n = using_number;
    int64_t integer_digits = n.digit_count + n.scale;
    n.digit_count = kept;
    int32_t i = kept - 1;
    while (i >= 0 && n.digits[i] == '9') n.digits[i--] = '0';
    if (i >= 0) {
        ++n.digits[i];
    } else {
        std::memmove(n.digits + 1, n.digits, static_cast<size_t>(kept));
        n.digits[0] = '1';
        ++n.digit_count;
    }
    n.scale = integer_digits - kept;
    drop_trailing_zeros();
}

// Whether the first digit not shown, at `index`, rounds the shown ones up.
bool rounds_up(int64_t index) { return index >= 0 && index < using_number.digit_count && using_number.digits[index] >= '5'; }

void append_repeated(std::string& out, char c, int64_t n) {
    if (n > 0) out.append(static_cast<size_t>(n), c);
}

void append_trailing_sign(std::string& out, const UsingField& u, bool negative) {
    if (u.trailing_plus) out += negative ? '-' : '+';
    else if (u.trailing_minus) out += negative ? '-' : ' ';
}

bool has_sign_flag(const UsingField& u) { return u.leading_sign || u.trailing_plus || u.trailing_minus; }

// Fixed form: fill, sign, dollar, integer digits (with separators), point, decimals.
// Returns false, appending nothing, when the digits must be rounded first.
bool fixed_form(UsingField u, bool may_round, std::string& out) {
    const UsingNumber& n = using_number;
    const bool zero = is_zero();
    const int64_t magnitude = zero ? 0 : n.digit_count + n.scale;  // digits before the point
    if (may_round && !zero) {
        int64_t first_hidden = magnitude + u.after;
        if (rounds_up(first_hidden)) {
            round_up_at(static_cast<int32_t>(first_hidden));
            return false;
        }
    }
    const int64_t integer_digits = magnitude > 0 ? magnitude : 0;
    const bool sign_in_places = n.negative && !has_sign_flag(u);
    const int64_t separators = u.thousands && integer_digits > 0 ? (integer_digits - 1) / 3 : 0;
    const int64_t needed = integer_digits + separators + (sign_in_places ? 1 : 0);
    int64_t width = u.before;
    if (needed > width) {
        width = needed;
        u.overflow = true;
    }
    const bool zero_before_point = integer_digits == 0 && width - needed >= 1;
    const int64_t fill = width - needed - (zero_before_point ? 1 : 0);
    using_field = u;

    if (u.overflow) out += '%';
    if (u.leading_sign) out += n.negative ? '-' : '+';
    append_repeated(out, u.asterisk_fill ? '*' : ' ', fill);
    if (sign_in_places) out += '-';
    if (u.dollar) out += '$';
    if (zero_before_point) out += '0';
    for (int64_t j = 0; j < integer_digits; ++j) {
        if (u.thousands && j > 0 && (integer_digits - j) % 3 == 0) out += ',';
        out += digit_at(j);
    }
    if (u.point) out += '.';
    for (int64_t i = 0; i < u.after; ++i) out += zero ? '0' : digit_at(magnitude + i);
    append_trailing_sign(out, u, n.negative);
    return true;
}

// Exponent form: sign place, the first significant digits in the digit places, point,
// decimals, then the letter and the exponent chosen to fit them.
bool exponent_form(UsingField u, bool may_round, std::string& out) {
    const UsingNumber& n = using_number;
    int64_t before = u.before;
    int64_t after = u.after;
    bool point = u.point;
    bool sign_place = false;
    bool sign_place_shows_zero = false;
    if (!has_sign_flag(u)) {
        // One place is kept for the sign: a digit place, else a decimal (the last one
        // becomes a digit place without a point).
        sign_place = true;
        bool from_before = before >= 1;
        if (from_before) {
            --before;
        } else if (--after == 0) {
            point = false;
            before = 1;
        }
        if (!n.negative && before == 0) {
            // A positive value needs no sign: the place goes back where it came from, but
            // a single digit place before decimals shows "0" in front of the point.
            if (!from_before) {
                ++after;
                sign_place = false;
            } else if (after > 0) {
                sign_place_shows_zero = true;
            } else {
                before = 1;
                sign_place = false;
            }
        }
    }
    if (before == 0 && after == 0) {
        u.overflow = true;
        before = 1;
    }
    const int64_t shown = before + after;
    if (may_round && rounds_up(shown)) {
        round_up_at(static_cast<int32_t>(shown));
        return false;
    }
    const bool zero = is_zero();
    int64_t exponent = zero ? 0 : n.digit_count + n.scale - before;
    char exponent_text[24];
    uint64_t exponent_magnitude = exponent < 0 ? uint64_t(0) - uint64_t(exponent) : uint64_t(exponent);
    int exponent_length = static_cast<int>(
        std::to_chars(exponent_text, exponent_text + sizeof exponent_text, exponent_magnitude).ptr - exponent_text);
    if (exponent_length > u.exponent_digits) u.overflow = true;
    using_field = u;

    if (u.overflow) out += '%';
    if (u.leading_sign) out += n.negative ? '-' : '+';
    if (u.dollar) out += '$';
    if (sign_place) out += n.negative ? '-' : sign_place_shows_zero ? '0' : ' ';
    for (int64_t j = 0; j < before; ++j) out += digit_at(j);
    if (point) out += '.';
    for (int64_t i = 0; i < after; ++i) out += digit_at(before + i);
    out += exponent_letter;
    out += exponent < 0 ? '-' : '+';
    append_repeated(out, '0', u.exponent_digits - exponent_length);
    out.append(exponent_text, static_cast<size_t>(exponent_length));
    append_trailing_sign(out, u, n.negative);
    return true;
}

// The prepared number in the field, rounded at most once.
void format_number(const UsingField& u, std::string& out) {
    auto form = u.exponent_digits ? exponent_form : fixed_form;
    if (!form(u, true, out)) form(u, false, out);
}

void format_string(const BasicString* value, int64_t width, std::string& out) {
    const char* chars = reinterpret_cast<const char*>(value->chars);
    int64_t length = value->length;
    if (width < 0) {
        out.append(chars, static_cast<size_t>(length));
        return;
    }
    int64_t shown = length < width ? length : width;
    out.append(chars, static_cast<size_t>(shown));
    append_repeated(out, ' ', width - shown);
}

// ---------------------------------------------------------------- one call

void append_piece(BasicString* output) {
    if (piece.empty() || !output) return;
    string_assign(output, string_concat(output, string_from_text(piece.data(), static_cast<int32_t>(piece.size()))));
}

// Places one value (a string, or the prepared number when `value` is null) from the
// format position on; see print_using.h.
int32_t place_value(const BasicString* format, int32_t position, BasicString* output, const BasicString* value) {
    piece.clear();
    const uint8_t* f = format ? format->chars : nullptr;
    const int64_t length = format ? format->length : 0;
    int64_t at = position > 0 && position < length ? position : 0;
    bool scanned_from_start = at == 0;
    bool placed = false;
    auto finish = [&](int64_t next) {
        append_piece(output);
        return static_cast<int32_t>(next);
    };
    auto fail = [](ErrorCode code) {
        raise_error(code);
        return 0;
    };

    for (;;) {
        if (at >= length) {
            if (placed) return finish(0);
            // The whole format was read without a field for the value.
            if (scanned_from_start) return fail(ErrorCode::illegal_function_call);
            at = 0;
            scanned_from_start = true;
            continue;
        }
        UsingField field;
        int64_t end = numeric_field(f, length, at, field);
        int64_t width = 0;
        int64_t string_length = end < 0 ? string_field(f, length, at, width) : 0;
        if (end >= 0 || string_length > 0) {
            if (placed) return finish(at);
            bool numeric = end >= 0;
            if (numeric == (value != nullptr)) return fail(ErrorCode::type_mismatch);
            if (numeric) {
                format_number(field, piece);
            } else {
                format_string(value, width, piece);
                end = at + string_length;
            }
            placed = true;
            at = end;
            if (at == length) return finish(0);
            continue;
        }
        // Literal text; "_" makes the next character literal.
        if (f[at] == '_' && at + 1 < length) ++at;
        piece += static_cast<char>(f[at++]);
    }
}

}  // namespace

int32_t using_int64(const BasicString* format, int64_t value, int32_t position, BasicString* output) {
    if (error_pending()) return 0;
    uint64_t magnitude = value < 0 ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    prepare_integer(value < 0, magnitude);
    exponent_letter = 'E';
    return place_value(format, position, output, nullptr);
}

int32_t using_uint64(const BasicString* format, uint64_t value, int32_t position, BasicString* output) {
    if (error_pending()) return 0;
    prepare_integer(false, value);
    exponent_letter = 'E';
    return place_value(format, position, output, nullptr);
}

int32_t using_single(const BasicString* format, float value, int32_t position, BasicString* output) {
    if (error_pending() || !prepare_double(value)) return 0;
    exponent_letter = 'E';
    return place_value(format, position, output, nullptr);
}

int32_t using_double(const BasicString* format, double value, int32_t position, BasicString* output) {
    if (error_pending() || !prepare_double(value)) return 0;
    exponent_letter = 'D';
    return place_value(format, position, output, nullptr);
}

int32_t using_long_double(const BasicString* format, long double value, int32_t position, BasicString* output) {
    if (error_pending() || !prepare_long_double(value)) return 0;
    exponent_letter = 'F';
    return place_value(format, position, output, nullptr);
}

int32_t using_format(const BasicString* format, int32_t position, BasicString* output, const BasicString* value) {
    if (error_pending()) return 0;
    if (!value) exponent_letter = 'E';
    return place_value(format, position, output, value);
}
