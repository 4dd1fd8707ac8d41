// Loaded fonts: finding the file, rendering with FreeType, and the print engine and the
// print-width functions drawing with them. Uses the DejaVu fonts of fonts-dejavu-core.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <iconv.h>

#include <cmath>
#include <cstring>
#include <string>

#include "print_fixture.h"
#include "runtime/platform/fonts.h"
#include "runtime/screen/font_data.h"
#include "runtime/screen/font_rasteriser.h"
#include "runtime/screen/fonts.h"

namespace {

class LoadedFontTest : public PrintTest {
protected:
    // load_font with options ("" for none).
    static int32_t load(const std::string& name, int32_t height, const std::string& options = "") {
        // The views point into the caller's name and options strings; they copy nothing.
        BasicString n = view(name), o = view(options);  // both outlive the call
        // An empty options string is passed as no options at all, since the flag is
        // !options.empty().
        return load_font(&n, height, &o, !options.empty());
    }
    // A 32-bit image made the destination, printing in `font`.
    static void truecolour_page(int32_t width, int32_t height, int32_t font) {
        int32_t image = image_new(width, height, 32, true);
        dest_set(image);
        set_font(font, 0, false);
        // An ASSERT in this void helper only leaves the helper, not the test.
        ASSERT_EQ(take_error(), 0);
    }
    static std::string mono_path() { return platform_find_font("DejaVuSansMono.ttf"); }
};

TEST_F(LoadedFontTest, FontsAreFoundByPathFileNameAndFamily) {
    const std::string path = mono_path();
    ASSERT_FALSE(path.empty()) << "fonts-dejavu-core is not installed";
    struct Case {
        std::string name;
        bool found;
    };
    // A path under C:/Windows/Fonts is found by its file name, ignoring case and slash direction.
    // A bare file name, a family name and family:style also work. Loaded fonts are numbered from
    // 32 up.
    const Case cases[] = {
        {path, true},
        {"C:/Windows/Fonts/DejaVuSansMono.ttf", true},
        {"c:\\windows\\fonts\\dejavusansmono.TTF", true},
        {"DejaVuSans.ttf", true},
        {"DejaVu Sans Mono", true},
        {"dejavu serif:bold", true},
        {"C:/Windows/Fonts/DejaVu Sans Mono", false},  // only file names under the folder
        {"C:/Windows/Fonts/nosuchfont.ttf", false},
        {"No Such Family", false},
        {"/no/such/folder/DejaVuSans.ttf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t font = load(c.name, 16);
        // A file that cannot be had is no error: the result is -1.
        EXPECT_EQ(take_error(), 0);
        if (c.found) {
            EXPECT_GE(font, 32);
        } else {
            EXPECT_EQ(font, -1);
        }
    }
    // Family and style lookup ignores case and picks the bold file of the family.
    EXPECT_NE(platform_find_font("DejaVu Serif:bold").find("DejaVuSerif-Bold"), std::string::npos);
}

TEST_F(LoadedFontTest, AMonospaceGlyphMatchesFreeTypesOwnRendering) {
    const std::string path = mono_path();
    ASSERT_FALSE(path.empty());
    int32_t font = load(path, 16, "MONOSPACE");
    ASSERT_GE(font, 32);
    truecolour_page(64, 32, font);
    print("A", 0);

    // Renders 'A' again with FreeType directly at the same size, so every pixel of the printed
    // cell can be checked against it.
    FT_Library library;
    FT_Face face;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, path.c_str(), 0, &face), 0);
    // Sizes are in 26.6 fixed point, so 16 * 64 asks for 16 pixels. Width 0 makes FreeType use the
    // height for both.
    FT_Size_RequestRec request{FT_SIZE_REQUEST_TYPE_REAL_DIM, 0, 16 * 64, 0, 0};
    ASSERT_EQ(FT_Request_Size(face, &request), 0);
    ASSERT_EQ(FT_Load_Char(face, 'A', FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL), 0);
    ASSERT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    // The baseline row is the ascender's share of the 16-pixel cell, rounded, from ascender /
    // (ascender - descender).
    const int32_t baseline = int32_t(std::lround(16.0 * face->ascender / (face->ascender - face->descender)));
    // top is how many rows below the cell's top the bitmap starts: the baseline minus bitmap_top.
    const int32_t left = face->glyph->bitmap_left, top = baseline - face->glyph->bitmap_top;
    // Rounds the 26.6 advance to whole pixels. For example, 615 gives (615 + 32) >> 6 = 10.
    const int32_t advance = int32_t((face->glyph->advance.x + 32) >> 6);
    EXPECT_EQ(font_width_of(font, true), advance);
    EXPECT_EQ(font_height_of(font, true), 16);
    int32_t inked = 0;
    for (int32_t y = 0; y < 16; ++y) {
        for (int32_t x = 0; x < advance; ++x) {
            // Moves the cell position into bitmap space; anything outside the bitmap counts as no
            // coverage.
            int32_t bx = x - left, by = y - top;
            bool inside = bx >= 0 && by >= 0 && bx < int32_t(bitmap.width) && by < int32_t(bitmap.rows);
            uint32_t coverage = inside ? bitmap.buffer[by * bitmap.pitch + bx] : 0;
            // White on black: each colour component is the coverage.
            ASSERT_EQ(pixel32(x, y), 0xFF000000u | coverage * 0x010101u) << x << ", " << y;
            inked += coverage != 0;
        }
    }
    // More than 20 inked pixels make sure the comparison is not over an empty cell.
    EXPECT_GT(inked, 20);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    // The cursor moved one cell of the font's width.
    EXPECT_EQ(dest().cursor_column, 2);
}

TEST_F(LoadedFontTest, AProportionalFontAdvancesByEachGlyphsWidth) {
    int32_t font = load("DejaVu Sans", 20);
    ASSERT_GE(font, 32);
    // A width of 0 in font_width marks a proportional font.
    EXPECT_EQ(font_table.font_width[font], 0);
    truecolour_page(200, 100, font);
    int32_t i_width = glyph_advance('i'), w_width = glyph_advance('W');
    EXPECT_GT(i_width, 2);
    EXPECT_GT(w_width, i_width + 5);
    print("iWi", 0);
    // On this 32-bit page the cursor column counts pixels from 1, so it ends at 1 plus the sum of
    // the three advances. printed_width returns that sum without the 1.
    EXPECT_EQ(dest().cursor_column, 1 + 2 * i_width + w_width);
    const std::string word = "iWi";
    BasicString text = view(word);
    EXPECT_EQ(printed_width(&text, 0, false), 2 * i_width + w_width);
    // Each glyph lies where the advances before it put it.
    RenderedGlyph w;
    ASSERT_TRUE(rasteriser_render(font_table.font_object[font], 'W', false, w));
    for (int32_t y = 0; y < w.height; ++y) {
        for (int32_t x = 0; x < w.width; ++x) {
            uint32_t coverage = w.bitmap[size_t(y) * w.width + x];
            if (coverage == 0) continue;  // the glyph beside it may reach in
            ASSERT_EQ(pixel32(i_width + x, y) & 0xFF, coverage) << x << ", " << y;
        }
    }
    // A line that would pass the right edge starts a new one.
    cursor_at(1, 1);
    // 200 / w_width + 1 W's is one more than fits in 200 pixels. For example, with w_width 19 that
    // is 11 W's, or 209 pixels, so printing wraps to row 2.
    std::string wide(200 / w_width + 1, 'W');
    print(wide, 0);
    EXPECT_EQ(dest().cursor_row, 2);
}

TEST_F(LoadedFontTest, IndexedPagesGetMonochromeGlyphs) {
    int32_t font = load(mono_path(), 14, "MONOSPACE");
    ASSERT_GE(font, 32);
    // Mode 12 pages are indexed, so glyphs are rendered monochrome (flag true). Each pixel becomes
    // foreground 14 where the glyph has ink and background 1 elsewhere.
    screen_statement(12, 0, 0, screen_given_mode);
    set_font(font, 0, false);
    set_colours(14, 1, 0, colours_given_fore | colours_given_back);
    print("g", 0);
    RenderedGlyph g;
    ASSERT_TRUE(rasteriser_render(font_table.font_object[font], 'g', true, g));
    for (int32_t y = 0; y < g.height; ++y) {
        for (int32_t x = 0; x < g.width; ++x) {
            uint8_t expected = g.bitmap[size_t(y) * g.width + x] ? 14 : 1;
            ASSERT_EQ(dest().pixels[size_t(y) * dest().width + x], expected) << x << ", " << y;
        }
    }
}

TEST_F(LoadedFontTest, OptionsChangeTheGlyphs) {
    const std::string path = mono_path();
    // Options are comma-separated, ignore case and allow a space after the comma.
    int32_t plain = load(path, 24, "MONOSPACE");
    int32_t bold = load(path, 24, "MONOSPACE,BOLD");
    int32_t underlined = load(path, 24, "MONOSPACE, underline");
    int32_t wide = load(path, 24, "UNICODE,MONOSPACE");
    ASSERT_GE(std::min({plain, bold, underlined, wide}), 32);
    // Sums the coverage of a glyph's bitmap as a measure of how much ink it has.
    auto ink = [](int32_t font, uint32_t code) {
        RenderedGlyph g;
        rasteriser_render(font_table.font_object[font], code, false, g);
        int64_t total = 0;
        for (uint8_t v : g.bitmap) total += v;
        return total;
    };
    // Bold must carry more than 110% of the plain glyph's ink.
    EXPECT_GT(ink(bold, 'H'), ink(plain, 'H') * 11 / 10);
    // The underline runs across every cell, even a space's.
    RenderedGlyph space;
    ASSERT_TRUE(rasteriser_render(font_table.font_object[underlined], ' ', false, space));
    int32_t full_rows = 0;
    for (int32_t y = 0; y < space.height; ++y) {
        bool full = true;
        // A row counts only if every pixel across the space's width is fully covered (255).
        for (int32_t x = 0; x < space.width; ++x) full = full && space.bitmap[size_t(y) * space.width + x] == 255;
        full_rows += full;
    }
    EXPECT_GE(full_rows, 1);
    EXPECT_EQ(ink(plain, ' '), 0);
    // A font of code points takes four bytes a character: U+263A is code page 437's 1.
    truecolour_page(100, 30, wide);
    // UNICODE fonts read four-byte little-endian code points, so these bytes are 0x263A.
    print(std::string("\x3A\x26\x00\x00", 4), 0);
    // The cell is captured at the wide font's width; both fonts come from the same monospace file
    // at 24 pixels.
    std::vector<uint32_t> code_point(size_t(font_table.font_width[wide]) * 24);
    for (size_t i = 0; i < code_point.size(); ++i) code_point[i] = pixel32(int32_t(i % font_table.font_width[wide]), int32_t(i / font_table.font_width[wide]));
    truecolour_page(100, 30, plain);
    // Byte 1 printed in the plain font must draw the same pixels, because the code page character
    // is mapped to U+263A before rendering.
    print("\x01", 0);
    for (size_t i = 0; i < code_point.size(); ++i) {
        ASSERT_EQ(pixel32(int32_t(i % font_table.font_width[wide]), int32_t(i / font_table.font_width[wide])), code_point[i]);
    }
    EXPECT_GT(ink(plain, 1), 0);
}

TEST_F(LoadedFontTest, FreedFontsRenderNothingAndTheirNumberComesBack) {
    int32_t first = load(mono_path(), 16);
    int32_t second = load(mono_path(), 18);
    // Fonts loaded one after another get consecutive numbers.
    ASSERT_EQ(second, first + 1);
    int32_t object = font_table.font_object[first];
    free_font(first);
    EXPECT_EQ(take_error(), 0);
    RenderedGlyph g;
    // After free_font, the font's rasteriser object renders nothing. A new load then reuses the
    // freed number.
    EXPECT_FALSE(rasteriser_render(object, 'A', false, g));
    EXPECT_EQ(load(mono_path(), 20), first);
    // Bytes that are no font load nothing.
    const uint8_t junk[64] = {1, 2, 3};
    // rasteriser_load returns 0 for bytes FreeType cannot open as a font.
    EXPECT_EQ(rasteriser_load(junk, sizeof junk, 16, 0), 0);
}

TEST_F(LoadedFontTest, CodePageCharactersMapToTheirUnicodeCharacters) {
    // The upper half as the system's converter has it; 0 and 255 are spaces, 1 to 31 and
    // 127 the graphic symbols.
    iconv_t convert = iconv_open("UTF-32LE", "CP437");
    ASSERT_NE(convert, reinterpret_cast<iconv_t>(-1));
    for (int code = 128; code < 255; ++code) {
        char in = static_cast<char>(code);
        uint32_t out = 0;
        char* in_at = &in;
        char* out_at = reinterpret_cast<char*>(&out);
        size_t in_left = 1, out_left = 4;
        // Converts one byte to one four-byte code point in out; a failed conversion returns
        // size_t(-1).
        ASSERT_NE(iconv(convert, &in_at, &in_left, &out_at, &out_left), size_t(-1)) << code;
        EXPECT_EQ(cp437_unicode[code], out) << code;
    }
    iconv_close(convert);
    EXPECT_EQ(cp437_unicode[0], 0x20);
    EXPECT_EQ(cp437_unicode[255], 0x20);
    EXPECT_EQ(cp437_unicode[1], 0x263A);
    EXPECT_EQ(cp437_unicode[127], 0x2302);
    // Printable ASCII, 32 to 126, maps to itself.
    for (int code = 32; code < 127; ++code) EXPECT_EQ(cp437_unicode[code], code);
}

}  // namespace
