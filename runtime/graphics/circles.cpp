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
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/graphics/graphics.h"
#include "runtime/screen/colours.h"
#include "runtime/screen/screen_lock.h"

namespace {

constexpr double two_pi = 6.283185307179586;
constexpr double half_pi = two_pi / 4;
constexpr double pi = two_pi / 2;
// A curve of more steps a quarter than this (a radius above about 2,600 pixels) is traced
// only where it can reach the view port; smaller ones are traced whole.
constexpr int64_t whole_trace_steps = int64_t{1} << 12;
// Centres and radii are kept within 2^52 pixels, where doubles still count every pixel.
constexpr double curve_limit = 4503599627370496.0;
// The stretches traced of a large curve reach this far outside the view port, so that
// where a stretch starts and ends does not show.
constexpr int64_t trace_margin = 2;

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
    int64_t x, y;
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
    if (c.octants) quadrants(-p.y, -p.x, half_pi - p.angle);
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

// The traced points: step k of n a quarter, at k x (pi / 2) / n radians.
struct Trace {
    int64_t n;
    double step;
    double rx, ry;
    CurvePoint at(int64_t k) const {
        double a = double(k) * step;
        return CurvePoint{static_cast<int64_t>(std::trunc(std::cos(a) * rx + 0.5)),
                          static_cast<int64_t>(std::trunc(-std::sin(a) * ry - 0.5)), a};
    }
};

// A stretch of steps, first..last.
struct StepRange {
    int64_t first, last;
};

// The first index in [low, high] at which `reached` holds (it holds from some index on),
// or high + 1.
template <typename Predicate>
int64_t first_index(int64_t low, int64_t high, Predicate reached) {
    int64_t end = high + 1;
    while (low < end) {
        int64_t middle = low + (end - low) / 2;
        if (reached(middle)) {
            end = middle;
        } else {
            low = middle + 1;
        }
    }
    return end;
}

// The steps 0..last whose point, seen through one mirror, lies in the box widened by the
// margin. Over a quarter both coordinates of a point only fall as k grows (x from rx to
// 0, y from 0 to -ry), so each coordinate of a mirror moves one way and the steps that
// land inside are one stretch, found by halving. `mirror` gives the mirror's offset
// from the centre.
template <typename Mirror>
StepRange visible_steps(const Curve& c, const Trace& t, int64_t last, Mirror mirror) {
    const int64_t left = c.box.left - trace_margin, right = c.box.right + trace_margin;
    const int64_t top = c.box.top - trace_margin, bottom = c.box.bottom + trace_margin;
    auto x_at = [&](int64_t k) { return c.cx + mirror(t.at(k)).first; };
    auto y_at = [&](int64_t k) { return c.cy + mirror(t.at(k)).second; };
    StepRange r{0, last};
    // Narrows r to the steps where low <= v(k) <= high.
    auto narrow = [&](auto v, int64_t low, int64_t high) {
        if (r.first > r.last) return;
        const bool rising = v(r.last) >= v(r.first);
        int64_t first, end;
        if (rising) {
            first = first_index(r.first, r.last, [&](int64_t k) { return v(k) >= low; });
            end = first_index(first, r.last, [&](int64_t k) { return v(k) > high; });
        } else {
            first = first_index(r.first, r.last, [&](int64_t k) { return v(k) <= high; });
            end = first_index(first, r.last, [&](int64_t k) { return v(k) < low; });
        }
        r = StepRange{first, end - 1};
    };
    narrow(x_at, left, right);
    narrow(y_at, top, bottom);
    return r;
}

// The stretches of steps to trace: all of them for a small curve; for a large one only
// those where some mirror of the point can reach the view port, merged and in order.
std::vector<StepRange> steps_to_trace(const Curve& c, const Trace& t, int64_t last) {
    if (t.n <= whole_trace_steps) return {StepRange{0, last}};
    using Offset = std::pair<int64_t, int64_t>;
    std::vector<StepRange> ranges;
    auto add = [&](auto mirror) {
        StepRange r = visible_steps(c, t, last, mirror);
        if (r.first <= r.last) ranges.push_back(r);
    };
    add([](const CurvePoint& p) { return Offset{p.x, p.y}; });
    add([](const CurvePoint& p) { return Offset{-p.x, p.y}; });
    add([](const CurvePoint& p) { return Offset{-p.x, -p.y}; });
    add([](const CurvePoint& p) { return Offset{p.x, -p.y}; });
    if (c.octants) {
        add([](const CurvePoint& p) { return Offset{-p.y, -p.x}; });
        add([](const CurvePoint& p) { return Offset{p.y, -p.x}; });
        add([](const CurvePoint& p) { return Offset{p.y, p.x}; });
        add([](const CurvePoint& p) { return Offset{-p.y, p.x}; });
    }
    std::sort(ranges.begin(), ranges.end(), [](const StepRange& a, const StepRange& b) { return a.first < b.first; });
    std::vector<StepRange> merged;
    for (const StepRange& r : ranges) {
        if (!merged.empty() && r.first <= merged.back().last + 1) {
            merged.back().last = std::max(merged.back().last, r.last);
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

// Traces the steps first..last and draws them, thinned; `octant_end` when last is the
// end of the octant a circle is traced over.
void trace_steps(const Curve& c, const Trace& t, StepRange range, bool octant_end) {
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
    CurvePoint last = t.at(range.first);
    keep(last);
    bool waiting = false;
    CurvePoint pending{};
    for (int64_t k = range.first + 1; k <= range.last; ++k) {
        CurvePoint p = t.at(k);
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
    if (octant_end) {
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

// Traces the curve and draws it.
void trace_curve(const Curve& c, double rx, double ry, double r) {
    const int64_t n = static_cast<int64_t>(std::nearbyint(two_pi * r / 4));
    if (n == 0) {
        draw_mirrors(c, CurvePoint{0, 0, 0});
        return;
    }
    const Trace t{n, half_pi / double(n), rx, ry};
    const int64_t last_step = c.octants ? n / 2 : n;
    for (const StepRange& range : steps_to_trace(c, t, last_step)) {
        trace_steps(c, t, range, c.octants && range.last == last_step);
    }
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
    const double cx = double(c.cx), cy = double(c.cy);
    line_unrounded(cx, cy, cx + std::trunc(std::cos(angle) * rx + 0.5), cy - std::trunc(std::sin(angle) * ry - 0.5), 0,
                   0, c.colour, 0xFFFF);
}

// A centre coordinate in pixels: rounded half away from zero, within the curve limit.
int64_t centre_pixel(double v) { return static_cast<int64_t>(std::round(std::clamp(v, -curve_limit, curve_limit))); }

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
    const double mapped_x = window_x(g, centre_x), mapped_y = window_y(g, centre_y);
    double r = std::fabs(window_x(g, centre_x + radius) - mapped_x);
    if (!std::isfinite(r) || !std::isfinite(mapped_y)) return;
    r = std::min(r, curve_limit);
    // The centre is not clamped to the pixel range: a curve round a centre far off may
    // still cross the view port.
    int64_t cx = centre_pixel(mapped_x) + (g.mapping ? g.view_origin_x : 0);
    int64_t cy = centre_pixel(mapped_y) + (g.mapping ? g.view_origin_y : 0);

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
