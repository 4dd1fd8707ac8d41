#pragma once
// Software frame composition: the visible page becomes a frame in the frame ring, of
// palette indices for text and indexed pages, of 32-bit colours for 32-bit pages. compose_software_frame takes a snapshot of the visible page under the screen
// lock and composes from the snapshot, so the page is never read while the program
// thread changes it, and the slow part runs without the lock.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/screen/font_rasteriser.h"

// Everything the composition reads of the visible page, copied while the screen lock is
// held. `data` holds the page's buffer: two bytes per text cell (character, attribute),
// one palette index per pixel for indexed pages, one 0xAARRGGBB value per pixel for
// 32-bit pages. It is a malloc'ed block reused from call to call.
struct PageSnapshot {
    int32_t width = 0;   // cells of a text page, pixels otherwise
    int32_t height = 0;
    int32_t bits_per_pixel = 0;
    int32_t compat_mode = 0;  // 0 for a text page
    int32_t font = 16;
    int32_t font_object = 0;  // the rasteriser's handle of a loaded font, 0 for a built-in one
    int32_t font_width = 8;   // the font's character cell
    int32_t font_height = 16;
    int32_t cursor_column = 1;  // 1-based
    int32_t cursor_row = 1;
    int32_t cursor_visible = 0;
    int32_t cursor_start = 0;
    int32_t cursor_stop = 0;
    int32_t wrap_pending = 0;
    uint32_t palette[256] = {};
    uint8_t* data = nullptr;
    size_t data_size = 0;
    size_t data_capacity = 0;
};

// Makes room for `bytes` in the snapshot's data (contents not kept when it grows) and
// sets data_size; false when the memory cannot be had.
bool snapshot_reserve(PageSnapshot& snapshot, size_t bytes);
void snapshot_free(PageSnapshot& snapshot);
// Copies every field, the palette and the data of `from` into `to`, keeping to's buffer
// where it is big enough; false when the memory cannot be had.
bool snapshot_copy(PageSnapshot& to, const PageSnapshot& from);

// Fills the snapshot from the visible page; false when there is no visible page. Called
// with the screen lock held. Provided by the image table.
bool snapshot_visible_page(PageSnapshot& snapshot);

// What the composer keeps between calls: the saved copies that change detection
// compares with, and the phases and cursor cell of the last text frame.
struct ComposerState {
    std::vector<uint8_t> saved_text_cells = std::vector<uint8_t>(1);
    uint32_t saved_palette[256] = {};
    std::vector<uint8_t> saved_indexed_pixels = std::vector<uint8_t>(1);
    int32_t previous_blink_phase = 0;
    int32_t previous_cursor_phase = 0;
    int32_t previous_cursor_column = -1;  // 0-based
    int32_t previous_cursor_row = -1;
    PageSnapshot snapshot;
    RenderedGlyph loaded_glyph;  // the glyph of the last cell drawn in a loaded font
    // The clock of the mode 10 colour phases (milliseconds since start) and the source of
    // the page (snapshot_visible_page, called with the screen lock held); null for those
    // two, tests and benchmarks put their own here.
    int64_t (*clock_ms)() = nullptr;
    bool (*fetch_page)(PageSnapshot&) = nullptr;
};
extern ComposerState composer_state;

// Forgets the saved copies and phases (start-up and tests).
void composer_reset();

// One composition of the visible page (housekeeping thread while automatic display is
// on, program thread on request while it is off).
void compose_software_frame();

// Display on request: shows the screen now and leaves automatic display off.
void display_on_request();
// Switches automatic display back on.
void display_auto_on();
// Returns once a composition has run after the call (or composes one directly while
// automatic display is off).
void wait_for_fresh_frame();

// ---------------------------------------------------------------- parts, for tests

// The rows of a character cell that the text cursor fills, from its start and stop scan
// lines; first > last when none.
struct CursorRows {
    int32_t first = 1;
    int32_t last = 0;
};
CursorRows cursor_rows(int32_t start, int32_t stop, int32_t cell_height);

// The colours of compat mode 10 by phase (0, 1) and code (0..8), 0x00RRGGBB.
extern const uint32_t mode10_colours[2][9];
