#pragma once
// The constant character and colour data every page refers to: the code page 437
// glyph tables (one byte per pixel, 255 for ink) and the two standard colour tables
// (0xAARRGGBB, alpha forced to 0xFF). Built once from the data files that the build
// embeds (the palettes at start-up, the glyphs by their first reader); read-only
// afterwards, so any thread may read them.

#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr size_t glyph_8x8_bytes = 256 * 8 * 8;
constexpr size_t glyph_8x16_bytes = 256 * 8 * 16;

extern uint8_t glyphs_8x8[glyph_8x8_bytes];    // glyph c at c * 64, row by row
extern uint8_t glyphs_8x16[glyph_8x16_bytes];  // glyph c at c * 128, row by row
extern uint32_t palette_256[256];              // the VGA default palette
extern uint32_t palette_64[64];                // the EGA 64-colour palette

// The six built-in fonts, described once: the cell each character takes, and where its
// glyph rows come from. Fonts 9, 15 and 17 draw the glyphs of 8, 14 and 16 at double
// width; 14 and 15 use rows 1 to 14 of the 8 x 16 glyphs.
struct BuiltInFont {
    int32_t number;
    int32_t width;       // cell width in pixels
    int32_t height;      // cell height and glyph rows
    bool doubled;        // each glyph pixel is two pixels wide
    bool tall_table;     // glyphs from the 8 x 16 table, else the 8 x 8 table
    int32_t first_row;   // the glyph row drawn first
};
extern const BuiltInFont built_in_fonts[6];

// The built-in font with this number, or null.
const BuiltInFont* built_in_font(int32_t font);

// The glyph tables are expanded from the embedded fonts by their first reader: most
// console programs never draw a glyph, and the tables are 48 KB to write.
extern std::atomic<bool> built_in_glyphs_expanded;
void expand_built_in_glyphs();

// The first of the font's `height` glyph rows of a character, 8 bytes a row.
inline const uint8_t* built_in_glyph_rows(const BuiltInFont& font, uint8_t character) {
    if (!built_in_glyphs_expanded.load(std::memory_order_acquire)) expand_built_in_glyphs();
    return font.tall_table ? glyphs_8x16 + character * 128 + font.first_row * 8
                           : glyphs_8x8 + character * 64 + font.first_row * 8;
}

// The Unicode character of each code page 437 code, as loaded fonts draw the codes: 0
// and 255 are spaces, 1 to 31 and 127 the code page's graphic symbols.
extern const uint16_t cp437_unicode[256];

// Fills the four tables above from the embedded data (tests; idempotent).
void load_glyphs_and_palettes();
// Start-up fills the palettes only (the glyph tables wait for their first reader).
void load_palettes();

// The embedded data files themselves (generated at build time).
extern const unsigned char embedded_cp437_8x8[];
extern const std::size_t embedded_cp437_8x8_size;
extern const unsigned char embedded_cp437_8x16[];
extern const std::size_t embedded_cp437_8x16_size;
extern const unsigned char embedded_vga_palette_256[];
extern const std::size_t embedded_vga_palette_256_size;
