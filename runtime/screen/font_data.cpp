/*
 * Defines the constant glyph and colour tables and fills them from the embedded data. Each packed
 * glyph row byte becomes eight bytes of 0 or 255. The VGA palette text is parsed line by line, its
 * 6-bit components scaled to 8 bits under an opaque alpha, and the 64 EGA colours are computed
 * from their index bits. The six built-in font descriptions are found by number, and a table maps
 * code page 437 to Unicode.
 */
#include "runtime/screen/font_data.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <system_error>

// Static storage, so all four tables read as zeros until they are filled.
uint8_t glyphs_8x8[glyph_8x8_bytes];
uint8_t glyphs_8x16[glyph_8x16_bytes];
uint32_t palette_256[256];
uint32_t palette_64[64];

// 256 glyphs x 8 rows x 8 bytes, and 256 x 16 x 8.
static_assert(sizeof(glyphs_8x8) == 16384, "8 x 8 glyph table");
static_assert(sizeof(glyphs_8x16) == 32768, "8 x 16 glyph table");

// built_in_font scans this array by number, so each number must be distinct. With first_row 1 and
// height 14, fonts 14 and 15 read rows 1 to 14 of the 16 and leave out rows 0 and 15.
const BuiltInFont built_in_fonts[6] = {
    // number  width  height  doubled  tall table  first row
    {       8,     8,      8,   false,      false,         0},
    {       9,    16,      8,    true,      false,         0},
    {      14,     8,     14,   false,       true,         1},
    {      15,    16,     14,    true,       true,         1},
    {      16,     8,     16,   false,       true,         0},
    {      17,    16,     16,    true,       true,         0},
};

// Code page 437 in Unicode, sixteen codes a row.
const uint16_t cp437_unicode[256] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, 0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,
};
static_assert(sizeof(cp437_unicode) / sizeof(cp437_unicode[0]) == 256, "a character for every code");

// A linear scan of the six entries; any other number gives null.
const BuiltInFont* built_in_font(int32_t font) {
    for (const BuiltInFont& f : built_in_fonts) {
        if (f.number == font) return &f;
    }
    return nullptr;
}

namespace {

// Each source byte is one glyph row, bit 7 the leftmost pixel; each becomes 8 bytes.
void expand_font(const unsigned char* rows, size_t row_count, uint8_t* out) {
    // Bit 7 is the leftmost pixel, so a row byte of 0x81 becomes 255, 0, 0, 0, 0, 0, 0, 255.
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
    // 256 glyphs of 8 rows give 2048 row bytes in and glyph_8x8_bytes out; the tall table takes 16
    // rows a glyph.
    expand_font(embedded_cp437_8x8, 256 * 8, glyphs_8x8);
    expand_font(embedded_cp437_8x16, 256 * 16, glyphs_8x16);

    // The palette file has 256 lines "index r g b" with 6-bit components.
    const char* at = reinterpret_cast<const char*>(embedded_vga_palette_256);
    const char* const end = at + embedded_vga_palette_256_size;
    // At most 256 lines are read, and reading stops early when the data ends.
    for (int line = 0; line < 256 && at < end; ++line) {
        // A last line without a newline ends at the end of the data.
        const char* line_end = std::find(at, end, '\n');
        unsigned values[4] = {};
        int found = 0;
        // Up to four unsigned decimals are read, with spaces, tabs and carriage returns skipped
        // before each. Any other character, or the end of the line, makes from_chars fail and
        // stops this line.
        for (const char* p = at; found < 4 && p < line_end;) {
            while (p < line_end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
            auto [next, error] = std::from_chars(p, line_end, values[found]);
            if (error != std::errc{}) break;
            ++found;
            p = next;
        }
        // The first number, not the line's position, picks the entry. A line with fewer than four
        // numbers or an index of 256 or more is skipped, a later line with the same index
        // overwrites an earlier one, and entries never listed keep their previous value.
        if (found == 4 && values[0] < 256) {
            palette_256[values[0]] = 0xFF000000u | dac_to_8bit(values[1]) << 16 | dac_to_8bit(values[2]) << 8 |
                                     dac_to_8bit(values[3]);
        }
        // Steps past the newline; at the end of the data `at` becomes `end` and the loop stops.
        at = line_end + (line_end < end ? 1 : 0);
    }

    // EGA entry i: bits 0-2 blue, green, red at 0xAA; bits 3-5 the same at 0x55.
    for (uint32_t i = 0; i < 64; ++i) {
        // Entry 20 (binary 010100) has bit 2 for red at 0xAA and bit 4 for green at 0x55, which
        // gives 0xFFAA5500.
        uint32_t r = ((i >> 2) & 1) * 0xAA + ((i >> 5) & 1) * 0x55;
        uint32_t g = ((i >> 1) & 1) * 0xAA + ((i >> 4) & 1) * 0x55;
        uint32_t b = (i & 1) * 0xAA + ((i >> 3) & 1) * 0x55;
        palette_64[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
}
