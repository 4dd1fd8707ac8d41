#include <chrono>
#include <thread>

#include "print_fixture.h"
#include "runtime/screen/font_data.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/screen_lock.h"

namespace {

// ---------------------------------------------------------------- text pages

TEST_F(PrintTest, EightyCharactersEndTheLineOnce) {
    const std::string line(80, 'x');
    // With the line end: exactly one new line.
    print(line, 1);
    EXPECT_EQ(dest().cursor_row, 2);
    EXPECT_EQ(dest().cursor_column, 1);
    EXPECT_EQ(dest().wrap_pending, 0);

    // Without it the line is held on column 80; an empty print with line end completes
    // it without a second blank line, and the next text starts on the next row.
    print(line, 0);
    EXPECT_EQ(dest().cursor_row, 2);
    EXPECT_EQ(dest().cursor_column, 80);
    EXPECT_EQ(dest().wrap_pending, 1);
    print("", 1);
    EXPECT_EQ(dest().cursor_row, 3);
    EXPECT_EQ(dest().cursor_column, 1);
    EXPECT_EQ(dest().wrap_pending, 0);

    print(line, 0);
    print("y", 0);
    EXPECT_EQ(row_text(4).substr(0, 2), "y ");
    EXPECT_EQ(dest().cursor_row, 4);
    EXPECT_EQ(dest().cursor_column, 2);

    // A long item wraps character by character.
    print(std::string(100, 'z'), 1);
    EXPECT_EQ(row_text(5).substr(0, 22), std::string(21, 'z') + " ");
    EXPECT_EQ(dest().cursor_row, 6);
}

TEST_F(PrintTest, ScrollingMovesOnlyThePrintRegion) {
    mark_rows();
    set_print_region(5, 10, 1);
    set_colours(14, 1, 0, colours_given_fore | colours_given_back);
    cursor_at(10, 1);
    print("new", 1);
    EXPECT_EQ(dest().cursor_row, 10);
    EXPECT_EQ(row_text(4), std::string(80, 'd'));
    EXPECT_EQ(row_text(5), std::string(80, 'f'));  // row 6 moved up
    EXPECT_EQ(row_text(9), "new" + std::string(77, 'j'));
    EXPECT_EQ(row_text(10), std::string(80, ' '));
    EXPECT_EQ(attribute_at(10, 80), 0x1E);  // the uncovered row has the current colours
    EXPECT_EQ(row_text(11), std::string(80, 'k'));
    EXPECT_EQ(row_text(25), std::string(80, 'y'));

    // A fresh page's region ends at row 24: printing on and on never scrolls row 25.
    screen_reset_for_tests();
    mark_rows();
    for (int i = 0; i < 40; ++i) print("line " + std::to_string(i), 1);
    EXPECT_EQ(row_text(23).substr(0, 8), "line 39 ");
    EXPECT_EQ(row_text(24), std::string(80, ' '));
    EXPECT_EQ(row_text(25), std::string(80, 'y'));
}

TEST_F(PrintTest, TabMovesToTheNextColumnOfEight) {
    struct Case {
        int32_t from, to;
    };
    const Case cases[] = {{1, 9}, {8, 9}, {9, 17}, {79, 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        screen_reset_for_tests();
        mark_rows();
        cursor_at(1, c.from);
        print("\t", 0);
        EXPECT_EQ(dest().cursor_column, c.to);
        EXPECT_EQ(row_text(1).substr(c.from - 1, c.to - c.from), std::string(c.to - c.from, ' '));
        EXPECT_EQ(row_text(1)[c.to - 1], c.to == 80 ? ' ' : 'a');
    }
    // A tab that runs to the edge ends the line there (and holds it when it is last).
    EXPECT_EQ(dest().wrap_pending, 1);
    EXPECT_EQ(dest().cursor_row, 1);
}

// A tab that passes the right edge of a page whose width is not a multiple of eight goes
// on printing spaces on the next row up to its next tab stop.
TEST_F(PrintTest, TabPastTheRightEdgeGoesOnToTheNextStop) {
    struct Case {
        int32_t width;  // columns of a text image, or pixels of a mode 13 image (font 8)
        bool text;
        int32_t from;
        const char* printed;
        int32_t row, column;    // the cursor afterwards
        const char* row1_tail;  // text images: row 1 from the tab's column on
        const char* row2_head;  // and the start of row 2 (marked 'b' before)
    };
    const Case cases[] = {
        {50, true, 49, "\t", 2, 9, "  ", "        b"},
        {50, true, 49, "\tX", 2, 10, "  ", "        Xb"},
        {50, true, 41, "\t", 1, 49, "        aa", "bb"},
        {96, false, 9, "\t", 2, 9, "", ""},  // 12 columns of 8 pixels
        {96, false, 9, "\tX", 2, 10, "", ""},
        // The control case: 80 is a multiple of eight, the stop is the edge itself.
        {80, true, 75, "\tX", 2, 2, "      ", "Xb"},
        // No stop on a row of five columns: the tab ends with the line.
        {5, true, 4, "\t", 2, 1, "  ", "bbbbb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << (c.text ? " columns, from " : " pixels, from ") << c.from
                                          << (c.printed[1] ? " tab and X" : " tab"));
        screen_reset_for_tests();
        int32_t image = c.text ? image_new(c.width, 5, 0, true) : image_new(c.width, 40, 13, true);
        dest_set(image);
        if (c.text) mark_rows();
        cursor_at(1, c.from);
        print(c.printed, 0);
        EXPECT_EQ(take_error(), 0);
        EXPECT_EQ(dest().cursor_row, c.row);
        EXPECT_EQ(dest().cursor_column, c.column);
        EXPECT_EQ(dest().wrap_pending, 0);
        if (c.text) {
            EXPECT_EQ(row_text(1).substr(c.from - 1), c.row1_tail);
            EXPECT_EQ(row_text(2).substr(0, std::string(c.row2_head).size()), c.row2_head);
        }
    }
}

TEST_F(PrintTest, ControlCharactersAsCommandsOrGlyphs) {
    const std::string codes = {7, 9, 10, 13, 28, 29, 30, 31};
    print_state.bell_ms = 0;
    set_control_chars(2);
    EXPECT_EQ(get_control_chars(), -1);
    print(codes, 0);
    EXPECT_EQ(row_text(1).substr(0, 8), codes);
    EXPECT_EQ(dest().cursor_column, 9);
    EXPECT_EQ(dest().cursor_row, 1);
    set_control_chars(1);
    EXPECT_EQ(get_control_chars(), 0);

    struct Case {
        int32_t row, column;
        char code;
        int32_t to_row, to_column;
    };
    const Case cases[] = {
        {24, 80, 28, 24, 80},  // right at the region's bottom-right: nothing
        {10, 80, 28, 11, 1},   // right at the end of a higher row: next row, no scrolling
        {25, 3, 28, 25, 4},
        {1, 1, 29, 1, 1},      // left at the region's top-left: nothing
        {25, 1, 29, 25, 1},    // left at column 1 below the region: nothing
        {5, 1, 29, 4, 80},
        {1, 5, 30, 1, 5},      // up at the top row: nothing
        {5, 5, 30, 4, 5},
        {24, 5, 31, 24, 5},    // down at the bottom row: nothing
        {5, 5, 31, 6, 5},
        {9, 9, 11, 1, 1},      // home
        {9, 9, 13, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << int(c.code) << " at " << c.row << "," << c.column);
        mark_rows();
        cursor_at(c.row, c.column);
        print(std::string(1, c.code), 0);
        EXPECT_EQ(dest().cursor_row, c.to_row);
        EXPECT_EQ(dest().cursor_column, c.to_column);
        EXPECT_EQ(row_text(24), std::string(80, 'x'));  // no scrolling
    }
}

TEST_F(PrintTest, BellLetsTheScreenLockGo) {
    print_state.bell_ms = 300;
    std::thread bell([] { print("\a", 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool locked = screen_lock().try_lock();
    if (locked) screen_lock().unlock();
    bell.join();
    EXPECT_TRUE(locked);
}

TEST_F(PrintTest, FormFeedClearsThePage) {
    mark_rows();
    cursor_at(7, 7);
    print("\f", 0);
    EXPECT_EQ(row_text(1), std::string(80, ' '));
    EXPECT_EQ(row_text(25), std::string(80, ' '));
    EXPECT_EQ(dest().cursor_row, 1);
    EXPECT_EQ(dest().cursor_column, 1);
}

TEST_F(PrintTest, CommaMovesToTheNextPrintZone) {
    struct Case {
        int32_t from, to, wrap_pending;
    };
    const Case cases[] = {{1, 15, 0}, {3, 15, 0}, {15, 29, 0}, {50, 57, 0}, {57, 80, 0}, {60, 80, 0}, {80, 80, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        cursor_at(3, c.from);
        next_print_zone();
        EXPECT_EQ(dest().cursor_row, 3);
        EXPECT_EQ(dest().cursor_column, c.to);
        EXPECT_EQ(dest().wrap_pending, c.wrap_pending);
    }
    // A held line: the comma starts the next line.
    next_print_zone();
    EXPECT_EQ(dest().cursor_row, 4);
    EXPECT_EQ(dest().cursor_column, 1);
    EXPECT_EQ(dest().wrap_pending, 0);
}

TEST_F(PrintTest, FitTextStartsANewLineOnlyWhenTheItemDoesNotFit) {
    struct Case {
        int32_t column, length, row_after;
    };
    const Case cases[] = {
        {1, 200, 1},  // never at column 1, however long the item
        {70, 11, 1},  // ends on column 80
        {71, 11, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        cursor_at(1, c.column);
        std::string item(static_cast<size_t>(c.length), 'i');
        BasicString s = view(item);
        fit_text(&s);
        EXPECT_EQ(dest().cursor_row, c.row_after);
    }
}

TEST_F(PrintTest, ConsoleOutputStopsAtAZeroByte) {
    int32_t console = image_new(80, 25, 0, true);
    image_record(-console).is_console = 1;
    dest_set(console);
    testing::internal::CaptureStdout();
    print(std::string("ab\0cd", 5), 1);
    print("tail", 0);
    clear_screen(0, 0, 0);
    std::string out = testing::internal::GetCapturedStdout();
    // Standard output is a file here: no terminal sequence for the clearing.
    EXPECT_EQ(out, "ab\ntail");
    EXPECT_EQ(image_record(-console).cursor_column, 1);  // the image itself is not written
    EXPECT_EQ(image_record(-console).pixels[0], 0x20);
}

// ---------------------------------------------------------------- pixel images

// Whether glyph pixel (x, y) of a character is ink in the 8 x 16 font.
bool ink16(uint8_t code, int x, int y) { return glyphs_8x16[code * 128 + y * 8 + x] != 0; }

TEST_F(PrintTest, PrintAtPixelDrawsAtTheGraphicsPositionWithoutMovingTheCursor) {
    constexpr uint32_t paper = 0xFF123456;
    int32_t image = image_new(200, 100, 32, true);
    dest_set(image);
    fill32(paper);
    dest().cursor_column = 3;
    dest().cursor_row = 2;
    std::string text = "AB";
    BasicString s = view(text);
    // Cut at the view port's right edge, in the middle of the second glyph.
    dest().graphics.view_right = 111;
    print_at_pixel(100, 50, &s, 0, 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(pixel32(100 + x, 50 + y), ink16('A', x, y) ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
            uint32_t second = x < 4 ? (ink16('B', x, y) ? 0xFFFFFFFFu : 0xFF000000u) : paper;
            EXPECT_EQ(pixel32(108 + x, 50 + y), second) << x << "," << y;
        }
    }
    EXPECT_EQ(pixel32(99, 50), paper);
    EXPECT_EQ(pixel32(100, 49), paper);
    EXPECT_EQ(pixel32(100, 66), paper);
    EXPECT_EQ(dest().cursor_column, 3);
    EXPECT_EQ(dest().cursor_row, 2);
    EXPECT_EQ(dest().graphics.pen_x, 100);

    // Relative to the pen, on a page named by handle: the destination comes back.
    int32_t other = image_new(200, 100, 32, true);
    dest_set(other);
    print_at_pixel(-100, 0, &s, image, at_pixel_given_relative | at_pixel_given_handle);
    EXPECT_EQ(dest_get(), other);
    EXPECT_EQ(image_record(-image).graphics.pen_x, 0);
    EXPECT_EQ(reinterpret_cast<uint32_t*>(image_record(-image).pixels)[50 * 200], 0xFF000000u);
}

TEST_F(PrintTest, PrintAtPixelOnATextPagePutsTheCursorBack) {
    cursor_at(3, 4);
    std::string text = "hi";
    BasicString s = view(text);
    print_at_pixel(10, 5, &s, 0, 0);
    EXPECT_EQ(row_text(5).substr(9, 2), "hi");
    EXPECT_EQ(dest().cursor_row, 3);
    EXPECT_EQ(dest().cursor_column, 4);
    print_at_pixel(10, 60, &s, 0, 0);  // a row off the page
    EXPECT_EQ(take_error(), 5);
}

TEST_F(PrintTest, GlyphsFollowThePrintMode) {
    int32_t image = image_new(64, 32, 13, true);
    dest_set(image);
    set_colours(4, 2, 0, colours_given_fore | colours_given_back);
    struct Case {
        int32_t statement_mode;  // set_print_mode: 1 both, 2 ink only, 3 background only
        uint8_t ink, paper;
    };
    const Case cases[] = {{1, 4, 2}, {2, 4, 9}, {3, 9, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement_mode);
        std::memset(dest().pixels, 9, 64 * 32);
        set_print_mode(c.statement_mode, 0, false);
        dest().cursor_column = 2;
        dest().cursor_row = 1;
        put_glyph('A');
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                bool ink = glyphs_8x8['A' * 64 + y * 8 + x] != 0;
                EXPECT_EQ(dest().pixels[y * 64 + 8 + x], ink ? c.ink : c.paper) << x << "," << y;
            }
        }
        EXPECT_EQ(dest().pixels[7], 9);
    }
}

TEST_F(PrintTest, PixelImagesWrapAndScrollByTextRows) {
    constexpr uint32_t paper = 0xFF123456;
    int32_t image = image_new(64, 48, 32, true);  // 8 columns, 3 rows of font 16; region rows 1-2
    dest_set(image);
    fill32(paper);
    set_colours(static_cast<int32_t>(0xFFFFFFFF), static_cast<int32_t>(0xFF0000FF), 0,
                colours_given_fore | colours_given_back);
    print("AAAAAAAA", 0);
    EXPECT_EQ(dest().wrap_pending, 1);
    EXPECT_EQ(dest().cursor_column, 8);
    print("BBBBBBBB", 1);  // the held line ends; the full line ends without a blank one
    print("C", 0);
    EXPECT_EQ(dest().cursor_row, 2);
    // Row 1 now holds the row of B's, row 2 the C and the blue background after it.
    auto glyph_colour = [](uint8_t code, int x, int y) { return ink16(code, x, y) ? 0xFFFFFFFFu : 0xFF0000FFu; };
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(pixel32(56 + x, y), glyph_colour('B', x, y)) << x << "," << y;
            EXPECT_EQ(pixel32(x, 16 + y), glyph_colour('C', x, y)) << x << "," << y;
            EXPECT_EQ(pixel32(8 + x, 16 + y), 0xFF0000FFu);
            EXPECT_EQ(pixel32(x, 32 + y), paper);  // the row below the region stays
        }
    }
}

TEST_F(PrintTest, DoubleWidthFontsDrawTheirGlyphAtTwiceTheWidth) {
    int32_t image = image_new(64, 32, 32, true);
    dest_set(image);
    set_font(17, 0, false);
    print("A", 0);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(pixel32(x, y), ink16('A', x / 2, y) ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
        }
    }
    EXPECT_EQ(dest().cursor_column, 2);
    EXPECT_EQ(glyph_advance('A'), 16);
}

TEST_F(PrintTest, LoadedFontsDrawNothingButKeepTheirRules) {
    // A proportional loaded font, as if the rasteriser had accepted one: its glyphs
    // cannot be rendered, so they draw nothing and advance by 0.
    int32_t image = image_new(256, 48, 32, true);
    dest_set(image);
    font_table.font_object[32] = 77;
    font_table.font_height[32] = 16;
    font_table.font_width[32] = 0;
    dest().font = 32;
    EXPECT_EQ(glyph_advance('A'), 0);
    print("A\t", 0);
    EXPECT_EQ(dest().cursor_column, 65);  // the tab's stop is the next 64-pixel multiple
    cursor_at(1, 200);
    print("\t", 0);  // no stop left on the line: next row
    EXPECT_EQ(dest().cursor_row, 2);
    EXPECT_EQ(dest().cursor_column, 1);
    next_print_zone();
    EXPECT_EQ(dest().cursor_column, 113);
    font_table.font_object[32] = 0;
}

}  // namespace
