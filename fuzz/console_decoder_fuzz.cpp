// The console's decoder on arbitrary terminal bytes, fed in pieces of every size: every
// input ends, the decoder never holds more than its capacity, and once no more bytes
// are coming every byte is taken.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "runtime/platform/console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte chooses the piece size, so splits inside sequences are tried.
    size_t piece = data[0] % 16 + 1;
    std::vector<uint8_t> bytes(data + 1, data + size);
    ConsoleDecoder d;
    ConsoleEvent e;
    size_t at = 0;
    while (at < bytes.size()) {
        size_t n = bytes.size() - at < piece ? bytes.size() - at : piece;
        at += static_cast<size_t>(console_decoder_feed(d, bytes.data() + at, static_cast<int32_t>(n)));
        while (console_decode(d, e, false)) {
        }
        if (d.length < 0 || d.length > console_decoder_capacity) std::abort();
        if (d.length == console_decoder_capacity) std::abort();  // a full decoder always decodes
    }
    while (console_decode(d, e, true)) {
    }
    if (d.length != 0) std::abort();
    return 0;
}
