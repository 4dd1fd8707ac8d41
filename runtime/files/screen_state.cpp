// The screen state of a chain hand-over: written tag by tag with PUT at the current
// position; read back from memory, checked whole, then applied.
//
// Tags, each a little-endian 32-bit value followed by its data:
//   256 mode          page 0 lies in emulated video memory (a screen mode)
//   258 width height  (after 256, text modes) the text grid
//   257 mode w h      page 0 is an image of its own: made again and made the screen
//   259 font          a built-in font of page 0
//   260 page pixels record   every page (the active one last): its pixel bytes and the
//                     192 bytes of its print state
//   261 active visible       the page selection
//   262 palette       256 colours (pages that are not 32-bit)
//   511               the end

#include "runtime/files/screen_state.h"

#include <cmath>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/files/files.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen_lock.h"
#include "runtime/screen/text_screen.h"

namespace {

enum : int32_t {
    tag_video_mode = 256,
    tag_image_mode = 257,
    tag_text_size = 258,
    tag_font = 259,
    tag_page = 260,
    tag_selection = 261,
    tag_palette = 262,
    tag_end = 511,
};

// Limits of what a hand-over may ask for: beyond them the file is not one of ours.
constexpr int32_t max_pages = 1024;
constexpr int32_t max_text_cells = 1 << 20;
constexpr int64_t max_image_bytes = int64_t{1} << 28;

// ---------------------------------------------------------------- writing

void put_int(int32_t number, int32_t value) {
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    file_put(number, 0, bytes, 4, false);
}

// The print state of a page as 192 bytes; the pixel, palette and lock pointers stay
// behind (the receiving page has its own).
struct RecordBytes {
    uint8_t bytes[screen_record_bytes] = {};
    size_t at = 0;
    template <typename T>
    void add(T value) {
        std::memcpy(bytes + at, &value, sizeof value);
        at += sizeof value;
    }
};

void encode_record(const ImageRecord& r, uint8_t* out) {
    RecordBytes b;
    b.add(r.width);
    b.add(r.height);
    b.add(r.bytes_per_pixel);
    b.add(r.fore_colour);
    b.add(r.back_colour);
    b.add(r.draw_colour);
    b.add(r.font);
    b.add(r.region_top);
    b.add(r.region_bottom);
    b.add(r.cursor_column);
    b.add(r.cursor_row);
    b.add(r.cursor_visible);
    b.add(r.cursor_start);
    b.add(r.cursor_stop);
    b.add(r.transparent_colour);
    b.add(r.blend_off);
    b.add(r.wrap_pending);
    b.add(r.print_mode);
    const GraphicsState& g = r.graphics;
    b.add(g.view_left);
    b.add(g.view_top);
    b.add(g.view_right);
    b.add(g.view_bottom);
    b.add(g.view_origin_x);
    b.add(g.view_origin_y);
    b.add(g.pen_x);
    b.add(g.pen_y);
    b.add(g.mapping);
    b.add(g.scale_x);
    b.add(g.scale_y);
    b.add(g.offset_x);
    b.add(g.offset_y);
    b.add(g.window_left);
    b.add(g.window_top);
    b.add(g.window_right);
    b.add(g.window_bottom);
    b.add(g.draw_angle);
    b.add(g.draw_scale);
    std::memcpy(out, b.bytes, screen_record_bytes);
}

size_t page_bytes(const ImageRecord& r) {
    return static_cast<size_t>(r.width) * r.height * (r.is_text ? 2 : r.bytes_per_pixel);
}

int32_t page_number_of(int32_t slot) {
    const ImageTable& t = image_table;
    for (int32_t page = 0; page < t.page_count; ++page) {
        if (t.page_table[page] == slot) return page;
    }
    return 0;
}

// ---------------------------------------------------------------- reading

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;

    bool take_int(int32_t& value) {
        if (size - at < 4) return false;
        uint32_t v = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
        value = static_cast<int32_t>(v);
        at += 4;
        return true;
    }
    bool peek_int(int32_t& value) {
        size_t saved = at;
        bool ok = take_int(value);
        at = saved;
        return ok;
    }
    const uint8_t* take_bytes(size_t n) {
        if (size - at < n) return nullptr;
        const uint8_t* p = data + at;
        at += n;
        return p;
    }
};

struct RecordFields {
    const uint8_t* bytes;
    size_t at = 0;
    template <typename T>
    T next() {
        T value;
        std::memcpy(&value, bytes + at, sizeof value);
        at += sizeof value;
        return value;
    }
};

// A page's print state from its 192 bytes, each field checked against the page it is
// going to; a field that does not fit the page keeps the page's own value.
void decode_record(const uint8_t* bytes, ImageRecord& r) {
    RecordFields f{bytes};
    f.next<uint16_t>();  // width, height and bytes per pixel were checked already
    f.next<uint16_t>();
    f.next<uint8_t>();
    uint32_t fore = f.next<uint32_t>(), back = f.next<uint32_t>(), draw = f.next<uint32_t>();
    uint32_t font = f.next<uint32_t>();
    int16_t region_top = f.next<int16_t>(), region_bottom = f.next<int16_t>();
    int16_t column = f.next<int16_t>(), row = f.next<int16_t>();
    uint8_t cursor_visible = f.next<uint8_t>(), cursor_start = f.next<uint8_t>(), cursor_stop = f.next<uint8_t>();
    int32_t transparent = f.next<int32_t>();
    uint8_t blend_off = f.next<uint8_t>(), wrap_pending = f.next<uint8_t>(), print_mode = f.next<uint8_t>();
    GraphicsState g{};
    g.view_left = f.next<int32_t>();
    g.view_top = f.next<int32_t>();
    g.view_right = f.next<int32_t>();
    g.view_bottom = f.next<int32_t>();
    g.view_origin_x = f.next<int32_t>();
    g.view_origin_y = f.next<int32_t>();
    g.pen_x = f.next<float>();
    g.pen_y = f.next<float>();
    g.mapping = f.next<uint8_t>();
    g.scale_x = f.next<float>();
    g.scale_y = f.next<float>();
    g.offset_x = f.next<float>();
    g.offset_y = f.next<float>();
    g.window_left = f.next<float>();
    g.window_top = f.next<float>();
    g.window_right = f.next<float>();
    g.window_bottom = f.next<float>();
    g.draw_angle = f.next<double>();
    g.draw_scale = f.next<double>();

    uint32_t mask = r.is_text ? 0xFFu : r.colour_mask;
    r.fore_colour = r.is_text ? fore & 0x1F : fore & mask;
    r.back_colour = r.is_text ? back & 0x0F : back & mask;
    r.draw_colour = draw & mask;
    // A built-in font of the same cell height keeps the page's grid.
    if (font < 32 && font_is_valid(font) && font_cell_height(font) == font_cell_height(r.font)) r.font = font;
    int32_t rows = text_rows(r), columns = text_columns(r);
    if (region_top >= 1 && region_top <= region_bottom && region_bottom <= rows) {
        r.region_top = region_top;
        r.region_bottom = region_bottom;
    }
    if (column >= 1 && column <= columns && row >= 1 && row <= rows) {
        r.cursor_column = column;
        r.cursor_row = row;
    }
    r.cursor_visible = cursor_visible ? 1 : 0;
    if (cursor_start <= 31 && cursor_stop <= 31) {
        r.cursor_start = cursor_start;
        r.cursor_stop = cursor_stop;
    }
    r.transparent_colour = transparent;
    r.blend_off = blend_off ? 1 : 0;
    r.wrap_pending = wrap_pending <= 2 ? wrap_pending : 0;
    if (print_mode >= 1 && print_mode <= 3) r.print_mode = print_mode;
    // The drawing state only when it is whole and inside the page.
    bool finite = std::isfinite(g.pen_x) && std::isfinite(g.pen_y) && std::isfinite(g.scale_x) &&
                  std::isfinite(g.scale_y) && std::isfinite(g.offset_x) && std::isfinite(g.offset_y) &&
                  std::isfinite(g.window_left) && std::isfinite(g.window_top) && std::isfinite(g.window_right) &&
                  std::isfinite(g.window_bottom) && std::isfinite(g.draw_angle) && std::isfinite(g.draw_scale);
    bool inside = g.view_left >= 0 && g.view_left <= g.view_right && g.view_right < r.width && g.view_top >= 0 &&
                  g.view_top <= g.view_bottom && g.view_bottom < r.height && g.mapping <= 2 &&
                  std::abs(g.view_origin_x) <= r.width && std::abs(g.view_origin_y) <= r.height;
    if (!r.is_text && finite && inside) r.graphics = g;
}

bool valid_video_mode(int32_t mode) {
    switch (mode) {
    case 0: case 1: case 2: case 7: case 8: case 9: case 10: case 11: case 12: case 13: return true;
    default: return false;
    }
}

int32_t image_mode_bytes(int32_t mode) {
    if (mode == 32) return 4;
    if (mode == 0) return 2;
    return mode == 256 || (valid_video_mode(mode) && mode != 0) ? 1 : 0;
}

// Back to the screen a program starts with: mode 0, 80 x 25, blank, page 0 shown.
void clean_start() {
    int32_t saved = runtime_flags.pending_error.exchange(0);
    screen_statement(0, 0, 0, screen_given_mode);
    const ImageRecord* first = image_table.page_table[0] ? &image_record(image_table.page_table[0]) : nullptr;
    if (first && (first->width != 80 || first->height != 25)) {
        width_statement(0, 80, 25, 0, 0, width_given_columns | width_given_rows);
    }
    screen_statement(0, 0, 0, screen_given_active | screen_given_visible);
    set_font(16, 0, false);
    for (int32_t page = 0; page < image_table.page_count; ++page) {
        if (!image_table.page_table[page]) continue;
        ScreenLock guard(screen_lock());
        clear_image(image_record(image_table.page_table[page]), 0, 0, 0);
    }
    // What went wrong on the way back is not the program's error; one raised before stays.
    runtime_flags.pending_error.store(saved);
    runtime_flags.check_pending.store(saved ? 1 : 0);
}

struct PageData {
    int32_t page;
    const uint8_t* pixels;
    const uint8_t* record;
};

// Everything after the mode tags, read and checked before it is applied.
struct Rest {
    std::vector<PageData> pages;
    bool has_selection = false;
    int32_t active = 0, visible = 0;
    const uint8_t* palette = nullptr;
};

bool read_rest(Reader& in, const ImageRecord& first, Rest& rest) {
    size_t pixels = page_bytes(first);
    int32_t tag;
    if (!in.take_int(tag)) return false;
    while (tag == tag_page) {
        PageData p{};
        if (!in.take_int(p.page) || p.page < 0 || p.page >= max_pages) return false;
        p.pixels = in.take_bytes(pixels);
        p.record = in.take_bytes(screen_record_bytes);
        if (!p.pixels || !p.record) return false;
        // The page's size must be the screen's, as the writer recorded it.
        uint16_t width, height;
        std::memcpy(&width, p.record, 2);
        std::memcpy(&height, p.record + 2, 2);
        if (width != first.width || height != first.height || p.record[4] != first.bytes_per_pixel) return false;
        rest.pages.push_back(p);
        if (!in.take_int(tag)) return false;
    }
    if (tag == tag_selection) {
        rest.has_selection = true;
        if (!in.take_int(rest.active) || !in.take_int(rest.visible)) return false;
        if (rest.active < 0 || rest.active >= max_pages || rest.visible < 0 || rest.visible >= max_pages) return false;
        if (!in.take_int(tag)) return false;
    }
    if (tag == tag_palette) {
        rest.palette = in.take_bytes(256 * 4);
        if (!rest.palette || !in.take_int(tag)) return false;
    }
    return tag == tag_end;
}

// Applies the checked rest; false when the screen could not take it. The page selection
// goes first: selecting a page resets its colours and print region, which the pages'
// own print states then bring back.
bool apply_rest(const Rest& rest) {
    if (rest.has_selection) {
        screen_statement(0, rest.active, rest.visible, screen_given_active | screen_given_visible);
        if (error_pending()) return false;
    }
    for (const PageData& p : rest.pages) {
        int32_t slot = ensure_page(p.page);
        if (!slot || error_pending()) return false;
        ScreenLock guard(screen_lock());
        ImageRecord& r = image_record(slot);
        if (page_bytes(r) != page_bytes(image_record(image_table.page_table[0]))) return false;
        std::memcpy(r.pixels, p.pixels, page_bytes(r));
        decode_record(p.record, r);
    }
    if (rest.palette) {
        ScreenLock guard(screen_lock());
        for (int32_t page = 0; page < image_table.page_count; ++page) {
            int32_t slot = image_table.page_table[page];
            if (!slot) continue;
            ImageRecord& r = image_record(slot);
            if (r.palette && r.bytes_per_pixel != 4) std::memcpy(r.palette, rest.palette, 256 * 4);
        }
    }
    return true;
}

}  // namespace

void screen_state_write(int32_t number) {
    if (error_pending()) return;
    const ImageTable& t = image_table;
    int32_t first_slot = t.page_table[0];
    if (!first_slot) return;
    const ImageRecord& first = image_record(first_slot);
    if (t.page0_is_image) {
        put_int(number, tag_image_mode);
        put_int(number, first.compat_mode);
        put_int(number, first.width);
        put_int(number, first.height);
    } else {
        put_int(number, tag_video_mode);
        put_int(number, first.compat_mode);
        if (first.is_text) {
            put_int(number, tag_text_size);
            put_int(number, first.width);
            put_int(number, first.height);
        }
    }
    if (first.font < 32) {
        put_int(number, tag_font);
        put_int(number, static_cast<int32_t>(first.font));
    }
    int32_t active = t.last_active_page;
    if (active < 0 || active >= t.page_count || !t.page_table[active]) active = page_number_of(t.dest_image);
    uint8_t record[screen_record_bytes];
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t page = 0; page < t.page_count; ++page) {
            int32_t slot = t.page_table[page];
            // The active page goes last, so that the reader ends on it.
            if (!slot || (page == active) != (pass == 1)) continue;
            const ImageRecord& r = image_record(slot);
            put_int(number, tag_page);
            put_int(number, page);
            file_put(number, 0, r.pixels, static_cast<int64_t>(page_bytes(r)), false);
            encode_record(r, record);
            file_put(number, 0, record, screen_record_bytes, false);
        }
    }
    put_int(number, tag_selection);
    put_int(number, active);
    put_int(number, page_number_of(t.visible_page));
    if (first.bytes_per_pixel != 4 && first.palette) {
        put_int(number, tag_palette);
        file_put(number, 0, first.palette, 256 * 4, false);
    }
    put_int(number, tag_end);
}

void handover_write(int32_t number, const std::string& folder) {
    if (error_pending()) return;
    put_int(number, handover_format);
    put_int(number, static_cast<int32_t>(folder.size()));
    file_put(number, 0, folder.data(), static_cast<int64_t>(folder.size()), false);
    screen_state_write(number);
    put_int(number, 0);
}

bool handover_split(const uint8_t* data, size_t size, HandOver& out) {
    Reader in{data, size};
    int32_t length;
    if (!in.take_int(out.format) || out.format != handover_format) return false;
    if (!in.take_int(length) || length < 0 || length > 65536) return false;
    const uint8_t* folder = in.take_bytes(static_cast<size_t>(length));
    // The screen state and a closing value of four bytes at least.
    if (!folder || size - in.at < 8) return false;
    out.folder.assign(reinterpret_cast<const char*>(folder), static_cast<size_t>(length));
    // A folder name ends at a zero byte, as the writer's text does.
    size_t zero = out.folder.find('\0');
    if (zero != std::string::npos) out.folder.resize(zero);
    out.screen = data + in.at;
    out.screen_size = size - in.at;
    return true;
}

bool screen_state_restore(const uint8_t* data, size_t size) {
    if (error_pending()) return false;
    Reader in{data, size};
    int32_t tag;
    if (!in.take_int(tag)) return false;

    // The mode comes first: page 0's size decides how many bytes each page holds.
    if (tag == tag_video_mode) {
        int32_t mode;
        if (!in.take_int(mode) || !valid_video_mode(mode)) return false;
        int32_t next;
        int32_t columns = 0, rows = 0;
        if (in.peek_int(next) && next == tag_text_size) {
            in.take_int(next);
            if (mode != 0 || !in.take_int(columns) || !in.take_int(rows) || columns < 1 || rows < 1 ||
                columns > 1024 || rows > 1024 || columns * rows > max_text_cells) {
                return false;
            }
        }
        if (mode != 0) screen_statement(mode, 0, 0, screen_given_mode);
        if (columns) {
            const ImageRecord& first = image_record(image_table.page_table[0]);
            if (first.width != columns || first.height != rows) {
                width_statement(0, columns, rows, 0, 0, width_given_columns | width_given_rows);
            }
        }
    } else if (tag == tag_image_mode) {
        int32_t mode, width, height;
        if (!in.take_int(mode) || !in.take_int(width) || !in.take_int(height)) return false;
        int32_t bytes = image_mode_bytes(mode);
        if (!bytes || width < 1 || height < 1 || width > 65535 || height > 65535) return false;
        int64_t pixels = static_cast<int64_t>(width) * height * bytes;
        // No image larger than the file could fill.
        if (pixels > max_image_bytes || pixels > static_cast<int64_t>(size - in.at)) return false;
        int32_t handle = image_new(width, height, mode, true);
        if (handle < -1) screen_statement(handle, 0, 0, screen_given_mode);
    } else {
        return false;
    }
    int32_t next;
    if (!error_pending() && in.peek_int(next) && next == tag_font) {
        int32_t font;
        in.take_int(next);
        if (!in.take_int(font) || font < 0 || font >= 32 || !font_is_valid(static_cast<uint32_t>(font))) {
            clean_start();
            return false;
        }
        set_font(font, 0, false);
    }
    Rest rest;
    bool ok = !error_pending() && image_table.page_table[0] &&
              read_rest(in, image_record(image_table.page_table[0]), rest) && apply_rest(rest);
    if (!ok) {
        runtime_flags.pending_error.store(0);
        runtime_flags.check_pending.store(0);
        clean_start();
    }
    return ok;
}
