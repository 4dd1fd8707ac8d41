#pragma once
// Reads the text screen back from a window's pixels: every 8 x 16 cell is matched
// against the code page 437 glyphs in the standard palette's colours.

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

struct WindowPixels {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;  // 0x00RRGGBB, row-major
};

// Grabs the window's client area; false when it cannot be read.
bool grab_window(Display* d, Window w, WindowPixels& out);

struct TextCell {
    uint8_t character = ' ';
    int foreground = -1;  // index into the 16 text colours, -1 when not recognised
    int background = -1;
};

struct TextScreen {
    int columns = 0;
    int rows = 0;
    std::vector<TextCell> cells;
    int unreadable = 0;  // cells that matched no glyph
    const TextCell& at(int column, int row) const { return cells[row * columns + column]; }
    // Row r (0-based) as text, trailing spaces kept; unreadable cells show as '?'.
    std::string row_text(int r) const;
    // Row r without trailing spaces.
    std::string row_trimmed(int r) const;
};

// Decodes an 80 x 25 (or columns x rows) screen of 8 x 16 cells from the pixels.
TextScreen decode_text_screen(const WindowPixels& pixels, int columns = 80, int rows = 25);

// Writes pixels as a PNG file (for the README screenshot and for failing tests).
bool write_png(const std::string& path, const WindowPixels& pixels);
