/*
 * Tests the font and palette side of the screen runtime. The embedded glyph and palette data are
 * checked twice: against their SHA-256 sums, using a self-contained hash first tried on a known
 * vector, and by comparing the glyph for 'A' cell by cell. The font tests cover metrics by number,
 * set_font on pixel and text pages, a font slot filled in by hand and its release, printed widths,
 * and load_font's checks on height, options and unreadable files. The palette tests check each
 * mode's defaults and the ranges of the palette statement, all on the shared ScreenTest fixture
 * with errors read through take_error.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "runtime/screen/colours.h"
#include "runtime/screen/font_data.h"
#include "runtime/screen/fonts.h"
#include "runtime/strings/basic_string.h"
#include "screen_fixture.h"

namespace {

using FontTest = ScreenTest;

// ---------------------------------------------------------------- embedded data

// A plain SHA-256, enough to check the embedded files against their published sums.
std::string sha256_hex(const unsigned char* data, size_t size) {
    // The 64 round constants of SHA-256, as the standard defines them.
    static const uint32_t k[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
    };
    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // Padding appends a 0x80 byte, then zeros up to 56 mod 64, then the bit length as eight
    // big-endian bytes, so the message fills whole 64-byte blocks. "abc" (3 bytes, 24 bits) pads
    // to exactly one block.
    std::string message(reinterpret_cast<const char*>(data), size);
    message += static_cast<char>(0x80);
    while (message.size() % 64 != 56) message += '\0';
    uint64_t bits = static_cast<uint64_t>(size) * 8;
    for (int i = 7; i >= 0; --i) message += static_cast<char>(bits >> (i * 8));
    auto rotr = [](uint32_t x, int n) { return x >> n | x << (32 - n); };
    for (size_t block = 0; block < message.size(); block += 64) {
        uint32_t w[64];
        // Message words are read big-endian, four bytes each, then expanded to 64 words.
        for (int i = 0; i < 16; ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(message.data() + block + i * 4);
            w[i] = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
        }
        for (int i = 16; i < 64; ++i) {
            uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ w[i - 15] >> 3;
            uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ w[i - 2] >> 10;
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        // Sixty-four compression rounds, whose result is added into the running hash after each
        // block.
        for (int i = 0; i < 64; ++i) {
            uint32_t t1 = hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
    }
    char out[65];
    // Each snprintf writes eight hex digits plus a NUL that the next call overwrites. The last
    // NUL, at out[64], ends the 64-digit string.
    for (int i = 0; i < 8; ++i) std::snprintf(out + i * 8, 9, "%08x", h[i]);
    return out;
}

TEST(EmbeddedData, MatchesThePublishedChecksums) {
    // The known vector for "abc" checks the hash itself before it is applied to the embedded data.
    EXPECT_EQ(sha256_hex(reinterpret_cast<const unsigned char*>("abc"), 3),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256_hex(embedded_cp437_8x8, embedded_cp437_8x8_size),
              "75c79a7e7fa423dda67ec6d6d76cec86b63f85677726368750c75b0920ddf319");
    EXPECT_EQ(sha256_hex(embedded_cp437_8x16, embedded_cp437_8x16_size),
              "a8bad6fd78475a6bc2a05438c19207a9bb8c0f4f4099f60384e158cdc3eba580");
    EXPECT_EQ(sha256_hex(embedded_vga_palette_256, embedded_vga_palette_256_size),
              "ea15194641ee5458829124537959b93a1318cc60f011b10d04c9420d31bad939");
}

TEST(EmbeddedData, GlyphAOfBothFontsCellByCell) {
    // This call fills the glyph tables, so it must come first.
    load_glyphs_and_palettes();
    const uint8_t rows_8x8[8] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
    const uint8_t rows_8x16[16] = {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE,
                                   0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00, 0x00};
    for (int row = 0; row < 16; ++row) {
        for (int x = 0; x < 8; ++x) {
            // Each row byte gives eight cells from the left through 0x80 >> x, with set bits as
            // 255 and clear bits as 0; a row byte 0xC0 would ink x = 0 and 1. An 8x16 glyph takes
            // 128 bytes and an 8x8 glyph 64, so 'A' (65) starts at 8320 and 4160 respectively.
            uint8_t ink16 = rows_8x16[row] & (0x80 >> x) ? 255 : 0;
            EXPECT_EQ(glyphs_8x16['A' * 128 + row * 8 + x], ink16) << "8x16 row " << row << " x " << x;
            if (row >= 8) continue;
            uint8_t ink8 = rows_8x8[row] & (0x80 >> x) ? 255 : 0;
            EXPECT_EQ(glyphs_8x8['A' * 64 + row * 8 + x], ink8) << "8x8 row " << row << " x " << x;
        }
    }
}

// ---------------------------------------------------------------- fonts

// A string over characters that outlive it (literals, or text the caller keeps).
BasicString text_of(const char* s) {
    BasicString b{};
    b.chars = reinterpret_cast<uint8_t*>(const_cast<char*>(s));
    b.length = static_cast<int32_t>(std::strlen(s));
    return b;
}

// Only the built-in sizes 8, 14 and 16 report width 8 and their own height. 9, 15, 17, 0, 32 and
// -1 give 0 with error 258 from both queries.
TEST_F(FontTest, MetricsByNumberRejectDoubleWidthFonts) {
    struct Case {
        int32_t font;
        int32_t width, height, error;
    };
    const Case cases[] = {
        { 8, 8,  8, 0},
        {14, 8, 14, 0},
        {16, 8, 16, 0},
        { 9, 0,  0, 258},
        {15, 0,  0, 258},
        {17, 0,  0, 258},
        { 0, 0,  0, 258},
        {32, 0,  0, 258},
        {-1, 0,  0, 258},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        EXPECT_EQ(font_width_of(c.font, true), c.width);
        EXPECT_EQ(take_error(), c.error);
        EXPECT_EQ(font_height_of(c.font, true), c.height);
        EXPECT_EQ(take_error(), c.error);
    }
    // Font 17 is refused by number, yet it can be set on the destination, whose width then reads
    // 16.
    set_font(17, 0, false);
    EXPECT_EQ(font_width_of(0, false), 16);  // the destination's font, whatever it is
    EXPECT_EQ(take_error(), 0);
}

TEST_F(FontTest, SetFontOnPixelPagesChangesTheGridOnTextPagesOnlyTheGlyphs) {
    // On mode 12 the 8-pixel font gives 60 rows; the text region is reset to rows 1..59 and the
    // cursor moves from row 9 back to row 1.
    screen_statement(12, 0, 0, screen_given_mode);
    dest().cursor_row = 9;
    set_font(8, 0, false);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(dest().font, 8u);
    EXPECT_EQ(dest().height / font_cell_height(dest().font), 60);
    EXPECT_EQ(dest().region_top, 1);
    EXPECT_EQ(dest().region_bottom, 59);
    EXPECT_EQ(dest().cursor_row, 1);

    // On a text page only the glyphs change: the cursor stays on row 9 and the region keeps its
    // bottom at 24.
    screen_statement(0, 0, 0, screen_given_mode);
    page(0).cursor_row = 9;
    set_font(8, 3, true);  // by page number: every text page takes it
    EXPECT_EQ(take_error(), 0);
    for (int32_t p = 0; p < 8; ++p) EXPECT_EQ(page(p).font, 8u) << p;
    EXPECT_EQ(page(0).cursor_row, 9);
    EXPECT_EQ(page(0).region_bottom, 24);

    set_font(10, 0, false);
    EXPECT_EQ(take_error(), 258);
    set_font(8, -500, true);
    EXPECT_EQ(take_error(), 258);
}

// A loaded font as the rasteriser would leave it, for the paths no real font reaches.
void fake_loaded_font(int32_t number, int32_t width, int32_t flags) {
    // A non-zero font_object marks the slot as loaded. Width 0 is the case the next test treats as
    // proportional.
    font_table.font_object[number] = 77;
    font_table.font_height[number] = 20;
    font_table.font_width[number] = width;
    font_table.font_flags[number] = flags;
}

TEST_F(FontTest, LoadedFontsOnImagesAndTheirRelease) {
    fake_loaded_font(32, 0, 0);
    // A proportional font is refused on a text page with error 5 but accepted on the 32-bit image.
    set_font(32, 0, false);  // proportional on a text page
    EXPECT_EQ(take_error(), 5);
    int32_t image = image_new(100, 100, 32, true);
    set_font(32, image, true);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(image_record(-image).region_bottom, 4);
    BasicString word = text_of("word");
    EXPECT_EQ(printed_width(&word, image, true), 0);  // no glyphs come back

    // Release is refused with error 5 while the image still uses the font. It succeeds and clears
    // font_object once the image is freed, then gives 258 for the now empty slot and for built-in
    // font 16.
    free_font(32);
    EXPECT_EQ(take_error(), 5);  // still in use
    image_free(image, true);
    free_font(32);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(font_table.font_object[32], 0);
    free_font(32);
    EXPECT_EQ(take_error(), 258);
    free_font(16);
    EXPECT_EQ(take_error(), 258);
}

TEST_F(FontTest, PrintedWidth) {
    BasicString hello = text_of("hello");
    BasicString empty = text_of("");
    int32_t image = image_new(64, 64, 256, true);
    // Widths are counted in characters on a text page and in pixels on an image: 5 * 8 = 40 with
    // the default font and 5 * 16 = 80 after font 17. A bad handle gives 0 and error 258.
    EXPECT_EQ(printed_width(&hello, 0, false), 5);  // text page: characters
    EXPECT_EQ(printed_width(&hello, image, true), 40);
    EXPECT_EQ(printed_width(&empty, image, true), 0);
    set_font(17, image, true);
    EXPECT_EQ(printed_width(&hello, image, true), 80);
    EXPECT_EQ(printed_width(&hello, -300, true), 0);
    EXPECT_EQ(take_error(), 258);
}

TEST_F(FontTest, LoadFontChecksHeightOptionsAndFile) {
    std::string path = testing::TempDir() + "screen_test_font.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fputs("not a font", f);
    std::fclose(f);
    struct Case {
        std::string file;
        int32_t height;
        const char* options;  // null: none given
        int32_t result, error;
    };
    // Result 0 with error 5 marks a refused call; -1 with no error marks a call that loaded
    // nothing. Height 0 is refused even for a missing file, but the duplicate BOLD passes for a
    // missing file, so options are checked only once the file is readable. Options ignore case and
    // surrounding spaces; duplicates, empty items, a trailing comma and unknown words give error
    // 5.
    const Case cases[] = {
        {path,        0, nullptr,              0, 5},
        {"missing",   0, nullptr,              0, 5},
        {path,     2049, nullptr,             -1, 0},
        {"",         16, nullptr,             -1, 0},
        {"missing",  16, "BOLD,BOLD",         -1, 0},
        {path,       16, nullptr,             -1, 0},
        {path,       16, "bold, Italic ,UNICODE", -1, 0},
        {path,       16, "",                  -1, 0},
        {path,       16, "bold,BOLD",          0, 5},
        {path,       16, "BOLD,,ITALIC",       0, 5},
        {path,       16, "HEAVY",              0, 5},
        {path,       16, "BOLD,",              0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " height " << c.height << " options "
                                        << (c.options ? c.options : "(none)"));
        BasicString name = text_of(c.file.c_str());
        BasicString options = text_of(c.options ? c.options : "");
        EXPECT_EQ(load_font(&name, c.height, &options, c.options != nullptr), c.result);
        EXPECT_EQ(take_error(), c.error);
    }
    std::remove(path.c_str());
    // No case may leave a font loaded, so every slot from 32 up to font_count must still be empty.
    for (int32_t n = 32; n <= font_table.font_count; ++n) EXPECT_EQ(font_table.font_object[n], 0);
}

TEST_F(FontTest, LoadFontRefusesWhatIsNoFontFileWithoutEndingTheProgram) {
    // A folder, an endless device, a pipe nobody writes to and a file over the size limit
    // (sparse: it takes no room) cannot be read whole: each gives -1 and no error, at once.
    std::string folder = testing::TempDir() + "screen_test_font_folder";
    std::string pipe = testing::TempDir() + "screen_test_font_pipe";
    std::string huge = testing::TempDir() + "screen_test_font_huge.ttf";
    // mkfifo fails on an existing name, so an old pipe is removed first; an existing folder is
    // accepted.
    std::remove(pipe.c_str());
    ASSERT_TRUE(mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST);
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    FILE* f = std::fopen(huge.c_str(), "wb");
    ASSERT_TRUE(f);
    // (64 << 20) + 1 is 67108865 bytes, one byte past 64 MiB, and ftruncate extends the file
    // without writing data.
    ASSERT_EQ(ftruncate(fileno(f), (64 << 20) + 1), 0);
    std::fclose(f);
    // /dev/zero never reaches end of file, and a blocking open of the FIFO would wait for a writer
    // that never comes. Either would hang the test unless load_font refuses the path first.
    for (const std::string& path : {folder, std::string("/dev/zero"), pipe, huge}) {
        SCOPED_TRACE(path);
        BasicString name = text_of(path.c_str());
        BasicString options = text_of("BOLD");
        EXPECT_EQ(load_font(&name, 16, &options, true), -1);
        EXPECT_EQ(take_error(), 0);
    }
    std::remove(huge.c_str());
    std::remove(pipe.c_str());
    rmdir(folder.c_str());
}

// ---------------------------------------------------------------- palettes

TEST_F(FontTest, ModeNineDefaultsToTheSixtyFourColourTable) {
    // In mode 9, entry 6 holds 0xAA5500 and entries 8..15 hold the bright colours.
    screen_statement(9, 0, 0, screen_given_mode);
    const uint32_t* p = dest().palette;
    EXPECT_EQ(p[6], 0xFFAA5500u);
    const uint32_t bright[8] = {0xFF555555, 0xFF5555FF, 0xFF55FF55, 0xFF55FFFF,
                                0xFFFF5555, 0xFFFF55FF, 0xFFFFFF55, 0xFFFFFFFF};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p[8 + i], bright[i]) << 8 + i;
}

TEST_F(FontTest, ModeDefaultPalettes) {
    struct Case {
        int32_t mode;
        int entry;
        uint32_t colour;
    };
    const Case cases[] = {
        { 0,   6, 0xFFAA5500},
        { 1,   1, 0xFF00AAAA},
        { 1,   3, 0xFFAAAAAA},
        { 2,   1, 0x00FFFFFF},
        {10,   6, 6},
        {11,   0, 0x00000000},
        {12,  15, 0xFFFFFFFF},
        {13,  32, 0xFF0000FF},
        {13, 255, 0xFF000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " entry " << c.entry);
        // Each case sets its mode afresh, which loads that mode's defaults. The stored form varies
        // by mode: mode 10's entry 6 holds the plain number 6, and mode 2's entry 1 has alpha 0.
        screen_statement(c.mode, 0, 0, screen_given_mode);
        EXPECT_EQ(dest().palette[c.entry], c.colour);
    }
}

TEST_F(FontTest, PaletteStatement) {
    int32_t indexed_256 = image_new(8, 8, 256, true);
    int32_t direct = image_new(8, 8, 32, true);
    struct Case {
        int32_t mode;  // negative: that image as the destination
        int32_t attribute, colour;
        int entry;
        uint32_t value;
        int32_t error;
    };
    const Case cases[] = {
        {13,   1,       63,   1, 0x00FF0000, 0},
        {13,   1,      256,   1, 0x00000400, 0},
        {13,   1,       64,   1, 0,          5},
        {13,   1, 0x3F3F3F,   1, 0x00FFFFFF, 0},
        {13, 257,   0x0100,   1, 0x00000400, 0},  // attributes wrap at 256
        {13,   1,       -1,   1, 0,          5},
        {indexed_256, 200, 0x3F0000, 200, 0x000000FF, 0},
        {12,  15,        1,  15, 0x00040000, 0},
        {12,  16,        1,   0, 0,          5},
        {11,   1,  0x3F00,    1, 0x0000FF00, 0},
        {11,   2,        1,   0, 0,          5},
        {10,   2,        8,   6, 8,          0},
        {10,   2,        9,   0, 0,          5},
        { 9,   3,       20,   3, 0xFFAA5500, 0},
        { 9,   3,       64,   0, 0,          5},
        { 8,   3,       14,   3, 0xFFFFFF55, 0},
        { 7,  15,       16,   0, 0,          5},
        { 1,   2,        4,   2, 0xFFAA0000, 0},
        { 2,   1,       12,   1, 0xFFFF5555, 0},
        { 2,   2,       12,   0, 0,          5},
        { 0,   0,       63,   0, 0xFFFFFFFF, 0},
        { 0,  -1,        1,   0, 0,          5},
        {direct, 0,      1,   0, 0,          5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " attribute " << c.attribute << " colour "
                                        << c.colour);
        // A negative mode is an image handle, which becomes the destination directly instead of
        // switching modes.
        if (c.mode >= 0) {
            screen_statement(c.mode, 0, 0, screen_given_mode);
        } else {
            dest_set(c.mode);
        }
        // Colours are three 6-bit bytes, each at most 63. The low byte lands in bits 16..23 and
        // the high byte in bits 0..7: 63 gives 0x00FF0000, 0x3F3F3F gives 0x00FFFFFF and 256 gives
        // 0x00000400, while 64 or -1 gives error 5. Attribute limits follow the mode, for example
        // 16 in mode 12 and 2 in mode 11. In modes 8 and 9 the colour picks a fixed colour
        // instead, so 14 gives 0xFFFFFF55.
        set_palette_entry(c.attribute, c.colour, palette_given_attribute | palette_given_colour);
        EXPECT_EQ(take_error(), c.error);
        if (!c.error) {
            EXPECT_EQ(dest().palette[c.entry], c.value);
        }
    }
    // Without arguments the mode's defaults come back.
    screen_statement(12, 0, 0, screen_given_mode);
    set_palette_entry(4, 1, palette_given_attribute | palette_given_colour);
    // A call with nothing given restores the mode's defaults, so entry 4, set to 1 above, is back
    // to 0xFFAA0000. An attribute given without a colour gives error 5.
    set_palette_entry(0, 0, 0);
    EXPECT_EQ(dest().palette[4], 0xFFAA0000u);
    set_palette_entry(4, 0, palette_given_attribute);
    EXPECT_EQ(take_error(), 5);
}

}  // namespace
