// Circles, ellipses and arcs, with the radius lines of arcs given negative angles.
//
// The curve is traced in steps of (pi / 2) / n radians, n = 2 pi r / 4 rounded, each
// step yielding a point (truncate(cos x rx + 0.5), truncate(-sin x ry - 0.5)) that is
// mirrored round the centre. A circle is traced over one octant and mirrored eight ways,
// so that it is the same in all eight octants; an ellipse over a quarter and mirrored
// four ways. The traced points are thinned so that the curve is one pixel thin: a point
// within one pixel of the last drawn one replaces the point waiting to be drawn.

#include <algorithm>
#include <cmath>
#include <utility>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/graphics/graphics.h"
#include "runtime/screen/colours.h"
#include "runtime/screen/screen_lock.h"

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double half_pi = two_pi / 4;
constexpr double pi = two_pi / 2;
// Beyond this many steps a quarter (a radius of about ten million pixels) the steps grow
// wider than a pixel rather than the statement taking seconds.
constexpr int64_t max_quarter_steps = int64_t{1} << 24;

// The angles a curve point is drawn at.
struct ArcRange {
    double start, end;
    bool inverted;  // drawn at or below start, or at or above end
    bool contains(double angle) const {
        return inverted ? angle <= start || angle >= end : angle >= start && angle <= end;
    }
};

// A point of the traced curve, relative to the centre, and its angle.
struct CurvePoint {
    int32_t x, y;
    double angle;
};

struct Curve {
    int64_t cx, cy;
    PixelBox box;
    uint32_t colour;
    ArcRange arc;
    bool octants;  // a circle: mirrored eight ways
};

// A traced point with its mirrors; a pixel that two mirrors share is drawn once, when
// either of their angles is in the arc.
void draw_mirrors(const Curve& c, const CurvePoint& p) {
    struct Mirror {
        int64_t x, y;
        bool drawn;
    };
    Mirror mirrors[8];
    int count = 0;
    auto add = [&](int64_t x, int64_t y, double angle) {
        bool drawn = c.arc.contains(angle);
        for (int i = 0; i < count; ++i) {
            if (mirrors[i].x == x && mirrors[i].y == y) {
                mirrors[i].drawn = mirrors[i].drawn || drawn;
                return;
            }
        }
        mirrors[count++] = Mirror{x, y, drawn};
    };
    auto quadrants = [&](int64_t x, int64_t y, double a) {
        add(x, y, a);
        add(-x, y, pi - a);
        add(-x, -y, pi + a);
        add(x, -y, two_pi - a);
    };
    quadrants(p.x, p.y, p.angle);
    // The mirror across the diagonal: the point at pi / 2 - a.
    if (c.octants) quadrants(-int64_t{p.y}, -int64_t{p.x}, half_pi - p.angle);
    for (int i = 0; i < count; ++i) {
        int64_t x = c.cx + mirrors[i].x, y = c.cy + mirrors[i].y;
        if (mirrors[i].drawn && x >= c.box.left && x <= c.box.right && y >= c.box.top && y <= c.box.bottom) {
            put_pixel(static_cast<int32_t>(x), static_cast<int32_t>(y), c.colour);
        }
    }
}

bool within_one(const CurvePoint& a, const CurvePoint& b) {
    return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1;
}

// The mirror of a point across the diagonal.
CurvePoint diagonal_mirror(const CurvePoint& p) { return CurvePoint{-p.y, -p.x, half_pi - p.angle}; }

// Traces the curve and draws it.
void trace_curve(const Curve& c, double rx, double ry, double r) {
    double quarter_steps = std::nearbyint(two_pi * r / 4);
    int64_t n = quarter_steps > double(max_quarter_steps) ? max_quarter_steps : static_cast<int64_t>(quarter_steps);
    auto point_at = [&](int64_t k, double step) {
        double a = double(k) * step;
        return CurvePoint{pixel_truncate(std::cos(a) * rx + 0.5), pixel_truncate(-std::sin(a) * ry - 0.5), a};
    };
    if (n == 0) {
        draw_mirrors(c, CurvePoint{0, 0, 0});
        return;
    }
    double step = half_pi / double(n);
    int64_t last_step = c.octants ? n / 2 : n;

    // The points to draw, the last few held back for the octant's end.
    CurvePoint tail[4];
    int tail_size = 0;
    auto keep = [&](const CurvePoint& p) {
        if (tail_size == 4) {
            draw_mirrors(c, tail[0]);
            std::move(tail + 1, tail + 4, tail);
            --tail_size;
        }
        tail[tail_size++] = p;
    };
    CurvePoint last = point_at(0, step);
    keep(last);
    bool waiting = false;
    CurvePoint pending{};
    for (int64_t k = 1; k <= last_step; ++k) {
        CurvePoint p = point_at(k, step);
        if (within_one(p, last)) {
            pending = p;
            waiting = true;
            continue;
        }
        if (waiting) {
            keep(pending);
            last = pending;
        }
        pending = p;
        waiting = true;
    }
    if (waiting) keep(pending);
    if (c.octants) {
        // Where the octant meets its mirror, a last point that the mirrored curve already
        // joins would make a corner two pixels thick.
        while (tail_size >= 2) {
            const CurvePoint& end = tail[tail_size - 1];
            const CurvePoint& before = tail[tail_size - 2];
            bool on_diagonal = end.x == -end.y;
            bool redundant = on_diagonal ? within_one(before, diagonal_mirror(before))
                                         : within_one(before, diagonal_mirror(end));
            if (!redundant) break;
            --tail_size;
        }
    }
    for (int i = 0; i < tail_size; ++i) draw_mirrors(c, tail[i]);
}

// True when the whole box lies so deep inside the ellipse that no point of its curve
// can reach it.
bool box_inside_curve(const PixelBox& box, double cx, double cy, double rx, double ry) {
    double inner_x = rx - 2, inner_y = ry - 2;
    if (inner_x <= 0 || inner_y <= 0) return false;
    for (double x : {double(box.left), double(box.right)}) {
        for (double y : {double(box.top), double(box.bottom)}) {
            double u = (x - cx) / inner_x, v = (y - cy) / inner_y;
            if (u * u + v * v >= 1) return false;
        }
    }
    return true;
}

void radius_line(const Curve& c, double angle, double rx, double ry) {
    int32_t cx = static_cast<int32_t>(c.cx), cy = static_cast<int32_t>(c.cy);
    int64_t x = c.cx + pixel_truncate(std::cos(angle) * rx + 0.5);
    int64_t y = c.cy - pixel_truncate(std::sin(angle) * ry - 0.5);
    line_pixels(cx, cy, static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN / 2, INT32_MAX / 2)),
                static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN / 2, INT32_MAX / 2)), c.colour);
}

}  // namespace

void draw_circle(double x, double y, double radius, uint32_t colour, double start, double end, double aspect,
                 int32_t given) {
    if (error_pending()) return;
    ImageRecord* d = pixel_destination();
    if (!d) return;
    double from = (given & circle_given_start) ? start : 0;
    double to = (given & circle_given_end) ? end : two_pi;
    // A negative angle asks for a radius line at that angle.
    bool from_line = from < 0, to_line = to < 0;
    from = std::fabs(from);
    to = std::fabs(to);
    if (!(from <= two_pi) || !(to <= two_pi)) return raise_error(ErrorCode::illegal_function_call);
    bool inverted = false;
    if (to < from) {
        std::swap(from, to);
        std::swap(from_line, to_line);
        inverted = true;
    }

    ScreenLock guard(screen_lock());
    GraphicsState& g = d->graphics;
    const LogicalPoint centre = point_from(g, x, y, given & circle_given_step);
    pen_to(g, centre);
    const double centre_x = centre.x, centre_y = centre.y;
    double r = std::fabs(window_x(g, centre_x + radius) - window_x(g, centre_x));
    if (!std::isfinite(r)) return;
    int64_t cx = pixel_round_away(window_x(g, centre_x)) + (g.mapping ? g.view_origin_x : 0);
    int64_t cy = pixel_round_away(window_y(g, centre_y)) + (g.mapping ? g.view_origin_y : 0);

    double a = (given & circle_given_aspect) ? aspect : mode_aspect(*d);
    double rx = r, ry = r;
    if (a > -1 && a < 0) {
        ry = r * (a + 1);
    } else if (a >= 0 && a < 1) {
        ry = r * a;
    } else if (a > 1) {
        rx = r / a;
    }

    PixelBox box = drawing_box(*d);
    if (box_empty(box) || cx + rx + 0.5 < box.left || cx - rx - 0.5 > box.right || cy + ry + 0.5 < box.top ||
        cy - ry - 0.5 > box.bottom) {
        return;
    }
    if (!(given & circle_given_colour)) colour = d->fore_colour;
    d->draw_colour = colour;

    Curve curve{cx, cy, box, colour, ArcRange{from, to, inverted}, rx == ry};
    if (from_line) radius_line(curve, from, rx, ry);
    if (!box_inside_curve(box, double(cx), double(cy), rx, ry)) trace_curve(curve, rx, ry, r);
    if (to_line) radius_line(curve, to, rx, ry);
}
