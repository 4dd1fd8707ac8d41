// The line input statement's number reader on arbitrary text: every input ends, and
// nothing is read outside the text.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/input/line_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A private copy of exactly `size` bytes, so that a read past the end is caught.
    std::vector<char> text(data, data + size);
    text_value(std::string_view(text.data(), text.size()));
    return 0;
}
