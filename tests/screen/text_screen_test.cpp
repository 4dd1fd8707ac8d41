/*
 * Drives the runtime's text-screen statements and checks both the error each call leaves and the
 * screen state afterwards. The statements covered are console output, CLS by method on text and
 * pixel images, COLOR ranges by screen mode, LOCATE, and the print region. Each test works on the
 * fixture's current destination through dest(), with mark_rows and row_text to see which text rows
 * changed. Errors are read back with take_error: the cases expect 5 for any argument out of range
 * and 0 otherwise.
 */
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "print_fixture.h"
#include "runtime/core/flags.h"
#include "runtime/screen/console_image.h"
#include "runtime/screen/font_data.h"

namespace {

using TextScreenTest = PrintTest;

// ---------------------------------------------------------------- the console

// CLS, COLOR and LOCATE on the console image, with standard output on `fd` for the time.
void console_statements_to(int fd) {
    // Flushing first keeps text already buffered for the real standard output from landing in fd
    // after the dup2.
    std::fflush(stdout);
    // The saved copy lets standard output be restored once the statements are done; it is closed
    // right after so no descriptor leaks per call.
    int saved = dup(STDOUT_FILENO);
    dup2(fd, STDOUT_FILENO);
    // The last argument decides the line end: "a" with 0 leaves the cursor after it, "b" with 1
    // ends the line, which is what gives "ab\n".
    print_text(string_from_text("a", 1), 0);
    clear_screen(0, 0, 0);
    // Foreground 14 and background 1 show on a terminal as the sequences ESC[93m and ESC[44m.
    set_colours(14, 1, 0, colours_given_fore | colours_given_back);
    // Row 3, column 5 appears as ESC[3;5H.
    place_cursor(3, 5, 0, 0, 0, cursor_given_row | cursor_given_column);
    print_text(string_from_text("b", 1), 1);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
}

// A transcript in a file holds the printed text alone; a terminal gets the sequences.
TEST_F(TextScreenTest, ConsoleSequencesGoOnlyToATerminal) {
    // With the console image as destination, the statements write to standard output rather than
    // only to an in-memory page.
    dest_set(console_image_handle());

    const std::filesystem::path file = std::filesystem::temp_directory_path() / "varno-console-transcript.txt";
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    console_statements_to(fd);
    close(fd);
    std::ifstream in(file, std::ios::binary);
    // Only the printed characters reach the file: CLS, COLOR and LOCATE add no bytes when standard
    // output is not a terminal.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "ab\n");
    std::filesystem::remove(file);

    int master = -1, slave = -1;
    // The slave end stands in as a terminal for standard output, and the master end reads back
    // what it would show.
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    console_statements_to(slave);
    std::string shown;
    char buffer[256];
    pollfd p{master, POLLIN, 0};
    // The 200 ms timeout ends the loop once output stops. The expected text is 27 bytes, so the
    // cap of 30 only bounds the loop if more arrives.
    while (poll(&p, 1, 200) > 0) {
        ssize_t n = read(master, buffer, sizeof buffer);
        // End of file or a read error also ends the loop.
        if (n <= 0) break;
        shown.append(buffer, static_cast<size_t>(n));
        if (shown.size() >= 30) break;
    }
    close(master);
    close(slave);
    // The terminal's own output processing turns the line end into CR LF.
    EXPECT_EQ(shown, "a\x1b[2J\x1b[H\x1b[93m\x1b[44m\x1b[3;5Hb\r\n");
}

// ---------------------------------------------------------------- clear screen

TEST_F(TextScreenTest, ClearScreenBlanksByMethod) {
    // Rows 1, 24 and 25 are sampled: with no method or method 0 all are blanked, method 1 blanks
    // none of them on a text screen, and method 2 keeps the last row.
    const std::string blank(80, ' ');
    struct Case {
        const char* name;
        int32_t method, given;
        bool row1_blank, row24_blank, row25_blank;
    };
    const Case cases[] = {
        {"no method", 0, 0, true, true, true},
        {"method 0", 0, clear_screen_given_method, true, true, true},
        {"method 1", 1, clear_screen_given_method, false, false, false},
        {"method 2", 2, clear_screen_given_method, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // mark_rows fills row n with the n-th letter, so row 4 is all 'd' and row 11 all 'k'.
        mark_rows();
        // Moving the cursor away first makes the check for row 1, column 1 meaningful, even for
        // method 1.
        cursor_at(12, 40);
        clear_screen(c.method, 0, c.given);
        EXPECT_EQ(row_text(1) == blank, c.row1_blank);
        EXPECT_EQ(row_text(24) == blank, c.row24_blank);
        EXPECT_EQ(row_text(25) == blank, c.row25_blank);
        EXPECT_EQ(dest().cursor_row, 1);
        EXPECT_EQ(dest().cursor_column, 1);
    }

    // With a region of rows 5 to 10: those rows and the last row only.
    mark_rows();
    set_print_region(5, 10, 1);
    // Without a method only the region rows 5 to 10 and row 25 are blanked; rows 4 and 11 keep
    // their letters, and the cursor goes to the region's top row.
    clear_screen(0, 0, 0);
    EXPECT_EQ(row_text(4), std::string(80, 'd'));
    EXPECT_EQ(row_text(5), blank);
    EXPECT_EQ(row_text(10), blank);
    EXPECT_EQ(row_text(11), std::string(80, 'k'));
    EXPECT_EQ(row_text(25), blank);
    EXPECT_EQ(dest().cursor_row, 5);
}

TEST_F(TextScreenTest, ClearScreenChecksColourAndMethod) {
    // Mode 12 is a 640 by 480 pixel screen, as the last pixel index below shows.
    screen_statement(12, 0, 0, screen_given_mode);
    // Colour 300 is past mode 12's range and method 3 is past 2; both give error 5.
    clear_screen(0, 300, clear_screen_given_colour);
    EXPECT_EQ(take_error(), 5);
    clear_screen(3, 0, clear_screen_given_method);
    EXPECT_EQ(take_error(), 5);
    clear_screen(0, 9, clear_screen_given_colour);
    EXPECT_EQ(take_error(), 0);
    // The last pixel holding 9 shows the fill reached the whole screen.
    EXPECT_EQ(dest().pixels[640 * 480 - 1], 9);

    int32_t image = image_new(4, 4, 32, true);
    dest_set(image);
    dest().blend_off = 0;
    clear_screen(0, 0x12345678, clear_screen_given_colour);  // stored as given, not blended
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(pixel32(3, 3), 0x12345678u);
}

TEST_F(TextScreenTest, ClearScreenOnPixelImagesKeepsToTheViewPortOrTheRegion) {
    // Each 16-pixel text row covers pixel rows 16(n-1) to 16n-1, so row 2 ends at y = 31 and row 4
    // at y = 63.
    int32_t image = image_new(64, 64, 32, true);  // four rows of font 16
    dest_set(image);
    GraphicsState& g = dest().graphics;
    // The view port is the 10 by 10 square from (10, 20) to (19, 29), with its origin at its top
    // left corner.
    g.view_left = 10;
    g.view_top = 20;
    g.view_right = 19;
    g.view_bottom = 29;
    g.view_origin_x = 10;
    g.view_origin_y = 20;
    g.mapping = 1;
    struct Case {
        const char* name;
        int32_t method, given;
        uint32_t inside, outside, row_two;
    };
    constexpr uint32_t old = 0xFF000001, fill = 0xFF00FF00;
    const Case cases[] = {
        {"no method", 0, 0, fill, old, old},
        {"method 1", 1, clear_screen_given_method, fill, old, old},
        {"method 0", 0, clear_screen_given_method, fill, fill, fill},
        {"method 2", 2, clear_screen_given_method, fill, fill, fill},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every pixel is reset and the pen put at 0 so each case starts alike and the pen move can
        // be seen.
        fill32(old);
        g.pen_x = g.pen_y = 0;
        // The region is text rows 1 and 2, pixel rows 0 to 31.
        set_print_region(1, 2, 1);
        clear_screen(c.method, fill, c.given | clear_screen_given_colour);
        EXPECT_EQ(pixel32(10, 20), c.inside);
        EXPECT_EQ(pixel32(19, 29), c.inside);
        EXPECT_EQ(pixel32(9, 20), c.outside);
        EXPECT_EQ(pixel32(0, 31), c.row_two);      // text row 2: inside the region
        EXPECT_EQ(pixel32(63, 63), c.method == 0 && c.given ? fill : old);  // row 4
        // The pen goes to the view port's centre, except with method 2.
        EXPECT_EQ(g.pen_x, c.method == 2 ? 0 : 5);
    }

    // With a logical window the pen is the logical centre.
    g.mapping = 2;
    g.scale_x = g.scale_y = 10.0f / 100.0f;
    g.offset_x = g.offset_y = 5.0f;  // window -50..50 onto the 10-pixel view port
    // With no method the pen ends at logical 0, the window's centre, instead of the pixel offset
    // 5.
    clear_screen(0, fill, clear_screen_given_colour);
    EXPECT_NEAR(g.pen_x, 0.0f, 1e-4);
    EXPECT_NEAR(g.pen_y, 0.0f, 1e-4);
}

// ---------------------------------------------------------------- colours

TEST_F(TextScreenTest, ColoursByMode) {
    struct Case {
        int32_t mode;
        int32_t fore, back, border, given;
        int32_t error;
    };
    // The table gives each mode's limits: mode 0 takes foreground 0 to 31 and background 0 to 15,
    // mode 12 takes 0 to 15 and refuses a border, mode 13 takes 0 to 255, mode 9 background 0 to
    // 63, mode 10 foreground 0 to 3, and modes 1 and 2 refuse foreground 16 and 2.
    constexpr int32_t fb = colours_given_fore | colours_given_back;
    const Case cases[] = {
        {0, 31, 15, 99, fb | colours_given_border, 0},  // the border is ignored in mode 0
        {0, 32, 0, 0, fb, 5},
        {0, 0, 16, 0, fb, 5},
        {12, 15, 15, 0, fb, 0},
        {12, 16, 0, 0, colours_given_fore, 5},
        {12, 1, 1, 1, colours_given_border, 5},
        {13, 255, 255, 0, fb, 0},
        {13, 256, 0, 0, fb, 5},
        {9, 15, 63, 0, fb, 0},
        {9, 15, 64, 0, fb, 5},
        {10, 3, 8, 0, fb, 0},
        {10, 4, 0, 0, colours_given_fore, 5},
        {2, 2, 0, 0, colours_given_fore, 5},
        {1, 16, 0, 0, colours_given_fore, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " colours " << c.fore << ", " << c.back);
        screen_statement(c.mode, 0, 0, screen_given_mode);
        uint32_t fore_before = dest().fore_colour;
        set_colours(c.fore, c.back, c.border, c.given);
        EXPECT_EQ(take_error(), c.error);
        // A refused call changes nothing: the foreground colour stays as it was.
        if (c.error) {
            EXPECT_EQ(dest().fore_colour, fore_before);
        }
    }

    screen_statement(0, 0, 0, screen_given_mode);
    // Background 12 is kept as 4. Foreground 20 is 16 + 4, blinking red.
    set_colours(20, 12, 0, colours_given_fore | colours_given_back);
    EXPECT_EQ(dest().back_colour, 4u);
    print("x", 0);
    // The attribute is blink 0x80 + background 4 shifted left by 4 (0x40) + foreground 4, which
    // makes 0xC4.
    EXPECT_EQ(attribute_at(1, 1), 0xC4);  // blinking red on red

    screen_statement(9, 0, 0, screen_given_mode);
    // In mode 9 the background sets palette entry 0 to palette_64[63], while the background index
    // stays 0.
    set_colours(0, 63, 0, colours_given_back);
    EXPECT_EQ(dest().palette[0], palette_64[63]);
    EXPECT_EQ(dest().back_colour, 0u);

    screen_statement(1, 0, 0, screen_given_mode);
    // In mode 1 the first value sets palette entry 0; an odd second value sets entries 1 and 3 to
    // palette_256[3] and [7].
    set_colours(9, 1, 0, colours_given_fore | colours_given_back);
    EXPECT_EQ(dest().palette[0], palette_256[9]);
    EXPECT_EQ(dest().palette[1], palette_256[3]);
    EXPECT_EQ(dest().palette[3], palette_256[7]);
    // An even second value sets entry 2 to palette_256[4].
    set_colours(0, 2, 0, colours_given_back);
    EXPECT_EQ(dest().palette[2], palette_256[4]);
}

// ---------------------------------------------------------------- the cursor

TEST_F(TextScreenTest, RowFortyOnTheUntouchedScreenSwitchesToFiftyRows) {
    mark_rows();
    set_colours(14, 1, 0, colours_given_fore | colours_given_back);
    // Row 40 is past the 25 rows, but on an untouched screen it switches to 50 rows, keeping rows
    // 1 to 25 and the colours.
    place_cursor(40, 0, 0, 0, 0, cursor_given_row);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(dest().height, 50);
    EXPECT_EQ(dest().cursor_row, 40);
    EXPECT_EQ(row_text(1), std::string(80, 'a'));
    EXPECT_EQ(row_text(25), std::string(80, 'y'));
    EXPECT_EQ(row_text(26), std::string(80, ' '));
    EXPECT_EQ(dest().fore_colour, 14u);
    EXPECT_EQ(dest().back_colour, 1u);

    // Only once: the screen is no longer untouched.
    place_cursor(50, 0, 0, 0, 0, cursor_given_row);  // the last row is always allowed
    EXPECT_EQ(take_error(), 0);
    place_cursor(51, 0, 0, 0, 0, cursor_given_row);
    EXPECT_EQ(take_error(), 5);

    struct Case {
        const char* name;
        int32_t row;
        bool touch_first;
        int32_t error, height, untouched_after;
    };
    const Case cases[] = {
        {"row 51", 51, false, 5, 25, 0},
        {"after another screen statement", 40, true, 5, 25, 0},
        {"the last row of 25", 25, false, 0, 25, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh, untouched 25-row screen.
        screen_reset_for_tests();
        if (c.touch_first) screen_statement(0, 0, 0, screen_given_mode | screen_given_active);
        place_cursor(c.row, 0, 0, 0, 0, cursor_given_row);
        EXPECT_EQ(take_error(), c.error);
        EXPECT_EQ(dest().height, c.height);
        // Row 51 leaves the screen touched even though it fails, while a valid row 25 keeps it
        // untouched.
        EXPECT_EQ(image_table.screen_untouched, c.untouched_after);
    }
}

TEST_F(TextScreenTest, PlaceCursorChecksEveryArgumentFirst) {
    struct Case {
        int32_t row, column, visible, start, stop, given;
    };
    // The bad arguments are row 0, column 81, column 0, visible 2, start 32 and stop -1.
    const Case bad[] = {
        {0, 1, 0, 0, 0, cursor_given_row},
        {5, 81, 0, 0, 0, cursor_given_row | cursor_given_column},
        {5, 0, 0, 0, 0, cursor_given_row | cursor_given_column},
        {5, 5, 2, 0, 0, cursor_given_row | cursor_given_visible},
        {5, 5, 1, 32, 0, cursor_given_row | cursor_given_start},
        {5, 5, 1, 0, -1, cursor_given_row | cursor_given_stop},
    };
    for (const Case& c : bad) {
        place_cursor(c.row, c.column, c.visible, c.start, c.stop, c.given);
        EXPECT_EQ(take_error(), 5);
        // The cursor staying at row 1 shows no part of a refused call is applied.
        EXPECT_EQ(dest().cursor_row, 1);
    }
    // Visibility and shape go to every page of the screen.
    place_cursor(0, 0, 1, 2, 7, cursor_given_visible | cursor_given_start | cursor_given_stop);
    EXPECT_EQ(page(3).cursor_visible, 1);
    EXPECT_EQ(page(3).cursor_start, 2);
    EXPECT_EQ(page(3).cursor_stop, 7);

    // A held line stays held when the cursor statement gives no position.
    print(std::string(80, 'x'), 0);
    place_cursor(0, 0, 0, 0, 0, cursor_given_visible);
    EXPECT_EQ(dest().wrap_pending, 2);
    print("y", 0);
    EXPECT_EQ(row_text(2)[0], 'y');
}

TEST_F(TextScreenTest, PrintRegion) {
    // A top below the bottom and a bottom past row 25 are both refused.
    set_print_region(3, 2, 1);
    EXPECT_EQ(take_error(), 5);
    set_print_region(1, 26, 1);
    EXPECT_EQ(take_error(), 5);
    set_print_region(4, 9, 1);
    EXPECT_EQ(dest().region_top, 4);
    EXPECT_EQ(dest().region_bottom, 9);
    // Setting a region moves the cursor to its top row.
    EXPECT_EQ(dest().cursor_row, 4);
    set_print_region(0, 0, 0);  // the whole page, unlike a fresh one
    EXPECT_EQ(dest().region_top, 1);
    EXPECT_EQ(dest().region_bottom, 25);
    EXPECT_EQ(dest().cursor_row, 1);
}

}  // namespace
