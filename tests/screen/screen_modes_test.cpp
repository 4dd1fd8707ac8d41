/*
 * Tests the screen and width statements. A mode change builds page 0 and its sibling pages, with
 * their size, font, colours and place in emulated video memory. Width either picks a font that
 * fits a requested grid or switches to text mode. Further tests cover page selection, page
 * copying, a program image used as page 0, the printer width, and the hand-shake with a display
 * composer thread. Every test starts from the fixture's reset screen, and table-driven cases share
 * state within a test. For that reason each case reads its error through take_error, which clears
 * it for the next case.
 */
#include <atomic>
#include <cstring>
#include <thread>

#include "runtime/core/display_state.h"
#include "runtime/core/flags.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen_lock.h"
#include "screen_fixture.h"

namespace {

using ScreenModeTest = ScreenTest;

// set_mode passes the mode flag alone. set_width addresses device 0: the printer test uses 2 for
// the printer and expects error 5 for 1. text_rows_of divides the pixel height by the font's cell
// height; for example, 480 pixels give 60 rows with font 8 and 30 with font 16.
void set_mode(int32_t mode) { screen_statement(mode, 0, 0, screen_given_mode); }
void set_width(int32_t columns, int32_t rows, int32_t given) { width_statement(0, columns, rows, 0, 0, given); }
int32_t text_rows_of(const ImageRecord& r) { return r.height / font_cell_height(r.font); }

// Repeating mode 0 on an untouched screen keeps page 0's cells and the untouched flag, but giving
// any other argument clears the flag.
TEST_F(ScreenModeTest, ModeZeroAgainChangesNothing) {
    uint8_t* cells = page(0).pixels;
    cells[0] = 'X';
    set_mode(0);
    EXPECT_EQ(dest_get(), -2);
    EXPECT_EQ(page(0).pixels[0], 'X');
    EXPECT_EQ(image_table.screen_untouched, 1);
    EXPECT_EQ(take_error(), 0);
    // Anything more than the mode alone counts as touching the screen.
    screen_statement(0, 0, 0, screen_given_mode | screen_given_active);
    EXPECT_EQ(image_table.screen_untouched, 0);
}

// Cells are two bytes, a character then an attribute, and every page starts as 0x20, 0x07. The
// table expects 80 x 25 pages 4096 bytes apart and 80 x 60 pages 9600 apart, with only six of the
// 80 x 60 pages in memory. The remaining pages own their pixels.
TEST_F(ScreenModeTest, TextPagesLiveInEmulatedVideoMemory) {
    struct Case {
        int32_t columns, rows, given;
        int32_t font;
        int32_t page_bytes;
        int32_t pages_in_memory;
    };
    const Case cases[] = {
        {80, 25, width_given_columns,                    16, 4096, 8},
        {40, 25, width_given_columns,                    17, 2048, 8},
        {80, 50, width_given_columns | width_given_rows,  8, 8000, 8},
        {80, 60, width_given_rows,                        8, 9600, 6},
        {40, 43, width_given_columns | width_given_rows, 15, 3440, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
        set_width(c.columns, c.rows, c.given);
        EXPECT_EQ(take_error(), 0);
        EXPECT_EQ(page(0).width, c.columns);
        EXPECT_EQ(page(0).height, c.rows);
        for (int32_t i = 0; i < 8; ++i) {
            const ImageRecord& p = page(i);
            EXPECT_EQ(p.font, static_cast<uint32_t>(c.font));
            EXPECT_EQ(p.ownership & is_page, static_cast<uint32_t>(is_page));
            uint8_t* at = conventional_memory + text_video_memory + i * c.page_bytes;
            if (i < c.pages_in_memory) {
                EXPECT_EQ(p.pixels, at) << "page " << i;
            } else {
                EXPECT_TRUE(p.ownership & owns_pixels) << "page " << i;
            }
            EXPECT_EQ(p.pixels[0], 0x20);
            EXPECT_EQ(p.pixels[1], 0x07);
        }
    }
    // Writes to the emulated memory show on the page.
    set_width(80, 25, width_given_columns | width_given_rows);
    // Page 1 starts 4096 bytes in for 80 x 25, and its pixels alias that memory, so the write
    // shows up without any copy.
    conventional_memory[text_video_memory + 4096 + 2] = 'Q';
    EXPECT_EQ(page(1).pixels[2], 'Q');
}

// Giving only columns or only rows keeps the other from the previous grid: 40 columns from 80 x 43
// stay at 43 rows with font 15. A 100 x 37 grid keeps font 16. The print region always ends one
// row above the last.
TEST_F(ScreenModeTest, WidthPicksTheFontForTheGrid) {
    struct Case {
        int32_t from_columns, from_rows;
        int32_t columns, rows, given;
        int32_t columns_after, rows_after, font;
    };
    const Case cases[] = {
        {80, 25,  40,  0, width_given_columns,                    40, 25, 17},
        {80, 25,  80, 50, width_given_columns | width_given_rows, 80, 50,  8},
        {80, 43,  40,  0, width_given_columns,                    40, 43, 15},
        {80, 25,   0, 43, width_given_rows,                       80, 43, 14},
        {40, 25,   0, 50, width_given_rows,                       40, 50,  9},
        {80, 25, 100, 37, width_given_columns | width_given_rows, 100, 37, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows);
        set_width(c.from_columns, c.from_rows, width_given_columns | width_given_rows);
        set_width(c.columns, c.rows, c.given);
        EXPECT_EQ(take_error(), 0);
        EXPECT_EQ(page(0).width, c.columns_after);
        EXPECT_EQ(page(0).height, c.rows_after);
        EXPECT_EQ(page(0).font, static_cast<uint32_t>(c.font));
        EXPECT_EQ(page(0).region_bottom, c.rows_after - 1);
    }
}

// A graphics mode keeps the previous number of text rows when its height allows it. In mode 12, 60
// rows fit as 480 / 8, but 25 rows become 30 with font 16. Mode 9, at 350 pixels high, fits 43
// rows with font 8 and 25 rows with font 14.
TEST_F(ScreenModeTest, GraphicsModeKeepsTheTextGridOfTheScreenBefore) {
    struct Case {
        int32_t columns, rows, mode;
        int32_t text_rows;
    };
    const Case cases[] = {
        {80, 60, 12, 60},
        {80, 25, 12, 30},
        {80, 43,  9, 43},
        {80, 25,  9, 25},
        {80, 60, 11, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " x " << c.rows << " then mode " << c.mode);
        set_mode(0);
        set_width(c.columns, c.rows, width_given_columns | width_given_rows);
        set_mode(c.mode);
        EXPECT_EQ(take_error(), 0);
        EXPECT_EQ(text_rows_of(dest()), c.text_rows);
        EXPECT_EQ(dest().region_bottom, c.text_rows - 1);
    }
    // And back: text mode does not keep 60 rows, but it keeps 43.
    set_mode(0);
    EXPECT_EQ(page(0).height, 25);
    set_width(80, 43, width_given_rows);
    set_mode(9);
    set_mode(0);
    EXPECT_EQ(page(0).height, 43);
    EXPECT_EQ(page(0).font, 8u);
}

// Each mode has its own default foreground colour. Transparency is off (-1), the view port ends at
// width - 1 and the pen starts at mid-width. Unlisted modes and negative page numbers give error
// 5. A negative mode is read as an image handle, so -77, which names no image, gives 258 instead.
TEST_F(ScreenModeTest, ScreenModesBuildTheirPages) {
    struct Case {
        int32_t mode, width, height, font;
        uint32_t fore;
    };
    const Case cases[] = {
        { 1, 320, 200,  8,  3},
        { 2, 640, 200,  8,  1},
        { 7, 320, 200,  8, 15},
        { 8, 640, 200,  8, 15},
        { 9, 640, 350, 14, 15},
        {10, 640, 350, 14,  3},
        {11, 640, 480, 16,  1},
        {12, 640, 480, 16, 15},
        {13, 320, 200,  8, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        set_mode(c.mode);
        EXPECT_EQ(take_error(), 0);
        const ImageRecord& p = page(0);
        EXPECT_EQ(p.compat_mode, c.mode);
        EXPECT_EQ(p.width, c.width);
        EXPECT_EQ(p.height, c.height);
        EXPECT_EQ(p.font, static_cast<uint32_t>(c.font));
        EXPECT_EQ(p.fore_colour, c.fore);
        EXPECT_EQ(p.transparent_colour, -1);
        EXPECT_EQ(p.graphics.view_right, c.width - 1);
        EXPECT_EQ(p.graphics.pen_x, c.width / 2);
        EXPECT_EQ(image_table.visible_record, &p);
    }
    // Mode 13 draws straight into emulated memory; a second page shares page 0's palette.
    EXPECT_EQ(page(0).pixels, conventional_memory + graphics_video_memory);
    EXPECT_EQ(page(1).palette, page(0).palette);
    EXPECT_FALSE(page(1).ownership & owns_palette);

    for (int32_t bad : {3, 4, 5, 6, 14, 32, 256}) {
        set_mode(bad);
        EXPECT_EQ(take_error(), 5) << bad;
    }
    screen_statement(0, -1, 0, screen_given_active);
    EXPECT_EQ(take_error(), 5);
    screen_statement(0, 0, -1, screen_given_visible);
    EXPECT_EQ(take_error(), 5);
    set_mode(-77);
    EXPECT_EQ(take_error(), 258);
}

// Pages 8 and 9 are allocated when first named, outside conventional memory, so page_count rises
// to 10. Changing mode frees them and page_count falls back to 1.
TEST_F(ScreenModeTest, PagesAboveSevenAreMadeOnFirstUseOutsideVideoMemory) {
    screen_statement(0, 9, 8, screen_given_active | screen_given_visible);
    EXPECT_EQ(take_error(), 0);
    const ImageRecord& p9 = page(9);
    EXPECT_EQ(image_table.dest_record, &p9);
    EXPECT_EQ(image_table.visible_record, &page(8));
    EXPECT_EQ(image_table.page_count, 10);
    EXPECT_EQ(p9.width, 80);
    EXPECT_EQ(p9.height, 25);
    EXPECT_TRUE(p9.ownership & owns_pixels);
    EXPECT_TRUE(p9.pixels < conventional_memory || p9.pixels >= conventional_memory + conventional_memory_size);
    EXPECT_EQ(p9.pixels[0], 0x20);
    // A new mode frees them again.
    int32_t slot = image_table.page_table[9];
    set_mode(12);
    EXPECT_FALSE(image_record(slot).in_use);
    EXPECT_EQ(image_table.page_count, 1);
}

// The newly active page gets the mode's default foreground, 15 in mode 12, rather than the 4 set
// before, but it copies the pen position from the previous page. The visible page stays page 0.
TEST_F(ScreenModeTest, PageSelectionResetsColoursAndCopiesTheGraphicsState) {
    set_mode(12);
    dest().fore_colour = 4;
    dest().graphics.pen_x = 11;
    screen_statement(0, 2, 0, screen_given_active | screen_given_visible);
    EXPECT_EQ(dest_get(), -image_table.page_table[2]);
    EXPECT_EQ(dest().fore_colour, 15u);
    EXPECT_EQ(dest().graphics.pen_x, 11);
    EXPECT_EQ(visible_get(), -image_table.page_table[0]);
    EXPECT_EQ(image_table.last_active_page, 2);
}

// The target must be at least as large and hold at least as many colours, so 16 colours may go
// onto 256 but not the reverse. A missing target such as -99 fails, while copying a page onto
// itself succeeds.
TEST_F(ScreenModeTest, CopyPageNeedsAMatchingTarget) {
    set_mode(12);
    page(0).pixels[5] = 9;
    copy_page(0, 1);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(page(1).pixels[5], 9);

    int32_t wide = image_new(640, 480, 256, true);
    int32_t small = image_new(320, 200, 256, true);
    struct Case {
        int32_t from, to, error;
    };
    const Case cases[] = {
        {   0, wide, 0},    // 16 colours onto 256
        {wide,    0, 5},    // 256 colours onto 16
        {   0, small, 5},
        {   0,  -99, 5},
        {   0,    0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        copy_page(c.from, c.to);
        EXPECT_EQ(take_error(), c.error);
    }
    EXPECT_EQ(image_record(-wide).pixels[5], 9);
}

// While the image is page 0 it cannot be freed (error 5). The next mode releases it from that role
// but leaves it in use, and then freeing it succeeds. Setting the mode to the handle of page 1
// fails.
TEST_F(ScreenModeTest, AProgramImageBecomesPageZeroAndSurvivesTheNextMode) {
    int32_t image = image_new(200, 100, 32, true);
    set_mode(image);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(visible_get(), image);
    EXPECT_EQ(image_table.page0_is_image, 1);
    image_free(image, true);
    EXPECT_EQ(take_error(), 5);  // a page now

    // A second page of the screen cannot take over page 0.
    set_mode(0);
    screen_statement(0, 1, 0, screen_given_active | screen_given_visible);
    set_mode(dest_get());
    EXPECT_EQ(take_error(), 5);

    EXPECT_TRUE(image_record(-image).in_use);
    EXPECT_FALSE(image_record(-image).ownership & is_page);
    image_free(image, true);
    EXPECT_EQ(take_error(), 0);
}

// On a 32-bit screen, width resizes in pixels: 100 x 30 cells of 8 x 16 give 800 x 480. It frees
// page 2 and makes the image the destination again. Zero columns, or no flags at all, give error
// 5.
TEST_F(ScreenModeTest, WidthResizesA32BitScreenAndDropsItsOtherPages) {
    int32_t image = image_new(640, 400, 32, true);
    set_mode(image);
    screen_statement(0, 2, 0, screen_given_active | screen_given_visible);
    dest().fore_colour = 0xFF00FF00;
    int32_t page2 = image_table.page_table[2];
    set_width(100, 30, width_given_columns | width_given_rows);
    EXPECT_EQ(take_error(), 0);
    EXPECT_FALSE(image_record(page2).in_use);
    EXPECT_EQ(dest_get(), image);
    EXPECT_EQ(dest().width, 800);
    EXPECT_EQ(dest().height, 480);
    EXPECT_EQ(dest().graphics.view_right, 799);
    EXPECT_EQ(dest().region_bottom, 29);

    set_width(0, 0, width_given_columns);
    EXPECT_EQ(take_error(), 5);
    set_width(0, 0, 0);
    EXPECT_EQ(take_error(), 5);
}

// When the current mode's height can fit the asked rows with another font, the mode stays and the
// font changes. Otherwise the screen switches to text mode, as with 25 rows in mode 12, which
// gives font 16. Grids that fit neither way, such as 33 columns or 80 x 31, give error 5 and leave
// mode 12 with font 16.
TEST_F(ScreenModeTest, WidthOnIndexedPagesSwitchesFontOrGoesToTextMode) {
    struct Case {
        int32_t mode;
        int32_t columns, rows, given;
        int32_t mode_after;
        int32_t font_after;  // text mode: the page's font
        int32_t error;
    };
    const Case cases[] = {
        {12,  0, 60, width_given_rows,                        12,  8, 0},
        {12,  0, 30, width_given_rows,                        12, 16, 0},
        { 9, 80,  0, width_given_columns,                      9, 14, 0},
        { 9,  0, 43, width_given_rows,                         9,  8, 0},
        {13, 40, 25, width_given_columns | width_given_rows,  13,  8, 0},
        {12,  0, 25, width_given_rows,                         0, 16, 0},
        {13, 80,  0, width_given_columns,                      0, 16, 0},
        {12, 40, 50, width_given_columns | width_given_rows,   0,  9, 0},
        {12, 33,  0, width_given_columns,                     12, 16, 5},
        {12, 80, 31, width_given_columns | width_given_rows,  12, 16, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ": " << c.columns << " x " << c.rows);
        set_mode(c.mode);
        set_width(c.columns, c.rows, c.given);
        EXPECT_EQ(take_error(), c.error);
        EXPECT_EQ(page(0).compat_mode, c.mode_after);
        EXPECT_EQ(page(0).font, static_cast<uint32_t>(c.font_after));
    }
}

// Widths of 1 and 132 are accepted. A width of 0 or 256, or a rows value given with the columns,
// gives error 5 and keeps the old width. Device 1 is rejected. None of these changes clears
// screen_untouched.
TEST_F(ScreenModeTest, PrinterWidth) {
    struct Case {
        int32_t columns, given, error, width_after;
    };
    const Case cases[] = {
        {132, width_given_columns,                    0, 132},
        {  0, width_given_columns,                    5, 132},
        {256, width_given_columns,                    5, 132},
        { 40, width_given_columns | width_given_rows, 5, 132},
        {  1, width_given_columns,                    0, 1},
    };
    EXPECT_EQ(image_table.printer_width, 80);
    for (const Case& c : cases) {
        width_statement(2, c.columns, 10, 0, 0, c.given);
        EXPECT_EQ(take_error(), c.error);
        EXPECT_EQ(image_table.printer_width, c.width_after);
    }
    width_statement(1, 80, 0, 0, 0, width_given_columns);
    EXPECT_EQ(take_error(), 5);
    EXPECT_EQ(image_table.screen_untouched, 1);
}

// A stand-in composer on another thread: acknowledges holds and reads the visible page
// under the screen lock as the real one does.
TEST_F(ScreenModeTest, ModeChangesWaitForTheComposer) {
    // With display_thread_started set, each mode change waits for the composer. The thread
    // acknowledges each request by moving display_pause from 1 to 2, and it reads the visible page
    // under the screen lock, as a composer would. Four mode changes and one width make five
    // acknowledgements. Afterwards display_pause is back to 0 and previous_frame_valid is cleared.
    runtime_flags.display_thread_started.store(1);
    display_state.auto_display.store(1);
    std::atomic<bool> stop{false};
    std::atomic<int> acknowledged{0};
    std::thread composer([&] {
        while (!stop.load()) {
            int32_t expected = 1;
            if (display_state.display_pause.compare_exchange_strong(expected, 2)) ++acknowledged;
            {
                ScreenLock guard(screen_lock());
                const ImageRecord* r = visible_page_record();
                if (r && r->in_use) (void)r->pixels[0];
            }
            std::this_thread::yield();
        }
    });
    for (int32_t mode : {12, 0, 13, 0}) set_mode(mode);
    set_width(80, 50, width_given_columns | width_given_rows);
    stop.store(true);
    composer.join();
    runtime_flags.display_thread_started.store(0);
    EXPECT_EQ(acknowledged.load(), 5);
    EXPECT_EQ(display_state.display_pause.load(), 0);
    EXPECT_EQ(display_state.previous_frame_valid.load(), 0);
    EXPECT_EQ(page(0).height, 50);
}

}  // namespace
