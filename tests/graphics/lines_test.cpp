// Lines with styles, clipping, boxes and filled boxes.

#include <cmath>

#include "graphics_fixture.h"

namespace {

using LineTest = GraphicsTest;

// No `line_given_style` flag is passed, so the helper draws a solid line from the given first
// point.
void line(float x1, float y1, float x2, float y2, uint32_t colour) {
    draw_line(x1, y1, x2, y2, colour, line_kind_line, 0, line_given_first | line_given_colour);
}

// For (0, 0)-(3, 1), y is x / 3: 0.33 rounds to 0 at x = 1 and 0.67 rounds to 1 at x = 2.
TEST_F(LineTest, AShallowLineTakesItsRoundedRows) {
    set_mode(13);
    line(0, 0, 3, 1, 1);
    EXPECT_EQ(lit(), (Points{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
    fill_page(0);
    // Ties round away from zero: (0, 0)-(2, 1) passes y = 0.5 at x = 1.
    line(0, 0, 2, 1, 1);
    EXPECT_EQ(lit(), (Points{{0, 0}, {1, 1}, {2, 1}}));
}

TEST_F(LineTest, RandomLinesKeepTheirEndsAndAreTheSameBothWays) {
    set_mode(13);
    std::mt19937 random(7);
    // The ends may lie up to 40 pixels off the page on each side, so clipping is exercised too.
    std::uniform_int_distribution<int32_t> x(-40, 359), y(-40, 239);
    const PixelBox page{0, 0, 319, 199};
    for (int i = 0; i < 300; ++i) {
        int32_t x1 = x(random), y1 = y(random), x2 = x(random), y2 = y(random);
        SCOPED_TRACE(testing::Message() << "(" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ")");
        fill_page(0);
        line(float(x1), float(y1), float(x2), float(y2), 1);
        Points forward = lit();
        fill_page(0);
        line(float(x2), float(y2), float(x1), float(y1), 1);
        // Drawing from the other end must light exactly the same pixels, so rounding does not
        // depend on direction.
        ASSERT_EQ(lit(), forward);
        for (const Point& end : {Point{x1, y1}, Point{x2, y2}}) {
            // An end on the page must be lit, and an end off the page is never present in the set.
            ASSERT_EQ(forward.count(end), in_box(page, end.first, end.second) ? 1u : 0u);
        }
        // One pixel per step of the longer axis, as far as it lies on the page.
        int32_t length = std::max(std::abs(x2 - x1), std::abs(y2 - y1)) + 1;
        if (in_box(page, x1, y1) && in_box(page, x2, y2)) {
            ASSERT_EQ(forward.size(), size_t(length));
        }
    }
}

// The line is drawn once with no view port and once clipped to (40, 30)-(250, 170). The clipped
// result must match the unclipped pixels inside the box exactly, so clipping never moves where a
// line rounds.
TEST_F(LineTest, ClippingKeepsExactlyThePixelsOfTheWholeLineInsideTheViewPort) {
    set_mode(13);
    std::mt19937 random(11);
    std::uniform_int_distribution<int32_t> x(-200, 519), y(-200, 399);
    for (int i = 0; i < 200; ++i) {
        int32_t x1 = x(random), y1 = y(random), x2 = x(random), y2 = y(random);
        SCOPED_TRACE(testing::Message() << "(" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ")");
        set_view(0, 0, 0, 0, 0, 0, 0);
        fill_page(0);
        line(float(x1), float(y1), float(x2), float(y2), 1);
        Points whole = lit();
        fill_page(0);
        set_view(40, 30, 250, 170, 0, 0, view_given_corners | view_given_screen);
        line(float(x1), float(y1), float(x2), float(y2), 1);
        Points inside;
        for (const Point& p : whole) {
            if (p.first >= 40 && p.first <= 250 && p.second >= 30 && p.second <= 170) inside.insert(p);
        }
        ASSERT_EQ(lit(), inside);
    }
}

TEST_F(LineTest, AStyleStartsWithBitFifteenAndStaysAnchoredWhenClipped) {
    set_mode(13);
    // In style 0xF0F0, bits 15 to 12 are set, so the line shows four pixels on and four off,
    // repeating every 8 pixels from x = 10.
    draw_line(10, 5, 40, 5, 1, line_kind_line, 0xF0F0, line_given_first | line_given_colour | line_given_style);
    for (int32_t x = 10; x <= 40; ++x) EXPECT_EQ(pixel(x, 5), (x - 10) % 8 < 4 ? 1u : 0u) << x;
    // The same line with its first five pixels outside the view port.
    fill_page(0);
    // With the view port starting at x = 15, the on and off phase is still counted from the true
    // start at x = 10, not from the clip edge.
    set_view(15, 0, 319, 199, 0, 0, view_given_corners | view_given_screen);
    draw_line(10, 5, 40, 5, 1, line_kind_line, 0xF0F0, line_given_first | line_given_colour | line_given_style);
    for (int32_t x = 15; x <= 40; ++x) EXPECT_EQ(pixel(x, 5), (x - 10) % 8 < 4 ? 1u : 0u) << x;
    EXPECT_EQ(pixel(14, 5), 0u);
}

TEST_F(LineTest, StartAndEndComeFromThePenAndStep) {
    set_mode(13);
    // Plotting with colour 0 on a blank page leaves it blank but puts the pen at (10, 10).
    plot_point(10, 10, 0, point_given_colour);
    draw_line(0, 0, 20, 10, 2, line_kind_line, 0, line_given_colour);  // from the pen
    EXPECT_EQ(pixel(20, 10), 2u);
    EXPECT_FLOAT_EQ(state().pen_x, 20);
    // The first point relative to the pen, the second relative to the first.
    draw_line(5, 5, 3, 0, 3, line_kind_line, 0, line_given_first | line_given_first_step | line_given_second_step |
                                                   line_given_colour);
    EXPECT_EQ(painted(3), (Points{{25, 15}, {26, 15}, {27, 15}, {28, 15}}));
    EXPECT_FLOAT_EQ(state().pen_x, 28);
    EXPECT_FLOAT_EQ(state().pen_y, 15);
    EXPECT_EQ(dest().draw_colour, 3u);
    // A line kind of 3 is refused with error code 5.
    draw_line(0, 0, 1, 1, 1, 3, 0, line_given_first);
    EXPECT_EQ(take_error(), 5);
}

TEST_F(LineTest, FilledBoxesCoverExactlyTheirPixels) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int32_t> x(-30, 110), y(-30, 90);
    // The indexed pass clips to a view port of (5, 5)-(74, 54). The 32-bit pass uses an 80 by 60
    // image with no view port.
    for (bool deep : {false, true}) {
        if (deep) {
            truecolour(80, 60);
        } else {
            set_mode(13);
            set_view(5, 5, 74, 54, 0, 0, view_given_corners | view_given_screen);
        }
        uint32_t colour = deep ? 0xFF12AB34u : 9u;
        uint32_t background = deep ? 0xFF000000u : 0u;
        for (int i = 0; i < 100; ++i) {
            int32_t x1 = x(random), y1 = y(random), x2 = x(random), y2 = y(random);
            fill_page(background);
            draw_line(float(x1), float(y1), float(x2), float(y2), colour, line_kind_filled_box, 0,
                      line_given_first | line_given_colour);
            // `drawing_box` gives the clip rectangle, which in the 32-bit pass is the whole image.
            const PixelBox clip = drawing_box(dest());
            for (int32_t py = 0; py < dest().height; ++py) {
                for (int32_t px = 0; px < dest().width; ++px) {
                    // A pixel must be painted only if it lies both between the corners, in either
                    // order, and inside the clip.
                    bool inside = px >= std::min(x1, x2) && px <= std::max(x1, x2) && py >= std::min(y1, y2) &&
                                  py <= std::max(y1, y2) && in_box(clip, px, py);
                    ASSERT_EQ(pixel(px, py), inside ? colour : background)
                        << px << ", " << py << " box (" << x1 << ", " << y1 << ")-(" << x2 << ", " << y2 << ")";
                }
            }
        }
    }
}

TEST_F(LineTest, BoxOutlinesAreFourLinesAndFilledBoxesBlend) {
    set_mode(13);
    draw_line(2, 2, 6, 5, 4, line_kind_box, 0, line_given_first | line_given_colour);
    Points outline;
    // The outline of (2, 2)-(6, 5) is the 14 edge pixels of a 5 by 4 rectangle, with no interior
    // pixels.
    for (int32_t x = 2; x <= 6; ++x) outline.insert({x, 2}), outline.insert({x, 5});
    for (int32_t y = 2; y <= 5; ++y) outline.insert({2, y}), outline.insert({6, y});
    EXPECT_EQ(lit(), outline);

    truecolour(4, 4, 0xFF0000FFu);
    draw_line(0, 0, 3, 3, 0x80FF0000u, line_kind_filled_box, 0, line_given_first | line_given_colour);
    EXPECT_EQ(pixel(2, 2), 0xFF7F007Fu);
    // A fill whose alpha is 0 leaves the pixels as they were.
    draw_line(0, 0, 3, 3, 0x00FFFFFFu, line_kind_filled_box, 0, line_given_first | line_given_colour);
    EXPECT_EQ(pixel(2, 2), 0xFF7F007Fu);
    draw_line(0, 0, 3, 3, 0x40FFFFFFu, line_kind_filled_box, 0, line_given_first | line_given_colour);
    EXPECT_EQ(pixel(3, 3), blend_colour(0xFF7F007Fu, 0x40FFFFFFu));
}

TEST_F(LineTest, FarAwayEndsAreClippedWithoutTracingThem) {
    set_mode(13);
    // Ends a billion pixels off the page still light exactly the 320 pixels of row 100.
    line(-1e9f, 100, 1e9f, 100, 5);
    EXPECT_EQ(lit().size(), 320u);
    // The ends are near the largest float value; drawing between them must not set an error.
    line(-3e38f, -3e38f, 3e38f, 3e38f, 6);
    EXPECT_EQ(take_error(), 0);
}

TEST_F(LineTest, FarEndsKeepTheAngleOfTheWholeLine) {
    // The part of a line on the page lies on the line between its true ends, however far
    // off they are: each lit pixel within a pixel of it, one per column, none missing.
    struct Case {
        const char* what;
        bool tiny_window;
        float x1, y1, x2, y2;
    };
    const Case cases[] = {
        {"far end", false, 0, 0, 4e9f, 1e9f},
        {"both ends far", false, -4e9f, -1e9f + 100, 4e9f, 1e9f + 100},
        {"ends a trillion pixels off", false, -1e12f, -2.5e11f, 1e12f, 2.5e11f},
        // Logical window 1e-7 wide: an ordinary line maps to billions of pixels.
        {"tiny window", true, 0, 0, 1, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_mode(12);
        fill_page(0);
        if (c.tiny_window) set_window(0, 0, 1e-7f, 1e-7f, window_given_corners | window_given_screen);
        const GraphicsState& g = state();
        // When `g.mapping` is 2, logical coordinates are scaled and offset in doubles. Otherwise
        // the coordinates are used as they are.
        auto px = [&](double x) { return g.mapping == 2 ? x * g.scale_x + g.offset_x : x; };
        auto py = [&](double y) { return g.mapping == 2 ? y * g.scale_y + g.offset_y : y; };
        const double ax = px(c.x1), ay = py(c.y1), bx = px(c.x2), by = py(c.y2);
        line(c.x1, c.y1, c.x2, c.y2, 1);
        Points drawn = lit();
        // For the first case, the slope is 1e9 / 4e9, which is 0.25, so the line is shallow.
        const double slope = (by - ay) / (bx - ax);
        std::set<int32_t> columns;
        for (const Point& p : drawn) {
            // Every lit pixel must lie within one pixel, vertically, of the exact line through the
            // true ends.
            ASSERT_LE(std::fabs(p.second - (ay + (p.first - ax) * slope)), 1.0) << p.first << ", " << p.second;
            columns.insert(p.first);
        }
        // A shallow line: one pixel in each column where it crosses the page.
        size_t crossed = 0;
        // This counts the columns, from the left end onward, where the exact line lies within the
        // 480 rows of the page.
        for (int32_t x = 0; x < 640; ++x) {
            double y = ay + (x - ax) * slope;
            crossed += x >= std::min(ax, bx) && y >= 0 && y <= 479;
        }
        EXPECT_EQ(drawn.size(), columns.size());
        // One column fewer than this count is allowed, to cover rounding where the line meets the
        // page edge.
        EXPECT_GE(columns.size() + 1, crossed);
        // The line must cross more than 100 columns, so the checks above cover a real stretch of
        // it.
        EXPECT_GT(crossed, 100u);
    }
}

TEST_F(LineTest, AStyleStaysAnchoredToAFarStart) {
    // 0xFF00 from x = -1,000,000,000 (a multiple of 16 pixels away from x = 0): the page
    // sees the pattern as if the line started at x = 0.
    set_mode(12);
    // Style 0xFF00 gives eight pixels on and eight off, a period of 16. Because 1e9 is a multiple
    // of 16, the on run starts again at x = 0.
    draw_line(-1e9f, 7, 1e9f, 7, 1, line_kind_line, 0xFF00, line_given_first | line_given_colour | line_given_style);
    for (int32_t x = 0; x < 640; ++x) ASSERT_EQ(pixel(x, 7), x % 16 < 8 ? 1u : 0u) << x;
}

}  // namespace
