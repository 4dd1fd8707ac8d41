// Composition of text, direct-colour and indexed pages from snapshots, without a window.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "display/compose_fixture.h"
#include "runtime/platform/fonts.h"
#include "runtime/screen/font_rasteriser.h"
#include "runtime/screen/fonts.h"

using namespace compose_test;

namespace {

class Compose : public ComposeFixture {};

// The cell (x, y) of a frame: every pixel is `fore` where ink(col, row) says so and
// `back` elsewhere; returns the number of mismatching pixels.
template <typename Ink>
int cell_mismatches(const std::vector<uint32_t>& frame, int32_t frame_width, int32_t x, int32_t y, int32_t cw,
                    int32_t ch, Ink ink, uint32_t fore, uint32_t back) {
    int bad = 0;
    for (int32_t r = 0; r < ch; ++r) {
        for (int32_t c = 0; c < cw; ++c) {
            uint32_t want = ink(c, r) ? fore : back;
            bad += frame[size_t(y * ch + r) * frame_width + size_t(x * cw + c)] != want;
        }
    }
    return bad;
}

std::vector<uint8_t> read_file(const std::string& name) {
    std::ifstream in(std::string(VARNO_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(Compose, UnchangedTextScreenMakesNoFrameYetEveryCallCounts) {
    set_cell(3, 4, 'V', 0x1F);
    compose();
    EXPECT_EQ(slots_in(slot_ready), 1);
    EXPECT_EQ(display_state.latest_frame_number.load(), 1);
    ASSERT_EQ(show().frame_number, 1);
    for (int64_t call = 2; call <= 4; ++call) {
        display_state.display_update_done = 0;
        compose();
        EXPECT_EQ(slots_in(slot_ready), 0);
        EXPECT_EQ(slots_in(slot_free), 2);
        EXPECT_EQ(display_state.latest_frame_number.load(), call);
        EXPECT_EQ(display_state.display_update_done.load(), 1);
    }
    EXPECT_EQ(show().newly_taken, false);
    EXPECT_TRUE(alerts().empty());
}

TEST_F(Compose, ChangedCellStartsFromThePreviousFrameAndRedrawsOnlyThatCell) {
    set_cell(0, 0, 0xDB, 0x4E);
    set_cell(79, 24, 'z', 0x71);
    compose();
    FrameChoice first = show();
    ASSERT_GE(first.slot, 0);
    // A mark in an unchanged cell of the shown frame survives only if that cell is
    // copied rather than drawn again.
    // Text cells draw with indices 0 to 15 only.
    const size_t marked = 16 * 640 + 20;
    frame_ring.frames[first.slot].data[marked] = 200;

    set_cell(10, 5, 'A', 0x1E);
    compose();
    FrameChoice second = show();
    ASSERT_GT(second.frame_number, first.frame_number);
    std::vector<uint32_t> incremental = pixels_of(second.slot);
    EXPECT_EQ(frame_ring.frames[second.slot].data[marked], 200);
    std::vector<uint32_t> full = full_composition();
    ASSERT_EQ(incremental.size(), full.size());
    incremental[marked] = full[marked];
    EXPECT_TRUE(incremental == full);
}

// While the renderer compares a new frame with the one it showed, it holds both slots,
// so a composition finds only the third, which may hold the newest frame, not shown
// yet. Whatever follows (nothing changed, a change drawn onto that frame), the window
// must get the page as it now is once the renderer lets go.
TEST_F(Compose, NewestFrameSurvivesCompositionsWhileTheRendererHoldsTwoSlots) {
    struct Kind {
        const char* name;
        void (*make)();
        void (*change)(int);
    };
    const Kind kinds[] = {
        {"text", [] { make_text_page(80, 25); },
         [](int n) { set_cell(n * 7, n, uint8_t('A' + n), uint8_t(0x10 + n)); }},
        {"indexed", [] { make_pixel_page(320, 200, 8, 13); },
         [](int n) { std::memset(page.data + size_t(n) * 20 * 320, 40 + n, 320); }},
        {"direct", [] { make_pixel_page(64, 48, 32, 32); },
         [](int n) { reinterpret_cast<uint32_t*>(page.data)[n * 100] = 0xFF000000u | uint32_t(n * 0x1234); }},
    };
    for (const Kind& kind : kinds) {
        start_afresh();
        kind.make();
        compose();
        show();
        kind.change(1);
        compose();
        FrameChoice held = hold_newest_frame();
        ASSERT_TRUE(held.newly_taken) << kind.name;
        ASSERT_GE(held.previous, 0) << kind.name;
        kind.change(2);
        compose();  // into the third slot
        compose();  // nothing changed: the claim can only take that newest frame
        kind.change(3);
        compose();  // drawn onto it
        compose();
        EXPECT_EQ(slots_in(slot_ready), 1) << kind.name;
        let_go_of_previous_frame(held);
        FrameChoice c = show();
        ASSERT_TRUE(c.newly_taken) << kind.name;
        std::vector<uint32_t> shown = pixels_of(c.slot);
        EXPECT_TRUE(shown == full_composition()) << kind.name;
    }
    EXPECT_TRUE(alerts().empty());
}

TEST_F(Compose, MissingPreviousFrameAlertsAndDrawsEverything) {
    set_cell(1, 1, 'x', 0x2A);
    compose();
    show();
    frame_ring_reset();  // the previous frame is gone while the saved copies stay valid
    set_cell(2, 2, 'y', 0x3B);
    compose();
    FrameChoice c = show();
    ASSERT_GE(c.slot, 0);
    std::vector<uint32_t> got = pixels_of(c.slot);
    EXPECT_EQ(alerts(), std::vector<std::string>{"Text Screen Update: Failed to locate previous frame's data for comparison"});
    EXPECT_TRUE(got == full_composition());
}

TEST_F(Compose, CursorRowsTable) {
    struct Case {
        int32_t start, stop, cell_height, first, last;  // first > last: no rows
    };
    const Case cases[] = {
        {6,  7,  16, 13, 14},  // two bottom rows, the lowest row of a 16-row cell kept clear
        {0,  7,  16, 0,  15},  // rows 0 to the end
        {12, 13, 8,  6,  7},   // two bottom rows of an 8-row cell
        {4,  0,  16, 1,  0},   // stop 0 after a start: none
        {0,  0,  16, 0,  0},
        {4,  4,  16, 14, 14},  // one bottom row
        {4,  4,  8,  7,  7},
        {3,  3,  16, 3,  3},
        {1,  3,  16, 1,  3},
        {3,  1,  16, 1,  15},  // stop before start: from stop to the end
        {20, 10, 8,  1,  0},   // ... unless that starts below the cell
        {2,  3,  16, 2,  3},
        {2,  4,  16, 12, 14},  // three bottom rows
        {2,  9,  8,  2,  7},
        {3,  5,  14, 11, 13},
        {3,  9,  16, 8,  15},  // lower half
        {5,  9,  14, 7,  13},
    };
    for (const Case& c : cases) {
        CursorRows rows = cursor_rows(c.start, c.stop, c.cell_height);
        SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.stop) + " in " + std::to_string(c.cell_height));
        if (c.first > c.last) {
            EXPECT_GT(rows.first, rows.last);
        } else {
            EXPECT_EQ(rows.first, c.first);
            EXPECT_EQ(rows.last, c.last);
        }
    }
}

TEST_F(Compose, CursorCellFollowsWrapPending) {
    struct Case {
        int32_t column, row, wrap, cell_x, cell_y;
    };
    const Case cases[] = {
        {5,  3,  0, 4,  2},
        {5,  3,  1, 4,  2},
        {80, 3,  2, 0,  3},   // shown at the start of the next line
        {80, 25, 2, 79, 24},  // the last row has no next line: stays
    };
    const uint32_t fore = palette_256[7];
    const uint32_t back = palette_256[0];
    for (const Case& c : cases) {
        SCOPED_TRACE("cursor " + std::to_string(c.column) + "," + std::to_string(c.row) + " wrap " +
                     std::to_string(c.wrap));
        start_afresh();
        page.cursor_column = c.column;
        page.cursor_row = c.row;
        page.wrap_pending = c.wrap;
        page.cursor_visible = 1;
        page.cursor_start = 6;
        page.cursor_stop = 7;
        display_state.blink_counter = 8;  // cursor phase on
        compose();
        FrameChoice shown = show();
        ASSERT_GE(shown.slot, 0);
        std::vector<uint32_t> f = pixels_of(shown.slot);
        auto cursor = [](int32_t, int32_t r) { return r == 13 || r == 14; };
        auto blank = [](int32_t, int32_t) { return false; };
        EXPECT_EQ(cell_mismatches(f, 640, c.cell_x, c.cell_y, 8, 16, cursor, fore, back), 0);
        int others = 0;
        for (int32_t y = 0; y < 25; ++y) {
            for (int32_t x = 0; x < 80; ++x) {
                if (x != c.cell_x || y != c.cell_y) others += cell_mismatches(f, 640, x, y, 8, 16, blank, fore, back);
            }
        }
        EXPECT_EQ(others, 0);
    }
}

TEST_F(Compose, BlinkingAttributeWithAndWithoutBlinkEnabled) {
    set_cell(0, 0, 'A', 0x8F);
    const uint8_t* glyph = glyphs_8x16 + 'A' * 128;
    auto ink = [glyph](int32_t c, int32_t r) { return glyph[r * 8 + c] != 0; };
    auto compose_at = [](int32_t counter) {
        display_state.blink_counter = counter;
        compose();
        FrameChoice c = show();
        return c.newly_taken ? pixels_of(c.slot) : std::vector<uint32_t>{};
    };
    // Blinking on: colour 15 on colour 0, gone in the other half period.
    std::vector<uint32_t> visible = compose_at(0);
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(cell_mismatches(visible, 640, 0, 0, 8, 16, ink, palette_256[15], palette_256[0]), 0);
    std::vector<uint32_t> hidden = compose_at(8);
    ASSERT_FALSE(hidden.empty());
    EXPECT_EQ(cell_mismatches(hidden, 640, 0, 0, 8, 16, ink, palette_256[0], palette_256[0]), 0);
    EXPECT_FALSE(compose_at(15).size());  // same phase: nothing new
    EXPECT_EQ(cell_mismatches(compose_at(16), 640, 0, 0, 8, 16, ink, palette_256[15], palette_256[0]), 0);

    // Blinking off: the attribute's high bits are a background of 16 colours.
    display_state.text_blink_enabled = 0;
    display_state.previous_frame_valid = 0;
    for (int32_t counter : {0, 8}) {
        std::vector<uint32_t> f = compose_at(counter);
        ASSERT_FALSE(f.empty());
        EXPECT_EQ(cell_mismatches(f, 640, 0, 0, 8, 16, ink, palette_256[15], palette_256[8]), 0) << counter;
    }
}

TEST_F(Compose, EveryGlyphOfBothFontsPixelExact) {
    const std::vector<uint8_t> font8 = read_file("cp437-8x8.bin");
    const std::vector<uint8_t> font16 = read_file("cp437-8x16.bin");
    ASSERT_EQ(font8.size(), 2048u);
    ASSERT_EQ(font16.size(), 4096u);
    struct Case {
        int32_t font, cw, ch;
        const std::vector<uint8_t>* bits;
        int32_t glyph_rows, first_row;
    };
    const Case cases[] = {
        {8,  8,  8,  &font8,  8,  0},
        {9,  16, 8,  &font8,  8,  0},
        {14, 8,  14, &font16, 16, 1},  // rows 1 to 14 of the 16-row glyphs
        {15, 16, 14, &font16, 16, 1},
        {16, 8,  16, &font16, 16, 0},
        {17, 16, 16, &font16, 16, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE("font " + std::to_string(k.font));
        start_afresh();
        make_text_page(16, 16, k.font);
        for (int code = 0; code < 256; ++code) set_cell(code % 16, code / 16, uint8_t(code), 0x1E);
        compose();
        FrameChoice shown = show();
        ASSERT_GE(shown.slot, 0);
        std::vector<uint32_t> f = pixels_of(shown.slot);
        ASSERT_EQ(frame_ring.frames[shown.slot].width, 16 * k.cw);
        ASSERT_EQ(frame_ring.frames[shown.slot].height, 16 * k.ch);
        int bad_glyphs = 0;
        for (int code = 0; code < 256; ++code) {
            auto ink = [&](int32_t c, int32_t r) {
                uint8_t row = (*k.bits)[size_t(code) * k.glyph_rows + size_t(r + k.first_row)];
                int32_t gx = k.cw == 16 ? c / 2 : c;
                return (row >> (7 - gx)) & 1;
            };
            bad_glyphs += cell_mismatches(f, 16 * k.cw, code % 16, code / 16, k.cw, k.ch, ink, palette_256[14],
                                          palette_256[1]) != 0;
        }
        EXPECT_EQ(bad_glyphs, 0);
    }
}

TEST_F(Compose, TextCellsInALoadedFontShowItsMonochromeGlyphs) {
    std::string path = platform_find_font("DejaVuSansMono.ttf");
    ASSERT_FALSE(path.empty()) << "fonts-dejavu-core is not installed";
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int32_t object = rasteriser_load(bytes.data(), int64_t(bytes.size()), 18, font_monospace);
    ASSERT_NE(object, 0);
    const int32_t cw = rasteriser_fixed_width(object), ch = 18;
    ASSERT_GT(cw, 0);
    make_text_page(4, 2, 16);
    page.font = 32;
    page.font_object = object;
    page.font_width = cw;
    page.font_height = ch;
    // Code page 437 characters: a letter, a box corner (U+2554), a smile (U+263A), 0.
    const uint8_t codes[] = {'A', 0xC9, 0x01, 0x00};
    for (int i = 0; i < 4; ++i) set_cell(i, 1, codes[i], 0x1E);
    compose();
    FrameChoice shown = show();
    ASSERT_GE(shown.slot, 0);
    ASSERT_EQ(frame_ring.frames[shown.slot].width, 4 * cw);
    std::vector<uint32_t> f = pixels_of(shown.slot);
    for (int i = 0; i < 4; ++i) {
        RenderedGlyph g;
        ASSERT_TRUE(rasteriser_render_code_point(object, cp437_unicode[codes[i]], true, g));
        auto ink = [&](int32_t c, int32_t r) { return g.bitmap[size_t(r) * g.width + size_t(c)] != 0; };
        EXPECT_EQ(cell_mismatches(f, 4 * cw, i, 1, cw, ch, ink, palette_256[14], palette_256[1]), 0) << i;
    }
    // A font the rasteriser no longer has leaves its cells blank.
    rasteriser_free(object);
    std::vector<uint32_t> blank = full_composition();
    auto none = [](int32_t, int32_t) { return false; };
    EXPECT_EQ(cell_mismatches(blank, 4 * cw, 0, 1, cw, ch, none, palette_256[14], palette_256[1]), 0);
}

TEST_F(Compose, DirectColourPageComposesOnChangeOrRefresh) {
    make_pixel_page(64, 48, 32, 32);
    auto* px = reinterpret_cast<uint32_t*>(page.data);
    for (int i = 0; i < 64 * 48; ++i) px[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
    std::vector<uint32_t> expected(px, px + 64 * 48);

    compose();
    FrameChoice first = show();
    ASSERT_TRUE(first.newly_taken);
    EXPECT_TRUE(pixels_of(first.slot) == expected);

    compose();
    EXPECT_FALSE(show().newly_taken);
    EXPECT_EQ(display_state.latest_frame_number.load(), 2);

    display_state.frame_refresh_requested = 1;
    compose();
    FrameChoice refreshed = show();
    ASSERT_TRUE(refreshed.newly_taken);
    EXPECT_TRUE(pixels_of(refreshed.slot) == expected);
    EXPECT_EQ(display_state.frame_refresh_requested.load(), 0);

    px[64 * 48 - 1] = 0xFF00FF00;
    expected.back() = 0xFF00FF00;
    compose();
    FrameChoice changed = show();
    ASSERT_TRUE(changed.newly_taken);
    EXPECT_TRUE(pixels_of(changed.slot) == expected);
}

TEST_F(Compose, IndexedPageOfMode10ChangesColourEvery512Ms) {
    static int64_t now = 0;
    composer_state.clock_ms = [] { return now; };
    make_pixel_page(640, 350, 2, 10);
    page.palette[5] = 5;  // pixel value 1 shows code 5: grey in phase 0, white in phase 1
    std::memset(page.data, 1, page.data_size);

    int frames = 0;
    std::vector<uint32_t> colours;
    for (now = 0; now < 4096; now += 32) {
        compose();
        FrameChoice c = show();
        if (!c.newly_taken) continue;
        ++frames;
        colours.push_back(frame_colour(frame_ring.frames[c.slot], 1234));
    }
    EXPECT_EQ(frames, 8);
    ASSERT_EQ(colours.size(), 8u);
    for (size_t i = 0; i < colours.size(); ++i) EXPECT_EQ(colours[i], i % 2 ? 0xFFFFFFu : 0x808080u) << i;
}

TEST_F(Compose, PauseHiddenWindowNoPageAndAutoDisplayHandshakes) {
    display_state.display_pause = 1;
    compose();
    EXPECT_EQ(display_state.display_pause.load(), 2);
    EXPECT_EQ(display_state.latest_frame_number.load(), 0);  // the ring was not touched
    EXPECT_EQ(display_state.display_update_done.load(), 1);
    display_state.display_pause = 0;

    display_state.window_hidden = 1;
    display_state.display_update_done = 0;
    compose();
    EXPECT_EQ(display_state.latest_frame_number.load(), 0);
    EXPECT_EQ(display_state.display_update_done.load(), 1);
    display_state.window_hidden = 0;

    page_exists = false;
    display_state.auto_display = -1;
    compose();
    EXPECT_EQ(display_state.latest_frame_number.load(), 1);
    EXPECT_EQ(slots_in(slot_free), 3);
    EXPECT_EQ(display_state.auto_display.load(), 0);

    // Display on request with nobody composing in the background composes at once.
    page_exists = true;
    display_state.auto_display = 1;
    display_on_request();
    EXPECT_EQ(display_state.auto_display.load(), 0);
    EXPECT_EQ(slots_in(slot_ready), 1);
}

TEST_F(Compose, NoSlotToClaimAlertsAndLeavesTheFlags) {
    for (SoftwareFrame& f : frame_ring.frames) f.state = slot_shown;
    display_state.auto_display = -1;
    compose();
    EXPECT_EQ(alerts(), std::vector<std::string>{"Software frame buffer: Failed to find available frame"});
    EXPECT_EQ(display_state.auto_display.load(), -1);
    EXPECT_EQ(display_state.display_update_done.load(), 0);
}

}  // namespace
