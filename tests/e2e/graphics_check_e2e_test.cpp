// The drawing statements translated by varno, in a real window: tests/e2e/programs/
// graphics_check.bas draws two pictures, and each is compared pixel by pixel with the
// page that the runtime's C++ operations, called here headless as the statements mean
// them, draw in this process.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "e2e/picture_check.h"
#include "e2e/program_runner.h"
#include "program/frame.h"
#include "program/statements.h"
#include "runtime/core/flags.h"
#include "runtime/graphics/draw_string.h"
#include "runtime/graphics/graphics.h"
#include "runtime/graphics/graphics_array.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/colours.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/screen/text_screen.h"
#include "runtime/strings/basic_string.h"

namespace {

BasicString* text(const char* chars) { return string_from_text(chars, int32_t(std::strlen(chars))); }

void box(float x1, float y1, float x2, float y2, uint32_t colour, int32_t kind) {
    draw_line(x1, y1, x2, y2, colour, kind, 0, line_given_first | line_given_colour);
}

// The first picture, statement by statement as graphics_check.bas has it.
void draw_mode12_picture(int16_t* sprite, int64_t sprite_bytes) {
    // Later statements draw over earlier ones, so the calls must keep the order of
    // graphics_check.bas.
    screen_statement(12, 0, 0, screen_given_mode);
    box(0, 0, 639, 479, 1, line_kind_filled_box);
    box(10, 10, 200, 120, 14, line_kind_box);
    box(20, 20, 190, 110, 4, line_kind_filled_box);
    draw_line(10, 130, 200, 130, 15, line_kind_line, 0xF0F0, line_given_first | line_given_colour | line_given_style);
    // Without line_given_first, the line starts from the graphics position the earlier statements
    // left behind.
    draw_line(0, 0, 300, 200, 10, line_kind_line, 0xAAAA, line_given_colour | line_given_style);
    // Both step flags make each corner relative to the point before it.
    draw_line(10, 10, 50, 20, 12, line_kind_box, 0,
              line_given_first | line_given_first_step | line_given_second_step | line_given_colour);
    plot_point(400, 50, 15, point_given_colour);
    // Only step is flagged, so the point is placed 5,5 from the last position in its default
    // colour.
    plot_point(5, 5, 0, point_given_step);
    plot_point_background(401, 50, 0, 0);

    draw_circle(320, 330, 50, 11, 0, 0, 0, circle_given_colour);
    flood_fill(320, 330, 9, 11, fill_given_colour | fill_given_border);
    draw_circle(320, 330, 80, 13, -0.5, -2, 0, circle_given_colour | circle_given_start | circle_given_end);
    draw_circle(320, 330, 100, 2, 1, 0.5, 0, circle_given_colour | circle_given_start | circle_given_end);
    // The aspect is passed as double(0.4f), the single-precision 0.4 that the program's constant
    // holds, not the double 0.4.
    draw_circle(150, 0, 40, 6, 0, 0, double(0.4f), circle_given_step | circle_given_colour | circle_given_aspect);
    draw_circle(100, 350, 50, 3, 0, 0, 2, circle_given_colour | circle_given_aspect);
    draw_circle(560, 400, 35, 15, 0, 0, 0, circle_given_colour);
    // Four bytes, the last one zero, are passed with length 4, so the tile keeps its zero byte.
    static const char tile[] = {char(0xAA), char(0x55), char(0xFF), char(0)};
    tile_fill(560, 400, string_from_text(tile, 4), 15, tile_given_tile | tile_given_border);

    draw_string(text("BM560,60 C14 R40 D40 L40 U40 BM+10,10 P13,14"));
    draw_string(text("TA45 C10 U30 TA0"));

    set_view(420, 100, 620, 250, 8, 15, view_given_corners | view_given_fill | view_given_border);
    // Logical coordinates 0–100 are mapped onto the 200×150 view. So the line, circle and point
    // below land inside the view's area.
    set_window(0, 0, 100, 100, window_given_corners);
    draw_line(10, 10, 90, 90, 14, line_kind_line, 0, line_given_first | line_given_colour);
    draw_circle(50, 50, 30, 12, 0, 0, 0, circle_given_colour);
    plot_point(50, 50, 15, point_given_colour);
    // With window_given_screen, y grows downward in the 0–50 mapping, so the box lies at the top
    // of the view.
    set_window(0, 0, 50, 50, window_given_corners | window_given_screen);
    box(0, 0, 25, 10, 13, line_kind_filled_box);
    set_window(0, 0, 0, 0, 0);
    // Zero flags clear the window and then the view, giving the whole screen back before the next
    // view is set.
    set_view(0, 0, 0, 0, 0, 0, 0);
    // view_given_screen keeps screen coordinates. The full-screen diagonal is clipped to the
    // 200×70 view.
    set_view(20, 400, 220, 470, 5, 0, view_given_corners | view_given_screen | view_given_fill);
    draw_line(0, 0, 639, 479, 14, line_kind_line, 0, line_given_first | line_given_colour);
    set_view(0, 0, 0, 0, 0, 0, 0);

    // The buffer is 601 int16s, 1202 bytes, for the 41×41 block taken at 290,300–330,340.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(sprite);
    graphics_get(290, 300, 330, 340, bytes, sprite_bytes, 0, 0);
    graphics_put(20, 250, bytes, sprite_bytes, put_pset, 0, 0);
    graphics_put(80, 250, bytes, sprite_bytes, put_preset, 0, 0);
    graphics_put(140, 250, bytes, sprite_bytes, put_xor, 0, 0);
    // XOR and then OR at the same spot, so the OR mixes into what the XOR left there.
    graphics_put(140, 250, bytes, sprite_bytes, put_or, 0, 0);
    graphics_put(200, 250, bytes, sprite_bytes, put_and, 0, 0);
    // BM sets the graphics position that the step PUT below is measured from.
    draw_string(text("BM260,250"));
    graphics_put(0, 60, bytes, sprite_bytes, put_xor, 9, put_given_step | put_given_transparent);
    // At 620,440 the 41-pixel block runs past the right and bottom edges. put_given_outside lets
    // this PUT draw there anyway.
    graphics_put(620, 440, bytes, sprite_bytes, put_pset, 0, put_given_outside);
    place_cursor(1, 2, 0, 0, 0, cursor_given_row | cursor_given_column);
    print_item(text("Graphics check"));
}

void draw_truecolour_picture() {
    int32_t page = image_new(640, 480, 32, true);
    screen_statement(page, 0, 0, screen_given_mode);
    clear_screen(0, make_rgb(16, 24, 48, 0, false), clear_screen_given_colour);
    box(40, 40, 300, 200, make_rgba(255, 0, 0, 255, 0, false), line_kind_filled_box);
    box(120, 100, 400, 300, make_rgba(0, 0, 255, 128, 0, false), line_kind_filled_box);
    draw_circle(450, 300, 90, make_rgb(255, 255, 0, 0, false), 0, 0, 0, circle_given_colour);
    flood_fill(450, 300, make_rgba(0, 255, 0, 100, 0, false), make_rgb(255, 255, 0, 0, false),
               fill_given_colour | fill_given_border);
    // With blending off, the white with alpha 64 replaces the pixels under it rather than mixing
    // with them. Blending is then turned back on for the rest.
    disable_blending(0, false);
    box(500, 40, 600, 140, make_rgba(255, 255, 255, 64, 0, false), line_kind_filled_box);
    enable_blending(0, false);
    // i runs 0–63, so red 0→252 and green 255→3 across x 100–163.
    for (int32_t i = 0; i <= 63; ++i) {
        plot_point(float(100 + i), 420, make_rgb(i * 4, 255 - i * 4, 128, 0, false), point_given_colour);
    }
    // The background 0xFF000000 is opaque black, which print_at_pixel uses behind the label.
    set_colours(int32_t(make_rgb(255, 200, 0, 0, false)), int32_t(0xFF000000u), 0,
                colours_given_fore | colours_given_back);
    print_at_pixel(10, 10, text("32-bit page"), 0, 0);
    // END shows its prompt on the bottom row of the visible page.
    dest_set(visible_get());
    int32_t rows = text_rows(*image_table.dest_record);
    set_print_region(rows, rows, 3);
    print_text(shared_empty_string, 1);
    static const char prompt[] = "Press any key to continue";
    print_bytes(reinterpret_cast<const uint8_t*>(prompt), sizeof prompt - 1, 0);
}

struct References {
    WindowPixels mode12, truecolour;
};

References draw_references() {
    static char name[] = "graphics_reference";
    static char* argv[] = {name, nullptr};
    // Headless drawing is switched on only while the references are drawn, and off again before
    // the real window is examined.
    platform_use_headless(true);
    runtime_prepare(1, argv);
    program_prologue();
    References r;
    // sizeof sprite, 1202 bytes, is what GET and PUT may use.
    static int16_t sprite[601];
    // A statement that failed would leave the rest of its picture undrawn.
    draw_mode12_picture(sprite, sizeof sprite);
    // A statement that failed leaves a pending error, so this check shows any picture drawn only
    // in part.
    EXPECT_EQ(runtime_flags.pending_error.load(), 0) << "in the mode 12 picture";
    r.mode12 = visible_page_pixels();
    draw_truecolour_picture();
    EXPECT_EQ(runtime_flags.pending_error.load(), 0) << "in the 32-bit picture";
    r.truecolour = visible_page_pixels();
    platform_use_headless(false);
    return r;
}

class GraphicsCheck : public ::testing::Test {
protected:
    void SetUp() override {
        d_ = test_display();
        if (!d_) GTEST_SKIP() << "no X display";
    }
    Display* d_ = nullptr;
};

TEST_F(GraphicsCheck, TheTranslatedStatementsDrawWhatTheRuntimeDrawsForThem) {
    const References expected = draw_references();
    // Every part of both pictures drew something: many pixels differ between them.
    EXPECT_GT(mismatches(expected.mode12, expected.truecolour), 100000);

    Program program(d_, VARNO_GRAPHICS_CHECK_PATH);
    ASSERT_TRUE(program.wait_for_window("Graphics check"));
    WindowPixels shown;
    // The window's screenshot is kept either way. The expected page is saved only when the match
    // failed, for comparison.
    bool first = wait_for_picture(d_, program.window(), expected.mode12, shown);
    keep_screenshot("graphics-check-mode12.png", shown);
    if (!first) keep_screenshot("graphics-check-mode12-expected.png", expected.mode12);
    ASSERT_TRUE(first) << mismatches(shown, expected.mode12) << " pixels differ from the mode 12 page";

    program.type("k");
    bool second = wait_for_picture(d_, program.window(), expected.truecolour, shown);
    keep_screenshot("graphics-check-32bit.png", shown);
    if (!second) keep_screenshot("graphics-check-32bit-expected.png", expected.truecolour);
    ASSERT_TRUE(second) << mismatches(shown, expected.truecolour) << " pixels differ from the 32-bit page";

    program.type("k");
    EXPECT_EQ(program.wait_for_exit(), 0);
}

}  // namespace
