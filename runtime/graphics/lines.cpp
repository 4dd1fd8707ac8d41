// Lines with a style, boxes and filled boxes, and the clipping of a line to a rectangle.
//
// A line is stepped along its longer axis: pixel i lies i steps from the start on that
// axis, and its other coordinate is start + i x (difference / length) rounded half away
// from zero. The rounding is done exactly, in integers, so that a line is the same
// pixels drawn from either end and whatever its length, and clipping only removes the
// pixels outside the rectangle: the pixels that stay are those of the unclipped line.
// Ends more than 2^29 pixels off are first brought near in floating point, from the
// line through their true positions.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/graphics/fill_words.h"
#include "runtime/graphics/graphics.h"
#include "runtime/screen/colours.h"
#include "runtime/screen/screen_lock.h"

namespace {

// A line from its start: its longer (major) axis, its length along it and the other
// (minor) coordinate's total difference.
struct LineWalk {
    bool x_major;
    int64_t major_start, minor_start;
    int64_t length;        // steps along the major axis; the line has length + 1 pixels
    int64_t major_step;    // +1 or -1
    int64_t minor_difference;
};

LineWalk line_walk(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    LineWalk w;
    int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
    w.x_major = (dx < 0 ? -dx : dx) >= (dy < 0 ? -dy : dy);
    int64_t major = w.x_major ? dx : dy;
    w.major_start = w.x_major ? x1 : y1;
    w.minor_start = w.x_major ? y1 : x1;
    w.length = major < 0 ? -major : major;
    w.major_step = major < 0 ? -1 : 1;
    w.minor_difference = w.x_major ? dy : dx;
    return w;
}

// floor(a / b) for b > 0.
__int128 floor_divide(__int128 a, __int128 b) {
    __int128 q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// The minor coordinate of pixel i.
int64_t minor_at(const LineWalk& w, int64_t i) {
    if (w.length == 0) return w.minor_start;
    __int128 two_length = __int128{w.length} * 2;
    __int128 numerator = (__int128{w.minor_start} * w.length + __int128{i} * w.minor_difference) * 2 + w.length;
    __int128 q = floor_divide(numerator, two_length);
    // A tie below zero rounds away from zero, downwards.
    if (numerator - q * two_length == 0 && q <= 0) --q;
    return static_cast<int64_t>(q);
}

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

// The minor coordinate pixel by pixel: floor((2 x exact value + 1) / 2) kept as a
// quotient and a remainder over 2 x length, so that a step costs an addition.
struct LineCursor {
    int64_t floor_value = 0;
    int64_t remainder = 1;
    int64_t two_length = 1;
    int64_t step = 0;

    void start(const LineWalk& w, int64_t first) {
        if (w.length == 0) {
            floor_value = w.minor_start;
            return;
        }
        two_length = w.length * 2;
        step = w.minor_difference * 2;
        if (w.length < (int64_t{1} << 24) && w.minor_start > -(int64_t{1} << 32) && w.minor_start < (int64_t{1} << 32)) {
            // Short lines (nearly all) fit 64 bits: |numerator| < 2^59.
            int64_t numerator = (w.minor_start * w.length + first * w.minor_difference) * 2 + w.length;
            floor_value = numerator / two_length;
            remainder = numerator % two_length;
            if (remainder < 0) {
                remainder += two_length;
                --floor_value;
            }
            return;
        }
        __int128 numerator =
            (__int128{w.minor_start} * w.length + __int128{first} * w.minor_difference) * 2 + w.length;
        __int128 q = floor_divide(numerator, two_length);
        floor_value = static_cast<int64_t>(q);
        remainder = static_cast<int64_t>(numerator - q * two_length);
    }
    // Half away from zero: a tie below zero goes down.
    int64_t value() const { return floor_value - (remainder == 0 && floor_value <= 0 ? 1 : 0); }
    void advance() {
        remainder += step;
        if (remainder >= two_length) {
            remainder -= two_length;
            ++floor_value;
        } else if (remainder < 0) {
            remainder += two_length;
            --floor_value;
        }
    }
};

}  // namespace

ClippedSegment clip_segment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const PixelBox& box) {
    ClippedSegment out;
    if (box_empty(box)) return out;
    LineWalk w = line_walk(x1, y1, x2, y2);
    if (in_box(box, x1, y1) && in_box(box, x2, y2)) {
        out.visible = true;
        out.first = 0;
        out.last = w.length;
        return out;
    }
    int64_t major_low = w.x_major ? box.left : box.top, major_high = w.x_major ? box.right : box.bottom;
    int64_t minor_low = w.x_major ? box.top : box.left, minor_high = w.x_major ? box.bottom : box.right;
    // The indexes whose major coordinate lies inside.
    int64_t first, last;
    if (w.major_step > 0) {
        first = major_low - w.major_start;
        last = major_high - w.major_start;
    } else {
        first = w.major_start - major_high;
        last = w.major_start - major_low;
    }
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, w.length);
    if (first > last) return out;
    // The minor coordinate moves one way only: the indexes where it lies inside are one
    // range too.
    if (w.minor_difference == 0) {
        if (w.minor_start < minor_low || w.minor_start > minor_high) return out;
    } else if (w.minor_difference > 0) {
        first = first_index(first, last, [&](int64_t i) { return minor_at(w, i) >= minor_low; });
        last = first_index(first, last, [&](int64_t i) { return minor_at(w, i) > minor_high; }) - 1;
    } else {
        first = first_index(first, last, [&](int64_t i) { return minor_at(w, i) <= minor_high; });
        last = first_index(first, last, [&](int64_t i) { return minor_at(w, i) < minor_low; }) - 1;
    }
    if (first > last) return out;
    out.visible = true;
    out.first = first;
    out.last = last;
    return out;
}

namespace {

// The pixels first..last of a line, each when its style bit is set, handed to
// `write(offset)` as offsets into the image's pixels.
template <bool solid, typename Write>
void walk_pixels(const LineWalk& w, const ClippedSegment& s, uint32_t style, size_t width, Write write) {
    // The 16-bit style repeats over 32 bits and turns as if the cut-off pixels had been
    // drawn, so that the pattern stays anchored to the unclipped start.
    uint32_t pattern = std::rotl((style & 0xFFFFu) * 65537u, static_cast<int>(s.first % 16));
    LineCursor cursor;
    cursor.start(w, s.first);
    // offset = major part + minor coordinate x minor stride.
    const int64_t major_stride = w.x_major ? 1 : static_cast<int64_t>(width);
    const int64_t minor_stride = w.x_major ? static_cast<int64_t>(width) : 1;
    int64_t major = (w.major_start + s.first * w.major_step) * major_stride;
    const int64_t step = w.major_step * major_stride;
    for (int64_t i = s.first; i <= s.last; ++i) {
        if constexpr (!solid) pattern = std::rotl(pattern, 1);
        if (solid || (pattern & 1)) write(static_cast<size_t>(major + cursor.value() * minor_stride));
        major += step;
        cursor.advance();
    }
}

// The line through the pixel writer's rules: indexed pixels masked, 32-bit ones stored
// or blended as put_pixel does.
template <bool solid>
void draw_walk(const LineWalk& w, const ClippedSegment& s, uint32_t colour, uint32_t style) {
    ImageRecord& d = *image_table.dest_record;
    if (d.bytes_per_pixel == 1) {
        uint8_t value = static_cast<uint8_t>(colour & d.colour_mask);
        uint8_t* p = d.pixels;
        walk_pixels<solid>(w, s, style, d.width, [=](size_t i) { p[i] = value; });
    } else if (d.bytes_per_pixel == 4) {
        uint32_t* p = reinterpret_cast<uint32_t*>(d.pixels);
        if (d.blend_off || colour >> 24 == 0xFF) {
            walk_pixels<solid>(w, s, style, d.width, [=](size_t i) { p[i] = colour; });
        } else if (colour >> 24 != 0) {
            walk_pixels<solid>(w, s, style, d.width, [=](size_t i) { p[i] = blend_colour(p[i], colour); });
        }
    }
}

void draw_pixel_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour, uint32_t style) {
    const ImageRecord& d = *image_table.dest_record;
    ClippedSegment s = clip_segment(x1, y1, x2, y2, drawing_box(d));
    if (!s.visible) return;
    if ((style & 0xFFFF) == 0xFFFF) {
        draw_walk<true>(line_walk(x1, y1, x2, y2), s, colour, style);
    } else {
        draw_walk<false>(line_walk(x1, y1, x2, y2), s, colour, style);
    }
}

// Ends within this distance of the origin are rounded and drawn as they are; the exact
// integer stepping above takes any two of them.
constexpr double exact_reach = pixel_limit / 2;
// Far ends are clipped to the view port widened by this much, so that the rounding of
// the new ends stays outside what shows and the exact clipping cuts the rest.
constexpr long double far_clip_margin = 2;

}  // namespace

void line_unrounded(double x1, double y1, double x2, double y2, int32_t origin_x, int32_t origin_y,
                    uint32_t colour, uint32_t style) {
    const bool near = std::fabs(x1) <= exact_reach && std::fabs(y1) <= exact_reach &&
                      std::fabs(x2) <= exact_reach && std::fabs(y2) <= exact_reach;
    // Infinite or undefined ends give no angle to keep: they are clamped as they come.
    const bool finite = std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) && std::isfinite(y2);
    if (near || !finite) {
        draw_pixel_line(pixel_round(x1) + origin_x, pixel_round(y1) + origin_y, pixel_round(x2) + origin_x,
                        pixel_round(y2) + origin_y, colour, style);
        return;
    }
    // An end far off: the line from the true ends is cut to the view port in floating
    // point (extended precision, so no difference overflows), and only the new ends are
    // rounded. Rounding each far end on its own would turn the line.
    const PixelBox box = drawing_box(*image_table.dest_record);
    if (box_empty(box)) return;
    const long double left = box.left - origin_x - far_clip_margin, right = box.right - origin_x + far_clip_margin;
    const long double top = box.top - origin_y - far_clip_margin, bottom = box.bottom - origin_y + far_clip_margin;
    const long double sx = x1, sy = y1, dx = static_cast<long double>(x2) - sx, dy = static_cast<long double>(y2) - sy;
    long double t0 = 0, t1 = 1;
    // Keeps the part where p x t <= q.
    auto keep = [&](long double p, long double q) {
        if (p == 0) return q >= 0;
        long double t = q / p;
        if (p < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!keep(-dx, sx - left) || !keep(dx, right - sx) || !keep(-dy, sy - top) || !keep(dy, bottom - sy)) return;
    const long double ax = sx + t0 * dx, ay = sy + t0 * dy, bx = sx + t1 * dx, by = sy + t1 * dy;
    // The style stays anchored to the true start: it turns by the pixels cut off there,
    // counted along the longer axis.
    const bool x_major = std::fabs(dx) >= std::fabs(dy);
    const long double cut = std::fabs(std::nearbyint(x_major ? ax : ay) - std::nearbyint(x_major ? sx : sy));
    const int turn = static_cast<int>(std::fmod(cut, 16.0L));
    const uint32_t turned = ((style << turn) | ((style & 0xFFFFu) >> (16 - turn))) & 0xFFFFu;
    draw_pixel_line(pixel_round(static_cast<double>(ax)) + origin_x, pixel_round(static_cast<double>(ay)) + origin_y,
                    pixel_round(static_cast<double>(bx)) + origin_x, pixel_round(static_cast<double>(by)) + origin_y,
                    colour, turned);
}

void line_mapped(double x1, double y1, double x2, double y2, uint32_t colour, uint32_t style) {
    const GraphicsState& g = image_table.dest_record->graphics;
    const int32_t origin_x = g.mapping ? g.view_origin_x : 0, origin_y = g.mapping ? g.view_origin_y : 0;
    line_unrounded(window_x(g, x1), window_y(g, y1), window_x(g, x2), window_y(g, y2), origin_x, origin_y, colour,
                   style);
}

void line_pixels(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    draw_pixel_line(x1, y1, x2, y2, colour, 0xFFFF);
}

void box_fill_pixels(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour) {
    ImageRecord& d = *image_table.dest_record;
    if (left > right || top > bottom) return;
    size_t count = static_cast<size_t>(right - left + 1);
    if (d.bytes_per_pixel == 1) {
        uint8_t value = static_cast<uint8_t>(colour & d.colour_mask);
        for (int32_t y = top; y <= bottom; ++y) {
            std::memset(d.pixels + static_cast<size_t>(y) * d.width + left, value, count);
        }
        return;
    }
    if (d.bytes_per_pixel != 4) return;
    uint32_t alpha = colour >> 24;
    if (alpha == 0 && !d.blend_off) return;
    for (int32_t y = top; y <= bottom; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(d.pixels) + static_cast<size_t>(y) * d.width + left;
        if (d.blend_off || alpha == 0xFF) {
            fill_words(row, colour, count);
        } else {
            for (size_t i = 0; i < count; ++i) row[i] = blend_colour(row[i], colour);
        }
    }
}

void box_fill_mapped(double x1, double y1, double x2, double y2, uint32_t colour) {
    const ImageRecord& d = *image_table.dest_record;
    PixelBox box;
    if (!mapped_box_in_view(d.graphics, x1, y1, x2, y2, box)) return;
    PixelBox page = drawing_box(d);
    box_fill_pixels(std::max(box.left, page.left), std::max(box.top, page.top), std::min(box.right, page.right),
                    std::min(box.bottom, page.bottom), colour);
}

void draw_line(float x1, float y1, float x2, float y2, uint32_t colour, int32_t kind, int32_t style, int32_t given) {
    if (error_pending()) return;
    ImageRecord* d = pixel_destination();
    if (!d) return;
    if (kind < line_kind_line || kind > line_kind_filled_box) return raise_error(ErrorCode::illegal_function_call);
    ScreenLock guard(screen_lock());
    GraphicsState& g = d->graphics;
    const LogicalPoint start = (given & line_given_first) ? point_from(g, x1, y1, given & line_given_first_step)
                                                          : LogicalPoint{g.pen_x, g.pen_y};
    // STEP on the end point counts from the start point, the point last referenced.
    const LogicalPoint end = (given & line_given_second_step) ? LogicalPoint{start.x + x2, start.y + y2}
                                                              : LogicalPoint{x2, y2};
    pen_to(g, end);
    const double start_x = start.x, start_y = start.y, end_x = end.x, end_y = end.y;
    if (!(given & line_given_colour)) colour = d->fore_colour;
    d->draw_colour = colour;
    uint32_t pattern = (given & line_given_style) ? static_cast<uint32_t>(style) & 0xFFFF : 0xFFFF;
    switch (kind) {
        case line_kind_line:
            line_mapped(start_x, start_y, end_x, end_y, colour, pattern);
            break;
        case line_kind_box:
            line_mapped(start_x, start_y, end_x, start_y, colour, pattern);
            line_mapped(end_x, start_y, end_x, end_y, colour, pattern);
            line_mapped(end_x, end_y, start_x, end_y, colour, pattern);
            line_mapped(start_x, end_y, start_x, start_y, colour, pattern);
            break;
        default:
            box_fill_mapped(start_x, start_y, end_x, end_y, colour);
            break;
    }
}
