// Logical coordinates to pixels and back, and the logical window's set-up.

#include "runtime/screen/coordinates.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The negated comparison sends NaN to the low end along with everything below -pixel_limit; both
// limits are 2^30 and fit in int32_t.
int32_t clamp_to_pixels(double value) {
    if (!(value >= -pixel_limit)) return static_cast<int32_t>(-pixel_limit);
    if (value > pixel_limit) return static_cast<int32_t>(pixel_limit);
    return static_cast<int32_t>(value);
}

}  // namespace

int32_t pixel_round(double value) { return clamp_to_pixels(std::nearbyint(value)); }

// Undoes map_x_unrounded: the view origin comes off first, then the window's offset and scale.
// With scale 2, offset 10 and origin 5, pixel 35 gives (30 - 10) / 2 = 10. A zero scale skips the
// division.
double logical_x(const GraphicsState& g, double pixel_x) {
    if (!g.mapping) return pixel_x;
    double v = pixel_x - g.view_origin_x;
    return g.mapping == 2 && g.scale_x != 0 ? (v - g.offset_x) / g.scale_x : v;
}

double logical_y(const GraphicsState& g, double pixel_y) {
    if (!g.mapping) return pixel_y;
    double v = pixel_y - g.view_origin_y;
    return g.mapping == 2 && g.scale_y != 0 ? (v - g.offset_y) / g.scale_y : v;
}

// Corners are mapped before they are sorted, because a y-up window has a negative scale_y and
// turns their order round.
bool mapped_box_in_view(const GraphicsState& g, double x1, double y1, double x2, double y2, PixelBox& out) {
    int32_t left = map_x(g, x1), right = map_x(g, x2);
    int32_t top = map_y(g, y1), bottom = map_y(g, y2);
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // Disjoint from the view port on any side means nothing to draw; otherwise each edge is cut to
    // the view port.
    if (right < g.view_left || left > g.view_right || bottom < g.view_top || top > g.view_bottom) return false;
    out = PixelBox{std::max(left, g.view_left), std::max(top, g.view_top), std::min(right, g.view_right),
                   std::min(bottom, g.view_bottom)};
    return true;
}

bool window_fit(GraphicsState& g, int32_t width, int32_t height, float x1, float y1, float x2, float y2,
                bool screen) {
    // Equal corners would make the scale a division by zero.
    if (x1 == x2 || y1 == y2) return false;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // Without the screen form y grows upwards: the larger y belongs at the top.
    if (!screen) std::swap(y1, y2);
    // The view's pixel span over the window span: a view of 0..639 with a window of 0..100 gives a
    // scale of 6.39.
    float scale_x = static_cast<float>(g.view_right - g.view_left) / (x2 - x1);
    float scale_y = static_cast<float>(g.view_bottom - g.view_top) / (y2 - y1);
    float offset_x = scale_x * -x1;
    // For y-up, y1 now holds the larger value and scale_y is negative; the offset sends the
    // smaller y (y2) to the view's bottom. A view of height 199 with window y 0..100 gives scale
    // -1.99 and offset 199, so y 0 maps to 199 and y 100 maps to 0.
    float offset_y = screen ? scale_y * -y1 : static_cast<float>(g.view_bottom - g.view_top) - y2 * scale_y;
    bool identity = x1 == 0 && y1 == 0 && x2 == static_cast<float>(width - 1) &&
                    y2 == static_cast<float>(height - 1) && scale_x == 1 && scale_y == 1 && offset_x == 0 &&
                    offset_y == 0;
    if (identity) {
        window_clear(g, width, height);
        return true;
    }
    g.mapping = 2;
    g.scale_x = scale_x;
    g.scale_y = scale_y;
    g.offset_x = offset_x;
    g.offset_y = offset_y;
    g.window_left = x1;
    g.window_top = y1;
    g.window_right = x2;
    g.window_bottom = y2;
    // The pen was in view pixels; dividing by the new mapping puts it into logical coordinates.
    g.pen_x = (g.pen_x - offset_x) / scale_x;
    g.pen_y = (g.pen_y - offset_y) / scale_y;
    return true;
}

// Mapping 0 is kept only when neither the view port nor its origin shifts anything, so map_x adds
// nothing at all.
void window_clear(GraphicsState& g, int32_t width, int32_t height) {
    g.mapping = 1;
    g.scale_x = g.scale_y = 1;
    g.offset_x = g.offset_y = 0;
    g.window_left = g.window_top = 0;
    g.window_right = static_cast<float>(width - 1);
    g.window_bottom = static_cast<float>(height - 1);
    if (g.view_left == 0 && g.view_top == 0 && g.view_right == width - 1 && g.view_bottom == height - 1 &&
        g.view_origin_x == 0 && g.view_origin_y == 0) {
        g.mapping = 0;
    }
}

// The window corners stay as stored and only scale and offset are recomputed for the new view
// size. The pen is left as it is.
void window_refit_to_view(GraphicsState& g) {
    if (g.mapping != 2) return;
    float view_width = static_cast<float>(g.view_right - g.view_left);
    float view_height = static_cast<float>(g.view_bottom - g.view_top);
    g.scale_x = view_width / (g.window_right - g.window_left);
    g.scale_y = view_height / (g.window_bottom - g.window_top);
    g.offset_x = g.scale_x * -g.window_left;
    g.offset_y = g.scale_y * -g.window_top;
    // A stored window_bottom above window_top marks a y-up window, since window_fit stored the y
    // corners swapped; the offset then puts window_bottom at the view's bottom row.
    if (g.window_bottom < g.window_top) g.offset_y = view_height - g.window_bottom * g.scale_y;
}

void pen_to_view_centre(GraphicsState& g) {
    // The halves are taken in integers first: a view of 0..639 gives 320, and 0..198 gives 99.
    float half_width = static_cast<float>((g.view_right - g.view_left + 1) / 2);
    float half_height = static_cast<float>((g.view_bottom - g.view_top + 1) / 2);
    if (g.mapping == 2 && g.scale_x != 0 && g.scale_y != 0) {
        g.pen_x = (half_width - g.offset_x) / g.scale_x;
        g.pen_y = (half_height - g.offset_y) / g.scale_y;
    } else {
        g.pen_x = half_width;
        g.pen_y = half_height;
    }
}
