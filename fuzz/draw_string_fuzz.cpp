// The drawing mini-language on arbitrary command strings over a small page: every input
// ends, nothing is read outside the string or the variable area, and nothing is written
// outside the page.
//
// Input: a byte for the page's depth (8, 4, 32 or 1 bits), a byte for its size, a byte
// for a view port, a logical window and blending, a byte for the length of the command
// string, the command string, then the variable area its "=" and "X" references read. The area's
// texts have their X commands taken out, so that sub-strings nest one level: a string
// that takes itself in twice doubles its work at every level of nesting.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/core/flags.h"
#include "runtime/graphics/draw_string.h"
#include "runtime/graphics/graphics.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/colours.h"
#include "runtime/screen/image.h"
#include "runtime/strings/basic_string.h"

namespace {

// The variable area the references reach: 64 KB from the string segment and a little.
constexpr size_t variable_reach = 0x10000 + 16;

}  // namespace

// The runtime made ready once, when every static object of it exists.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform_use_headless(true);
    screen_reset_for_tests();
    graphics_reset();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static const int32_t modes[4] = {256, 12, 32, 2};
    const int32_t width = 24 + (data[1] & 15), height = 16 + (data[1] >> 4);
    const uint8_t flags = data[2];
    int32_t page = image_new(width, height, modes[data[0] & 3], true);
    // A neighbour that nothing may touch.
    int32_t sentinel = image_new(8, 8, modes[data[0] & 3], true);
    ImageRecord& neighbour = image_record(-sentinel);
    const size_t neighbour_bytes = size_t(8) * 8 * neighbour.bytes_per_pixel;
    std::memset(neighbour.pixels, 0x5A, neighbour_bytes);
    dest_set(page);
    source_set(page);
    if (flags & 1) set_view(1, 1, width - 2, height - 2, 3, 5, view_given_corners | (flags & 2 ? view_given_screen : 0) | view_given_fill | view_given_border);
    if (flags & 4) set_window(-10, -10, 10, 10, window_given_corners | (flags & 8 ? window_given_screen : 0));
    if (flags & 16) disable_blending(0, false);

    const uint8_t* text = data + 4;
    const uint8_t* end = data + size;
    const uint8_t* area = text + std::min(size_t(data[3]), size - 4);
    // The command string in a block of its own size, so that reading past it is caught.
    std::vector<uint8_t> commands(text, area);
    uint8_t* variables = conventional_memory + conventional_string_segment;
    std::memset(variables, 0, variable_reach);
    size_t area_bytes = std::min(size_t(end - area), variable_reach);
    for (size_t i = 0; i < area_bytes; ++i) variables[i] = (area[i] == 'X' || area[i] == 'x') ? ' ' : area[i];

    BasicString s{};
    s.chars = commands.data();
    s.length = int32_t(commands.size());
    draw_string(&s);

    for (size_t i = 0; i < neighbour_bytes; ++i) {
        if (neighbour.pixels[i] != 0x5A) __builtin_trap();
    }
    runtime_flags.pending_error.store(0);
    runtime_flags.check_pending.store(0);
    image_free(page, true);
    image_free(sentinel, true);
    return 0;
}
