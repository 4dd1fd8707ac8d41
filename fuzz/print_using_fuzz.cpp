// PRINT USING on arbitrary format strings: the first bytes choose a list of values (their
// kinds and values), the rest is the format. The values are placed one after another with
// the positions the calls return, as the translated statement does. Every input ends,
// nothing is read outside the format, and every returned position lies inside it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/core/flags.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/print_using.h"

namespace {

constexpr size_t value_bytes = 9;  // a kind and eight bytes of value
constexpr size_t most_values = 6;

void clear_error() {
    runtime_flags.pending_error.store(0);
    runtime_flags.check_pending.store(0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t values = size > 0 ? data[0] % (most_values + 1) : 0;
    size_t head = 1 + values * value_bytes;
    if (size < head) return 0;
    // A private copy of exactly the format's bytes, so that a read past the end is caught.
    std::vector<char> format_bytes(data + head, data + size);
    uint32_t mark = temporary_mark();
    BasicString* output = string_new(0, false);
    BasicString* format = string_from_text(format_bytes.data(), static_cast<int32_t>(format_bytes.size()));
    static const char text[] = "value text";

    int32_t position = 0;
    for (size_t i = 0; i < values; ++i) {
        const uint8_t* v = data + 1 + i * value_bytes;
        uint64_t bits;
        std::memcpy(&bits, v + 1, 8);
        switch (v[0] % 6) {
        case 0: position = using_int64(format, static_cast<int64_t>(bits), position, output); break;
        case 1: position = using_uint64(format, bits, position, output); break;
        case 2: {
            float f;
            std::memcpy(&f, &bits, 4);
            position = using_single(format, f, position, output);
            break;
        }
        case 3: {
            double d;
            std::memcpy(&d, &bits, 8);
            position = using_double(format, d, position, output);
            break;
        }
        case 4: {
            // An extended value from a double, scaled far past its range now and then.
            double d;
            std::memcpy(&d, &bits, 8);
            long double x = static_cast<long double>(d);
            if (v[0] & 0x80) x *= 1e4000L;
            position = using_long_double(format, x, position, output);
            break;
        }
        default: {
            BasicString* s = string_from_text(text, static_cast<int32_t>(bits % sizeof text));
            position = using_format(format, position, output, s);
            break;
        }
        }
        if (position < 0 || position > format->length) std::abort();
        if (error_pending()) {
            clear_error();
            position = 0;
        }
    }
    release_temporaries(mark, 0);
    string_free(output);
    return 0;
}
