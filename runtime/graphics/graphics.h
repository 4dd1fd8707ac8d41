#pragma once
// The drawing statements on pixel images: view port and logical window, points, lines
// and boxes with a 16-bit style, circles, ellipses and arcs, and flood fill with a colour
// or a tile. Everything draws into the destination image through the pixel writers of
// runtime/screen/colours.h and is clipped to its view port; text images refuse every
// statement with "Illegal function call". Program thread only; each statement does
// nothing while a run-time error is pending and takes the screen lock itself.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "runtime/screen/coordinates.h"

struct BasicString;

// ---------------------------------------------------------------- working storage

// One seed of the flood fill: the pixels left..right of row y are to be scanned, found
// beside a run of row y - dy. Kept packed in one 64-bit word (y, left, right and dy from
// the low bits up, 16 bits each): a seed is often popped just after it was pushed, and
// reading it whole from four 2-byte stores would wait for them to reach the cache.
struct FillSeed {
    uint64_t packed;

    static FillSeed of(int32_t y, int32_t left, int32_t right, int32_t dy) {
        return {uint64_t(uint16_t(y)) | uint64_t(uint16_t(left)) << 16 | uint64_t(uint16_t(right)) << 32 |
                uint64_t(uint16_t(dy)) << 48};
    }
    int32_t y() const { return uint16_t(packed); }
    int32_t left() const { return uint16_t(packed >> 16); }
    int32_t right() const { return uint16_t(packed >> 32); }
    int32_t dy() const { return int16_t(uint16_t(packed >> 48)); }
};

// Bytes that start as zeros without being written: a large map comes from fresh pages,
// which are touched only as far as fills reach.
struct VisitedBytes {
    struct Free {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t[], Free> bytes;
    size_t size = 0;
    uint8_t* data() const { return bytes.get(); }
};

// What the drawing statements keep between statements: the flood fill's seed stack and
// its visited map (allocated on first use, kept for the run, the map replaced by a
// larger one when an image is larger), and the tile of the last tile fill.
struct GraphicsWorkspace {
    std::vector<FillSeed> seeds;
    // One byte per pixel of the largest image filled so far. A pixel is visited by the
    // current fill when its byte equals `stamp`; each fill takes the next stamp, so the
    // map is cleared only when the stamps run out.
    VisitedBytes visited;
    uint8_t stamp = 0;
    // The tile as colours: up to tile_columns x tile_rows.
    int32_t tile_width = 0;
    int32_t tile_height = 0;
    uint32_t tile[64][8] = {};
};
extern GraphicsWorkspace graphics_workspace;

// The tile table's limits: a longer tile text is cut after its 64th row.
constexpr int32_t tile_columns = 8;
constexpr int32_t tile_rows = 64;
// The visited map made at first use: a 640 x 480 page.
constexpr size_t initial_visited_bytes = 640 * 480;

// Back to the start (tests): the storage is freed.
void graphics_reset();

// ---------------------------------------------------------------- statements

// Bits of set_view's `given`.
enum : int32_t {
    view_given_corners = 1,
    view_given_screen = 2,  // the coordinates stay relative to the whole image
    view_given_fill = 4,
    view_given_border = 8,
};
void set_view(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t fill, uint32_t border, int32_t given);

// Bits of set_window's `given`.
enum : int32_t {
    window_given_corners = 1,
    window_given_screen = 2,  // y grows downwards
};
void set_window(float x1, float y1, float x2, float y2, int32_t given);

// Bits of plot_point's `given`.
enum : int32_t {
    point_given_step = 1,
    point_given_colour = 2,
};
void plot_point(float x, float y, uint32_t colour, int32_t given);
// The same with the background colour as the default colour.
void plot_point_background(float x, float y, uint32_t colour, int32_t given);

// The pen: 0 and 1 its x and y mapped through the window (without the view origin), 2
// and 3 its logical x and y.
double point_query(double n);
// The colour of a point of the source image: palette index or 0xAARRGGBB, -1 outside
// its view port.
double point_colour(float x, float y);

// Bits of draw_line's `given`.
enum : int32_t {
    line_given_first = 1,
    line_given_second_step = 2,  // the end point is relative to the start point
    line_given_first_step = 4,   // the start point is relative to the pen
    line_given_colour = 8,
    line_given_style = 16,
};
// What draw_line draws.
enum : int32_t {
    line_kind_line = 0,
    line_kind_box = 1,
    line_kind_filled_box = 2,
};
void draw_line(float x1, float y1, float x2, float y2, uint32_t colour, int32_t kind, int32_t style, int32_t given);

// Bits of draw_circle's `given`.
enum : int32_t {
    circle_given_step = 1,
    circle_given_colour = 2,
    circle_given_start = 4,
    circle_given_end = 8,
    circle_given_aspect = 16,
};
void draw_circle(double x, double y, double radius, uint32_t colour, double start, double end, double aspect,
                 int32_t given);

// Bits of flood_fill's `given`.
enum : int32_t {
    fill_given_step = 1,
    fill_given_colour = 2,
    fill_given_border = 4,
    fill_given_tile = 8,  // `tile` holds a tile pattern: tile_fill runs instead
};
void flood_fill(float x, float y, uint32_t fill, uint32_t border, int32_t given, const BasicString* tile = nullptr);

// Bits of tile_fill's `given`.
enum : int32_t {
    tile_given_step = 1,
    tile_given_tile = 2,
    tile_given_border = 4,  // without it the border is the foreground colour
};
void tile_fill(float x, float y, const BasicString* tile, uint32_t border, int32_t given);

// The destination (source) when it is a pixel image; otherwise "Illegal function call" is
// raised and the result is null.
ImageRecord* pixel_destination();
ImageRecord* pixel_source();

// ---------------------------------------------------------------- pixel level
// On the destination image, with the screen lock held by the caller.

// A line in pixels, as the list of pixel indexes along its longer axis that lie inside a
// rectangle: pixel i of a line of n pixels lies i steps from the start along that axis.
struct ClippedSegment {
    bool visible = false;
    int64_t first = 0;  // pixels cut off at the start
    int64_t last = -1;
};
ClippedSegment clip_segment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const PixelBox& box);

// A line between two logical points with a 16-bit style (bit 15 for the first pixel),
// clipped to the view port; the style stays anchored to the unclipped start.
void line_mapped(double x1, double y1, double x2, double y2, uint32_t colour, uint32_t style);
// A line between two points in pixels not yet rounded (ties to even), the origin added
// after rounding as the map rule adds it, clipped to the view port. Ends far off (beyond
// 2^29) are first clipped in floating point from their true positions, so the part that
// shows keeps the whole line's angle and its style's anchor.
void line_unrounded(double x1, double y1, double x2, double y2, int32_t origin_x, int32_t origin_y,
                    uint32_t colour, uint32_t style);
// A solid line between two pixels, clipped to the view port.
void line_pixels(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour);
// A filled box between two logical corners, cut to the view port.
void box_fill_mapped(double x1, double y1, double x2, double y2, uint32_t colour);
// A filled box of pixels (left <= right, top <= bottom, inside the image), blended as
// put_pixel blends.
void box_fill_pixels(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour);
// The pixels drawing may touch: the view port, cut to the image (empty, left > right or
// top > bottom, when nothing is left).
PixelBox drawing_box(const ImageRecord& image);
inline bool in_box(const PixelBox& box, int32_t x, int32_t y) {
    return x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
}
inline bool box_empty(const PixelBox& box) { return box.left > box.right || box.top > box.bottom; }
// A pixel of an image: the index AND colour_mask, or the 32-bit value.
uint32_t read_pixel(const ImageRecord& image, int32_t x, int32_t y);

// The aspect of a mode's pixels as the drawing statements use it: 5/6 for modes 1, 7
// and 13, 5/12 for 2 and 8, 35/48 for 9 and 10, 1 otherwise.
double mode_aspect(const ImageRecord& image);
