// READ of DATA items: the scanner in its DATA syntax over the block of text, then the
// converters with the target's range rules.
#include "runtime/strings/data_reader.h"

#include <cmath>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/number_token.h"

namespace {

const uint8_t* bytes(const char* text) { return reinterpret_cast<const uint8_t*>(text); }

// The position inside the block, or false at (or past) its end.
bool item_left(int64_t position, int64_t end) { return position >= 0 && position < end; }

// Scans the item and raises the error its status stands for; true when a token was read.
bool scan_item(const char* text, int64_t& position, int64_t end) {
    switch (scan_data_number(text, position, end)) {
    case scan_token_read: return true;
    case scan_too_many_digits: raise_error(ErrorCode::overflow); return false;
    case scan_nothing_left: raise_error(ErrorCode::out_of_data); return false;
    default: raise_error(ErrorCode::syntax_error); return false;
    }
}

// The largest single precision magnitude a DATA item may have, compared as a double.
constexpr double single_largest = 3.402823466E+38;

}  // namespace

int32_t scan_data_number(const char* text, int64_t& position, int64_t end) {
    token_clear(number_token);
    if (error_pending()) return scan_malformed;
    if (!text || !item_left(position, end)) return scan_nothing_left;
    NumberSource source = number_source(bytes(text) + position, bytes(text) + end);
    int32_t status = scan_number(source, NumberSyntax::data, number_token);
    if (status != scan_token_read) return status;
    position = source.at - bytes(text);
    if (position < end) ++position;  // the comma
    return status;
}

int64_t read_data_int64(const char* text, int64_t& position, int64_t end) {
    if (error_pending()) return 0;
    int64_t start = position;
    if (!scan_item(text, position, end)) return 0;
    int64_t value = 0;
    if (!token_to_int64(number_token, value)) {
        position = start;
        raise_error(ErrorCode::overflow);
        return 0;
    }
    return value;
}

uint64_t read_data_uint64(const char* text, int64_t& position, int64_t end) {
    if (error_pending()) return 0;
    int64_t start = position;
    if (!scan_item(text, position, end)) return 0;
    uint64_t value = 0;
    if (!token_to_uint64(number_token, value)) {
        position = start;
        raise_error(ErrorCode::overflow);
        return 0;
    }
    return value;
}

bool token_to_target(const NumberToken& token, uint32_t type, long double& value) {
    value = 0;
    long double v = 0;
    if (!token_to_float(token, v)) return false;
    uint32_t width = type & number_type_width_mask;

    if (type & number_type_float) {
        if (!(width & number_type_wide_float)) {
            if (std::fabs(static_cast<double>(v)) > single_largest) return false;
            value = token_to_single(token);
        } else {
            // An extended target keeps the digits a double would drop.
            value = width > 64 ? token_to_extended(token) : v;
        }
        return true;
    }

    // Integer targets.
    constexpr long double two_63 = 9223372036854775808.0L;
    if (v < -two_63 || v > two_63) return false;
    long double rounded = std::nearbyint(v);
    if (width == 0 || width > 64) width = 64;
    long double span = std::ldexp(1.0L, static_cast<int>(width));  // 2^w
    bool pattern = token.radix != radix_decimal;
    if ((type & number_type_unsigned) || pattern) {
        if (rounded < 0 || rounded > span - 1) return false;
        // The pattern's top bit is the sign of a signed target.
        if (!(type & number_type_unsigned) && rounded >= span / 2) rounded -= span;
    } else if (rounded < -span / 2 || rounded > span / 2 - 1) {
        return false;
    }
    value = rounded;
    return true;
}

long double read_data_number(const char* text, int64_t& position, int64_t end, uint32_t type) {
    if (error_pending()) return 0;
    int64_t start = position;
    if (!scan_item(text, position, end)) return 0;
    long double value = 0;
    if (!token_to_target(number_token, type, value)) {
        position = start;
        raise_error(ErrorCode::overflow);
        return 0;
    }
    return value;
}

void read_data_string(const char* text, int64_t& position, int64_t end, BasicString* destination) {
    if (error_pending()) return;
    auto out_of_data = [&]() {
        string_assign(destination, string_from_text(nullptr, 0));
        raise_error(ErrorCode::out_of_data);
    };
    if (!text || !item_left(position, end)) return out_of_data();
    const char* item = text + position;
    const char* last = text + end;
    const char* first;
    const char* stop;
    const char* next;
    if (*item == '"') {
        first = item + 1;
        const char* close = static_cast<const char*>(std::memchr(first, '"', static_cast<size_t>(last - first)));
        // An item whose quote is never closed runs to the end of the block.
        stop = close ? close : last;
        next = close ? close + 1 : last;
        if (next < last && *next != ',') return out_of_data();
    } else {
        first = item;
        const char* comma = static_cast<const char*>(std::memchr(first, ',', static_cast<size_t>(last - first)));
        stop = comma ? comma : last;
        next = stop;
    }
    if (next < last) ++next;  // the comma
    position = next - text;
    string_assign(destination, string_from_text(first, static_cast<int32_t>(stop - first)));
}
