#pragma once
// Graphics GET and PUT: a rectangle of pixels copied into a numeric array and drawn back
// from one with a combining action. The array holds a 4-byte header (the width field and
// the height, 16-bit little-endian) and the rows, top row first, each starting on a fresh
// byte, in the layout of the image's colour depth:
//
//   bits  width field  a row
//   1     w            ceil(w / 8) bytes, 8 pixels a byte, leftmost pixel in the top bit
//   2     2w           ceil(w / 4) bytes, 4 pixels a byte, leftmost pixel in the top bits
//   4     w            four planes of ceil(w / 8) bytes, plane 0 first; plane i holds bit i
//   8     8w           w bytes
//   32    w            w little-endian 0xAARRGGBB values
//
// Unused low bits of a row's last byte are 0. The caller passes the array as the address
// of the element the data starts at and the number of bytes from there to its end.
// Program thread only; both do nothing while an error is pending.

#include <cstdint>

// Bits of graphics_get's `flags`.
enum : int32_t {
    get_given_first_step = 1,   // the first point is relative to the pen
    get_given_second_step = 2,  // the second point is relative to the first
    get_given_outside = 4,      // the rectangle may reach outside the image
};
// Reads a rectangle of the source image into the array. Pixels outside the image (only
// with get_given_outside) take `fill`, cut to the colour depth.
void graphics_get(float x1, float y1, float x2, float y2, uint8_t* array, int64_t array_bytes, uint32_t fill,
                  int32_t flags);

// Bits of graphics_put's `flags`; any other bit says that `transparent` is given.
enum : int32_t {
    put_given_step = 1,     // the point is relative to the pen
    put_given_outside = 2,  // the picture may reach outside the image (those pixels are skipped)
    put_given_transparent = 4,
};
// The combining actions.
enum : int32_t {
    put_xor = 0,
    put_pset = 1,
    put_preset = 2,  // the complement, cut to the colour mask
    put_and = 3,
    put_or = 4,
    put_xor_too = 5,
};
// Draws the array's picture on the destination with its top left corner at the point.
// Pixels equal to `transparent` (cut to the colour depth), when given, leave the image as
// it is.
void graphics_put(float x, float y, const uint8_t* array, int64_t array_bytes, int32_t action, uint32_t transparent,
                  int32_t flags);

// The bytes an array needs for a width x height rectangle at a colour depth, header
// included; 0 for a depth without a layout.
int64_t graphics_array_bytes(int32_t bits_per_pixel, int32_t width, int32_t height);
