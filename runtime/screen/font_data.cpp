#include "runtime/screen/font_data.h"

#include <cstdio>
#include <cstdlib>
#include <string>

uint8_t glyphs_8x8[glyph_8x8_bytes];
uint8_t glyphs_8x16[glyph_8x16_bytes];
uint32_t palette_256[256];
uint32_t palette_64[64];

static_assert(sizeof(glyphs_8x8) == 16384, "8 x 8 glyph table");
static_assert(sizeof(glyphs_8x16) == 32768, "8 x 16 glyph table");

const BuiltInFont built_in_fonts[6] = {
    // number  width  height  doubled  tall table  first row
    {       8,     8,      8,   false,      false,         0},
    {       9,    16,      8,    true,      false,         0},
    {      14,     8,     14,   false,       true,         1},
    {      15,    16,     14,    true,       true,         1},
    {      16,     8,     16,   false,       true,         0},
    {      17,    16,     16,    true,       true,         0},
};

const BuiltInFont* built_in_font(int32_t font) {
    for (const BuiltInFont& f : built_in_fonts) {
        if (f.number == font) return &f;
    }
    return nullptr;
}

namespace {

// Each source byte is one glyph row, bit 7 the leftmost pixel; each becomes 8 bytes.
void expand_font(const unsigned char* rows, size_t row_count, uint8_t* out) {
    for (size_t r = 0; r < row_count; ++r) {
        for (int bit = 0; bit < 8; ++bit) {
            out[r * 8 + bit] = (rows[r] & (0x80 >> bit)) ? 255 : 0;
        }
    }
}

// 6-bit DAC value to 8 bits, round(v * 255 / 63); no value lands on a half.
uint32_t dac_to_8bit(unsigned v) { return (v * 255 + 31) / 63; }

}  // namespace

void load_glyphs_and_palettes() {
    expand_font(embedded_cp437_8x8, 256 * 8, glyphs_8x8);
    expand_font(embedded_cp437_8x16, 256 * 16, glyphs_8x16);

    // The palette file has 256 lines "index r g b" with 6-bit components.
    std::string text(reinterpret_cast<const char*>(embedded_vga_palette_256),
                     embedded_vga_palette_256_size);
    size_t pos = 0;
    for (int line = 0; line < 256 && pos < text.size(); ++line) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        unsigned index = 0, r = 0, g = 0, b = 0;
        if (std::sscanf(text.substr(pos, end - pos).c_str(), "%u %u %u %u", &index, &r, &g, &b) == 4 &&
            index < 256) {
            palette_256[index] =
                0xFF000000u | dac_to_8bit(r) << 16 | dac_to_8bit(g) << 8 | dac_to_8bit(b);
        }
        pos = end + 1;
    }

    // EGA entry i: bits 0-2 blue, green, red at 0xAA; bits 3-5 the same at 0x55.
    for (uint32_t i = 0; i < 64; ++i) {
        uint32_t r = ((i >> 2) & 1) * 0xAA + ((i >> 5) & 1) * 0x55;
        uint32_t g = ((i >> 1) & 1) * 0xAA + ((i >> 4) & 1) * 0x55;
        uint32_t b = (i & 1) * 0xAA + ((i >> 3) & 1) * 0x55;
        palette_64[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}
