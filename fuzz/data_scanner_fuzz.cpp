// READ of DATA and the number scanner on arbitrary text: every item is read as each kind
// of target until the DATA runs out, and the same bytes go through the file syntax one
// byte per refill and through the text syntax. Every input ends, nothing is read outside
// the text, and the READ position only moves forward inside the block.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runtime/core/flags.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/data_reader.h"
#include "runtime/strings/number_token.h"

namespace {

constexpr uint32_t targets[] = {
    16, 8 | number_type_unsigned, 32, number_type_float | 32, number_type_float | 64, number_type_float | 256,
};

void clear_error() {
    runtime_flags.pending_error.store(0);
    runtime_flags.check_pending.store(0);
}

struct Bytes {
    const uint8_t* next;
    const uint8_t* last;
};

bool one_byte(NumberSource& s) {
    Bytes& b = *static_cast<Bytes*>(s.context);
    if (b.next == b.last) return false;
    s.at = b.next;
    s.end = ++b.next;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A private copy of exactly `size` bytes, so that a read past the end is caught.
    std::vector<char> block(data, data + size);
    const char* text = block.data();
    const int64_t end = static_cast<int64_t>(size);
    uint32_t mark = temporary_mark();
    BasicString* item = string_new(0, false);

    // Each item as a number of every kind and as a string; a refused item is stepped
    // over by one byte so that the reading goes on.
    for (size_t kind = 0; kind <= std::size(targets) + 2; ++kind) {
        int64_t position = 0;
        while (position < end) {
            int64_t before = position;
            if (kind < std::size(targets)) {
                read_data_number(text, position, end, targets[kind]);
            } else if (kind == std::size(targets)) {
                read_data_int64(text, position, end);
            } else if (kind == std::size(targets) + 1) {
                read_data_uint64(text, position, end);
            } else {
                read_data_string(text, position, end, item);
            }
            if (position < before || position > end) std::abort();
            if (error_pending()) {
                clear_error();
                if (position == before) ++position;
            } else if (position == before) {
                std::abort();  // a successful read always moves on
            }
            release_temporaries(mark, 0);
        }
    }

    const uint8_t* first = reinterpret_cast<const uint8_t*>(text);
    Bytes bytes{first, first + size};
    NumberSource file{first, first, one_byte, &bytes, false};
    while (bytes.next != bytes.last || file.at != file.end) {
        const uint8_t* before = file.at;
        NumberToken token;
        scan_number(file, NumberSyntax::file, token);
        if (token.digit_count > token_digit_room) std::abort();
        long double value;
        token_to_float(token, value);
        // The reader's separator handling: the character that ended the number is skipped.
        if (file.at == before && source_peek(file) >= 0) ++file.at;
    }

    NumberSource whole = number_source(first, first + size);
    NumberToken token;
    scan_number(whole, NumberSyntax::text, token);
    token_to_extended(token);
    clear_error();
    string_free(item);
    return 0;
}
