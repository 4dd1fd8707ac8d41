/*
 * Turns the visible page into software frames for the frame ring. compose_software_frame claims a
 * slot, copies the page into a PageSnapshot under the screen lock, checks it, and passes it to one
 * of three composers. Text pages draw changed cells as one-byte palette indices; 32-bit pages swap
 * their buffer into the slot; other pixel pages copy indices and palette. ComposerState keeps the
 * last cells, pixels, palette, blink phase and cursor, so an unchanged page produces nothing.
 * display_on_request and wait_for_fresh_frame let the program thread either compose itself or wait
 * for the housekeeping thread.
 */
#include "runtime/display/compose.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "runtime/core/trace.h"
#include "runtime/core/display_state.h"
#include "runtime/display/frame_ring.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/lists.h"
#include "runtime/platform/time.h"
#include "runtime/platform/window_input.h"
#include "runtime/screen/font_data.h"
#include "runtime/screen/screen_lock.h"

ComposerState composer_state;

// Phase 0 shows code / 3, phase 1 code mod 3, each as black, grey or white.
const uint32_t mode10_colours[2][9] = {
    {0x000000, 0x000000, 0x000000, 0x808080, 0x808080, 0x808080, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    {0x000000, 0x808080, 0xFFFFFF, 0x000000, 0x808080, 0xFFFFFF, 0x000000, 0x808080, 0xFFFFFF},
};
static_assert(sizeof mode10_colours / sizeof mode10_colours[0][0] == 18);

// Only grows: a smaller request keeps the buffer and just sets data_size. Growing frees the old
// buffer first, so its bytes are not kept. On failure the snapshot is left with no buffer and size
// 0.
bool snapshot_reserve(PageSnapshot& snapshot, size_t bytes) {
    if (bytes > snapshot.data_capacity) {
        std::free(snapshot.data);
        snapshot.data = static_cast<uint8_t*>(std::malloc(bytes));
        snapshot.data_capacity = snapshot.data ? bytes : 0;
        if (!snapshot.data) {
            snapshot.data_size = 0;
            return false;
        }
    }
    snapshot.data_size = bytes;
    return true;
}

void snapshot_free(PageSnapshot& snapshot) {
    std::free(snapshot.data);
    snapshot.data = nullptr;
    snapshot.data_size = snapshot.data_capacity = 0;
}

bool snapshot_copy(PageSnapshot& to, const PageSnapshot& from) {
    // The struct assignment copies every field, including from's data pointer. The destination's
    // own buffer and capacity are put back, so the two snapshots never share memory.
    uint8_t* data = to.data;
    size_t capacity = to.data_capacity;
    to = from;
    to.data = data;
    to.data_capacity = capacity;
    if (!snapshot_reserve(to, from.data_size)) return false;
    if (from.data_size) std::memcpy(to.data, from.data, from.data_size);
    return true;
}

void composer_reset() {
    ComposerState& c = composer_state;
    // A one-entry vector differs from the size of any larger page, which is then drawn in full on
    // its next composition.
    c.saved_text_cells.assign(1, 0);
    std::memset(c.saved_palette, 0, sizeof c.saved_palette);
    c.saved_indexed_pixels.assign(1, 0);
    c.previous_blink_phase = 0;
    c.previous_cursor_phase = 0;
    // -1 matches no cell, so the first text composition counts the cursor as moved.
    c.previous_cursor_column = -1;
    c.previous_cursor_row = -1;
    // With null hooks, elapsed_ms and snapshot_visible_page are used.
    c.clock_ms = nullptr;
    c.fetch_page = nullptr;
}

// s and e are the cursor's start and stop lines and ch the cell height; rows are clipped to
// 0..ch-1, and an empty CursorRows shows no cursor. Example: with ch 16, s 6 and e 7, e == s + 1
// gives bottom_rows(2), rows 13..14. With ch 8, the same lines give rows 6..7.
CursorRows cursor_rows(int32_t s, int32_t e, int32_t ch) {
    // "Bottom rows" count up from the last row, except in a 16-row cell, where they
    // count up from row 14 so that the cell's lowest row stays clear.
    int32_t bottom = ch == 16 ? 14 : ch - 1;
    auto rows = [ch](int32_t first, int32_t last) {
        // A start at or past the cell's height shows nothing. A negative start clips to row 0, and
        // an end past the cell clips to its last row.
        if (first >= ch) return CursorRows{};
        return CursorRows{first < 0 ? 0 : first, last < ch ? last : ch - 1};
    };
    auto bottom_rows = [&](int32_t n) { return rows(bottom - n + 1, bottom); };
    if (e == 0) return s == 0 ? rows(0, 0) : CursorRows{};
    // A stop before the start runs from the stop line to the bottom of the cell.
    if (e < s) return rows(e, ch - 1);
    if (s == e) return s <= 3 ? rows(s, s) : bottom_rows(1);
    if (s <= 1) return e <= 3 ? rows(s, e) : rows(s, ch - 1);
    if (s == 2) {
        if (e == 3) return rows(2, 3);
        if (e == 4) return bottom_rows(3);
        return rows(2, ch - 1);
    }
    if (e == s + 1) return bottom_rows(2);
    if (e == s + 2) return bottom_rows(3);
    return rows(ch - ch / 2, ch - 1);
}

namespace {

enum class Outcome { nothing, produced };

// ---------------------------------------------------------------- text pages

// The glyph rows a built-in font draws from; null for a loaded font.
const uint8_t* glyph_source(int32_t font, uint8_t character, int32_t& rows, bool& doubled) {
    // A null glyph with 0 rows makes draw_cell fill the cell with the background.
    const BuiltInFont* f = built_in_font(font);
    doubled = f && f->doubled;
    rows = f ? f->height : 0;
    return f ? built_in_glyph_rows(*f, character) : nullptr;
}

// Text frames hold palette indices, one byte a pixel.

// A cell in a loaded font: the character in Unicode, rendered monochrome by the font
// rasteriser, ink in the foreground colour. A glyph that cannot be had leaves the cell
// blank.
void draw_loaded_cell(uint8_t* top, int32_t frame_width, int32_t cw, int32_t ch, int32_t font_object,
                      uint8_t character, uint8_t fore, uint8_t back) {
    RenderedGlyph& glyph = composer_state.loaded_glyph;
    // The one glyph buffer in composer_state serves every cell. A failed render sets its size to
    // 0, so the cell comes out as all background.
    if (!rasteriser_render(font_object, character, true, glyph)) glyph.width = glyph.height = 0;
    for (int32_t r = 0; r < ch; ++r) {
        uint8_t* out = top + size_t(r) * frame_width;
        const uint8_t* row = r < glyph.height ? glyph.bitmap.data() + size_t(r) * glyph.width : nullptr;
        // Glyph pixels past cw or ch are cut off, and a cell wider than the glyph is padded with
        // the background.
        for (int32_t i = 0; i < cw; ++i) out[i] = row && i < glyph.width && row[i] ? fore : back;
    }
}

void draw_cell(uint8_t* frame, int32_t frame_width, int32_t x, int32_t y, int32_t cw, int32_t ch,
               int32_t font, int32_t font_object, uint8_t character, uint8_t fore, uint8_t back) {
    // A nonzero font_object is a loaded font, drawn through the rasteriser instead of built-in
    // glyph rows.
    if (font_object) {
        draw_loaded_cell(frame + size_t(y) * ch * frame_width + size_t(x) * cw, frame_width, cw, ch, font_object,
                         character, fore, back);
        return;
    }
    int32_t glyph_rows = 0;
    bool doubled = false;
    const uint8_t* glyph = glyph_source(font, character, glyph_rows, doubled);
    // Cell (x, y) starts at pixel column x * cw of pixel row y * ch.
    uint8_t* top = frame + size_t(y) * ch * frame_width + size_t(x) * cw;
    // back ^ (ink & mask) gives fore when the mask is all ones and back when it is zero, with no
    // branch. Example: fore 14 and back 1 give ink 15, and 1 ^ 15 = 14.
    const uint8_t ink = fore ^ back;
    for (int32_t r = 0; r < ch; ++r) {
        uint8_t* out = top + size_t(r) * frame_width;
        if (!glyph || r >= glyph_rows) {
            for (int32_t i = 0; i < cw; ++i) out[i] = back;
            continue;
        }
        // Each glyph row is 8 bytes, one per pixel, nonzero for ink.
        const uint8_t* row = glyph + r * 8;
        // A doubled font in a 16-pixel cell writes each glyph pixel twice across.
        if (doubled && cw == 16) {
            for (int32_t i = 0; i < 8; ++i) {
                uint8_t p = back ^ (ink & uint8_t(0u - uint32_t(row[i] != 0)));
                out[2 * i] = p;
                out[2 * i + 1] = p;
            }
        } else if (cw == 8) {
            for (int32_t i = 0; i < 8; ++i) out[i] = back ^ (ink & uint8_t(0u - uint32_t(row[i] != 0)));
        } else {
            // A cell whose size does not match the font's glyphs: draw what fits.
            int32_t step = doubled ? 2 : 1;
            for (int32_t i = 0; i < cw; ++i) {
                // Example: a doubled font in a 12-pixel cell maps pixels 0..11 to glyph columns
                // 0..5.
                int32_t gx = i / step;
                out[i] = gx < 8 && row[gx] ? fore : back;
            }
        }
    }
}

void draw_cursor(uint8_t* frame, int32_t frame_width, int32_t x, int32_t y, int32_t cw, int32_t ch,
                 CursorRows rows, uint8_t colour) {
    uint8_t* top = frame + size_t(y) * ch * frame_width + size_t(x) * cw;
    // Callers pass rows from cursor_rows, which stay within 0..ch-1, so the fill stays inside the
    // cell. It paints over the character already drawn.
    for (int32_t r = rows.first; r <= rows.last; ++r) std::memset(top + size_t(r) * frame_width, colour, size_t(cw));
}

// Redraws only the cells that changed, into a slot seeded with the newest published picture. A
// cell is redrawn when its character or attribute differs from saved_text_cells, when it blinks
// and the phase flipped, when it holds the cursor and the cursor phase flipped, or when the cursor
// just left it.
Outcome compose_text(const PageSnapshot& page, int slot) {
    ComposerState& c = composer_state;
    DisplayState& d = display_state;
    const int32_t cw = page.font_width;
    const int32_t ch = page.font_height;
    // Two bytes per cell: the character, then the attribute.
    const size_t cell_bytes = size_t(page.width) * page.height * 2;
    bool valid = d.previous_frame_valid.load(std::memory_order_relaxed) == 1;

    // A new page size resizes the saved cells and forces a full draw.
    if (c.saved_text_cells.size() != cell_bytes) {
        c.saved_text_cells.assign(cell_bytes, 0);
        valid = false;
    }
    // With a valid previous frame, software_layer_position 0 skips the composition entirely.
    if (d.software_layer_position.load(std::memory_order_relaxed) == 0 && valid) return Outcome::nothing;
    // Any palette change forces a full draw, and the new palette becomes the saved one.
    if (!valid || std::memcmp(page.palette, c.saved_palette, sizeof c.saved_palette) != 0) {
        if (valid) valid = false;
        std::memcpy(c.saved_palette, page.palette, sizeof c.saved_palette);
    }
    bool changed = valid && std::memcmp(page.data, c.saved_text_cells.data(), cell_bytes) != 0;

    // The phase is bit 3 of blink_counter, so it flips every 8 counts; blinking text and the
    // cursor share it.
    const int32_t phase = (d.blink_counter.load(std::memory_order_relaxed) & 8) ? 1 : 0;
    int32_t cursor_x = page.cursor_column - 1;
    int32_t cursor_y = page.cursor_row - 1;
    // With wrap_pending 2 the cursor shows at the start of the next row, except on the last row,
    // where it stays put.
    if (page.wrap_pending == 2 && cursor_y < page.height - 1) {
        cursor_x = 0;
        cursor_y += 1;
    }
    const bool blink_changed = phase != c.previous_blink_phase;
    const bool cursor_phase_changed = phase != c.previous_cursor_phase;
    const bool cursor_moved = cursor_x != c.previous_cursor_column || cursor_y != c.previous_cursor_row;
    if (!valid || blink_changed || cursor_phase_changed || cursor_moved) changed = true;
    if (!changed) return Outcome::nothing;

    SoftwareFrame& frame = frame_ring.frames[slot];
    const int32_t frame_width = page.width * cw;
    const int32_t frame_height = page.height * ch;
    // Only the cells that differ from the saved ones are drawn, onto the picture they
    // were saved from: the newest frame published. Any other frame (the one the window
    // shows, say, when that newest frame is the very slot claimed) lacks some of them.
    int previous = -1;
    if (valid) {
        previous = latest_frame_slot();
        if (previous < 0) {
            alert("Text Screen Update: Failed to locate previous frame's data for comparison");
            valid = false;
        } else if (frame_ring.frames[previous].width != frame_width ||
                   frame_ring.frames[previous].height != frame_height ||
                   frame_ring.frames[previous].bytes_per_pixel != 1) {
            // Every change of size, mode or font clears previous_frame_valid; should one
            // slip through, the frame is drawn in full instead of read past its end.
            valid = false;
        }
    }
    // If room cannot be made, nothing is produced, and the caller releases the slot.
    if (!frame_make_room(frame, frame_width, frame_height, 1)) return Outcome::nothing;
    std::memcpy(frame.palette, c.saved_palette, sizeof frame.palette);
    // When the claimed slot is itself the newest frame, it already holds that picture, and no copy
    // is made.
    if (valid && previous != slot) {
        std::memcpy(frame.data, frame_ring.frames[previous].data, size_t(frame.width) * frame.height);
    }

    const bool blinking = d.text_blink_enabled.load(std::memory_order_relaxed) != 0;
    const CursorRows rows = cursor_rows(page.cursor_start, page.cursor_stop, ch);
    // The cursor shows only in phase 1, so it blinks with the same counter as the text.
    const bool cursor_shown = page.cursor_visible && phase == 1 && rows.first <= rows.last;
    uint8_t* saved = c.saved_text_cells.data();
    for (int32_t y = 0; y < page.height; ++y) {
        for (int32_t x = 0; x < page.width; ++x) {
            size_t at = (size_t(y) * page.width + x) * 2;
            uint8_t character = page.data[at];
            uint8_t attribute = page.data[at + 1];
            bool is_cursor = x == cursor_x && y == cursor_y;
            // The last clause redraws the cell the cursor left, which wipes its old cursor bar.
            bool draw = !valid || character != saved[at] || attribute != saved[at + 1] ||
                        ((attribute & 0x80) && blink_changed) || (is_cursor && cursor_phase_changed) ||
                        (cursor_moved && x == c.previous_cursor_column && y == c.previous_cursor_row);
            if (!draw) continue;
            saved[at] = character;
            saved[at + 1] = attribute;
            uint8_t fore_index = attribute & 15;
            // With blinking on, attribute bit 7 marks a blinking cell and only bits 4-6 give the
            // background; with blinking off, all four high bits do. Example: attribute 0x9E with
            // blinking gives fore 14 and back 1. In phase 1 the fore becomes 1, so the character
            // disappears.
            uint8_t back_index = blinking ? (attribute >> 4) & 7 : attribute >> 4;
            if (blinking && (attribute & 0x80) && phase == 1) fore_index = back_index;
            draw_cell(frame.data, frame.width, x, y, cw, ch, page.font, page.font_object, character, fore_index,
                      back_index);
            // The cursor takes the cell's foreground index.
            if (is_cursor && cursor_shown) draw_cursor(frame.data, frame.width, x, y, cw, ch, rows, attribute & 15);
        }
    }
    // These are recorded only when a frame is produced, so an early return keeps the old values
    // for the next comparison.
    c.previous_blink_phase = phase;
    c.previous_cursor_phase = phase;
    c.previous_cursor_column = cursor_x;
    c.previous_cursor_row = cursor_y;
    return Outcome::produced;
}

// ---------------------------------------------------------------- pixel pages

Outcome compose_direct(PageSnapshot& page, int slot) {
    DisplayState& d = display_state;
    SoftwareFrame& frame = frame_ring.frames[slot];
    // Four bytes per pixel.
    const size_t bytes = size_t(page.width) * page.height * 4;
    // With no refresh requested and a valid previous frame, the page is skipped when the newest
    // frame has the same size and either software_layer_position is 0 or its pixels equal the
    // snapshot's.
    if (d.frame_refresh_requested.load(std::memory_order_relaxed) == 0 &&
        d.previous_frame_valid.load(std::memory_order_relaxed) == 1) {
        // Compared with the newest frame published, which may be the slot claimed.
        int previous = latest_frame_slot();
        if (previous >= 0) {
            const SoftwareFrame& p = frame_ring.frames[previous];
            if (p.bytes_per_pixel == 4 && size_t(p.width) * p.height * 4 == bytes &&
                (d.software_layer_position.load(std::memory_order_relaxed) == 0 ||
                 std::memcmp(p.data, page.data, bytes) == 0)) {
                return Outcome::nothing;
            }
        }
    }
    // The snapshot already holds the frame's pixels: hand its buffer to the slot and
    // take the slot's old buffer for the next snapshot instead of copying 4 bytes a
    // pixel once more.
    uint8_t* old = frame.data;
    size_t old_capacity = size_t(frame.capacity);
    frame.data = page.data;
    // The slot's capacity is an int32_t, so a larger buffer's capacity is recorded as 0x7FFFFFFF.
    frame.capacity = int32_t(page.data_capacity < 0x7FFFFFFF ? page.data_capacity : 0x7FFFFFFF);
    frame.width = page.width;
    frame.height = page.height;
    frame.bytes_per_pixel = 4;
    page.data = old;
    page.data_capacity = old_capacity;
    // The buffer taken from the slot holds an old frame, not a page, so the snapshot is marked
    // empty.
    page.data_size = 0;
    return Outcome::produced;
}

Outcome compose_indexed(PageSnapshot& page, int slot) {
    ComposerState& c = composer_state;
    DisplayState& d = display_state;
    // compat_mode 10 derives palette entries 0..3 from the codes in entries 4..7, switching
    // between two colour tables every 512 ms. Example: code 5 is grey in phase 0 (5 / 3 = 1) and
    // white in phase 1 (5 mod 3 = 2).
    if (page.compat_mode == 10) {
        int64_t now = c.clock_ms ? c.clock_ms() : elapsed_ms();
        int phase = (now & 512) ? 1 : 0;
        for (int i = 0; i < 4; ++i) {
            // The codes run from 0 to 8; anything else in the palette is taken as 8.
            uint32_t code = page.palette[i + 4] & 0xFF;
            page.palette[i] = mode10_colours[phase][code < 9 ? code : 8];
        }
    }
    const size_t n = size_t(page.width) * page.height;
    // bits is clamped to 1..8, so k, the number of palette entries compared and saved, runs from 2
    // to 256. For example, 4 bits compares 16 entries, 64 bytes.
    const int bits = page.bits_per_pixel < 1 ? 1 : (page.bits_per_pixel > 8 ? 8 : page.bits_per_pixel);
    const size_t k = size_t(1) << bits;
    // With the same pixel count, the page is skipped when no refresh is requested, the previous
    // frame is valid, and either software_layer_position is 0 or both the pixels and the used
    // palette entries match. A new size resets the saved pixels, so the frame is drawn.
    if (n == c.saved_indexed_pixels.size()) {
        if (d.frame_refresh_requested.load(std::memory_order_relaxed) == 0 &&
            d.previous_frame_valid.load(std::memory_order_relaxed) == 1 &&
            (d.software_layer_position.load(std::memory_order_relaxed) == 0 ||
             (std::memcmp(page.data, c.saved_indexed_pixels.data(), n) == 0 &&
              std::memcmp(page.palette, c.saved_palette, k * 4) == 0))) {
            return Outcome::nothing;
        }
    } else {
        c.saved_indexed_pixels.assign(n, 0);
    }
    SoftwareFrame& frame = frame_ring.frames[slot];
    if (!frame_make_room(frame, page.width, page.height, 1)) return Outcome::nothing;
    std::memcpy(c.saved_indexed_pixels.data(), page.data, n);
    // Only the first k entries of the saved palette are replaced.
    std::memcpy(c.saved_palette, page.palette, k * 4);
    // Indices past the page's colours show what the saved palette holds there, as before.
    std::memcpy(frame.data, page.data, n);
    std::memcpy(frame.palette, c.saved_palette, sizeof frame.palette);
    return Outcome::produced;
}

// The snapshot must describe a buffer of the size its fields promise; anything else
// composes nothing rather than read past the buffer.
bool snapshot_consistent(const PageSnapshot& page) {
    // Example: an 80 x 25 text page needs 4000 bytes of cells.
    if (page.width <= 0 || page.height <= 0 || !page.data) return false;
    size_t n = size_t(page.width) * page.height;
    if (page.compat_mode == 0) {
        if (page.font_width <= 0 || page.font_height <= 0) return false;
        // Rejects a text page whose drawn frame at 4 bytes per pixel would pass 0x7FFFFFFF bytes;
        // the int64 product keeps the check itself from overflowing.
        if (int64_t{page.width} * page.font_width * page.height * page.font_height * 4 > 0x7FFFFFFF) return false;
        return page.data_size >= n * 2;
    }
    if (n * 4 > 0x7FFFFFFF) return false;
    // 32-bit pages need 4 bytes per pixel, other pixel pages one index byte per pixel.
    if (page.bits_per_pixel == 32) return page.data_size >= n * 4;
    return page.data_size >= n;
}

void acknowledge_pause() {
    int32_t requested = 1;
    // A pause request (1) is moved to 2 once, as its acknowledgement; the zero sleep yields the
    // thread.
    if (display_state.display_pause.compare_exchange_strong(requested, 2)) platform_sleep_ms(0);
}

void finish_call() {
    acknowledge_pause();
    // -1 is display_on_request waiting for auto display to be switched off; turning it into 0 ends
    // that wait.
    int32_t switching_off = -1;
    display_state.auto_display.compare_exchange_strong(switching_off, 0);
    // This ends the wait in wait_for_fresh_frame.
    display_state.display_update_done.store(1);
}

}  // namespace

void compose_software_frame() {
    DisplayState& d = display_state;
    acknowledge_pause();
    // A hidden window gets no frame, but the update still counts as done, so waits end.
    if (d.window_hidden.load(std::memory_order_relaxed)) {
        d.display_update_done.store(1);
        return;
    }
    // While paused, no frame is composed, but waiters are released all the same.
    if (d.display_pause.load() != 0) {
        finish_call();
        return;
    }
    int slot = claim_frame_slot();
    if (slot < 0) {
        alert("Software frame buffer: Failed to find available frame");
        return;
    }
    PageSnapshot& page = composer_state.snapshot;
    bool have_page;
    {
        // The page is copied while the screen lock is held, so it is taken in one piece. Composing
        // then works on the private copy after the lock is dropped.
        ScreenLock lock(screen_lock());
        have_page = composer_state.fetch_page ? composer_state.fetch_page(page) : snapshot_visible_page(page);
    }
    Outcome outcome = Outcome::nothing;
    if (have_page && snapshot_consistent(page)) {
        if (page.compat_mode == 0) {
            outcome = compose_text(page, slot);
        } else if (page.bits_per_pixel == 32) {
            outcome = compose_direct(page, slot);
        } else {
            outcome = compose_indexed(page, slot);
        }
    }
    if (outcome == Outcome::produced) {
        // Clearing the refresh request and marking the previous frame valid is what lets the next
        // composition skip an unchanged page.
        d.frame_refresh_requested.store(0);
        d.previous_frame_valid.store(1);
        publish_frame(slot);
        trace_event(TraceStage::frame_composed, frame_ring.frames[slot].frame_number.load(std::memory_order_relaxed));
        // The window draws the new frame now instead of at its next redraw timer.
        platform_window_redraw_soon();
    } else {
        // With nothing produced, the slot goes back unused, and the window keeps the frame it has.
        release_frame_slot(slot);
    }
    finish_call();
}

namespace {

// Waits give up when the process winds down or nobody composes (the housekeeping
// thread not started yet), so that a statement can never hang on them.
bool composer_thread_running() {
    return runtime_flags.display_thread_started.load(std::memory_order_relaxed) != 0 &&
           runtime_flags.exit_requested.load(std::memory_order_relaxed) == 0;
}

}  // namespace

void display_on_request() {
    DisplayState& d = display_state;
    // A hidden window has nothing to show.
    if (d.window_hidden.load(std::memory_order_relaxed)) return;
    // Without auto display or a running composer, the program thread composes the frame itself,
    // and auto display is left off.
    if (d.auto_display.load() == 0 || !composer_thread_running()) {
        d.auto_display.store(0);
        compose_software_frame();
        return;
    }
    // -1 asks the housekeeping thread to compose once and switch auto display off; finish_call
    // turns -1 into 0, which ends this wait.
    d.auto_display.store(-1);
    while (d.auto_display.load() != 0 && composer_thread_running()) platform_sleep_ms(1);
    int32_t switching_off = -1;
    // If the wait ended because the composer stopped, the -1 is cleared here so that auto display
    // is not left at it.
    d.auto_display.compare_exchange_strong(switching_off, 0);
}

void display_auto_on() { display_state.auto_display.store(1); }

void wait_for_fresh_frame() {
    DisplayState& d = display_state;
    if (d.auto_display.load() == 0 || !composer_thread_running()) {
        compose_software_frame();
        return;
    }
    // Cleared before waiting, so that only a composition finishing after this point sets it back
    // to 1 and ends the loop.
    d.display_update_done.store(0);
    while (d.display_update_done.load() != 1 && composer_thread_running()) platform_sleep_ms(1);
}
