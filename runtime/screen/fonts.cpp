// The font table and the font statements, the per-mode default palettes and the
// palette statement.

#include "runtime/screen/fonts.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "runtime/core/display_state.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/platform/fonts.h"
#include "runtime/screen/font_data.h"
#include "runtime/screen/font_rasteriser.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen_lock.h"
#include "runtime/strings/basic_string.h"

// The font table shared with the frame composer. fonts_reset gives it 49 entries holding the
// built-in fonts' cell sizes, and load_font fills numbers from 32 up.
FontTable font_table;

namespace {

struct FontOption {
    const char* word;
    int32_t bit;
};

constexpr FontOption font_options[] = {
    {"BOLD",      font_bold},
    {"ITALIC",    font_italic},
    {"UNDERLINE", font_underline},
    {"DONTBLEND", font_dont_blend},
    {"MONOSPACE", font_monospace},
    {"UNICODE",   font_unicode},
};
static_assert(std::size(font_options) == 6, "six font options");

// Numbers below 32 never count as loaded. The font_count test comes before the index, so a number
// past the table fails without reading the arrays.
bool loaded_font_in_use(int64_t font) {
    return font >= 32 && font <= font_table.font_count && font_table.font_object[font] != 0;
}

// font_count is the highest valid index, so each array holds font_count + 1 entries. Existing
// entries are kept. New ones are zero, which reads as a free number with a cell size of 0.
void resize_font_table(int32_t font_count) {
    font_table.font_count = font_count;
    size_t entries = static_cast<size_t>(font_count) + 1;
    font_table.font_object.resize(entries, 0);
    font_table.font_height.resize(entries, 0);
    font_table.font_width.resize(entries, 0);
    font_table.font_flags.resize(entries, 0);
}

// The option words of a font load, upper-cased and split at commas; false for an
// unknown word (an empty one included) or a word given twice.
bool parse_font_options(const BasicString& options, int32_t& bits) {
    std::string text(reinterpret_cast<const char*>(options.chars), static_cast<size_t>(options.length));
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    bits = 0;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        std::string word = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t first = word.find_first_not_of(' ');
        size_t last = word.find_last_not_of(' ');
        // A word of only spaces becomes empty here and so matches no option. For example, "bold,
        // monospace" yields bits 1 | 16 = 17, while "BOLD," fails on its empty last word and
        // "BOLD,bold" fails as a repeat.
        word = first == std::string::npos ? std::string() : word.substr(first, last - first + 1);
        int32_t bit = 0;
        for (const FontOption& option : font_options) {
            if (word == option.word) bit = option.bit;
        }
        if (!bit || (bits & bit)) return false;
        bits |= bit;
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

// Width in pixels of text printed in a proportional font: the advances of its glyphs,
// as the print engine places them side by side, at most the 65535 pixels of the widest
// image. A font of 32-bit code points takes four bytes a character.
int32_t proportional_width(const BasicString& text, uint32_t font) {
    // Every glyph is rendered only to read its width. The loop condition drops a trailing partial
    // code point: 6 bytes in a code-point font measure one character. A glyph that fails to render
    // adds nothing, and the loop stops as soon as the total reaches the cap.
    int32_t object = font_table.font_object[font];
    bool code_points = font_table.font_flags[font] & font_unicode;
    int64_t total = 0;
    RenderedGlyph glyph;
    for (int32_t i = 0; i + (code_points ? 4 : 1) <= text.length && total < 65535; i += code_points ? 4 : 1) {
        bool rendered;
        if (code_points) {
            uint32_t code_point;
            std::memcpy(&code_point, text.chars + i, 4);
            rendered = rasteriser_render_code_point(object, code_point, false, glyph);
        } else {
            rendered = rasteriser_render(object, text.chars[i], false, glyph);
        }
        if (rendered) total += glyph.width;
    }
    return static_cast<int32_t>(std::min<int64_t>(total, 65535));
}

}  // namespace

// A default FontTable claims a font_count of 48 with empty arrays, so the size check keeps the
// first reset from indexing past them. The built-in fonts are flagged monospace so that set_font
// accepts them on text images.
void fonts_reset() {
    ScreenLock guard(screen_lock());
    for (int32_t font = 32; font <= font_table.font_count; ++font) {
        if (font < static_cast<int32_t>(font_table.font_object.size()) && font_table.font_object[font]) {
            rasteriser_free(font_table.font_object[font]);
        }
    }
    font_table = FontTable{};
    resize_font_table(48);
    for (const BuiltInFont& f : built_in_fonts) {
        font_table.font_width[f.number] = f.width;
        font_table.font_height[f.number] = f.height;
        font_table.font_flags[f.number] = font_monospace;
    }
}

// Any number past the table gives 0 rather than failing, which lets the composer ask about any
// record's font.
int32_t font_cell_width(uint32_t font) {
    return font < font_table.font_width.size() ? font_table.font_width[font] : 0;
}

int32_t font_cell_height(uint32_t font) {
    return font < font_table.font_height.size() ? font_table.font_height[font] : 0;
}

// The built-in numbers pass without looking at the table. Any other number must be a loaded font
// whose handle is still set.
bool font_is_valid(uint32_t font) {
    switch (font) {
        case 8: case 9: case 14: case 15: case 16: case 17:
            return true;
        default:
            return loaded_font_in_use(font);
    }
}

// The image handle is resolved before the font is checked, so a bad handle is reported first. A
// text image accepts only monospace fonts. Graphics images, and text images that are not pages,
// just take the font through apply_font.
void set_font(int32_t font, int32_t handle, bool handle_given) {
    if (error_pending()) return;
    int32_t slot = resolve_image_or_dest(handle, handle_given, ErrorCode::invalid_handle);
    if (!slot) return;
    if (font < 0 || !font_is_valid(static_cast<uint32_t>(font))) return raise_error(ErrorCode::invalid_handle);
    ImageRecord& r = image_record(slot);
    if (r.is_text && !(font_table.font_flags[font] & font_monospace)) return raise_error(ErrorCode::illegal_function_call);
    if (!r.is_text || !(r.ownership & is_page)) {
        apply_font(static_cast<uint32_t>(font), r);
        return;
    }
    // Text pages keep their grid; only the glyphs the display draws change, on every
    // page of the screen at once.
    bool held = display_hold();
    {
        // The lock is taken after display_hold and released before display_resume. This is why the
        // header requires callers not to hold it.
        ScreenLock guard(screen_lock());
        const ImageTable& t = image_table;
        for (int32_t page = 0; page < t.page_count; ++page) {
            if (t.page_table[page]) image_record(t.page_table[page]).font = static_cast<uint32_t>(font);
        }
        display_state.previous_frame_valid.store(0);
    }
    display_resume(held);
}

namespace {

// With no font number given, it reports the destination's font, or 0 when there is no destination
// or that font lies past the table. With a number, 9, 15 and 17 raise invalid_handle even though
// set_font accepts them.
int32_t font_metric_of(int32_t font, bool font_given, const std::vector<int32_t>& metric) {
    if (error_pending()) return 0;
    if (!font_given) {
        const ImageRecord* d = image_table.dest_record;
        return d && d->font < metric.size() ? metric[d->font] : 0;
    }
    // The double-width built-in fonts are selectable but not measurable by number.
    if (font != 8 && font != 14 && font != 16 && !loaded_font_in_use(font)) {
        raise_error(ErrorCode::invalid_handle);
        return 0;
    }
    return metric[font];
}

}  // namespace

int32_t font_width_of(int32_t font, bool font_given) {
    return font_metric_of(font, font_given, font_table.font_width);
}

int32_t font_height_of(int32_t font, bool font_given) {
    return font_metric_of(font, font_given, font_table.font_height);
}

// A text image measures in characters, so the result is the string length. A graphics image with a
// fixed cell multiplies in 64 bits and clamps: 300,000,000 characters of width 8 give INT32_MAX
// instead of overflowing. A cell width of 0 means a proportional font, so the glyphs are measured.
int32_t printed_width(const BasicString* text, int32_t handle, bool handle_given) {
    if (error_pending()) return 0;
    int32_t slot = resolve_image_or_dest(handle, handle_given, ErrorCode::invalid_handle);
    if (!slot) return 0;
    const ImageRecord& r = image_record(slot);
    int32_t length = text ? text->length : 0;
    if (r.is_text) return length;
    if (length == 0) return 0;
    int32_t width = font_cell_width(r.font);
    if (width) return static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(length) * width, INT32_MAX));
    return proportional_width(*text, r.font);
}

// Bad arguments the statement itself gets wrong (a height below 1, an unknown option) raise an
// error and return 0. Anything else that fails returns -1 with no error.
int32_t load_font(const BasicString* file_name, int32_t height, const BasicString* options,
                  bool options_given) {
    if (error_pending()) return 0;
    if (height < 1) {
        raise_error(ErrorCode::illegal_function_call);
        return 0;
    }
    // A height above 2048 or an empty name fails quietly with -1.
    if (height > 2048 || !file_name || file_name->length <= 0) return -1;
    std::string name(reinterpret_cast<const char*>(file_name->chars), static_cast<size_t>(file_name->length));
    // The name as a path first; then among the installed fonts (a name under the Windows
    // font folder or a bare file name by its file name, anything else as a family). A
    // folder counts as a name that cannot be opened.
    std::string bytes;
    FontFileRead read = platform_read_font_file(name, font_file_limit, bytes);
    if (read == FontFileRead::cannot_open) {
        std::string installed = platform_find_font(name);
        if (!installed.empty()) read = platform_read_font_file(installed, font_file_limit, bytes);
    }
    if (read == FontFileRead::cannot_open) return -1;

    int32_t bits = 0;
    // Options are parsed only after the file is found, so a missing file returns -1 even with bad
    // options. An empty options string means no options.
    if (options_given && options && options->length > 0 && !parse_font_options(*options, bits)) {
        raise_error(ErrorCode::illegal_function_call);
        return 0;
    }
    // Any other read outcome, such as a file over font_file_limit, fails here, after the options
    // have been checked.
    if (read != FontFileRead::read) return -1;

    int32_t object = rasteriser_load(reinterpret_cast<const uint8_t*>(bytes.data()),
                                     static_cast<int64_t>(bytes.size()), height, bits);
    // Bytes that FreeType cannot read give a 0 handle and -1 here.
    if (!object) return -1;
    // The table grows under the screen lock: the frame composer reads it.
    ScreenLock guard(screen_lock());
    // The lowest free number from 32 is reused. After a reset, the first loads take 32 to 48, and
    // the next one grows the table to 49.
    int32_t number = 32;
    while (number <= font_table.font_count && font_table.font_object[number]) ++number;
    if (number > font_table.font_count) resize_font_table(font_table.font_count + 1);
    font_table.font_object[number] = object;
    font_table.font_height[number] = height;
    // A proportional font stores 0 here, which sends printed_width to measure each glyph.
    font_table.font_width[number] = rasteriser_fixed_width(object);
    font_table.font_flags[number] = bits;
    return number;
}

// ---------------------------------------------------------------- palettes

void load_mode_palette(ImageRecord& record) {
    // Mode 9 shows these 64-colour entries as attributes 0..15: brown at 6, bright 8..15.
    static constexpr uint8_t mode_9_colours[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};
    // Mode 1 fills four entries from palette_256 at indexes 0, 3, 5 and 7.
    static constexpr uint8_t mode_1_colours[4] = {0, 3, 5, 7};
    // Mode 10 keeps colour numbers in entries 4..7; the display turns them into colours.
    static constexpr uint8_t mode_10_codes[4] = {0, 4, 6, 8};
    uint32_t* p = record.palette;
    if (!p) return;
    // Entries are written under the screen lock, as set_palette_entry does.
    ScreenLock guard(screen_lock());
    // Only the entries a case names are written. Mode 1 touches entries 0 to 3 and mode 10 entries
    // 4 to 7. A mode with no case, such as 3, changes nothing.
    switch (record.compat_mode) {
        case 0: case 7: case 8: case 12:
            std::copy(palette_256, palette_256 + 16, p);
            break;
        case 1:
            for (int i = 0; i < 4; ++i) p[i] = palette_256[mode_1_colours[i]];
            break;
        case 2: case 11:
            p[0] = 0x00000000u;
            p[1] = 0x00FFFFFFu;
            break;
        case 9:
            for (int i = 0; i < 16; ++i) p[i] = palette_64[mode_9_colours[i]];
            break;
        case 10:
            for (int i = 0; i < 4; ++i) p[4 + i] = mode_10_codes[i];
            break;
        case 13: case 256:
            std::copy(palette_256, palette_256 + 256, p);
            break;
        default:
            break;
    }
}

namespace {

// How the palette statement's colour argument is read, chosen per mode by palette_rules.
enum class PaletteColour {
    six_bit,   // 65536 * blue + 256 * green + red, each 0..63
    code,      // a colour number stored as it is
    ega,       // an entry of the 64-colour table
    vga,       // an entry of the 256-colour table
};

// last_attribute is the highest attribute accepted. entry_offset is added to the attribute to give
// the palette entry, so in mode 10 attributes 0 to 3 land in entries 4 to 7.
struct PaletteRule {
    uint16_t mode;
    int32_t last_attribute;
    PaletteColour colour;
    int32_t last_colour;  // for everything but six_bit
    int32_t entry_offset;
};

// One rule per mode. A mode not listed makes the palette statement fail.
constexpr PaletteRule palette_rules[] = {
    // mode  attributes  colour                 colours  entry offset
    {  13,        255,  PaletteColour::six_bit,      0,  0},
    { 256,        255,  PaletteColour::six_bit,      0,  0},
    {  12,         15,  PaletteColour::six_bit,      0,  0},
    {  11,          1,  PaletteColour::six_bit,      0,  0},
    {  10,          3,  PaletteColour::code,         8,  4},
    {   9,         15,  PaletteColour::ega,         63,  0},
    {   8,         15,  PaletteColour::vga,         15,  0},
    {   7,         15,  PaletteColour::vga,         15,  0},
    {   1,         15,  PaletteColour::vga,         15,  0},
    {   2,          1,  PaletteColour::vga,         15,  0},
    {   0,         15,  PaletteColour::ega,         63,  0},
};
static_assert(std::size(palette_rules) == 11, "palette statement rules");

// A 6-bit DAC component to 8 bits: 63 becomes 255.
uint32_t widen_six_bit(uint32_t v) { return v * 4 + v / 16; }

}  // namespace

void set_palette_entry(int32_t attribute, int32_t colour, int32_t given) {
    if (error_pending()) return;
    ImageRecord* d = image_table.dest_record;
    if (!d) return raise_error(ErrorCode::illegal_function_call);
    // A statement with nothing given restores the mode's defaults. Otherwise both the attribute
    // and the colour must be given.
    if (given == 0) return load_mode_palette(*d);
    if (given != (palette_given_attribute | palette_given_colour) || !d->palette) return raise_error(ErrorCode::illegal_function_call);
    const PaletteRule* rule = nullptr;
    for (const PaletteRule& r : palette_rules) {
        if (r.mode == d->compat_mode) rule = &r;
    }
    // Only the low byte is kept before the range check: attribute 257 becomes entry 1 and -1
    // becomes 255.
    int32_t entry = attribute & 255;
    if (!rule || entry > rule->last_attribute) return raise_error(ErrorCode::illegal_function_call);
    uint32_t value;
    if (rule->colour == PaletteColour::six_bit) {
        // Each byte must be 0 to 63. Red sits in the low byte and ends up in bits 16 to 23. For
        // example, colour 63 widens to 63 * 4 + 63 / 16 = 255, giving 0x00FF0000.
        if (colour & ~0x3F3F3F) return raise_error(ErrorCode::illegal_function_call);
        uint32_t c = static_cast<uint32_t>(colour);
        value = widen_six_bit(c & 63) << 16 | widen_six_bit(c >> 8 & 63) << 8 | widen_six_bit(c >> 16 & 63);
    } else {
        // Mode 9 takes 0 to 63 from palette_64, mode 10 stores 0 to 8 as they are, and the vga
        // modes take 0 to 15 from palette_256.
        if (colour < 0 || colour > rule->last_colour) return raise_error(ErrorCode::illegal_function_call);
        value = rule->colour == PaletteColour::code  ? static_cast<uint32_t>(colour)
                : rule->colour == PaletteColour::ega ? palette_64[colour]
                                                     : palette_256[colour];
    }
    ScreenLock guard(screen_lock());
    d->palette[entry + rule->entry_offset] = value;
}
