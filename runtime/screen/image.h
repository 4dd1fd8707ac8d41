#pragma once
// Images and screen pages: the ImageRecord, the ImageTable, image handles, pages, the
// screen-mode and width statements. All operations run on the program thread and do
// nothing while a run-time error is pending.

#include <cstdint>
#include <mutex>

struct MemoryLock;

// The drawing state that is copied as a whole between pages.
struct GraphicsState {
    int32_t view_left, view_top, view_right, view_bottom;
    int32_t view_origin_x, view_origin_y;
    float pen_x, pen_y;
    uint8_t mapping;  // 0 none, 1 view port set, 2 logical window set
    float scale_x, scale_y, offset_x, offset_y;
    float window_left, window_top, window_right, window_bottom;
    double draw_angle;
    double draw_scale;
};

// ownership bits
enum : uint32_t {
    owns_palette = 1,
    is_page = 2,
    owns_pixels = 4,
};

struct ImageRecord {
    MemoryLock* lock;
    uint64_t lock_id;
    uint8_t in_use;
    uint8_t is_text;
    uint8_t is_console;
    uint16_t width;   // columns of a text image, pixels otherwise
    uint16_t height;  // rows of a text image, pixels otherwise
    uint8_t bytes_per_pixel;
    uint8_t bits_per_pixel;
    uint32_t colour_mask;
    uint16_t compat_mode;
    uint32_t fore_colour;
    uint32_t back_colour;
    uint32_t draw_colour;
    uint32_t font;
    int16_t region_top, region_bottom;
    int16_t cursor_column, cursor_row;
    uint8_t cursor_visible;
    uint8_t cursor_start, cursor_stop;
    uint8_t* pixels;
    uint32_t ownership;
    uint32_t* palette;
    int32_t transparent_colour;
    uint8_t blend_off;
    uint8_t wrap_pending;  // 0 normal, 1 newline held back, 2 held and cursor shown below
    uint8_t print_mode;    // 1 ink only, 2 background only, 3 both
    GraphicsState graphics;
};
