// The screen-mode and width statements, the text-mode set-up, and the first screen
// that start-up makes.

#include <algorithm>
#include <cstring>

#include "runtime/core/display_state.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/platform/host.h"
#include "runtime/core/process.h"
#include "runtime/screen/colours.h"
#include "runtime/screen/coordinates.h"
#include "runtime/screen/font_data.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/core/lists.h"
#include "runtime/screen/screen_lock.h"

namespace {

// Text pages live from 0xB8000 in a 64 KB window, at most eight of them.
constexpr int32_t text_window_bytes = 65536;
// Mode 0 makes this many pages; those that do not fit in the window get buffers of their own.
constexpr int32_t text_pages_of_mode = 8;

// A grid in cells; both are zero when page 0 does not exist.
struct TextSize {
    int32_t columns = 0;
    int32_t rows = 0;
};

// Points the visible, destination and source selections at one slot and refreshes the cached
// record pointers to match; change_mode passes 0 so that nothing stays selected while the old
// pages are gone.
void select_all(int32_t slot) {
    ImageTable& t = image_table;
    t.visible_page = t.dest_image = t.source_image = slot;
    refresh_selection_pointers();
}

// The text grid that page 0 shows now: cells of a text page, font cells of a pixel page.
TextSize remembered_text_size() {
    int32_t first = image_table.page_table[0];
    if (!first) return {};
    const ImageRecord& r = image_record(first);
    if (r.is_text) return {r.width, r.height};
    // The font width is kept at least 1 and a zero cell height gives zero rows, so nothing divides
    // by zero; for example a 640 x 480 page whose font has 8 x 16 cells remembers 80 x 30.
    int32_t fw = std::max(font_cell_width(r.font), 1);
    int32_t fh = font_cell_height(r.font);
    return {r.width / fw, fh > 0 ? r.height / fh : 0};
}

// Every page from 1 up goes; selections that named one of them move to page 0.
void free_pages_above_zero() {
    // Each table entry is cleared and any selection naming its slot moves to page 0 before the
    // release, so no selection names a freed slot.
    ImageTable& t = image_table;
    int32_t first = t.page_table[0];
    for (int32_t page = 1; page < t.page_count; ++page) {
        int32_t slot = t.page_table[page];
        t.page_table[page] = 0;
        if (!slot) continue;
        if (t.visible_page == slot) t.visible_page = first;
        if (t.dest_image == slot) t.dest_image = first;
        if (t.source_image == slot) t.source_image = first;
        release_image(slot);
    }
    // Only page 0 remains; the active-page number goes back to it, and the cached pointers follow
    // the moved selections.
    t.page_count = 1;
    t.last_active_page = 0;
    refresh_selection_pointers();
}

int32_t text_font_for(int32_t columns, int32_t rows) {
    // Rows pick the font height (50 or more: 8, 43 to 49: 14, fewer: 16) and 40 columns or fewer
    // add one, so 40 x 25 gives 17 and 80 x 43 gives 14.
    int32_t font = rows >= 50 ? 8 : rows >= 43 ? 14 : 16;
    return columns <= 40 ? font + 1 : font;
}

// Mode 0: chooses the grid from the pending width values or the remembered size, then
// makes eight pages, those that fit inside the text window over emulated video memory.
int32_t set_up_text_mode(TextSize remembered) {
    ImageTable& t = image_table;
    int32_t columns, rows, font;
    // All three pending values set, as the width statement leaves them for a full grid, are used
    // as they are.
    if (t.pending_width_columns != -1 && t.pending_width_rows != -1 && t.pending_width_font != -1) {
        columns = t.pending_width_columns;
        rows = t.pending_width_rows;
        font = t.pending_width_font;
    } else if (t.pending_width_columns == -1 && t.pending_width_rows == -1) {
        struct KnownSize {
            int32_t columns, rows, font;
        };
        static constexpr KnownSize known[] = {
            // columns  rows  font
            {       80,   50,    8},
            {       40,   50,    9},
            {       80,   43,    8},
            {       40,   43,    9},
            {       40,   25,   17},
        };
        static_assert(std::size(known) == 5, "text sizes kept across a mode change");
        columns = 80;
        rows = 25;
        font = 16;
        for (const KnownSize& k : known) {
            if (k.columns == remembered.columns && k.rows == remembered.rows) {
                columns = k.columns;
                rows = k.rows;
                font = k.font;
            }
        }
    } else if (t.pending_width_columns == -1) {
        // Rows only: the font follows the rows, and a remembered 40-column grid stays at 40 with
        // the next font, so 43 rows after a 40 x 25 screen give 40 x 43 with font 15.
        rows = t.pending_width_rows;
        font = rows == 43 ? 14 : rows == 50 ? 8 : 16;
        columns = 80;
        if (remembered.columns == 40) {
            columns = 40;
            ++font;
        }
    } else {
        // Columns only: a remembered 43- or 50-row grid keeps its rows, otherwise 25; 40 columns
        // take the next font, so WIDTH 40 after 80 x 50 gives 40 x 50 with font 9.
        columns = t.pending_width_columns;
        rows = 25;
        font = 16;
        if (remembered.rows == 43) {
            rows = 43;
            font = 14;
        } else if (remembered.rows == 50) {
            rows = 50;
            font = 8;
        }
        if (columns == 40) ++font;
    }
    // The pending values are consumed here, so a later mode 0 change falls back to the remembered
    // size.
    t.pending_width_columns = t.pending_width_rows = t.pending_width_font = -1;

    // Each cell takes a character byte and an attribute byte. The two standard grids are rounded
    // up to 2048 and 4096 bytes and get fonts 17 and 16 whatever was pending; 80 x 25 takes 4096
    // bytes, so 16 pages would fit and the cap of eight applies.
    int64_t page_bytes = static_cast<int64_t>(columns) * rows * 2;
    if (columns == 40 && rows == 25) {
        font = 17;
        page_bytes = 2048;
    } else if (columns == 80 && rows == 25) {
        font = 16;
        page_bytes = 4096;
    }
    // 80 x 50 needs 8000 bytes and eight fit, while 100 x 60 needs 12000 and only five fit, so
    // pages 5 to 7 get separate buffers.
    int64_t in_video = std::min<int64_t>(text_window_bytes / page_bytes, text_pages_of_mode);

    // The page list never holds fewer than eight entries (see image_table_reset).
    t.page_count = text_pages_of_mode;

    for (int32_t page = 0; page < text_pages_of_mode; ++page) {
        int32_t slot = page < in_video
                           ? init_image_record(conventional_memory + text_video_memory + page * page_bytes,
                                               columns, rows, 0)
                           : create_image(columns, rows, 0);
        // On failure every page made so far is released and the whole table cleared, leaving one
        // empty entry; the 0 returned makes change_mode raise out of memory.
        if (!slot) {
            for (int32_t made = 0; made < page; ++made) release_image(t.page_table[made]);
            std::fill(t.page_table, t.page_table + t.page_capacity, 0);
            t.page_count = 1;
            return 0;
        }
        ImageRecord& r = image_record(slot);
        apply_font(static_cast<uint32_t>(font), r);
        r.ownership |= is_page;
        t.page_table[page] = slot;
    }
    // Written after all records are made: every two-byte cell of the full 64 KB window becomes a
    // space with attribute byte 0x07, including any part past the last video page.
    for (int32_t i = 0; i < text_window_bytes; i += 2) {
        conventional_memory[text_video_memory + i] = 0x20;
        conventional_memory[text_video_memory + i + 1] = 0x07;
    }
    return t.page_table[0];
}

// The mode change itself: frees the old pages and builds page 0 of the new mode.
void change_mode(int32_t mode, int32_t image_slot) {
    ImageTable& t = image_table;
    // Read before page 0 is freed, since the size comes from page 0's record.
    TextSize remembered = remembered_text_size();

    int32_t first = t.page_table[0];
    for (int32_t page = 1; page < t.page_count; ++page) {
        if (t.page_table[page]) release_image(t.page_table[page]);
        t.page_table[page] = 0;
    }
    if (first) {
        // A program image that served as page 0 only loses its page flag, so the program's handle
        // stays valid; a page made by a mode is released.
        if (t.page0_is_image) {
            image_record(first).ownership &= ~is_page;
        } else {
            release_image(first);
        }
    }
    t.page0_is_image = 0;
    t.page_count = 1;
    t.page_table[0] = 0;
    // Nothing stays selected while page 0 is rebuilt.
    select_all(0);

    int32_t slot = 0;
    switch (mode) {
        case 13:
            // Mode 13's page lies over the graphics window of emulated memory; its 64000 bytes are
            // one byte per pixel of 320 x 200.
            slot = init_image_record(conventional_memory + graphics_video_memory, 320, 200, 13);
            // Pages handed back read as zeros without being written.
            if (slot) platform_zero_memory(conventional_memory + graphics_video_memory, 64000);
            break;
        case 12:
        case 11:
            slot = create_image(640, 480, mode);
            // The 8-pixel font is kept when the previous grid was 80 x 60, which is 480 / 8 rows.
            if (slot && remembered.columns == 80 && remembered.rows == 60) apply_font(8, image_record(slot));
            break;
        case 10:
        case 9:
            slot = create_image(640, 350, mode);
            // Likewise 80 x 43 is the 8-pixel grid of 350 rows (43 whole cells).
            if (slot && remembered.columns == 80 && remembered.rows == 43) apply_font(8, image_record(slot));
            break;
        case 8:
        case 2:
            slot = create_image(640, 200, mode);
            break;
        case 7:
        case 1:
            slot = create_image(320, 200, mode);
            break;
        case 0:
            slot = set_up_text_mode(remembered);
            break;
        // screen_statement rejects modes 3 to 6 and above 13, so only a negative handle's image
        // reaches this case.
        default:  // a program image becomes page 0
            slot = image_slot;
            t.page0_is_image = 1;
            break;
    }
    // On failure page 0 stays empty and nothing is selected.
    if (!slot) {
        raise_error(ErrorCode::out_of_memory);
        return;
    }
    image_record(slot).ownership |= is_page;
    t.page_table[0] = slot;
    select_all(slot);
    // Through dest_record, which select_all has just refreshed.
    t.dest_record->graphics.draw_angle = 0;
    t.dest_record->graphics.draw_scale = 1;
    t.last_active_page = 0;
}

// The destination's print region and cursor row after a page change.
void fit_destination_region() {
    ImageRecord& d = *image_table.dest_record;
    // Rows in cells, with the font height kept at least 1; the region runs from row 1 to one row
    // above the last, at least 1, and a cursor below the grid returns to row 1; 25 rows give a
    // region of 1 to 24.
    int32_t rows = d.is_text ? d.height : d.height / std::max(font_cell_height(d.font), 1);
    d.region_top = 1;
    if (d.cursor_row > rows) d.cursor_row = 1;
    d.region_bottom = static_cast<int16_t>(std::max(rows - 1, 1));
}

void select_active_page(int32_t page) {
    ImageTable& t = image_table;
    // When ensure_page gives 0, nothing changes.
    int32_t slot = ensure_page(page);
    if (!slot) return;
    // Both selections move together; colours and the print region are reset only when one of them
    // actually changes.
    if (t.dest_image != slot || t.source_image != slot) {
        t.dest_image = t.source_image = slot;
        t.dest_record = t.source_record = &image_record(slot);
        reset_colours();
        fit_destination_region();
    }
    ImageRecord& r = image_record(slot);
    // Moving to another pixel page carries over the graphics state of the page that was active
    // before; the bound check keeps the old page number inside the table.
    if (page != t.last_active_page && !r.is_text && t.last_active_page < t.page_count) {
        int32_t previous = t.page_table[t.last_active_page];
        if (previous) r.graphics = image_record(previous).graphics;
    }
    t.last_active_page = page;
}

void select_visible_page(int32_t page) {
    ImageTable& t = image_table;
    int32_t slot = ensure_page(page);
    // Showing the page already shown changes nothing, not even the colours.
    if (!slot || slot == t.visible_page) return;
    t.visible_page = slot;
    t.visible_record = &image_record(slot);
    reset_colours();
    fit_destination_region();
}

// Width on a 32-bit or 256-colour destination: the image takes the new size in cells.
void resize_pixel_destination(int32_t columns, int32_t rows, int32_t given) {
    ImageTable& t = image_table;
    const ImageRecord& d = *t.dest_record;
    // The font width is kept at least 1; a font with zero cell height gives height 0, caught
    // below. Example: 100 columns of 8-pixel cells make 800 pixels.
    int64_t fw = std::max(font_cell_width(d.font), 1);
    int64_t fh = font_cell_height(d.font);
    int64_t width = d.width, height = d.height;
    if (given & width_given_columns) {
        if (columns < 1) return raise_error(ErrorCode::illegal_function_call);
        width = columns * fw;
    }
    if (given & width_given_rows) {
        if (rows < 1) return raise_error(ErrorCode::illegal_function_call);
        height = rows * fh;
    }
    // Width and height are stored as 16-bit values, hence the 65535 limit.
    if (width > 65535 || height > 65535 || height < 1) return raise_error(ErrorCode::illegal_function_call);
    if (width == d.width && height == d.height) return;

    bool page = d.ownership & is_page;
    // The display is held only when the destination is a page.
    bool held = page && display_hold();
    {
        ScreenLock guard(screen_lock());
        // All pages of a mode have one size, so the others go and page 0 takes the size.
        if (page) free_pages_above_zero();
        int32_t slot = t.dest_image;
        ImageRecord& r = image_record(slot);
        // calloc gives a zeroed buffer; when it fails the old buffer and size stay as they were.
        size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * r.bytes_per_pixel;
        auto* buffer = static_cast<uint8_t*>(std::calloc(bytes, 1));
        if (!buffer) {
            raise_error(ErrorCode::out_of_memory);
        } else {
            // Memory blocks over the old buffer must not outlive it.
            if (r.lock_id) {
                lock_release(r.lock);
                r.lock = nullptr;
                r.lock_id = 0;
            }
            // Only a buffer the record owns is freed; the new one is owned either way.
            if (r.ownership & owns_pixels) std::free(r.pixels);
            r.pixels = buffer;
            r.ownership |= owns_pixels;
            // Colours and font survive reset_image_state because they are saved before it and put
            // back after.
            uint32_t fore = r.fore_colour, back = r.back_colour, font = r.font;
            r.width = static_cast<uint16_t>(width);
            r.height = static_cast<uint16_t>(height);
            reset_image_state(slot);
            r.fore_colour = fore;
            r.back_colour = back;
            apply_font(font, r);
        }
        // Set on failure too, while the lock is still held.
        display_state.previous_frame_valid.store(0);
    }
    display_resume(held);
}

// Width on an indexed pixel destination: a font that makes the grid fit, or text mode.
void fit_indexed_destination(int32_t columns, int32_t rows, int32_t given) {
    ImageTable& t = image_table;
    const ImageRecord& d = *t.dest_record;
    int32_t mode = d.compat_mode;
    bool ega = mode == 9 || mode == 10;
    bool vga = mode == 11 || mode == 12;
    bool has_columns = given & width_given_columns;
    bool has_rows = given & width_given_rows;
    // Given columns must fill the width exactly at 8 pixels a cell.
    bool width_fits = !has_columns || static_cast<int64_t>(columns) * 8 == d.width;
    int64_t r = rows;
    int32_t fit = 0;
    if (has_rows) {
        // Rows choose the cell height: 8 when they fill the height at 8 pixels, or 43 on a 350-row
        // EGA page (344 pixels used); 14 only on EGA and 16 only on VGA. Mode 12's 480 rows give 8
        // for 60 rows and 16 for 30.
        if (r * 8 == d.height || (ega && rows == 43 && d.height == 350)) {
            fit = 8;
        } else if (ega && r * 14 == d.height) {
            fit = 14;
        } else if (vga && r * 16 == d.height) {
            fit = 16;
        }
        if (!width_fits) fit = 0;
    } else if (width_fits) {
        // Columns alone keep a tall font on EGA and VGA (14 or 16) and give 8 otherwise.
        fit = 8;
        if ((ega || vga) && font_cell_height(d.font) > 8) fit = ega ? 14 : 16;
    }

    if (fit) {
        // A grid already shown in this font needs no change.
        if (static_cast<uint32_t>(fit) == d.font) return;
        ScreenLock guard(screen_lock());
        if (d.ownership & is_page) free_pages_above_zero();
        int32_t slot = t.dest_image;
        ImageRecord& target = image_record(slot);
        uint32_t fore = target.fore_colour, back = target.back_colour;
        GraphicsState saved = target.graphics;
        reset_image_state(slot);
        // saved holds the old window, since reset_image_state has replaced target.graphics.
        if (ega || vga) {
            // The logical window is set again in the screen-relative form; the pen is in
            // pixels after the reset.
            window_fit(target.graphics, target.width, target.height, saved.window_left, saved.window_top,
                       saved.window_right, saved.window_bottom, true);
            target.graphics.mapping = 0;
        }
        target.fore_colour = fore;
        target.back_colour = back;
        apply_font(static_cast<uint32_t>(fit), target);
        display_state.previous_frame_valid.store(0);
        return;
    }

    // No font fits, so a text-mode grid goes to mode 0 through the pending values; a full grid's
    // font follows text_font_for's rules. WIDTH 40 on a mode 12 page showing 30 rows leaves only
    // columns pending and becomes 40 x 25 in text mode.
    bool text_columns = columns == 40 || columns == 80;
    bool text_rows = rows == 25 || rows == 43 || rows == 50;
    if (has_rows && !has_columns && text_rows) {
        t.pending_width_rows = rows;
    } else if (has_columns && !has_rows && text_columns) {
        t.pending_width_columns = columns;
    } else if (has_columns && has_rows && text_columns && text_rows) {
        t.pending_width_columns = columns;
        t.pending_width_rows = rows;
        t.pending_width_font = (rows == 43 ? 14 : rows == 50 ? 8 : 16) + (columns == 40 ? 1 : 0);
    } else {
        return raise_error(ErrorCode::illegal_function_call);
    }
    screen_statement(0, 0, 0, screen_given_mode);
}

// A small window picture for the two start-up images: a clear margin, a dark frame,
// a blue title bar with a light close box, and a light body with a shadowed edge.
uint32_t startup_image_pixel(int32_t size, int32_t x, int32_t y) {
    // Traced for size 16: last is 15 and bar 5; the outer ring is 0, the rings at 1 and 14 the
    // frame, rows 2 to 5 the title bar with the close box at x 12 and 13, rows 2 to 4, then x or y
    // 13 the shadow. The tests run outermost first, so the shadow never cuts the title bar.
    int32_t last = size - 1;
    int32_t bar = size / 4 + 1;
    if (x == 0 || y == 0 || x == last || y == last) return 0x00000000u;
    if (x == 1 || y == 1 || x == last - 1 || y == last - 1) return 0xFF202020u;
    if (y <= bar) {
        bool close_box = x >= last - 1 - size / 6 && x < last - 1 && y >= 2 && y < bar;
        return close_box ? 0xFFE0E0E0u : 0xFF0000AAu;
    }
    if (x == last - 2 || y == last - 2) return 0xFF808080u;
    return 0xFFC0C0C0u;
}

int32_t make_startup_image(int32_t size) {
    // A handle below -1 is a new image whose slot is its negation; anything else is returned as
    // the failure.
    int32_t handle = image_new(size, size, 32, true);
    if (handle >= -1) return handle;
    ScreenLock guard(screen_lock());
    auto* pixels = reinterpret_cast<uint32_t*>(image_record(-handle).pixels);
    for (int32_t y = 0; y < size; ++y) {
        for (int32_t x = 0; x < size; ++x) pixels[y * size + x] = startup_image_pixel(size, x, y);
    }
    return handle;
}

}  // namespace

void screen_statement(int32_t mode, int32_t active_page, int32_t visible_page, int32_t given) {
    if (error_pending()) return;
    ImageTable& t = image_table;
    // Only a bare SCREEN 0 leaves the flag set; any other form marks the screen as touched.
    if (t.screen_untouched && !(given == screen_given_mode && mode == 0)) t.screen_untouched = 0;

    bool mode_change = false;
    int32_t image_slot = 0;
    if (given & screen_given_mode) {
        if (mode < 0) {
            // A negative mode is an image handle; an image that is already page 0 makes no mode
            // change.
            image_slot = resolve_image(mode, ErrorCode::invalid_handle);
            if (!image_slot) return;
            if (image_slot != t.page_table[0]) {
                // Another page of the screen cannot become page 0: the mode change
                // would free it on the way.
                if (image_record(image_slot).ownership & is_page) return raise_error(ErrorCode::illegal_function_call);
                mode_change = true;
            }
        } else if ((mode >= 3 && mode <= 6) || mode > 13) {
            return raise_error(ErrorCode::illegal_function_call);
        } else {
            int32_t first = t.page_table[0];
            // A pending width value forces a rebuild even when the mode stays the same, which is
            // how the width statement applies a text grid.
            mode_change = !first || mode != image_record(first).compat_mode ||
                          t.pending_width_columns != -1 || t.pending_width_rows != -1 ||
                          t.pending_width_font != -1;
        }
    }

    bool page_change = false;
    if (given & screen_given_active) {
        if (active_page < 0) return raise_error(ErrorCode::illegal_function_call);
        // An active page alone is also made the visible page.
        if (!(given & screen_given_visible)) {
            visible_page = active_page;
            given |= screen_given_visible;
        }
        // During a mode change the page numbers are not resolved here, as the new mode's pages do
        // not exist yet; the select functions handle them after the change.
        if (!mode_change) {
            int32_t slot = resolve_image(active_page, ErrorCode::illegal_function_call);
            if (!slot) return;
            if (slot != t.dest_image || slot != t.source_image) page_change = true;
        }
    }
    if (given & screen_given_visible) {
        if (visible_page < 0) return raise_error(ErrorCode::illegal_function_call);
        if (!mode_change) {
            int32_t slot = resolve_image(visible_page, ErrorCode::illegal_function_call);
            if (!slot) return;
            if (slot != t.visible_page) page_change = true;
        }
    }
    // Neither the mode nor a page changes: nothing to do.
    if (!mode_change && !page_change) return;

    bool held = mode_change && display_hold();
    {
        ScreenLock guard(screen_lock());
        if (mode_change) change_mode(mode, image_slot);
        // Pages are selected only after a mode change that raised no error.
        if (!error_pending() && (given & screen_given_active)) select_active_page(active_page);
        if (!error_pending() && (given & screen_given_visible)) select_visible_page(visible_page);
        display_state.previous_frame_valid.store(0);
    }
    display_resume(held);
    // A console program's text screen is its console: SCREEN 0 takes PRINT and INPUT
    // back there from the page that an earlier SCREEN made the destination (before the
    // console exists, at start-up, there is nothing to take back).
    bool text_again = mode_change && (given & screen_given_mode) && mode == 0 &&
                      (!(given & screen_given_active) || active_page == 0);
    if (text_again && console_program() && t.console_image != -1 && !error_pending()) {
        dest_set(t.console_image);
        source_set(t.console_image);
    }
}

void width_statement(int32_t device, int32_t columns, int32_t rows, int32_t, int32_t, int32_t given) {
    if (error_pending()) return;
    ImageTable& t = image_table;
    if (device == 2) {
        // The printer width takes columns alone, 1 to 255.
        if (given != width_given_columns || columns < 1 || columns > 255) return raise_error(ErrorCode::illegal_function_call);
        t.printer_width = columns;
        return;
    }
    if (device != 0) return raise_error(ErrorCode::illegal_function_call);
    t.screen_untouched = 0;
    const ImageRecord* d = t.dest_record;
    if (!d) return raise_error(ErrorCode::illegal_function_call);
    // Only a console image sizes the console window, and this system has no console.
    if (d->is_console) return;
    if (!(given & (width_given_columns | width_given_rows))) return raise_error(ErrorCode::illegal_function_call);

    // 32-bit and 256-colour images are resized, other pixel images change font or fall back to
    // text mode, and text pages rebuild mode 0 with the new grid below.
    if (d->compat_mode == 32 || d->compat_mode == 256) return resize_pixel_destination(columns, rows, given);
    if (!d->is_text) return fit_indexed_destination(columns, rows, given);

    int32_t new_columns = d->width, new_rows = d->height;
    if (given & width_given_columns) {
        if (columns < 1) return raise_error(ErrorCode::illegal_function_call);
        new_columns = columns;
    }
    if (given & width_given_rows) {
        if (rows < 1) return raise_error(ErrorCode::illegal_function_call);
        new_rows = rows;
    }
    if (new_columns > 65535 || new_rows > 65535) return raise_error(ErrorCode::illegal_function_call);
    // Example: WIDTH 40 on 80 x 25 gives font 17, so 40, 25 and 17 are left pending and the SCREEN
    // 0 below rebuilds the pages from them.
    int32_t font = text_font_for(new_columns, new_rows);
    if (static_cast<uint32_t>(font) == d->font && new_columns == d->width && new_rows == d->height) return;
    t.pending_width_columns = new_columns;
    t.pending_width_rows = new_rows;
    t.pending_width_font = font;
    screen_statement(0, 0, 0, screen_given_mode);
}

void screen_first_page() {
    // An error raised earlier in start-up waits for the program's first statement; the
    // first screen is made all the same, and that error stays the one reported.
    int32_t earlier = runtime_flags.pending_error.exchange(0);
    screen_statement(0, 0, 0, screen_given_mode);
    // Set here whatever the flag held, so start-up counts as untouched; the start-up images are
    // made once page 0 exists.
    image_table.screen_untouched = 1;
    image_table.startup_image_small = make_startup_image(16);
    image_table.startup_image_large = make_startup_image(32);
    if (earlier) runtime_flags.pending_error.store(earlier);
}

void screen_reset_for_tests() {
    // The pending error and check flags are cleared first so that screen_first_page's statements
    // run; the first page is then built on freshly reset fonts and table, and the print engine is
    // reset last.
    runtime_flags.pending_error.store(0);
    runtime_flags.check_pending.store(0);
    load_glyphs_and_palettes();
    fonts_reset();
    image_table_reset();
    screen_first_page();
    print_engine_reset();
}
