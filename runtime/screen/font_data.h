#pragma once
// The constant character and colour data every page refers to: the code page 437
// glyph tables (one byte per pixel, 255 for ink) and the two standard colour tables
// (0xAARRGGBB, alpha forced to 0xFF). Built once at start-up from the data files that
// the build embeds; read-only afterwards, so any thread may read them.

#include <cstddef>
#include <cstdint>

constexpr size_t glyph_8x8_bytes = 256 * 8 * 8;
constexpr size_t glyph_8x16_bytes = 256 * 8 * 16;

extern uint8_t glyphs_8x8[glyph_8x8_bytes];    // glyph c at c * 64, row by row
extern uint8_t glyphs_8x16[glyph_8x16_bytes];  // glyph c at c * 128, row by row
extern uint32_t palette_256[256];              // the VGA default palette
extern uint32_t palette_64[64];                // the EGA 64-colour palette

// Fills the four tables above from the embedded data (start-up; idempotent).
void load_glyphs_and_palettes();

// The embedded data files themselves (generated at build time).
extern const unsigned char embedded_cp437_8x8[];
extern const std::size_t embedded_cp437_8x8_size;
extern const unsigned char embedded_cp437_8x16[];
extern const std::size_t embedded_cp437_8x16_size;
extern const unsigned char embedded_vga_palette_256[];
extern const std::size_t embedded_vga_palette_256_size;
