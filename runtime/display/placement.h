#pragma once
// The arithmetic of putting a frame into the window: where the frame goes and how it is
// scaled, how frame rectangles map to window pixels, the black bars, the texture
// coordinates of a textured rectangle, and the padding of a texture to powers of two.
// Plain functions without GL, so that tests check them directly.

#include <cstdint>
#include <vector>

// Where the frame is drawn in the window, for one render.
struct Placement {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // target rectangle, inclusive window pixels
    int32_t width = 0, height = 0;           // target size
    float scale_x = 1, scale_y = 1;          // target size / frame size
    int32_t smooth = 0;
    int32_t border = 0;                      // 0 none, 1 bars left and right, 2 above and below

    bool operator==(const Placement&) const = default;
};

// fullscreen_mode 0 windowed, 1 stretched, 2 aspect kept; resize_mode 0 unscaled,
// 1 stretched, 2 stretched and smoothed (windowed only).
Placement compute_placement(int32_t frame_width, int32_t frame_height, int32_t window_width,
                            int32_t window_height, int32_t fullscreen_mode, int32_t resize_mode,
                            int32_t fullscreen_smooth);

struct PixelRect {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;  // inclusive
};

// A rectangle of frame pixels in window pixels (x1 <= x2 and y1 <= y2 expected).
PixelRect map_to_window(const Placement& p, PixelRect frame_rect);

// The black bars in window pixels: everything beside (border 1) or above and below
// (border 2) the target rectangle. 0 or 2 rectangles.
int border_rects(const Placement& p, int32_t window_width, int32_t window_height, PixelRect out[2]);

// Two triangles mapping a source rectangle onto a destination rectangle: the destination
// corners are exclusive on the right and bottom, the source corners inclusive texel
// coordinates that may run right to left or bottom to top (mirroring).
struct QuadVertices {
    float position[12];  // x, y of six vertices
    float texcoord[12];  // u, v of six vertices
};
QuadVertices quad_vertices(float dx1, float dy1, float dx2, float dy2, int32_t sx1, int32_t sy1, int32_t sx2,
                           int32_t sy2, int32_t texture_width, int32_t texture_height);

// The smallest power of two not below n (n >= 1).
int32_t next_power_of_two(int32_t n);

// The pixels of a width x height image laid out for a texture of powers of two: the
// image itself when its size already is one, otherwise a copy in `work` (grown when
// needed) with rows pw pixels apart, whose column `width` repeats the last column and
// whose row `height` repeats the last row (and that column's corner).
const uint32_t* pad_to_power_of_two(const uint32_t* pixels, int32_t width, int32_t height, int32_t& pw,
                                    int32_t& ph, std::vector<uint32_t>& work);
