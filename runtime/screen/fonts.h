#pragma once
// The font table (built-in and loaded fonts), the font statements and functions, the
// per-mode default palettes and the palette statement.

#include <cstdint>
#include <vector>

struct BasicString;
struct ImageRecord;

// Option bits of a font.
enum : int32_t {
    font_bold = 1,
    font_italic = 2,
    font_underline = 4,
    font_dont_blend = 8,
    font_monospace = 16,
    font_unicode = 32,
};

// Four parallel arrays indexed by font number 0..font_count. A number from 32 up is a
// loaded font while its font_object is nonzero. The arrays grow only with the screen
// lock held, so the frame composer reads cell sizes under that lock.
struct FontTable {
    int32_t font_count = 48;
    std::vector<int32_t> font_object;  // rasteriser handle; 0 for built-in and free numbers
    std::vector<int32_t> font_height;
    std::vector<int32_t> font_width;   // 0 for a proportional loaded font
    std::vector<int32_t> font_flags;
};
extern FontTable font_table;

// Start-up: 49 zeroed entries (loaded fonts are freed) and the six built-in fonts.
void fonts_reset();

// Cell size of a font, 0 for a number outside the table (no checks beyond that; the
// frame composer calls these with the screen lock held).
int32_t font_cell_width(uint32_t font);
int32_t font_cell_height(uint32_t font);
// 8, 9, 14, 15, 16, 17 or a loaded font in use.
bool font_is_valid(uint32_t font);

// On a text page it may wait for the frame composer: call it without the screen lock held.
void set_font(int32_t font, int32_t handle, bool handle_given);
int32_t font_width_of(int32_t font, bool font_given);
int32_t font_height_of(int32_t font, bool font_given);
int32_t printed_width(const BasicString* text, int32_t handle, bool handle_given);
// A font file bigger than this is refused (-1), as is anything that is no regular file.
constexpr int64_t font_file_limit = int64_t{64} << 20;
int32_t load_font(const BasicString* file_name, int32_t height, const BasicString* options,
                  bool options_given);

// The mode's default palette entries (entries the mode does not name are kept).
void load_mode_palette(ImageRecord& record);

// Bits of the palette statement's `given`.
enum : int32_t {
    palette_given_attribute = 1,
    palette_given_colour = 2,
};
void set_palette_entry(int32_t attribute, int32_t colour, int32_t given);
