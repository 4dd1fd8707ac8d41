// The print engine: control characters, wrapping, scrolling, print zones, glyphs on text
// and pixel images, printing at a pixel position, the printer page and the console.

#include "runtime/screen/print.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "runtime/screen/printer.h"
#include "runtime/screen/print_tabs.h"
#include "runtime/core/display_state.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/lists.h"
#include "runtime/platform/time.h"
#include "runtime/screen/colours.h"
#include "runtime/screen/coordinates.h"
#include "runtime/screen/font_data.h"
#include "runtime/screen/font_rasteriser.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen_lock.h"
#include "runtime/screen/text_screen.h"
#include "runtime/strings/basic_string.h"

PrintState print_state;

namespace {

using Lock = std::unique_lock<std::recursive_mutex>;

// Cells are written as 16-bit values: character in the low byte, attribute in the high.
static_assert(std::endian::native == std::endian::little, "text cells are stored as little-endian words");

// The codes that are commands while control characters are on.
constexpr std::array<bool, 32> command_codes = [] {
    std::array<bool, 32> codes{};
    for (int code : {7, 9, 10, 11, 12, 13, 28, 29, 30, 31}) codes[static_cast<size_t>(code)] = true;
    return codes;
}();

bool is_command(uint32_t code) { return code < 32 && command_codes[code]; }

// What one print call writes to, decided once per call.
struct Output {
    ImageRecord* d;
    bool printer;   // the printer statement is printing onto the printer page
    bool commands;  // control characters act as commands
    Lock* lock;     // the screen lock, let go during the bell
};

Output output_for(ImageRecord* d, Lock* lock) {
    bool printer = print_state.printer_active.load(std::memory_order_relaxed) != 0 &&
                   -image_table.dest_image == print_state.printer_page.load(std::memory_order_relaxed);
    bool commands = !print_state.control_chars_off && !print_state.raw_print;
    return Output{d, printer, commands, lock};
}

bool is_proportional(const ImageRecord& d) { return !d.is_text && font_cell_width(d.font) == 0; }

bool takes_code_points(const ImageRecord& d) {
    return d.font < font_table.font_flags.size() && (font_table.font_flags[d.font] & font_unicode);
}

// ---------------------------------------------------------------- glyphs

// The part of an image that drawing may touch: the whole image, or its view port too.
struct ClipBox {
    int32_t left, top, right, bottom;
};

ClipBox image_box(const ImageRecord& d) { return ClipBox{0, 0, d.width - 1, d.height - 1}; }

ClipBox view_box(const ImageRecord& d) {
    const GraphicsState& g = d.graphics;
    return ClipBox{std::max(g.view_left, 0), std::max(g.view_top, 0), std::min(g.view_right, d.width - 1),
                   std::min(g.view_bottom, d.height - 1)};
}

// One glyph pixel by the print mode: 3 ink and background, 1 ink only, 2 background only.
inline void put_glyph_pixel(const ImageRecord& d, int32_t x, int32_t y, bool ink) {
    if (ink) {
        if (d.print_mode != 2) put_pixel(x, y, d.fore_colour);
    } else if (d.print_mode != 1) {
        put_pixel(x, y, d.back_colour);
    }
}

// A built-in glyph with its top left pixel at x, y on the destination. Fonts 9, 15 and
// 17 draw the glyph of 8, 14 and 16 at double width, filling their 16-pixel cells.
// Returns the pixels the glyph advances.
int32_t draw_built_in_glyph(const ImageRecord& d, uint32_t code, int32_t x, int32_t y, const ClipBox& clip) {
    const BuiltInFont* font = built_in_font(d.font);
    if (!font) font = built_in_font(16);
    const uint8_t* glyph = built_in_glyph_rows(*font, static_cast<uint8_t>(code & 0xFF));
    const int32_t scale = font->doubled ? 2 : 1;
    for (int32_t row = 0; row < font->height; ++row) {
        int32_t py = y + row;
        if (py < clip.top || py > clip.bottom) continue;
        for (int32_t column = 0; column < 8 * scale; ++column) {
            int32_t px = x + column;
            if (px < clip.left || px > clip.right) continue;
            put_glyph_pixel(d, px, py, glyph[row * 8 + column / scale] != 0);
        }
    }
    return 8 * scale;
}

// A coverage value (0..255) of a loaded font's glyph as a colour on a 32-bit image;
// false when the print mode leaves the pixel alone.
bool coverage_colour(const ImageRecord& d, uint8_t coverage, uint32_t& out) {
    uint32_t fore = d.fore_colour, back = d.back_colour;
    if (d.print_mode == 1) {
        if (coverage == 0) return false;
        out = (fore & 0xFFFFFFu) | ((((fore >> 24) + 1) * coverage) >> 8) << 24;
        return true;
    }
    if (d.print_mode == 2) {
        if (coverage == 255) return false;
        out = (back & 0xFFFFFFu) | ((((back >> 24) + 1) * (255u - coverage)) >> 8) << 24;
        return true;
    }
    double t = (255.0 - coverage) / 255.0;
    double fa = fore >> 24, ba = back >> 24;
    double ratio = fa == 0 ? 100000.0 : ba / fa;
    double mix = std::min(1.0, t * ratio);
    auto channel = [&](int shift) {
        double f = (fore >> shift) & 0xFF, b = (back >> shift) & 0xFF;
        return static_cast<uint32_t>(std::lround(f + (b - f) * mix));
    };
    uint32_t alpha = static_cast<uint32_t>(std::lround(fa + (ba - fa) * t));
    out = alpha << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
    return true;
}

// A glyph of a loaded font from the rasteriser; its width, 0 when it cannot be rendered
// (always, in this system).
int32_t draw_loaded_glyph(const ImageRecord& d, uint32_t code, int32_t x, int32_t y, const ClipBox& clip) {
    if (d.font >= font_table.font_object.size() || !font_table.font_object[d.font]) return 0;
    int32_t object = font_table.font_object[d.font];
    bool monochrome = d.bytes_per_pixel == 1 || (d.bytes_per_pixel == 4 && d.blend_off) ||
                      (font_table.font_flags[d.font] & font_dont_blend);
    RenderedGlyph glyph;
    bool rendered = takes_code_points(d) ? rasteriser_render_code_point(object, code, monochrome, glyph)
                                         : rasteriser_render(object, code, monochrome, glyph);
    if (!rendered) return 0;
    int32_t rows = std::min(glyph.height, font_table.font_height[d.font]);
    for (int32_t row = 0; row < rows; ++row) {
        int32_t py = y + row;
        if (py < clip.top || py > clip.bottom) continue;
        for (int32_t column = 0; column < glyph.width; ++column) {
            int32_t px = x + column;
            if (px < clip.left || px > clip.right) continue;
            uint8_t value = glyph.bitmap[static_cast<size_t>(row) * glyph.width + column];
            uint32_t colour;
            if (monochrome) {
                put_glyph_pixel(d, px, py, value != 0);
            } else if (coverage_colour(d, value, colour)) {
                put_pixel(px, py, colour);
            }
        }
    }
    return glyph.width;
}

// A character at the cursor of the destination (screen lock held).
void draw_glyph(ImageRecord& d, uint32_t code) {
    if (d.is_text) {
        if (d.cursor_column < 1 || d.cursor_column > d.width || d.cursor_row < 1 || d.cursor_row > d.height) return;
        uint8_t* cell = d.pixels + (static_cast<size_t>(d.cursor_row - 1) * d.width + (d.cursor_column - 1)) * 2;
        cell[0] = static_cast<uint8_t>(code);
        cell[1] = text_attribute(d);
        return;
    }
    int32_t cell_width = font_cell_width(d.font);
    int32_t x = cell_width > 0 ? (d.cursor_column - 1) * cell_width : d.cursor_column - 1;
    int32_t y = (d.cursor_row - 1) * font_cell_height(d.font);
    // Printing is not clipped to the view port, but it never leaves the image.
    if (d.font < 32) {
        draw_built_in_glyph(d, code, x, y, image_box(d));
    } else {
        draw_loaded_glyph(d, code, x, y, image_box(d));
    }
}

int32_t advance_of(const ImageRecord& d, uint32_t code) {
    int32_t cell_width = font_cell_width(d.font);
    if (cell_width > 0 || d.is_text) return cell_width;
    RenderedGlyph glyph;
    int32_t object = d.font < font_table.font_object.size() ? font_table.font_object[d.font] : 0;
    if (!object) return 0;
    bool rendered = takes_code_points(d) ? rasteriser_render_code_point(object, code, false, glyph)
                                         : rasteriser_render(object, code, false, glyph);
    return rendered ? glyph.width : 0;
}

// ---------------------------------------------------------------- lines and scrolling

// The print region moves up one text row with one memory move; its last row is filled
// with blanks (text) or the background colour (pixels). Rows outside it stay.
void scroll_region(ImageRecord& d) {
    int32_t rows = d.is_text ? d.height : text_rows(d);
    int32_t top = std::max<int32_t>(d.region_top, 1);
    int32_t bottom = std::min<int32_t>(d.region_bottom, rows);
    if (top > bottom) return;
    size_t row_bytes = static_cast<size_t>(d.width) * d.bytes_per_pixel;
    if (!d.is_text) row_bytes *= static_cast<size_t>(font_cell_height(d.font));
    uint8_t* first = d.pixels + static_cast<size_t>(top - 1) * row_bytes;
    std::memmove(first, first + row_bytes, static_cast<size_t>(bottom - top) * row_bytes);
    uint8_t* last = d.pixels + static_cast<size_t>(bottom - 1) * row_bytes;
    if (d.is_text) {
        uint16_t blank = static_cast<uint16_t>(0x20 | text_attribute(d) << 8);
        for (size_t i = 0; i < row_bytes; i += 2) std::memcpy(last + i, &blank, 2);
    } else if (d.bytes_per_pixel == 4) {
        std::fill_n(reinterpret_cast<uint32_t*>(last), row_bytes / 4, d.back_colour);
    } else {
        std::memset(last, static_cast<uint8_t>(d.back_colour), row_bytes);
    }
}

// The printer page is full or fed: it goes to the printer and starts again blank.
void hand_over_printer_page(ImageRecord& d) {
    printer_capture_page(d);
    print_state.printer_page_dirty.store(0);
}

void line_feed(Output& o) {
    ImageRecord& d = *o.d;
    // A new line on paper starts with the head at the left edge.
    if (o.printer) print_state.printer_column = 1;
    d.cursor_row = static_cast<int16_t>(d.cursor_row + 1);
    d.cursor_column = 1;
    if (d.cursor_row <= d.region_bottom) return;
    if (o.printer) {
        hand_over_printer_page(d);
        clear_image(d, 0, 15, clear_screen_given_colour);
        return;
    }
    scroll_region(d);
    d.cursor_row = d.region_bottom;
}

// Fills the current text row of a pixel image from pixel x0 to x1 with the background
// (tab and print zones in a proportional font).
void fill_row_span(const ImageRecord& d, int32_t x0, int32_t x1) {
    int32_t height = font_cell_height(d.font);
    int32_t y0 = (d.cursor_row - 1) * height;
    ClipBox box = image_box(d);
    for (int32_t y = std::max(y0, box.top); y < y0 + height && y <= box.bottom; ++y) {
        for (int32_t x = std::max(x0, box.left); x <= x1 && x <= box.right; ++x) put_pixel(x, y, d.back_colour);
    }
}

// A proportional font's tab or print zone: the cursor moves to the next multiple of
// `step` pixels, the background filled on the way; true when that ran off the line.
bool skip_to_pixel_stop(Output& o, int32_t step) {
    ImageRecord& d = *o.d;
    int32_t x = d.cursor_column - 1;
    int32_t stop = (x / step + 1) * step;
    if (stop < d.width) {
        fill_row_span(d, x, stop - 1);
        // The next character goes at pixel x = stop.
        d.cursor_column = static_cast<int16_t>(stop + 1);
        return false;
    }
    fill_row_span(d, x, d.width - 1);
    line_feed(o);
    return true;
}

// The right-edge test after a character: true when the next cell would not fit whole.
bool past_right_edge(const ImageRecord& d) {
    if (d.is_text) return d.cursor_column > d.width;
    int32_t w = std::max(font_cell_width(d.font), 1);
    return d.width - w < (d.cursor_column - 1) * w;
}

int32_t last_column(const ImageRecord& d) {
    return d.is_text ? d.width : d.width / std::max(font_cell_width(d.font), 1);
}

// After a character went past the right edge: the line is held (the last character of
// a text without line end) or a new line starts. True when the line ended.
bool wrap(Output& o, bool last, int32_t newline) {
    ImageRecord& d = *o.d;
    if (last && !newline) {
        d.cursor_column = static_cast<int16_t>(last_column(d));
        d.wrap_pending = 1;
        return false;
    }
    line_feed(o);
    return true;
}

// ---------------------------------------------------------------- characters

bool print_character(Output& o, uint32_t code, bool last, int32_t newline);

// Control code 28..31, 12, 11, 9, 7, 10 or 13. True when it ended the line.
bool run_command(Output& o, uint32_t code, bool last, int32_t newline) {
    ImageRecord& d = *o.d;
    int32_t columns = text_columns(d);
    switch (code) {
    case 28:
        if (o.printer && print_state.printer_column < image_table.printer_width) ++print_state.printer_column;
        if (d.cursor_row >= d.region_bottom && d.cursor_column >= columns) return false;
        if (++d.cursor_column > columns) {
            d.cursor_column = 1;
            ++d.cursor_row;
        }
        return false;
    case 29:
        if (o.printer && print_state.printer_column > 1) --print_state.printer_column;
        if (d.cursor_column == 1 && (d.cursor_row <= d.region_top || d.cursor_row > d.region_bottom)) return false;
        if (--d.cursor_column < 1) {
            d.cursor_column = static_cast<int16_t>(columns);
            --d.cursor_row;
        }
        return false;
    case 30:
        if (d.region_top < d.cursor_row && d.cursor_row <= d.region_bottom) --d.cursor_row;
        return false;
    case 31:
        if (d.region_top <= d.cursor_row && d.cursor_row < d.region_bottom) ++d.cursor_row;
        return false;
    case 12:
        if (o.printer) hand_over_printer_page(d);
        clear_image(d, 0, 0, 0);
        if (o.printer) print_state.printer_column = 1;
        return false;
    case 11:
        d.cursor_column = 1;
        d.cursor_row = d.region_top;
        if (o.printer) print_state.printer_column = 1;
        return false;
    case 9:
        if (is_proportional(d)) return skip_to_pixel_stop(o, 64);
        // Spaces up to the next column 9, 17, 25, ...; at least one. A tab that passes
        // the right edge goes on at the start of the next row up to its stop there. Only
        // its final space (the one printed at a multiple of eight) can hold the line. A
        // page narrower than eight columns has no stop on the next row: there the tab
        // ends with the line.
        for (;;) {
            const bool final_space = d.cursor_column % 8 == 0;
            const bool ended = print_character(o, ' ', last && final_space, newline);
            if (final_space || d.wrap_pending) return ended;
            if (ended && last_column(d) < 8) return true;
        }
    case 7: {
        // The pause must not hold up the frame composer.
        o.lock->unlock();
        platform_sleep_ms(print_state.bell_ms);
        o.lock->lock();
        return false;
    }
    default:  // 10 and 13
        line_feed(o);
        return true;
    }
}

// One character of a text: a command, or a glyph at the cursor followed by the cursor's
// step and the right-edge test. True when the character ended the line.
bool print_character(Output& o, uint32_t code, bool last, int32_t newline) {
    ImageRecord& d = *o.d;
    if (o.printer) print_state.printer_page_dirty.store(1, std::memory_order_relaxed);
    if (o.commands && is_command(code)) return run_command(o, code, last, newline);

    int32_t advance = 1;
    if (is_proportional(d)) {
        advance = advance_of(d, code);
        if (d.cursor_column + advance > d.width) line_feed(o);
    }
    draw_glyph(d, code);
    if (o.printer && ++print_state.printer_column > image_table.printer_width) {
        line_feed(o);
        print_state.printer_column = 1;
        return true;
    }
    d.cursor_column = static_cast<int16_t>(d.cursor_column + advance);
    return past_right_edge(d) ? wrap(o, last, newline) : false;
}

// Whether any of n bytes is below 32, eight bytes at a time: a byte below 32 is the only
// way the subtraction can borrow into a high bit that was clear.
bool has_byte_below_32(const uint8_t* bytes, int32_t n) {
    constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if ((word - ones * 32) & ~word & highs) return true;
    }
    for (; i < n; ++i) {
        if (bytes[i] < 32) return true;
    }
    return false;
}

// A run of ordinary characters on a text image, written straight into the cells up to
// the right edge or the next command. Returns how many it wrote (at least one), with
// `ended` for the last of them.
int32_t print_text_run(Output& o, const uint8_t* chars, int32_t length, int32_t newline, bool& ended) {
    ImageRecord& d = *o.d;
    int32_t column = d.cursor_column, row = d.cursor_row;
    if (column < 1 || column > d.width || row < 1 || row > d.height) {
        ended = print_character(o, chars[0], length == 1, newline);
        return 1;
    }
    int32_t room = std::min(length, d.width - column + 1);
    int32_t count = room;
    if (o.commands) {
        // Most text has no byte below 32 at all: one pass that the compiler can do many
        // bytes at a time, and the exact search only when it finds one.
        if (has_byte_below_32(chars, room)) {
            count = 0;
            while (count < room && !is_command(chars[count])) ++count;
        }
    }
    // Each cell is the character, then the attribute: one 16-bit little-endian store.
    uint16_t attribute = static_cast<uint16_t>(text_attribute(d) << 8);
    uint8_t* cell = d.pixels + (static_cast<size_t>(row - 1) * d.width + (column - 1)) * 2;
    for (int32_t i = 0; i < count; ++i) {
        uint16_t value = static_cast<uint16_t>(chars[i] | attribute);
        std::memcpy(cell + 2 * i, &value, 2);
    }
    d.cursor_column = static_cast<int16_t>(column + count);
    ended = past_right_edge(d) ? wrap(o, count == length, newline) : false;
    return count;
}

// ---------------------------------------------------------------- the console

// Standard output stands for the console; the text ends at its first zero byte.
void console_write(const uint8_t* chars, int32_t length, int32_t newline) {
    const void* zero = length > 0 ? std::memchr(chars, 0, static_cast<size_t>(length)) : nullptr;
    if (zero) length = static_cast<int32_t>(static_cast<const uint8_t*>(zero) - chars);
    if (length > 0) std::fwrite(chars, 1, static_cast<size_t>(length), stdout);
    for (int32_t i = 0; i < length; ++i) {
        bool line_start = chars[i] == '\n' || chars[i] == '\r';
        print_state.console_column = line_start ? 1 : print_state.console_column + 1;
    }
    if (newline) {
        std::fputc('\n', stdout);
        print_state.console_column = 1;
    }
    // Flushed every time, so that a prompt without a line end shows at once.
    std::fflush(stdout);
}

int32_t truncate_to_int(float value) {
    if (!(value > -2147483648.0f)) return INT32_MIN;
    if (!(value < 2147483648.0f)) return INT32_MAX;
    return static_cast<int32_t>(value);
}

// Text drawn at a pixel position of the destination (a pixel image), clipped to its
// view port; nothing of the text cursor changes.
void draw_text_at(ImageRecord& d, int32_t x, int32_t y, const uint8_t* chars, int32_t length) {
    ClipBox clip = view_box(d);
    bool wide = takes_code_points(d);
    int32_t step = wide ? 4 : 1;
    for (int32_t i = 0; i + step <= length && x <= clip.right; i += step) {
        uint32_t code = chars[i];
        if (wide) std::memcpy(&code, chars + i, 4);
        x += d.font < 32 ? draw_built_in_glyph(d, code, x, y, clip) : draw_loaded_glyph(d, code, x, y, clip);
    }
}

}  // namespace

void select_destination(int32_t slot) {
    ScreenLock guard(screen_lock());
    image_table.dest_image = slot;
    image_table.dest_record = &image_record(slot);
}

// Back to a destination remembered earlier, unless that image has gone meanwhile.
void restore_destination(int32_t slot) {
    if (slot > 0 && slot < image_table.slot_count && image_record(slot).in_use) select_destination(slot);
}


// ---------------------------------------------------------------- state

void print_engine_reset() {
    print_state.control_chars_off = 0;
    print_state.raw_print = 0;
    print_state.printer_column = 1;
    print_state.console_column = 1;
    print_state.bell_ms = 250;
    print_state.printer_active.store(0);
    print_state.printer_busy.store(0);
    print_state.printer_page.store(0);
    print_state.printer_page_dirty.store(0);
    print_state.printer_last_use.store(0.0);
    print_tabs_reset();
}

// ---------------------------------------------------------------- printing

void print_text(const BasicString* text, int32_t newline) {
    print_bytes(text ? text->chars : nullptr, text ? text->length : 0, newline);
}

void print_bytes(const uint8_t* chars, int32_t length, int32_t newline) {
    if (error_pending()) return;
    if (!image_table.dest_record) return;
    if (!chars) length = 0;
    if (image_table.dest_record->is_console) return console_write(chars, length, newline);

    Lock lock(screen_lock());
    Output o = output_for(image_table.dest_record, &lock);
    ImageRecord& d = *o.d;
    if (d.wrap_pending) {
        if (length > 0) {
            d.wrap_pending = 0;
            line_feed(o);
        } else if (newline) {
            d.wrap_pending = 0;  // the line end below completes the held line
        }
    }

    bool ended = false;
    if (takes_code_points(d)) {
        // A font of 32-bit code points takes four bytes per character.
        for (int32_t i = 0; i + 4 <= length; i += 4) {
            uint32_t code;
            std::memcpy(&code, chars + i, 4);
            ended = print_character(o, code, i + 8 > length, newline);
        }
    } else if (d.is_text && !o.printer) {
        for (int32_t i = 0; i < length;) {
            if (o.commands && is_command(chars[i])) {
                ended = print_character(o, chars[i], i + 1 == length, newline);
                ++i;
            } else {
                i += print_text_run(o, chars + i, length - i, newline, ended);
            }
        }
    } else {
        for (int32_t i = 0; i < length; ++i) ended = print_character(o, chars[i], i + 1 == length, newline);
    }

    if (newline) {
        if (!ended) line_feed(o);
        if (o.printer) print_state.printer_column = 1;
    }
    if (o.d == image_table.visible_record) want_frame_soon();
}

void fit_text(const BasicString* text) {
    if (error_pending()) return;
    const ImageRecord* d = image_table.dest_record;
    if (!d || d->is_console || d->wrap_pending || d->cursor_column == 1) return;
    int64_t length = text ? text->length : 0;
    int64_t column = d->cursor_column;
    bool fits;
    if (d->is_text) {
        fits = column + length - 1 <= d->width;
    } else {
        int64_t w = std::max(font_cell_width(d->font), 1);
        fits = (column - 1) * w + printed_width(text, 0, false) <= d->width;
    }
    if (!fits) new_line();
}

void next_print_zone() {
    if (error_pending()) return;
    ImageRecord* d = image_table.dest_record;
    if (!d) return;
    if (d->is_console) {
        // Zones of ten columns; near the right edge a line end instead.
        if (print_state.console_column < d->width - 9) {
            do {
                std::fputc(' ', stdout);
                ++print_state.console_column;
            } while (print_state.console_column % 10 != 0);
        } else {
            std::fputc('\n', stdout);
            print_state.console_column = 1;
        }
        std::fflush(stdout);
        return;
    }
    {
        Lock lock(screen_lock());
        Output o = output_for(d, &lock);
        if (d->wrap_pending) {
            d->wrap_pending = 0;
            line_feed(o);
            return;
        }
        if (is_proportional(*d)) {
            skip_to_pixel_stop(o, 112);
            return;
        }
    }
    // Zones start at columns 1, 15, 29, ...; one in the last 13 columns is passed over and
    // the spaces run to the last column. The cursor fields are the program thread's own,
    // so they are read here without the lock.
    static const uint8_t space = ' ';
    int32_t columns = text_columns(*d);
    print_bytes(&space, 1, 0);
    for (;;) {
        d = image_table.dest_record;
        int32_t column = d->cursor_column;
        if (error_pending() || column == 1 || column >= columns) break;
        if ((column - 1) % 14 == 0 && column < columns - 12) break;
        print_bytes(&space, 1, 0);
    }
}

void new_line() {
    if (error_pending()) return;
    if (!image_table.dest_record) return;
    if (image_table.dest_record->is_console) return console_write(nullptr, 0, 1);
    Lock lock(screen_lock());
    Output o = output_for(image_table.dest_record, &lock);
    line_feed(o);
}

void put_glyph(uint32_t code) {
    if (error_pending()) return;
    ImageRecord* d = image_table.dest_record;
    if (!d || d->is_console) return;
    ScreenLock guard(screen_lock());
    draw_glyph(*d, code);
}

int32_t glyph_advance(uint32_t code) {
    if (error_pending()) return 0;
    const ImageRecord* d = image_table.dest_record;
    return d ? advance_of(*d, code) : 0;
}

void print_at_pixel(float x, float y, const BasicString* text, int32_t handle, int32_t given) {
    if (error_pending()) return;
    int32_t previous = image_table.dest_image;
    if (given & at_pixel_given_handle) {
        int32_t slot = resolve_image(handle, ErrorCode::invalid_handle);
        if (!slot) return;
        select_destination(slot);
    }
    ImageRecord* d = image_table.dest_record;
    if (d && text && text->length > 0) {
        if (d->is_text) {
            int32_t row = next_print_row(*d), column = next_print_column(*d);
            place_cursor(truncate_to_int(y), truncate_to_int(x), 0, 0, 0, cursor_given_row | cursor_given_column);
            if (!error_pending()) {
                print_text(text, 0);
                place_cursor(row, column, 0, 0, 0, cursor_given_row | cursor_given_column);
            }
        } else {
            ScreenLock guard(screen_lock());
            GraphicsState& g = d->graphics;
            pen_to(g, point_from(g, x, y, given & at_pixel_given_relative));
            draw_text_at(*d, map_x(g, g.pen_x), map_y(g, g.pen_y), text->chars, text->length);
        }
    }
    if (given & at_pixel_given_handle) restore_destination(previous);
}

void set_control_chars(int32_t mode) {
    if (error_pending()) return;
    print_state.control_chars_off = mode == 2 ? 1 : 0;
}

int32_t get_control_chars() { return -print_state.control_chars_off; }
