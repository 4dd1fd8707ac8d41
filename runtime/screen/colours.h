#pragma once
// Image attributes and queries, the colour functions, and the two pixel writers with
// the alpha blending of 32-bit images.

#include <cstddef>
#include <cstdint>

#include "runtime/screen/image.h"

// ---------------------------------------------------------------- blending

// blend_table[(a << 16) | (s << 8) | d] = rint(d * (1 - a/255) + a/255 * s), one colour
// component of source s at alpha a over destination d; alpha_table[(i << 8) | j] is the
// alpha of a layer of alpha j over one of alpha i. The 16 MB are built when the first
// colour that is neither opaque nor invisible is blended (most programs never blend one),
// and read-only afterwards. Null until then.
extern uint8_t* blend_table;
extern uint8_t* alpha_table;
// Builds both tables unless they exist; false when memory runs out.
bool build_blend_tables();

// A colour written over a 32-bit pixel: three table look-ups for the colour and one for
// the alpha; half-transparent colours take a shift-and-add path.
inline uint32_t blend_colour(uint32_t pixel, uint32_t colour) {
    uint32_t a = colour >> 24;
    if (a == 0xFF) return colour;
    if (a == 0) return pixel;
    if (alpha_table == nullptr && !build_blend_tables()) return colour;
    uint32_t pixel_alpha = pixel >> 24;
    if (a == 0x80 || a == 0x7F) {
        uint32_t rgb = ((colour & 0xFEFEFEu) + (pixel & 0xFEFEFEu)) >> 1;
        return static_cast<uint32_t>(alpha_table[(a << 8) | pixel_alpha]) << 24 | rgb;
    }
    const uint8_t* plane = blend_table + (static_cast<size_t>(a) << 16);
    uint32_t r = plane[(colour >> 8 & 0xFF00u) | (pixel >> 16 & 0xFFu)];
    uint32_t g = plane[(colour & 0xFF00u) | (pixel >> 8 & 0xFFu)];
    uint32_t b = plane[(colour << 8 & 0xFF00u) | (pixel & 0xFFu)];
    uint32_t alpha = alpha_table[(pixel_alpha << 8) | a];
    return alpha << 24 | r << 16 | g << 8 | b;
}

// Stores a colour (palette index or 0xAARRGGBB) into the destination at x, y without
// clipping: the caller guarantees the position and holds the screen lock around its
// whole drawing.
inline void put_pixel(int32_t x, int32_t y, uint32_t colour) {
    ImageRecord* d = image_table.dest_record;
    size_t offset = static_cast<size_t>(x) + static_cast<size_t>(y) * d->width;
    if (d->bytes_per_pixel == 1) {
        d->pixels[offset] = static_cast<uint8_t>(colour & d->colour_mask);
    } else if (d->bytes_per_pixel == 4) {
        uint32_t* p = reinterpret_cast<uint32_t*>(d->pixels) + offset;
        *p = d->blend_off ? colour : blend_colour(*p, colour);
    }
}

// put_pixel inside the destination's view port only.
inline void put_pixel_clipped(int32_t x, int32_t y, uint32_t colour) {
    const GraphicsState& g = image_table.dest_record->graphics;
    if (x < g.view_left || x > g.view_right || y < g.view_top || y > g.view_bottom) return;
    put_pixel(x, y, colour);
}

// ---------------------------------------------------------------- attributes

void enable_blending(int32_t handle, bool handle_given);
void disable_blending(int32_t handle, bool handle_given);
int32_t is_blending(int32_t handle, bool handle_given);

// Bits of set_clear_colour's `given`.
enum : int32_t {
    clear_given_none = 1,  // the no-colour option
    clear_given_colour = 2,
    clear_given_handle = 4,
};
void set_clear_colour(uint32_t colour, int32_t handle, int32_t given);
int32_t get_clear_colour(int32_t handle, bool handle_given);

// Bits of set_alpha's `given`.
enum : int32_t {
    alpha_given_colour = 1,
    alpha_given_handle = 2,
    alpha_given_second = 4,
};
void set_alpha(int32_t alpha, uint32_t from, uint32_t to, int32_t handle, int32_t given);

int32_t image_width(int32_t handle, bool handle_given);
int32_t image_height(int32_t handle, bool handle_given);
int32_t pixel_size(int32_t handle, bool handle_given);
uint32_t get_fore_colour(int32_t handle, bool handle_given);
uint32_t get_back_colour(int32_t handle, bool handle_given);
uint32_t get_palette_colour(int32_t index, int32_t handle, bool handle_given);
void set_palette_colour(int32_t index, uint32_t colour, int32_t handle, bool handle_given);

// Bits of copy_palette's `given`.
enum : int32_t {
    copy_palette_given_from = 1,
    copy_palette_given_to = 2,
};
void copy_palette(int32_t from, int32_t to, int32_t given);

int32_t get_font(int32_t handle, bool handle_given);
void free_font(int32_t font);
void set_print_mode(int32_t mode, int32_t handle, bool handle_given);
int32_t get_print_mode(int32_t handle, bool handle_given);

// ---------------------------------------------------------------- colour functions

uint32_t make_rgb(int32_t red, int32_t green, int32_t blue, int32_t handle, bool handle_given);
uint32_t make_rgba(int32_t red, int32_t green, int32_t blue, int32_t alpha, int32_t handle,
                   bool handle_given);
// The palette entry (0..colour_mask, 0..15 on a text image) nearest in summed
// component distance; the first of equals wins.
uint32_t nearest_palette_index(int32_t red, int32_t green, int32_t blue, const ImageRecord& image);

int32_t colour_alpha(uint32_t colour, int32_t handle, bool handle_given);
int32_t colour_red(uint32_t colour, int32_t handle, bool handle_given);
int32_t colour_green(uint32_t colour, int32_t handle, bool handle_given);
int32_t colour_blue(uint32_t colour, int32_t handle, bool handle_given);
