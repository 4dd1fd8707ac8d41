// TAB, SPC and SCREEN: the Part's worked cases as tables, the printer page, files (through
// the file layer's column hook), and glyphs read back from pixel pages.

#include <gtest/gtest.h>

#include <string>

#include "print_fixture.h"
#include "runtime/core/errors.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/print_tabs.h"
#include "runtime/screen/printer.h"

namespace {

std::string text_of(const BasicString* s) {
    return s->length ? std::string(reinterpret_cast<const char*>(s->chars), static_cast<size_t>(s->length)) : "";
}

std::string spaces(int n) { return std::string(static_cast<size_t>(n), ' '); }

class PrintTabsTest : public PrintTest {
protected:
    void SetUp() override {
        PrintTest::SetUp();
        string_store_reset();
        strings_create_shared();
        print_tabs.file_column = nullptr;
    }
    void TearDown() override {
        print_tabs_reset();
        print_tabs.file_column = nullptr;
        PrintTest::TearDown();
    }
};

struct Case {
    int32_t cursor_column;
    int32_t argument;
    std::string result;
};

TEST_F(PrintTabsTest, TabOnATextPage) {
    const Case cases[] = {
        {1, 10, spaces(9)},        {20, 10, "\r" + spaces(9)}, {1, 0, ""},  {5, -5, "\r"},
        {1, 90, spaces(9)},        {10, 10, ""},               {1, 80, spaces(79)},
    };
    for (const Case& c : cases) {
        cursor_at(1, c.cursor_column);
        EXPECT_EQ(text_of(tab_function(c.argument)), c.result) << c.cursor_column << " " << c.argument;
    }
    for (int32_t bad : {32768, -32769}) {
        EXPECT_EQ(text_of(tab_function(bad)), "");
        EXPECT_EQ(take_error(), error_number(ErrorCode::overflow));
    }
}

TEST_F(PrintTabsTest, SpcOnATextPage) {
    const Case cases[] = {
        {75, 10, "\r" + spaces(4)}, {1, -3, ""}, {1, 85, spaces(5)}, {75, 6, spaces(6)}, {1, 0, ""},
    };
    for (const Case& c : cases) {
        cursor_at(1, c.cursor_column);
        EXPECT_EQ(text_of(space_function(c.argument)), c.result) << c.cursor_column << " " << c.argument;
    }
    space_function(40000);
    EXPECT_EQ(take_error(), error_number(ErrorCode::overflow));
}

// Standard output keeps its own column; a line there ends with a line feed.
TEST_F(PrintTabsTest, TheConsoleIsMeasuredByItsOwnColumn) {
    int32_t console = image_new(80, 25, 0, true);
    image_record(-console).is_console = 1;
    dest_set(console);
    testing::internal::CaptureStdout();
    print("abcdefgh", 0);
    std::string to_12 = text_of(tab_function(12)), back_to_4 = text_of(tab_function(4));
    std::string past_the_end = text_of(space_function(75)), five = text_of(space_function(5));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(to_12, spaces(3));
    EXPECT_EQ(back_to_4, "\n" + spaces(3));
    EXPECT_EQ(past_the_end, "\n" + spaces(3));
    EXPECT_EQ(five, spaces(5));
}

TEST_F(PrintTabsTest, TabAndSpcAfterAFullRowStartOnTheNextRow) {
    // A row printed to its last column holds its line end back: the next item starts the
    // next row, so TAB and SPC count from column 1 there.
    struct After {
        bool tab;
        int32_t argument;
        std::string result;
        int32_t lands_at;  // the column of the item printed next, on row 2
    };
    const After cases[] = {
        {true, 5, spaces(4), 5}, {true, 1, "", 1}, {false, 10, spaces(10), 11}, {false, 0, "", 1},
    };
    for (bool pixels : {false, true}) {
        for (const After& c : cases) {
            SCOPED_TRACE(testing::Message() << (pixels ? "pixel page " : "text page ") << (c.tab ? "TAB " : "SPC ")
                                            << c.argument);
            screen_statement(pixels ? 12 : 0, 0, 0, screen_given_mode);
            cursor_at(1, 1);
            print(std::string(80, '-'), 0);
            BasicString* blanks = c.tab ? tab_function(c.argument) : space_function(c.argument);
            EXPECT_EQ(text_of(blanks), c.result);
            print_text(blanks, 0);
            print("X", 0);
            EXPECT_EQ(dest().cursor_row, 2);
            EXPECT_EQ(dest().cursor_column, c.lands_at + 1);
        }
    }
}

TEST_F(PrintTabsTest, PixelPagesCountFontCells) {
    screen_statement(12, 0, 0, screen_given_mode);  // 640 pixels: 80 cells of 8
    cursor_at(1, 11);
    EXPECT_EQ(text_of(tab_function(15)), spaces(4));
    cursor_at(1, 78);
    EXPECT_EQ(text_of(space_function(5)), "\r" + spaces(2));
}

TEST_F(PrintTabsTest, FilesAreMeasuredByTheirColumn) {
    print_tabs.file_column = [](int32_t number) -> int64_t { return number == 1 ? 1 : number == 2 ? 8 : number == 3 ? 0 : -1; };
    print_tabs.print_target = 2;
    const std::pair<int32_t, std::string> cases[] = {
        {1, spaces(4)}, {2, "\r\n" + spaces(4)}, {9, spaces(4)},
    };
    for (const auto& [number, result] : cases) {
        print_tabs.print_file_number = number;
        EXPECT_EQ(text_of(tab_function(5)), result) << number;
    }
    // The screen device is measured as the screen; SPC never measures a file.
    print_tabs.print_file_number = 3;
    cursor_at(1, 20);
    EXPECT_EQ(text_of(tab_function(5)), "\r" + spaces(4));
    EXPECT_EQ(text_of(space_function(100)), spaces(100));
}

TEST_F(PrintTabsTest, PrinterPageIsMeasuredAndNotPrinted) {
    print_tabs.printing_to_printer = 1;
    int32_t before = image_table.dest_image;
    EXPECT_EQ(text_of(tab_function(5)), spaces(4));
    EXPECT_NE(print_state.printer_page.load(), 0);
    EXPECT_EQ(print_state.printer_page_dirty.load(), 0);
    EXPECT_EQ(print_state.printer_active.load(), 0);
    EXPECT_EQ(image_table.dest_image, before);
}

TEST_F(PrintTabsTest, ScreenReadsTextCells) {
    EXPECT_EQ(screen_read(1, 1, 0, false), 32u);
    EXPECT_EQ(screen_read(1, 1, 1, true), 7u);
    cursor_at(3, 5);
    set_colours(14, 1, 0, colours_given_fore | colours_given_back);
    print("Hi", 0);
    EXPECT_EQ(screen_read(3, 6, 0, true), static_cast<uint32_t>('i'));
    EXPECT_EQ(screen_read(3, 6, 1, true), 0x1Eu);
    for (auto [row, column] : {std::pair{0, 1}, {26, 1}, {1, 81}}) {
        EXPECT_EQ(screen_read(row, column, 0, false), 0u);
        EXPECT_EQ(take_error(), error_number(ErrorCode::illegal_function_call));
    }
}

TEST_F(PrintTabsTest, ScreenRecognisesGlyphsOnPixelPages) {
    for (int32_t font : {16, 14, 8}) {
        screen_statement(12, 0, 0, screen_given_mode);
        set_font(font, 0, false);
        cursor_at(2, 3);
        set_colours(14, 0, 0, colours_given_fore);
        print("A", 0);
        EXPECT_EQ(screen_read(2, 3, 0, false), 65u) << font;
        EXPECT_EQ(screen_read(2, 3, 1, true), 14u) << font;
        EXPECT_EQ(screen_read(2, 4, 0, false), 32u) << font;
        EXPECT_EQ(screen_read(2, 4, 1, true), 1u) << font;
    }
    // A cell whose pixels are no glyph.
    ImageRecord& d = dest();
    d.pixels[0] = 3;
    EXPECT_EQ(screen_read(1, 1, 0, false), 32u);
    EXPECT_EQ(screen_read(1, 1, 1, true), 0u);
    // Double-width fonts are not read back.
    set_font(17, 0, false);
    screen_read(1, 1, 0, false);
    EXPECT_EQ(take_error(), error_number(ErrorCode::illegal_function_call));
}

TEST_F(PrintTabsTest, ScreenTellsInkFromTheCellsBackground) {
    // Ink is what differs from the cell's background, whatever colour that is: a 32-bit
    // page's opaque black, an indexed page's blue, a background the text was printed on
    // before the colours changed. Blanks and cells never printed on are empty.
    struct Case {
        const char* what;
        bool truecolour;
        int32_t fore, back;       // COLOR before printing
        int32_t later_back;       // COLOR's background afterwards (-1: unchanged)
        uint32_t ink;             // the colour SCREEN reports
    };
    const Case cases[] = {
        {"32-bit page", true, 0, 0, -1, 0xFFFFFFFFu},
        {"32-bit page, own colours", true, int32_t(0xFFFFFF55u), int32_t(0xFF0000AAu), -1, 0xFFFFFF55u},
        {"blue background", false, 14, 1, -1, 14},
        {"printed on blue, background black since", false, 14, 1, 0, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.truecolour) {
            int32_t image = image_new(640, 480, 32, true);
            dest_set(image);
            source_set(image);
        } else {
            screen_statement(12, 0, 0, screen_given_mode);
        }
        if (c.fore || c.back) {
            set_colours(c.fore, c.back, 0, colours_given_fore | colours_given_back);
            clear_screen(0, 0, 0);
        }
        cursor_at(2, 3);
        print(std::string("A \xDB", 3), 0);
        if (c.later_back >= 0) set_colours(15, c.later_back, 0, colours_given_fore | colours_given_back);
        EXPECT_EQ(screen_read(2, 3, 0, false), 65u);
        EXPECT_EQ(screen_read(2, 3, 1, true), c.ink);
        EXPECT_EQ(screen_read(2, 5, 0, false), 219u);
        // A printed blank and a cell never printed on. (Once the background has changed,
        // a blank cell of the old one is a block of that colour as far as anyone can tell.)
        for (int32_t column : {4, 6}) {
            if (c.later_back >= 0) break;
            EXPECT_EQ(screen_read(2, column, 0, false), 32u) << column;
            EXPECT_EQ(screen_read(2, column, 1, true), 1u) << column;
        }
        EXPECT_EQ(take_error(), 0);
    }
}

}  // namespace
