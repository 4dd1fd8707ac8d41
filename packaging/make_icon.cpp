// Draws the program's icon at one size: "V3" in the code page 437 8 x 16 font, bright
// white on the text screen's blue, the way the program's own screen draws it, and writes
// it as a PNG file. Run by the build for every size of the icon theme.
//
//   make_icon SIZE OUTPUT.png

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/platform/host.h"
#include "runtime/screen/font_data.h"

namespace {

constexpr int base = 64;  // two glyphs of 8 x 16, each drawn four times as wide and high

// The 64 x 64 picture: coverage 0 or 1 of the text colour per pixel.
std::vector<float> base_picture() {
    std::vector<float> ink(base * base, 0.0f);
    const char text[2] = {'V', '3'};
    for (int g = 0; g < 2; ++g) {
        const uint8_t* glyph = glyphs_8x16 + static_cast<uint8_t>(text[g]) * 128;
        for (int y = 0; y < base; ++y) {
            for (int x = 0; x < 32; ++x) {
                // Glyph rows 0..15 over the height, columns 0..7 over half the width.
                if (glyph[(y / 4) * 8 + x / 4]) ink[y * base + g * 32 + x] = 1.0f;
            }
        }
    }
    return ink;
}

// The picture at `size` pixels: each target pixel averages the base pixels it covers
// (sizes below 64) or takes the one it falls on (sizes above).
std::vector<uint32_t> scaled(const std::vector<float>& ink, int size) {
    const uint32_t back = palette_256[1] | 0xFF000000u;
    const uint32_t fore = palette_256[15] | 0xFF000000u;
    std::vector<uint32_t> out(static_cast<size_t>(size) * size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            int x0 = x * base / size, x1 = std::max(x0 + 1, (x + 1) * base / size);
            int y0 = y * base / size, y1 = std::max(y0 + 1, (y + 1) * base / size);
            float sum = 0;
            for (int by = y0; by < y1; ++by) {
                for (int bx = x0; bx < x1; ++bx) sum += ink[by * base + bx];
            }
            float a = sum / float((x1 - x0) * (y1 - y0));
            uint32_t pixel = 0xFF000000u;
            for (int shift = 0; shift < 24; shift += 8) {
                float b = float((back >> shift) & 0xFF), f = float((fore >> shift) & 0xFF);
                pixel |= uint32_t(b + (f - b) * a + 0.5f) << shift;
            }
            out[static_cast<size_t>(y) * size + x] = pixel;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_icon SIZE OUTPUT.png\n");
        return 2;
    }
    int size = std::atoi(argv[1]);
    if (size < 8 || size > 1024) return 2;
    load_glyphs_and_palettes();
    std::vector<uint32_t> pixels = scaled(base_picture(), size);
    return platform_write_png(argv[2], pixels.data(), size, size) ? 0 : 1;
}
