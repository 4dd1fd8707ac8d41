// View ports, logical windows, the pen, points and pixel queries.

#include <cmath>

#include "graphics_fixture.h"
#include "runtime/graphics/draw_string.h"
#include "runtime/graphics/graphics_array.h"

namespace {

using ViewTest = GraphicsTest;

// Without a set_mode call the fixture's image is a text image, as the test's name says, and every
// graphics statement here must leave error 5 on it.
TEST_F(ViewTest, EveryStatementRefusesATextImage) {
    // A one-byte tile string for tile_fill. It lives outside the table because the table's lambdas
    // capture nothing.
    BasicString tile_text = view("\x0F");
    uint8_t array[16] = {1, 0, 1, 0};
    // Each entry pairs a name with a captureless lambda, so each lambda converts to a plain
    // function pointer. The name is streamed into the failure message.
    const std::pair<const char*, void (*)()> statements[] = {
        {"set_view", [] { set_view(0, 0, 1, 1, 0, 0, view_given_corners); }},
        {"set_window", [] { set_window(0, 0, 1, 1, window_given_corners); }},
        {"plot_point", [] { plot_point(1, 1, 1, point_given_colour); }},
        {"point_query", [] { point_query(0); }},
        {"point_colour", [] { point_colour(0, 0); }},
        {"draw_line", [] { draw_line(0, 0, 5, 5, 1, line_kind_line, 0, line_given_first); }},
        {"draw_circle", [] { draw_circle(5, 5, 3, 1, 0, 0, 0, 0); }},
        {"flood_fill", [] { flood_fill(1, 1, 1, 1, 0); }},
        {"draw_string", [] {
             BasicString s{};
             draw_string(&s);
         }},
        {"graphics_get", [] {
             uint8_t a[16];
             graphics_get(0, 0, 1, 1, a, sizeof a, 0, 0);
         }},
    };
    // take_error runs after each statement, so every error code is checked against the one
    // statement that raised it.
    for (const auto& [name, statement] : statements) {
        statement();
        EXPECT_EQ(take_error(), 5) << name;
    }
    // tile_fill and graphics_put use the locals tile_text and array, which captureless lambdas
    // cannot reach, so they are checked outside the loop.
    tile_fill(1, 1, &tile_text, 0, tile_given_tile);
    EXPECT_EQ(take_error(), 5);
    graphics_put(0, 0, array, sizeof array, put_pset, 0, 0);
    EXPECT_EQ(take_error(), 5);
}

TEST_F(ViewTest, AWindowWithoutScreenPutsTheLogicalOriginBottomLeft) {
    set_mode(12);
    // The view spans 200 by 200 pixels and the window 100 by 100 units, so one unit is two pixels
    // and logical y grows upwards.
    set_view(100, 50, 300, 250, 0, 0, view_given_corners);
    set_window(0, 0, 100, 100, window_given_corners);
    ASSERT_EQ(take_error(), 0);
    // Mapping 2 is a window without the screen flag; mapping 0 appears later as no window at all.
    EXPECT_EQ(state().mapping, 2);
    plot_point(0, 0, 9, point_given_colour);
    plot_point(100, 100, 10, point_given_colour);
    plot_point(50, 50, 11, point_given_colour);
    // Worked: logical (0,0) lands on the view's left and bottom pixels (100,250), and (100,100) on
    // its right and top (300,50). (50,50) lands halfway, at (200,150).
    EXPECT_EQ(pixel(100, 250), 9u);
    EXPECT_EQ(pixel(300, 50), 10u);
    EXPECT_EQ(pixel(200, 150), 11u);
    // Exactly three lit pixels means that each point drew one pixel and nothing else.
    EXPECT_EQ(lit().size(), 3u);
    // The pen stays logical; query 0 and 1 give it mapped through the window only.
    EXPECT_DOUBLE_EQ(point_query(2), 50);
    EXPECT_DOUBLE_EQ(point_query(3), 50);
    // Logical 50 at two pixels per unit is 100 pixels from the view's left and top edges.
    EXPECT_DOUBLE_EQ(point_query(0), 100);
    EXPECT_DOUBLE_EQ(point_query(1), 100);
    // An unknown query function answers 0 and raises error 5.
    EXPECT_DOUBLE_EQ(point_query(4), 0);
    EXPECT_EQ(take_error(), 5);
}

TEST_F(ViewTest, AScreenWindowGrowsDownwardsAndTheIdentityWindowIsNoWindow) {
    set_mode(13);
    // The window's corners map onto the image's corners, so 31 goes to pixel 319 and 19 goes to
    // 199. With the screen flag, y grows downwards.
    set_window(0, 0, 31, 19, window_given_corners | window_given_screen);
    plot_point(31, 19, 4, point_given_colour);
    EXPECT_EQ(pixel(319, 199), 4u);
    // The pen went into window coordinates and comes back as pixels.
    set_window(0, 0, 319, 199, window_given_corners | window_given_screen);
    EXPECT_EQ(state().mapping, 0);
    EXPECT_FLOAT_EQ(state().pen_x, 319);
    EXPECT_FLOAT_EQ(state().pen_y, 199);
    // A window of zero width (x1 equal to x2) is refused.
    set_window(0, 0, 0, 5, window_given_corners);
    EXPECT_EQ(take_error(), 5);
    // The screen flag without corners is refused.
    set_window(0, 0, 0, 0, window_given_screen);
    EXPECT_EQ(take_error(), 5);
}

TEST_F(ViewTest, AViewPortClipsAndMovesTheOriginUnlessScreenIsGiven) {
    set_mode(13);
    set_view(10, 20, 30, 40, 0, 0, view_given_corners);
    plot_point(0, 0, 1, point_given_colour);
    // The view origin is (10,20), so (21,5) is pixel (31,25), past the right edge 30, and is
    // clipped.
    plot_point(21, 5, 2, point_given_colour);  // x 31: outside
    EXPECT_EQ(pixel(10, 20), 1u);
    EXPECT_EQ(lit().size(), 1u);
    // The corners come reversed and are sorted: left 10, bottom 40. With the screen flag, points
    // keep absolute pixel coordinates.
    set_view(30, 40, 10, 20, 0, 0, view_given_corners | view_given_screen);
    EXPECT_EQ(state().view_left, 10);
    EXPECT_EQ(state().view_bottom, 40);
    plot_point(12, 22, 3, point_given_colour);
    // (5,5) lies outside the view 10..30 by 20..40, so only the first point of this pair draws.
    plot_point(5, 5, 3, point_given_colour);
    EXPECT_EQ(pixel(12, 22), 3u);
    EXPECT_EQ(lit().size(), 2u);
    // Without corners the whole image again, and no mapping.
    set_view(0, 0, 0, 0, 0, 0, 0);
    EXPECT_EQ(state().mapping, 0);
    EXPECT_EQ(state().view_right, 319);
    EXPECT_EQ(take_error(), 0);
}

TEST_F(ViewTest, ViewArgumentsOutsideTheImageAreRefused) {
    set_mode(13);
    // Corners must lie within 0..319 by 0..199. Each row breaks one bound by a single pixel.
    const int32_t corners[][4] = {{-1, 0, 10, 10}, {0, 0, 320, 10}, {0, 0, 10, 200}};
    for (const auto& c : corners) {
        set_view(c[0], c[1], c[2], c[3], 0, 0, view_given_corners);
        EXPECT_EQ(take_error(), 5);
    }
    // Fill without corners is refused; the view stays the whole image and nothing is drawn.
    set_view(0, 0, 0, 0, 1, 0, view_given_fill);
    EXPECT_EQ(take_error(), 5);
    EXPECT_EQ(state().view_right, 319);
    EXPECT_TRUE(lit().empty());
}

TEST_F(ViewTest, FillCoversTheViewPortAndTheBorderFramesIt) {
    set_mode(13);
    set_view(10, 20, 30, 40, 5, 6, view_given_corners | view_given_fill | view_given_border);
    // Every pixel is checked: colour 5 inside 10..30 by 20..40, colour 6 on the one-pixel ring
    // 9..31 by 19..41, and 0 elsewhere. ASSERT stops at the first mismatch.
    for (int32_t y = 0; y < 200; ++y) {
        for (int32_t x = 0; x < 320; ++x) {
            bool inside = x >= 10 && x <= 30 && y >= 20 && y <= 40;
            bool frame = !inside && x >= 9 && x <= 31 && y >= 19 && y <= 41;
            ASSERT_EQ(pixel(x, y), inside ? 5u : frame ? 6u : 0u) << x << ", " << y;
        }
    }
    // A frame at the image's edge is drawn only where it lies on the image.
    set_view(0, 0, 319, 199, 0, 7, view_given_corners | view_given_border);
    EXPECT_EQ(take_error(), 0);
}

TEST_F(ViewTest, ANewViewPortRefitsTheWindow) {
    set_mode(12);
    // The window is set before the view, so changing the view must refit it. Logical (-1,1)
    // becomes the view's top-left (0,0) and (1,-1) its bottom-right (99,99).
    set_window(-1, -1, 1, 1, window_given_corners);
    set_view(0, 0, 99, 99, 0, 0, view_given_corners);
    plot_point(-1, 1, 1, point_given_colour);
    plot_point(1, -1, 2, point_given_colour);
    EXPECT_EQ(pixel(0, 0), 1u);
    EXPECT_EQ(pixel(99, 99), 2u);
}

TEST_F(ViewTest, PointsStepFromThePenAndSetTheDrawColour) {
    set_mode(12);
    // Without the colour flag the point takes the current draw colour, which is 15 in this mode
    // here.
    plot_point(10, 10, 0, 0);
    EXPECT_EQ(pixel(10, 10), 15u);
    // The step is relative to the pen at (10,10): (10+5, 10-2) gives (15,8).
    plot_point(5, -2, 0, point_given_step);
    EXPECT_EQ(pixel(15, 8), 15u);
    plot_point_background(15, 8, 0, 0);
    EXPECT_EQ(pixel(15, 8), 0u);
    // The pixel keeps only the low four bits (0x1C becomes 0x0C), while the draw colour keeps the
    // full value given.
    plot_point(1, 1, 0x1C, point_given_colour);  // masked to the 16 colours
    EXPECT_EQ(pixel(1, 1), 0x0Cu);
    EXPECT_EQ(dest().draw_colour, 0x1Cu);
}

TEST_F(ViewTest, PointColourReadsTheSourceAndAnswersMinusOneOutsideItsViewPort) {
    truecolour(40, 30, 0xFF102030u);
    set_pixel(3, 4, 0x80FFFFFFu);
    // On a 32-bit image, point_colour returns the whole value, alpha included.
    EXPECT_DOUBLE_EQ(point_colour(3, 4), double(0x80FFFFFFu));
    // After the view is set, coordinates are view-relative. (0,0) is pixel (10,10); (11,0) is x
    // 21, past the right edge 20; (-1,5) lies left of the view. Both of these answer -1 without an
    // error.
    set_view(10, 10, 20, 20, 0, 0, view_given_corners);
    EXPECT_DOUBLE_EQ(point_colour(0, 0), double(0xFF102030u));
    EXPECT_DOUBLE_EQ(point_colour(11, 0), -1);
    EXPECT_DOUBLE_EQ(point_colour(-1, 5), -1);
    EXPECT_EQ(take_error(), 0);
}

TEST_F(ViewTest, PointsBlendOnThirtyTwoBitImages) {
    truecolour(8, 8, 0xFF0000FFu);
    plot_point(1, 1, 0x80FF0000u, point_given_colour);
    // A half-transparent red over opaque blue gives about half of each channel, with alpha staying
    // 0xFF.
    EXPECT_EQ(pixel(1, 1), 0xFF7F007Fu);
    // With blending off, the point is written as given, alpha included.
    disable_blending(0, false);
    plot_point(2, 2, 0x80FF0000u, point_given_colour);
    EXPECT_EQ(pixel(2, 2), 0x80FF0000u);
}

}  // namespace
