#pragma once
// The coordinate system of a pixel image: logical coordinates (view port, logical window,
// pen) to pixels and back, and the set-up of the logical window. The drawing statements
// (runtime/graphics) own this arithmetic; it lives here, below them, because the screen
// statements that touch the window or the pen (clearing with a window set, the pen reset,
// the width statement re-fitting the window, printing at a graphics position) must use
// the very same rule and may not include the graphics folder.

#include <cstdint>

#include "runtime/screen/image.h"

// Pixel coordinates are kept inside +-2^30, so that sums and differences of two of
// them never overflow 32 bits; anything farther off is off every image anyway.
constexpr double pixel_limit = 1073741824.0;

// Nearest integer, ties to even, clamped to +-pixel_limit (NaN gives the low end).
int32_t pixel_round(double value);

// The logical window's part of the mapping: coordinate x scale + offset while a window
// is set, the coordinate itself otherwise.
inline double window_x(const GraphicsState& g, double x) { return g.mapping == 2 ? x * g.scale_x + g.offset_x : x; }
inline double window_y(const GraphicsState& g, double y) { return g.mapping == 2 ? y * g.scale_y + g.offset_y : y; }

// The map rule: the window's part rounded (ties to even), then the view origin added
// while a view port or window is set.
inline int32_t map_x(const GraphicsState& g, double x) {
    return pixel_round(window_x(g, x)) + (g.mapping ? g.view_origin_x : 0);
}
inline int32_t map_y(const GraphicsState& g, double y) {
    return pixel_round(window_y(g, y)) + (g.mapping ? g.view_origin_y : 0);
}

// The same without rounding, and its inverse (pixel to logical coordinate).
inline double map_x_unrounded(const GraphicsState& g, double x) {
    return window_x(g, x) + (g.mapping ? g.view_origin_x : 0);
}
inline double map_y_unrounded(const GraphicsState& g, double y) {
    return window_y(g, y) + (g.mapping ? g.view_origin_y : 0);
}
double logical_x(const GraphicsState& g, double pixel_x);
double logical_y(const GraphicsState& g, double pixel_y);

// A point of a statement in logical coordinates: as given, or added to the pen (STEP).
struct LogicalPoint {
    double x, y;
};
inline LogicalPoint point_from(const GraphicsState& g, double x, double y, bool step) {
    return step ? LogicalPoint{g.pen_x + x, g.pen_y + y} : LogicalPoint{x, y};
}
// The pen moved to a point (the point last referenced).
inline void pen_to(GraphicsState& g, LogicalPoint p) {
    g.pen_x = static_cast<float>(p.x);
    g.pen_y = static_cast<float>(p.y);
}

// Whether a pixel lies in the view port.
inline bool in_view(const GraphicsState& g, int32_t x, int32_t y) {
    return x >= g.view_left && x <= g.view_right && y >= g.view_top && y <= g.view_bottom;
}

// An inclusive rectangle of pixels.
struct PixelBox {
    int32_t left, top, right, bottom;
};

// The rectangle between two logical corners, mapped, sorted and cut to the view port;
// false when it lies wholly outside.
bool mapped_box_in_view(const GraphicsState& g, double x1, double y1, double x2, double y2, PixelBox& out);

// The logical window set on an image of width x height pixels, with the pen already in
// view pixels (as pen x scale + offset). `screen` keeps y growing downwards; without it
// the larger y is at the top. Corners that share an x or a y are refused (false, nothing
// changed). A window that maps the whole image onto itself counts as no window: the view
// port's plain mapping comes back and the pen stays in pixels; any other window turns
// the pen into logical coordinates.
bool window_fit(GraphicsState& g, int32_t width, int32_t height, float x1, float y1, float x2, float y2,
                bool screen);
// No logical window: mapping 1 (0 when the view port is the whole image at origin 0, 0),
// the window the image's pixel rectangle. The pen stays in pixels.
void window_clear(GraphicsState& g, int32_t width, int32_t height);
// A logical window fitted again onto a view port that has just changed.
void window_refit_to_view(GraphicsState& g);

// The pen to the centre of the view port (clearing the screen). With a logical window
// the centre pixel is turned back into logical coordinates, so that the pen maps onto
// that pixel again.
void pen_to_view_centre(GraphicsState& g);
