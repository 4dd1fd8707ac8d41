#pragma once
// The font rasteriser behind loaded fonts: five operations over FreeType. A font is
// loaded from the bytes of a font file at a cell height and renders one character at a
// time into a cell of that height, as coverage (0 to 255) or monochrome (0 or 255).
//
// The cell: a scalable font is scaled so that its ascender to its descender spans the
// height; the baseline lies round(height x ascender / (ascender - descender)) pixels
// below the top of the cell. A font of bitmaps takes the size whose height is nearest.
// Glyphs are hinted (FreeType's default load, targeted at monochrome or normal
// rendering), placed at their bitmap offsets from the cell's left edge and the baseline,
// and cut to the cell. A cell is as wide as the glyph's advance, or, in a font of fixed
// width, the font's advance; a proportional font loaded with "MONOSPACE" takes the
// widest advance of the printable ASCII characters as its cell and centres each glyph in
// it. "BOLD" and "ITALIC" are made from the outlines (emboldened, slanted); "UNDERLINE"
// draws the font's underline across the cell.
//
// Any thread may call these (the print engine on the program thread, the frame composer
// on the housekeeping thread): they take turns on one lock. Rendered glyphs are kept per
// font, so drawing the same characters again costs a copy.

#include <cstdint>
#include <vector>

// One rendered glyph: `height` rows of `width` bytes, 0..255 coverage (0 or 255 when
// rendered monochrome).
struct RenderedGlyph {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> bitmap;
};

// A font from the bytes of a font file (copied) at a cell height, with the option bits
// of fonts.h; its handle, or 0 when the bytes are no font FreeType reads.
int32_t rasteriser_load(const uint8_t* bytes, int64_t size, int32_t height, int32_t options);
// One glyph by a code page 437 code (0 to 255), or by a Unicode code point; false for an
// unknown handle or a glyph that cannot be rendered.
bool rasteriser_render(int32_t font, uint32_t code, bool monochrome, RenderedGlyph& out);
bool rasteriser_render_code_point(int32_t font, uint32_t code_point, bool monochrome, RenderedGlyph& out);
// The fixed cell width of a font, 0 for a proportional one (and for an unknown handle).
int32_t rasteriser_fixed_width(int32_t font);
void rasteriser_free(int32_t font);
