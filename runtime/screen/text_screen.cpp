// The text-screen statements: clear screen, colours, cursor placement and shape, and the
// print region.

#include "runtime/screen/text_screen.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "runtime/core/display_state.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/lists.h"
#include "runtime/platform/console.h"
#include "runtime/screen/coordinates.h"
#include "runtime/screen/font_data.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/print.h"
#include "runtime/screen/screen_lock.h"

namespace {

// ---------------------------------------------------------------- fills

// Rows first..last (1-based, inclusive) of a text image become blank cells.
void blank_text_rows(ImageRecord& r, int32_t first, int32_t last) {
    first = std::max(first, 1);
    last = std::min(last, static_cast<int32_t>(r.height));
    if (first > last) return;
    uint8_t attribute = text_attribute(r);
    uint8_t* cell = r.pixels + static_cast<size_t>(first - 1) * r.width * 2;
    uint8_t* end = r.pixels + static_cast<size_t>(last) * r.width * 2;
    for (; cell < end; cell += 2) {
        cell[0] = 0x20;
        cell[1] = attribute;
    }
}

// The rectangle x0..x1, y0..y1 (inclusive, cut to the image) of a pixel image gets the
// colour as given: no blending on 32-bit images, the low byte on indexed ones.
void fill_pixels(ImageRecord& r, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, r.width - 1);
    y1 = std::min(y1, r.height - 1);
    if (x0 > x1 || y0 > y1) return;
    size_t count = static_cast<size_t>(x1 - x0 + 1);
    for (int32_t y = y0; y <= y1; ++y) {
        size_t offset = static_cast<size_t>(y) * r.width + static_cast<size_t>(x0);
        if (r.bytes_per_pixel == 4) {
            std::fill_n(reinterpret_cast<uint32_t*>(r.pixels) + offset, count, colour);
        } else {
            std::memset(r.pixels + offset, static_cast<uint8_t>(colour), count);
        }
    }
}

// With a view port or a logical window set, clearing covers the window's rectangle
// mapped to pixels and cut to the view port.
void fill_window(ImageRecord& r, uint32_t colour) {
    const GraphicsState& g = r.graphics;
    PixelBox box;
    if (!mapped_box_in_view(g, g.window_left, g.window_top, g.window_right, g.window_bottom, box)) return;
    fill_pixels(r, box.left, box.top, box.right, box.bottom, colour);
}

// ---------------------------------------------------------------- the console

// PC colour numbers (blue in bit 0, red in bit 2) as terminal colour numbers (red in
// bit 0, blue in bit 2).
int32_t terminal_colour(int32_t pc_colour) {
    return (pc_colour & 1) << 2 | (pc_colour & 2) | (pc_colour & 4) >> 2;
}

// The console's clearing, colours and cursor moves are terminal sequences: written only
// to a terminal, so that output redirected to a file or a pipe holds the text alone.
void console_colours(int32_t foreground, int32_t background, int32_t given) {
    if (!platform_console_output_is_terminal()) return;
    char sequence[32];
    int length = 0;
    if (given & colours_given_fore) {
        int32_t base = (foreground & 8) ? 90 : 30;
        length += std::snprintf(sequence + length, sizeof sequence - static_cast<size_t>(length), "\x1b[%d%sm",
                                base + terminal_colour(foreground), (foreground & 16) ? ";5" : "");
    }
    if (given & colours_given_back) {
        int32_t base = (background & 8) ? 100 : 40;
        length += std::snprintf(sequence + length, sizeof sequence - static_cast<size_t>(length), "\x1b[%dm",
                                base + terminal_colour(background));
    }
    std::fwrite(sequence, 1, static_cast<size_t>(length), stdout);
    std::fflush(stdout);
}

// A row or column of 0 keeps the current one; only the console column is known, so a
// move without a row keeps the row through a column-only sequence.
void console_place_cursor(int32_t row, int32_t column, int32_t given) {
    bool has_row = (given & cursor_given_row) && row > 0;
    bool has_column = (given & cursor_given_column) && column > 0;
    if (!has_row && !has_column) return;
    if (!platform_console_output_is_terminal()) return;
    if (!has_column) column = print_state.console_column;
    if (has_row) {
        std::printf("\x1b[%d;%dH", row, column);
    } else {
        std::printf("\x1b[%dG", column);
    }
    std::fflush(stdout);
    print_state.console_column = column;
}

// ---------------------------------------------------------------- colours by mode

enum ColourEffect : uint8_t {
    effect_text,          // foreground; background AND 7
    effect_cga_palette,   // mode 1: background and palette choice through the palette
    effect_entry0_256,    // palette entry 0 = 256-colour entry of the background
    effect_entry0_64,     // palette entry 0 = 64-colour entry of the background
    effect_entry4,        // palette entry 4 = the background number
    effect_direct,        // foreground and background as given
};

struct ColourRule {
    uint16_t mode;
    int64_t fore_max;
    int64_t back_max;  // INT64_MAX: any value (mode 1's palette choice)
    ColourEffect effect;
};

// The ranges of the colour statement's arguments, by the destination's mode. Mode 32
// takes any value and is handled apart; a border is only accepted (and ignored) in mode 0.
constexpr ColourRule colour_rules[] = {
    // mode  foreground  background  effect
    {   0,        31,         15,    effect_text},
    {   1,        15,  INT64_MAX,    effect_cga_palette},
    {   2,         1,         15,    effect_entry0_256},
    {   7,        15,         15,    effect_entry0_256},
    {   8,        15,         15,    effect_entry0_256},
    {   9,        15,         63,    effect_entry0_64},
    {  10,         3,          8,    effect_entry4},
    {  11,         1,          1,    effect_direct},
    {  12,        15,         15,    effect_direct},
    {  13,       255,        255,    effect_direct},
    { 256,       255,        255,    effect_direct},
};
static_assert(std::size(colour_rules) == 11, "every indexed mode and the text mode");

const ColourRule* colour_rule_of(uint16_t mode) {
    for (const ColourRule& rule : colour_rules) {
        if (rule.mode == mode) return &rule;
    }
    return nullptr;
}

void set_palette_entry_of(ImageRecord& r, int32_t index, uint32_t value) {
    if (r.palette) r.palette[index] = value;
}

// ---------------------------------------------------------------- cursor

// The pages of the screen that exist now, as slots.
template <typename Body>
void for_each_page(Body body) {
    const ImageTable& t = image_table;
    for (int32_t page = 0; page < t.page_count; ++page) {
        if (t.page_table[page]) body(image_record(t.page_table[page]));
    }
}

// The untouched start-up screen grows to 80 x 50 when the cursor goes below row 25: the
// visible text and the colours stay as they were.
void switch_to_fifty_rows() {
    constexpr size_t kept_bytes = 4000;
    uint8_t kept[kept_bytes];
    uint32_t foreground, background;
    {
        ScreenLock guard(screen_lock());
        std::memcpy(kept, conventional_memory + text_video_memory, kept_bytes);
        foreground = image_table.dest_record->fore_colour;
        background = image_table.dest_record->back_colour;
    }
    width_statement(0, 80, 50, 0, 0, width_given_columns | width_given_rows);
    ScreenLock guard(screen_lock());
    std::memcpy(conventional_memory + text_video_memory, kept, kept_bytes);
    image_table.dest_record->fore_colour = foreground;
    image_table.dest_record->back_colour = background;
}

bool in_range(int32_t value, int32_t low, int32_t high) { return value >= low && value <= high; }

}  // namespace

// ---------------------------------------------------------------- shared helpers

int32_t text_columns(const ImageRecord& r) {
    if (r.is_text) return r.width;
    int32_t cell = font_cell_width(r.font);
    return cell > 0 ? r.width / cell : r.width;
}

int32_t text_rows(const ImageRecord& r) {
    if (r.is_text) return r.height;
    int32_t cell = font_cell_height(r.font);
    return cell > 0 ? r.height / cell : 0;
}

int32_t next_print_row(const ImageRecord& r) {
    if (!r.wrap_pending) return r.cursor_row;
    return r.cursor_row < r.region_bottom ? r.cursor_row + 1 : r.region_bottom;
}

int32_t next_print_column(const ImageRecord& r) { return r.wrap_pending ? 1 : r.cursor_column; }

void clear_image(ImageRecord& r, int32_t method, uint32_t colour, int32_t given) {
    bool has_method = given & clear_screen_given_method;
    if (!(given & clear_screen_given_colour)) colour = r.back_colour;
    r.cursor_row = r.region_top;
    r.cursor_column = 1;
    // The cursor has been placed: a line held back at the right edge is forgotten.
    r.wrap_pending = 0;
    r.graphics.draw_angle = 0;
    r.graphics.draw_scale = 1;

    if (has_method && method == 2) {
        if (r.is_text) {
            blank_text_rows(r, r.region_top, r.region_bottom);
        } else {
            int32_t cell = font_cell_height(r.font);
            fill_pixels(r, 0, (r.region_top - 1) * cell, r.width - 1, r.region_bottom * cell - 1, colour);
        }
        return;
    }
    if (r.is_text) {
        if (!has_method) {
            blank_text_rows(r, r.region_top, r.region_bottom);
            blank_text_rows(r, r.height, r.height);
        } else if (method == 0) {
            blank_text_rows(r, 1, r.height);
        }
    } else if ((has_method && method == 0) || r.graphics.mapping == 0) {
        fill_pixels(r, 0, 0, r.width - 1, r.height - 1, colour);
    } else {
        fill_window(r, colour);
    }
    if (!r.is_text) pen_to_view_centre(r.graphics);
    // The function-key line would be redrawn here; this system never shows it.
}

// ---------------------------------------------------------------- statements

void clear_screen(int32_t method, uint32_t colour, int32_t given) {
    if (error_pending()) return;
    ImageRecord* d = image_table.dest_record;
    if (!d) return;
    if (d->is_console) {
        if (!platform_console_output_is_terminal()) return;
        // Clear the terminal and home its cursor.
        std::fputs("\x1b[2J\x1b[H", stdout);
        std::fflush(stdout);
        print_state.console_column = 1;
        return;
    }
    if ((given & clear_screen_given_colour) && d->bytes_per_pixel != 4 && colour > d->colour_mask) {
        return raise_error(ErrorCode::illegal_function_call);
    }
    if ((given & clear_screen_given_method) && !in_range(method, 0, 2)) return raise_error(ErrorCode::illegal_function_call);
    ScreenLock guard(screen_lock());
    clear_image(*image_table.dest_record, method, colour, given);
    if (image_table.dest_record == image_table.visible_record) want_frame_soon();
}

void set_colours(int32_t foreground, int32_t background, int32_t border, int32_t given) {
    (void)border;
    if (error_pending()) return;
    given &= colours_given_fore | colours_given_back | colours_given_border;
    if (!given) return;
    ImageRecord* d = image_table.dest_record;
    if (!d) return;
    if (d->is_console) return console_colours(foreground, background, given);

    bool has_fore = given & colours_given_fore;
    bool has_back = given & colours_given_back;
    ScreenLock guard(screen_lock());
    if (d->compat_mode == 32) {
        if (given & colours_given_border) return raise_error(ErrorCode::illegal_function_call);
        if (has_fore) d->fore_colour = static_cast<uint32_t>(foreground);
        if (has_back) d->back_colour = static_cast<uint32_t>(background);
        return;
    }
    const ColourRule* rule = colour_rule_of(d->compat_mode);
    if (!rule) return raise_error(ErrorCode::illegal_function_call);
    if ((given & colours_given_border) && rule->mode != 0) return raise_error(ErrorCode::illegal_function_call);
    if (has_fore && !(foreground >= 0 && foreground <= rule->fore_max)) return raise_error(ErrorCode::illegal_function_call);
    if (has_back && !(background >= 0 && background <= rule->back_max) && rule->back_max != INT64_MAX) {
        return raise_error(ErrorCode::illegal_function_call);
    }

    switch (rule->effect) {
    case effect_text:
        if (has_fore) d->fore_colour = static_cast<uint32_t>(foreground);
        if (has_back) d->back_colour = static_cast<uint32_t>(background & 7);
        break;
    case effect_cga_palette:
        // The first argument chooses the background colour, the second one of the two
        // palettes of the mode's three other colours.
        if (has_fore) set_palette_entry_of(*d, 0, palette_256[foreground]);
        if (has_back) {
            bool odd = background & 1;
            for (int32_t i = 1; i <= 3; ++i) set_palette_entry_of(*d, i, palette_256[2 * i + (odd ? 1 : 0)]);
        }
        break;
    case effect_entry0_256:
    case effect_entry0_64:
    case effect_entry4:
        if (has_fore) d->fore_colour = static_cast<uint32_t>(foreground);
        if (has_back) {
            uint32_t value = rule->effect == effect_entry0_256 ? palette_256[background]
                             : rule->effect == effect_entry0_64 ? palette_64[background]
                                                                : static_cast<uint32_t>(background);
            set_palette_entry_of(*d, rule->effect == effect_entry4 ? 4 : 0, value);
        }
        break;
    case effect_direct:
        if (has_fore) d->fore_colour = static_cast<uint32_t>(foreground);
        if (has_back) d->back_colour = static_cast<uint32_t>(background);
        break;
    }
}

void place_cursor(int32_t row, int32_t column, int32_t visible, int32_t start, int32_t stop, int32_t given) {
    if (error_pending()) return;
    ImageTable& t = image_table;
    if (!t.dest_record) return;
    if (t.dest_record->is_console) return console_place_cursor(row, column, given);

    if (given & cursor_given_row) {
        const ImageRecord& d = *t.dest_record;
        if (row < d.region_top) return raise_error(ErrorCode::illegal_function_call);
        if (row > d.region_bottom && row != text_rows(d)) {
            bool switched = false;
            if (t.screen_untouched) {
                t.screen_untouched = 0;
                bool column_fits = !(given & cursor_given_column) || in_range(column, 1, text_columns(d));
                // Only a text page of the screen can grow this way.
                if (row <= 50 && column_fits && d.is_text && (d.ownership & is_page)) {
                    switch_to_fifty_rows();
                    if (error_pending()) return;
                    switched = true;
                }
            }
            const ImageRecord& now = *t.dest_record;
            if (!switched || (row > now.region_bottom && row != text_rows(now))) return raise_error(ErrorCode::illegal_function_call);
        }
    }
    ScreenLock guard(screen_lock());
    ImageRecord& d = *t.dest_record;
    if ((given & cursor_given_column) && !in_range(column, 1, text_columns(d))) return raise_error(ErrorCode::illegal_function_call);
    if ((given & cursor_given_visible) && !in_range(visible, 0, 1)) return raise_error(ErrorCode::illegal_function_call);
    if ((given & cursor_given_start) && !in_range(start, 0, 31)) return raise_error(ErrorCode::illegal_function_call);
    if ((given & cursor_given_stop) && !in_range(stop, 0, 31)) return raise_error(ErrorCode::illegal_function_call);

    if (given & cursor_given_row) {
        d.cursor_row = static_cast<int16_t>(row);
        d.wrap_pending = 0;
    }
    if (given & cursor_given_column) {
        d.cursor_column = static_cast<int16_t>(column);
        d.wrap_pending = 0;
    }
    if (!(given & (cursor_given_row | cursor_given_column)) && d.wrap_pending) d.wrap_pending = 2;

    bool on_page = d.ownership & is_page;
    if (given & cursor_given_visible) {
        d.cursor_visible = visible ? 1 : 0;
        if (on_page) for_each_page([&](ImageRecord& page) { page.cursor_visible = d.cursor_visible; });
    }
    if (given & (cursor_given_start | cursor_given_stop)) {
        if (given & cursor_given_start) d.cursor_start = static_cast<uint8_t>(start);
        if (given & cursor_given_stop) d.cursor_stop = static_cast<uint8_t>(stop);
        if (on_page) {
            for_each_page([&](ImageRecord& page) {
                page.cursor_start = d.cursor_start;
                page.cursor_stop = d.cursor_stop;
            });
        }
    }
}

void set_print_region(int32_t top, int32_t bottom, int32_t given) {
    if (error_pending()) return;
    if (!image_table.dest_record) return;
    ScreenLock guard(screen_lock());
    ImageRecord& d = *image_table.dest_record;
    int32_t rows = text_rows(d);
    if (given) {
        if (!(1 <= top && top <= bottom && bottom <= rows)) return raise_error(ErrorCode::illegal_function_call);
    } else {
        top = 1;
        bottom = std::max(rows, 1);
    }
    d.region_top = static_cast<int16_t>(top);
    d.region_bottom = static_cast<int16_t>(bottom);
    d.cursor_column = 1;
    d.cursor_row = static_cast<int16_t>(top);
    d.wrap_pending = 0;
}
