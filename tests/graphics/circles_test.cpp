// Circles, ellipses and arcs.

#include <chrono>
#include <cmath>
#include <set>
#include <vector>

#include "graphics_fixture.h"

namespace {

using CircleTest = GraphicsTest;

// Checks circle drawing on mode 12 and mode 13 pages by collecting the lit pixels with lit and
// measuring them. around shifts the pixels to the centre, extent gives their width and height, and
// neighbours counts adjacent lit pixels to test that a curve is closed, one pixel thin and
// unbroken. The tests cover symmetry, the mode's aspect, arcs with and without radius lines,
// refused angles, clipping to a view port, curves of huge radius and circles in a logical window.
constexpr double two_pi = 6.283185307179586;

int32_t neighbours(const Points& points, const Point& p) {
    int32_t n = 0;
    for (int32_t dy = -1; dy <= 1; ++dy) {
        for (int32_t dx = -1; dx <= 1; ++dx) {
            // Counts the eight surrounding positions, so on a closed curve one pixel thin each
            // pixel has exactly two.
            if ((dx || dy) && points.count({p.first + dx, p.second + dy})) ++n;
        }
    }
    return n;
}

// The points relative to a centre.
Points around(const Points& points, int32_t cx, int32_t cy) {
    Points out;
    for (const Point& p : points) out.insert({p.first - cx, p.second - cy});
    return out;
}

Point extent(const Points& points) {
    int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
    for (const Point& p : points) {
        left = std::min(left, p.first), right = std::max(right, p.first);
        top = std::min(top, p.second), bottom = std::max(bottom, p.second);
    }
    // Both sizes count pixels inclusively: points from -3 to 3 give 7.
    return {right - left + 1, bottom - top + 1};
}

TEST_F(CircleTest, CirclesAreTheSameInAllEightOctantsClosedAndThin) {
    set_mode(12);
    // Radii 1, 4, 7, and so on up to 229.
    for (int32_t r = 1; r <= 230; r += 3) {
        SCOPED_TRACE(testing::Message() << "radius " << r);
        fill_page(0);
        draw_circle(320, 240, r, 0, 0, 0, 0, 0);
        Points c = around(lit(), 320, 240);
        // A radius r covers -r to r on both axes, so r = 10 gives 21 by 21.
        EXPECT_EQ(extent(c), Point(2 * r + 1, 2 * r + 1));
        for (const Point& p : c) {
            // Mirrored across both axes and both diagonals.
            const Point mirrors[] = {{-p.first, p.second}, {p.first, -p.second}, {p.second, p.first},
                                     {-p.second, -p.first}};
            for (const Point& m : mirrors) ASSERT_TRUE(c.count(m)) << p.first << ", " << p.second;
            // Every pixel joins two others and no more: a closed line one pixel thin.
            if (r > 1) {
                ASSERT_EQ(neighbours(c, p), 2) << p.first << ", " << p.second;
            }
            double distance = std::hypot(p.first, p.second);
            // Each lit pixel lies less than one pixel from the true radius.
            ASSERT_LT(std::fabs(distance - r), 1.0);
        }
    }
}

TEST_F(CircleTest, TheModeSetsTheAspect) {
    set_mode(13);
    draw_circle(160, 100, 100, 0, 0, 0, 0, 0);
    // In mode 13 a radius of 100 spans 201 columns but only 167 rows, a vertical radius of 83.
    EXPECT_EQ(extent(lit()), Point(201, 167));
    fill_page(0);
    // With an aspect of 2 the radius runs vertically: 101 rows, and 51 columns for a horizontal
    // radius of 25.
    draw_circle(160, 100, 50, 0, 0, 0, 2, circle_given_aspect);
    EXPECT_EQ(extent(lit()), Point(51, 101));
    // A closed curve all round.
    for (const Point& p : lit()) ASSERT_GE(neighbours(lit(), p), 2);
}

TEST_F(CircleTest, NegativeAnglesDrawAnArcWithRadiusLines) {
    set_mode(12);
    // Negative start and end angles draw the arc between 0.5 and 1.0 radians, plus a line from
    // each end to the centre.
    draw_circle(320, 240, 100, 2, -0.5, -1.0, 0, circle_given_colour | circle_given_start | circle_given_end);
    Points arc = around(lit(), 320, 240);
    EXPECT_TRUE(arc.count({0, 0}));
    // The ends of both radius lines.
    EXPECT_TRUE(arc.count({int32_t(std::trunc(std::cos(0.5) * 100 + 0.5)), -int32_t(std::trunc(std::sin(0.5) * 100 - 0.5))}));
    // cos(1.0) * 100 is about 54.03, giving 54, and sin(1.0) * 100 is about 84.15, giving
    // trunc(83.65) = 83, so this end is (54, -83).
    EXPECT_TRUE(arc.count({int32_t(std::trunc(std::cos(1.0) * 100 + 0.5)), -int32_t(std::trunc(std::sin(1.0) * 100 - 0.5))}));
    for (const Point& p : arc) {
        double distance = std::hypot(p.first, p.second);
        if (distance < 98) continue;  // the radius lines
        // Screen rows grow downward, so the row is negated to measure angles counter-clockwise
        // from the right.
        double angle = std::atan2(-p.second, p.first);
        ASSERT_GE(angle, 0.5 - 0.02) << p.first << ", " << p.second;
        ASSERT_LE(angle, 1.0 + 0.02) << p.first << ", " << p.second;
    }
    // With the ends the other way round the rest of the circle, without radius lines.
    fill_page(0);
    // With start 1.0 and end 0.5 the arc runs from 1.0 round through 0 to 0.5, covering all but
    // the wedge between them.
    draw_circle(320, 240, 100, 2, 1.0, 0.5, 0, circle_given_colour | circle_given_start | circle_given_end);
    Points rest = around(lit(), 320, 240);
    EXPECT_FALSE(rest.count({0, 0}));
    for (const Point& p : rest) {
        double angle = std::atan2(-p.second, p.first);
        // atan2 gives -pi to pi; adding a full turn maps this to 0 to 2 pi, so the wedge test
        // needs no wrap.
        if (angle < 0) angle += two_pi;
        ASSERT_TRUE(angle <= 0.5 + 0.02 || angle >= 1.0 - 0.02) << p.first << ", " << p.second;
    }
    // Angles pi and 0 both lie outside the left-out wedge.
    EXPECT_TRUE(rest.count({-100, 0}));
    EXPECT_TRUE(rest.count({100, 0}));
}

TEST_F(CircleTest, AnglesBeyondAFullTurnAreRefused) {
    set_mode(12);
    draw_circle(100, 100, 10, 1, 7, 0, 0, circle_given_start);
    // A start of 7 is beyond a full turn of about 6.283, as is an end of -6.5; both raise error 5
    // and draw nothing.
    EXPECT_EQ(take_error(), 5);
    draw_circle(100, 100, 10, 1, 0, -6.5, 0, circle_given_end);
    EXPECT_EQ(take_error(), 5);
    EXPECT_TRUE(lit().empty());
}

TEST_F(CircleTest, CirclesOutsideTheViewPortDrawNothingAndCostNothing) {
    set_mode(12);
    set_view(100, 100, 200, 200, 0, 0, view_given_corners | view_given_screen);
    dest().draw_colour = 3;
    // A radius of 50 about (20, 20) reaches only 70 on each axis, short of the view port that
    // starts at 100.
    draw_circle(20, 20, 50, 5, 0, 0, 0, circle_given_colour);
    EXPECT_TRUE(lit().empty());
    // The colour 5 given to the call does not replace the draw colour 3 when nothing is drawn.
    EXPECT_EQ(dest().draw_colour, 3u);
    EXPECT_FLOAT_EQ(state().pen_x, 20);
    // A huge circle round the view port: nothing of it shows, and it takes no time.
    auto start = std::chrono::steady_clock::now();
    // A radius of 1e12 about the view port's centre passes far outside all of it, so the call must
    // end without stepping along the curve.
    draw_circle(150, 150, 1e12, 5, 0, 0, 0, circle_given_colour);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(lit().empty());
    // A curve through the view port is clipped to it.
    draw_circle(100, 150, 60, 5, 0, 0, 0, circle_given_colour);
    // A radius of 60 about (100, 150) crosses the view port's left edge; every lit pixel stays
    // within 100 to 200.
    for (const Point& p : lit()) ASSERT_TRUE(p.first >= 100 && p.first <= 200 && p.second >= 100 && p.second <= 200);
    EXPECT_FALSE(lit().empty());
}

TEST_F(CircleTest, HugeCirclesShowTheirWholeCurveOnThePageQuickly) {
    // The part of a huge curve that crosses the page: every pixel near the true curve, one
    // thin unbroken line from edge to edge, drawn in a moment.
    struct Case {
        const char* what;
        double cx, cy, r, aspect;  // aspect 0: the mode's
        bool rows;                 // crosses every row (else every column)
    };
    // d8 and d12 place each centre so that the point 45 degrees up and right of it is (320, 240).
    const double d8 = 70710678, d12 = 707106781187;  // r / sqrt 2, rounded
    const Case cases[] = {
        {"r 1e7 upright", 320 - 1e7, 240, 1e7, 0, true},
        {"r 1e8 upright", 320 - 1e8, 240, 1e8, 0, true},
        {"centre two billion pixels off", 2e9, 240, 2e9 - 300, 0, true},
        {"r 1e8 at 45 degrees", 320 - d8, 240 + d8, 1e8, 0, true},
        {"r 1e12 at 45 degrees", 320 - d12, 240 + d12, 1e12, 0, true},
        {"flat ellipse", 320, 240 + 5e7, 1e8, 0.5, false},
    };
    set_mode(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill_page(0);
        auto start = std::chrono::steady_clock::now();
        if (c.aspect) {
            draw_circle(c.cx, c.cy, c.r, 7, 0, 0, c.aspect, circle_given_colour | circle_given_aspect);
        } else {
            draw_circle(c.cx, c.cy, c.r, 7, 0, 0, 0, circle_given_colour);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
        // An aspect above 1 shrinks the horizontal radius, below 1 the vertical one. For the flat
        // ellipse rx is 1e8 and ry 5e7, and with its centre 5e7 below row 240 its top touches that
        // row and spans every column.
        const double rx = c.aspect > 1 ? c.r / c.aspect : c.r;
        const double ry = c.aspect > 0 && c.aspect < 1 ? c.r * c.aspect : c.r;
        const Points curve = lit();
        std::set<int32_t> rows, columns;
        size_t off_curve = 0, thick = 0;
        for (const Point& p : curve) {
            // Distance to the curve, near enough for a curve this flat.
            double u = (p.first - c.cx) / rx, v = (p.second - c.cy) / ry;
            // Scaling the normalised error by the smaller radius approximates the distance in
            // pixels; each pixel a whole pixel or more off counts once.
            off_curve += std::fabs(std::hypot(u, v) - 1) * std::min(rx, ry) >= 1.0;
            thick += neighbours(curve, p) > 2;
            rows.insert(p.second);
            columns.insert(p.first);
        }
        EXPECT_EQ(off_curve, 0u);
        EXPECT_EQ(thick, 0u);
        // The upright cases pass through (320, 240) almost vertically, so they must light all 480
        // rows of mode 12; the flat ellipse must light all 640 columns.
        EXPECT_EQ(c.rows ? rows.size() : columns.size(), c.rows ? 480u : 640u);
        // Unbroken: every pixel reached from the first through its neighbours.
        if (curve.empty()) continue;
        // A flood over the eight neighbours from one pixel; if it reaches every lit pixel the
        // curve has no gap.
        Points reached{*curve.begin()};
        std::vector<Point> open{*curve.begin()};
        while (!open.empty()) {
            Point p = open.back();
            open.pop_back();
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    Point n{p.first + dx, p.second + dy};
                    if (curve.count(n) && reached.insert(n).second) open.push_back(n);
                }
            }
        }
        EXPECT_EQ(reached.size(), curve.size());
    }
}

TEST_F(CircleTest, ACircleInALogicalWindowScalesItsRadius) {
    set_mode(12);
    set_window(-10, -10, 10, 10, window_given_corners | window_given_screen);
    draw_circle(0, 0, 5, 1, 0, 0, 1, circle_given_colour | circle_given_aspect);
    Point size = extent(lit());
    // The window maps 20 logical units onto 639 pixels, so a radius of 5 becomes lround(159.75) =
    // 160 and the width 321.
    EXPECT_EQ(size.first, 2 * int32_t(std::lround(5 * 639.0 / 20)) + 1);
}

}  // namespace
