#pragma once
// The font rasteriser behind loaded fonts, as five operations. No rasteriser is part of
// this system: every operation answers failure (font_rasteriser.cpp), so no font file
// ever loads. A real one can be plugged in behind the same calls.

#include <cstdint>
#include <vector>

// One rendered glyph: `height` rows of `width` bytes, 0..255 coverage (0 or 255 when
// rendered monochrome).
struct RenderedGlyph {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bitmap;
};

// A font from the bytes of a font file; its handle, or 0.
int32_t rasteriser_load(const uint8_t* bytes, int64_t size, int32_t height, int32_t options);
// One glyph by character code, or by 32-bit code point; false on failure.
bool rasteriser_render(int32_t font, uint32_t code, bool monochrome, RenderedGlyph& out);
bool rasteriser_render_code_point(int32_t font, uint32_t code_point, bool monochrome,
                                  RenderedGlyph& out);
// The fixed cell width of a font, 0 for a proportional one.
int32_t rasteriser_fixed_width(int32_t font);
void rasteriser_free(int32_t font);
