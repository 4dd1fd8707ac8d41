/*
 * Turns a window's pixels back into text for tests. grab_window copies the window image into a
 * row-major buffer of 0xRRGGBB values. decode_text_screen cuts that buffer into 8 x 16 cells,
 * splits each cell into a background colour and an ink colour, and looks the ink pattern up in a
 * map built from the 256 glyphs of the font file. The font and the map are function-local statics,
 * so the file is read once and shared by every later decode. Each cell gets a character and two
 * palette indices, or foreground -1 when it cannot be read. write_png hands the same buffer to the
 * platform's PNG writer.
 */
#include "support/screen_reader.h"

#include <X11/Xutil.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

#include "runtime/platform/host.h"

#ifndef VARNO_TEST_DATA_DIR
#error "VARNO_TEST_DATA_DIR must name the folder of the font data"
#endif

namespace {

// The sixteen text colours of the VGA default palette.
constexpr uint32_t text_colours[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Compares only the low 24 bits against the palette and needs an exact match; any other shade
// gives -1, which the decoder counts as unreadable.
int colour_index(uint32_t rgb) {
    for (int i = 0; i < 16; ++i) {
        if (text_colours[i] == (rgb & 0xFFFFFF)) return i;
    }
    return -1;
}

using GlyphBits = std::array<uint8_t, 16>;

// Reads 256 glyphs of 16 row bytes each. The vector starts zero-filled, so a missing or short file
// leaves the unread glyphs blank instead of failing.
const std::vector<GlyphBits>& font_8x16() {
    static std::vector<GlyphBits> glyphs = [] {
        std::vector<GlyphBits> g(256);
        std::ifstream in(std::string(VARNO_TEST_DATA_DIR) + "/cp437-8x16.bin", std::ios::binary);
        for (auto& glyph : g) in.read(reinterpret_cast<char*>(glyph.data()), 16);
        return g;
    }();
    return glyphs;
}

// A glyph's rows to the character code; ties go to the lowest code except that blank
// cells read as a space.
const std::map<GlyphBits, uint8_t>& glyph_lookup() {
    static std::map<GlyphBits, uint8_t> lookup = [] {
        std::map<GlyphBits, uint8_t> m;
        const auto& g = font_8x16();
        // Going from 255 down to 0 lets a lower code overwrite a higher one with the same rows, so
        // the lowest code wins. For example, if 0, 32 and 255 were all blank, the pass would leave
        // 0, and the next line puts the space back.
        for (int c = 255; c >= 0; --c) m[g[c]] = static_cast<uint8_t>(c);
        m[g[' ']] = ' ';
        return m;
    }();
    return lookup;
}

}  // namespace

bool grab_window(Display* d, Window w, WindowPixels& out) {
    XWindowAttributes a;
    // An unmapped or hidden window has no contents to fetch, so it fails before XGetImage is
    // asked.
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return false;
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                              AllPlanes, ZPixmap);
    if (!image) return false;
    out.width = a.width;
    out.height = a.height;
    out.pixels.resize(static_cast<size_t>(a.width) * static_cast<size_t>(a.height));
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x) {
            // Masking to 24 bits drops any extra bits of the visual, so stored pixels compare
            // equal to the palette entries.
            out.pixels[static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x)] =
                static_cast<uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF;
        }
    }
    XDestroyImage(image);
    return true;
}

std::string TextScreen::row_text(int r) const {
    std::string s;
    for (int c = 0; c < columns; ++c) {
        const TextCell& cell = at(c, r);
        s += cell.foreground < 0 ? '?' : static_cast<char>(cell.character);
    }
    return s;
}

// Only spaces are trimmed, so a '?' standing for an unreadable cell at the row's end stays.
std::string TextScreen::row_trimmed(int r) const {
    std::string s = row_text(r);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Cells are stored row by row at row * columns + column, the layout TextScreen::at reads.
TextScreen decode_text_screen(const WindowPixels& p, int columns, int rows) {
    TextScreen screen;
    screen.columns = columns;
    screen.rows = rows;
    screen.cells.resize(static_cast<size_t>(columns) * static_cast<size_t>(rows));
    const auto& lookup = glyph_lookup();
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            TextCell& cell = screen.cells[static_cast<size_t>(row * columns + column)];
            // A cell running past the pixel buffer is marked unreadable instead of being read out
            // of range. For example, column 79 needs x up to 640, so in a 632-pixel-wide window it
            // fails this test.
            if ((column + 1) * 8 > p.width || (row + 1) * 16 > p.height) {
                cell.foreground = -1;
                screen.unreadable++;
                continue;
            }
            // The background is the colour of the cell's top-left pixel unless the glyph
            // inks it; the glyphs of code page 437 that ink it are few, so take the most
            // common colour as background and any other as foreground.
            std::map<uint32_t, int> counts;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 8; ++x) {
                    counts[p.pixels[static_cast<size_t>((row * 16 + y) * p.width + column * 8 + x)]]++;
                }
            }
            // Picks the colour covering most of the cell's 128 pixels. On a tie the smaller colour
            // value stays, since only a strictly greater count replaces it.
            uint32_t back = counts.begin()->first;
            for (auto& [colour, n] : counts) {
                if (n > counts[back]) back = colour;
            }
            // fore ends as the last non-background colour in map order. Cells with three or more
            // colours are rejected below, so this choice only decides two-colour cells.
            uint32_t fore = back;
            for (auto& [colour, n] : counts) {
                if (colour != back) fore = colour;
            }
            GlyphBits bits{};
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 8; ++x) {
                    // Every pixel not in the background colour becomes an ink bit, with x = 0
                    // giving 0x80, so the pattern has the same layout as the font's rows.
                    if (p.pixels[static_cast<size_t>((row * 16 + y) * p.width + column * 8 + x)] != back) {
                        bits[static_cast<size_t>(y)] |= static_cast<uint8_t>(0x80 >> x);
                    }
                }
            }
            auto found = lookup.find(bits);
            if (found == lookup.end()) {
                // The text cursor covers the cell's lower rows; read the glyph without them.
                GlyphBits without = bits;
                // Rows 13 and 14 are cleared on both sides, so a cell with the cursor drawn over
                // it still matches its glyph. The first glyph in map order that agrees is taken.
                without[13] = without[14] = 0;
                for (auto& [glyph, code] : lookup) {
                    GlyphBits g = glyph;
                    g[13] = g[14] = 0;
                    if (g == without) {
                        found = lookup.find(glyph);
                        break;
                    }
                }
            }
            // A single glyph in one foreground gives at most two colours, so a cell with more is
            // unreadable even when its ink pattern matched.
            if (found == lookup.end() || counts.size() > 2) {
                cell.foreground = -1;
                screen.unreadable++;
                continue;
            }
            cell.character = found->second;
            cell.background = colour_index(back);
            // A one-colour cell, such as a blank or a solid block, has no separate ink, so its
            // foreground is set equal to its background.
            cell.foreground = counts.size() == 1 ? cell.background : colour_index(fore);
            if (cell.foreground < 0 || cell.background < 0) screen.unreadable++;
        }
    }
    return screen;
}

bool write_png(const std::string& path, const WindowPixels& p) {
    return platform_write_png(path, p.pixels.data(), p.width, p.height);
}
