// The coordinate statements (view port, logical window), points, the pen and pixel
// queries, and the drawing statements' working storage.

#include <algorithm>
#include <cmath>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/graphics/graphics.h"
#include "runtime/screen/colours.h"
#include "runtime/screen/screen_lock.h"

GraphicsWorkspace graphics_workspace;

// Replaces all working storage with a value-initialised workspace.
void graphics_reset() { graphics_workspace = GraphicsWorkspace{}; }

PixelBox drawing_box(const ImageRecord& image) {
    const GraphicsState& g = image.graphics;
    // This is the view port cut to the image. A view port from 10 to 700 on a 640-wide image gives
    // a right edge of 639.
    return PixelBox{std::max(g.view_left, 0), std::max(g.view_top, 0), std::min<int32_t>(g.view_right, image.width - 1),
                    std::min<int32_t>(g.view_bottom, image.height - 1)};
}

uint32_t read_pixel(const ImageRecord& image, int32_t x, int32_t y) {
    // There is no bounds check: callers pass a pixel on the image. One-byte pixels are cut to the
    // colour mask, and four-byte pixels are returned whole.
    size_t offset = static_cast<size_t>(y) * image.width + static_cast<size_t>(x);
    if (image.bytes_per_pixel == 4) return reinterpret_cast<const uint32_t*>(image.pixels)[offset];
    return image.pixels[offset] & image.colour_mask;
}

double mode_aspect(const ImageRecord& image) {
    switch (image.compat_mode) {
        case 1: case 7: case 13:
            return 5.0 / 6.0;
        case 2: case 8:
            return 5.0 / 12.0;
        case 9: case 10:
            return 35.0 / 48.0;
        default:
            // Compatibility modes not listed give 1.
            return 1.0;
    }
}

namespace {

ImageRecord* pixel_image(ImageRecord* image) {
    // This raises an illegal function call and returns null when there is no image, the image is a
    // text image, or it has no pixel buffer. Callers return at once on null.
    if (!image || image->is_text || !image->pixels) {
        raise_error(ErrorCode::illegal_function_call);
        return nullptr;
    }
    return image;
}

}  // namespace

ImageRecord* pixel_destination() { return pixel_image(image_table.dest_record); }

ImageRecord* pixel_source() { return pixel_image(image_table.source_record); }

void set_view(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t fill, uint32_t border, int32_t given) {
    if (error_pending()) return;
    ImageRecord* d = pixel_destination();
    if (!d) return;
    bool corners = given & view_given_corners;
    if (corners) {
        auto inside = [d](int32_t x, int32_t y) { return x >= 0 && x < d->width && y >= 0 && y < d->height; };
        // Both corners must lie on the image.
        if (!inside(x1, y1) || !inside(x2, y2)) return raise_error(ErrorCode::illegal_function_call);
    } else if (given & (view_given_screen | view_given_fill | view_given_border)) {
        // SCREEN, fill and border are meaningful only with corners.
        return raise_error(ErrorCode::illegal_function_call);
    }

    ScreenLock guard(screen_lock());
    GraphicsState& g = d->graphics;
    // Every VIEW resets the draw angle and scale.
    g.draw_angle = 0;
    g.draw_scale = 1;
    if (!corners) {
        g.view_left = g.view_top = 0;
        g.view_right = d->width - 1;
        g.view_bottom = d->height - 1;
        g.view_origin_x = g.view_origin_y = 0;
        // Only mapping state 1 is set back to 0; other states are kept.
        if (g.mapping == 1) g.mapping = 0;
    } else {
        g.view_left = std::min(x1, x2);
        g.view_right = std::max(x1, x2);
        g.view_top = std::min(y1, y2);
        g.view_bottom = std::max(y1, y2);
        bool screen = given & view_given_screen;
        // The origin is the view port's top left, unless SCREEN keeps coordinates absolute.
        g.view_origin_x = screen ? 0 : g.view_left;
        g.view_origin_y = screen ? 0 : g.view_top;
        if (g.mapping == 0) g.mapping = 1;
    }
    // The window is refitted before the fill, so the fill's window corners cover the new view
    // port.
    window_refit_to_view(g);
    if (given & view_given_fill) box_fill_mapped(g.window_left, g.window_top, g.window_right, g.window_bottom, fill);
    if (given & view_given_border) {
        // A frame one pixel outside the view port, as far as it lies on the image.
        auto frame_pixel = [d](int32_t x, int32_t y, uint32_t colour) {
            if (x >= 0 && x < d->width && y >= 0 && y < d->height) put_pixel(x, y, colour);
        };
        // The top and bottom rows run from view_left - 1 to view_right. The right column below
        // adds x = view_right + 1 from one row above to one row below, closing both right corners.
        for (int32_t x = g.view_left - 1; x <= g.view_right; ++x) {
            frame_pixel(x, g.view_top - 1, border);
            frame_pixel(x, g.view_bottom + 1, border);
        }
        for (int32_t y = g.view_top - 1; y <= g.view_bottom; ++y) frame_pixel(g.view_left - 1, y, border);
        for (int32_t y = g.view_top - 1; y <= g.view_bottom + 1; ++y) frame_pixel(g.view_right + 1, y, border);
    }
}

void set_window(float x1, float y1, float x2, float y2, int32_t given) {
    if (error_pending()) return;
    ImageRecord* d = pixel_destination();
    if (!d) return;
    bool corners = given & window_given_corners;
    // SCREEN without corners is an error, as is a window with zero width or height.
    if (!corners && (given & window_given_screen)) return raise_error(ErrorCode::illegal_function_call);
    if (corners && (x1 == x2 || y1 == y2)) return raise_error(ErrorCode::illegal_function_call);

    ScreenLock guard(screen_lock());
    GraphicsState& g = d->graphics;
    // The pen in view pixels, then in the new window's coordinates.
    g.pen_x = static_cast<float>(window_x(g, g.pen_x));
    g.pen_y = static_cast<float>(window_y(g, g.pen_y));
    if (corners) {
        window_fit(g, d->width, d->height, x1, y1, x2, y2, given & window_given_screen);
    } else {
        window_clear(g, d->width, d->height);
    }
}

namespace {

void plot(float x, float y, uint32_t colour, int32_t given, bool background) {
    if (error_pending()) return;
    ImageRecord* d = pixel_destination();
    if (!d) return;
    ScreenLock guard(screen_lock());
    GraphicsState& g = d->graphics;
    // The pen moves to the point even when the pixel falls outside and nothing is drawn.
    pen_to(g, point_from(g, x, y, given & point_given_step));
    if (!(given & point_given_colour)) colour = background ? d->back_colour : d->fore_colour;
    d->draw_colour = colour;
    int32_t px = map_x(g, g.pen_x), py = map_y(g, g.pen_y);
    // With mapping 0, the whole image is drawable; otherwise only the view port is.
    PixelBox box = g.mapping == 0 ? PixelBox{0, 0, d->width - 1, d->height - 1} : drawing_box(*d);
    if (in_box(box, px, py)) put_pixel(px, py, colour);
}

}  // namespace

void plot_point(float x, float y, uint32_t colour, int32_t given) { plot(x, y, colour, given, false); }

void plot_point_background(float x, float y, uint32_t colour, int32_t given) { plot(x, y, colour, given, true); }

double point_query(double n) {
    if (error_pending()) return 0;
    ImageRecord* d = pixel_destination();
    if (!d) return 0;
    const GraphicsState& g = d->graphics;
    // Queries 0 and 1 give the pen in view pixels, rounded. Queries 2 and 3 give it in logical
    // coordinates.
    switch (pixel_round(n)) {
        case 0: return pixel_round(window_x(g, g.pen_x));
        case 1: return pixel_round(window_y(g, g.pen_y));
        case 2: return g.pen_x;
        case 3: return g.pen_y;
        default:
            raise_error(ErrorCode::illegal_function_call);
            return 0;
    }
}

double point_colour(float x, float y) {
    if (error_pending()) return 0;
    const ImageRecord* s = pixel_source();
    if (!s) return 0;
    // No screen lock: images change only on the program thread, this one, and the
    // composer that may read the page meanwhile only reads. POINT is called in loops over
    // whole pictures, where a lock and unlock per pixel was most of its time.
    const GraphicsState& g = s->graphics;
    int32_t px = map_x(g, x), py = map_y(g, y);
    // A point outside the view port or the image gives -1 instead of a colour.
    if (!in_box(drawing_box(*s), px, py)) return -1;
    return read_pixel(*s, px, py);
}
