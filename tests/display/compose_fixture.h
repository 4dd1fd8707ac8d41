#pragma once
// A clean display for each composition test: an empty frame ring, no saved copies, the
// glyph tables loaded, alerts recorded instead of shown. The visible page is a snapshot
// the test fills (`page`); `compose()` runs compose_software_frame on it, and `show()`
// takes the newest frame as the renderer would.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/display/compose.h"
#include "runtime/core/display_state.h"
#include "runtime/display/frame_ring.h"
#include "runtime/display/frame_ring.h"
#include "runtime/core/flags.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/font_data.h"

namespace compose_test {

inline PageSnapshot page;
inline bool page_exists = true;

inline bool fetch_page(PageSnapshot& out) {
    return page_exists && snapshot_copy(out, page);
}

// A text page of columns x rows cells, each a space on attribute 7, in `font`.
inline void make_text_page(int32_t columns, int32_t rows, int32_t font = 16) {
    static const int32_t widths[18] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 16, 0, 0, 0, 0, 8, 16, 8, 16};
    static const int32_t heights[18] = {0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 0, 0, 0, 0, 14, 14, 16, 16};
    page.width = columns;
    page.height = rows;
    page.bits_per_pixel = 16;
    page.compat_mode = 0;
    page.font = font;
    page.font_object = 0;
    page.font_width = widths[font];
    page.font_height = heights[font];
    page.cursor_column = page.cursor_row = 1;
    page.cursor_visible = 0;
    page.cursor_start = page.cursor_stop = 4;
    page.wrap_pending = 0;
    std::memcpy(page.palette, palette_256, sizeof page.palette);
    snapshot_reserve(page, size_t(columns) * rows * 2);
    for (size_t i = 0; i < page.data_size; i += 2) {
        page.data[i] = 0x20;
        page.data[i + 1] = 0x07;
    }
}

inline void set_cell(int32_t x, int32_t y, uint8_t character, uint8_t attribute) {
    size_t at = (size_t(y) * page.width + x) * 2;
    page.data[at] = character;
    page.data[at + 1] = attribute;
}

// A pixel page: 32 bits (0xAARRGGBB per pixel) or indexed (one byte per pixel).
inline void make_pixel_page(int32_t width, int32_t height, int32_t bits, int32_t mode) {
    page.width = width;
    page.height = height;
    page.bits_per_pixel = bits;
    page.compat_mode = mode;
    page.font = 16;
    page.font_width = 8;
    page.font_height = 16;
    page.wrap_pending = 0;
    std::memcpy(page.palette, palette_256, sizeof page.palette);
    snapshot_reserve(page, size_t(width) * height * (bits == 32 ? 4 : 1));
    std::memset(page.data, 0, page.data_size);
}

inline void compose() { compose_software_frame(); }

// The renderer's side: the newest frame taken for showing (slot -1 when none).
inline FrameChoice show() { return take_newest_frame(); }

inline std::vector<uint32_t> pixels_of(int slot) {
    const SoftwareFrame& f = frame_ring.frames[slot];
    std::vector<uint32_t> colours(size_t(f.width) * f.height);
    frame_rows_as_colours(f, 0, f.height, colours.data());
    return colours;
}

inline int slots_in(int32_t state) {
    int n = 0;
    for (const SoftwareFrame& f : frame_ring.frames) n += f.state.load() == state;
    return n;
}

// An empty ring and a composer without saved copies, reading `page`.
inline void start_afresh() {
    display_state_reset();
    frame_ring_reset();
    composer_reset();
    composer_state.fetch_page = fetch_page;
}

// Composes the current page from scratch and returns its pixels, leaving the ring and
// the composer as they were found empty.
inline std::vector<uint32_t> full_composition() {
    start_afresh();
    compose();
    FrameChoice c = show();
    return c.slot >= 0 ? pixels_of(c.slot) : std::vector<uint32_t>{};
}

class ComposeFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform_use_headless(true);
        runtime_flags_reset();
        load_glyphs_and_palettes();
        start_afresh();
        page_exists = true;
        make_text_page(80, 25);
    }
    void TearDown() override {
        platform_use_headless(false);
        display_state_reset();
        frame_ring_reset();
        composer_reset();
    }

    static std::vector<std::string> alerts() {
        std::lock_guard<std::mutex> guard(headless_platform.mutex);
        std::vector<std::string> texts;
        for (const RecordedMessageBox& box : headless_platform.boxes) texts.push_back(box.text);
        return texts;
    }
};

}  // namespace compose_test
