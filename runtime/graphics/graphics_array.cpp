// Graphics GET and PUT: packing pixels into the array layouts and combining them back.

#include "runtime/graphics/graphics_array.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/graphics/graphics.h"
#include "runtime/screen/screen_lock.h"

namespace {

// Only these five depths have an array layout; graphics_array_bytes, graphics_get and graphics_put
// do nothing for any other depth.
bool has_layout(int32_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 32; }

// A pixel value cut to the colour depth.
uint32_t depth_mask(int32_t bits) { return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1; }

// The width field of a rectangle w pixels wide.
int64_t width_field(int32_t bits, int64_t w) { return bits == 2 ? 2 * w : bits == 8 ? 8 * w : w; }

// Bytes of one row (of all four planes at 4 bits).
int64_t row_bytes(int32_t bits, int64_t w) {
    // Each row is rounded up to a whole byte. For w = 10: depth 1 gives 2 bytes, depth 2 gives 3,
    // depth 4 gives 4 x 2 = 8, depth 8 gives 10 and depth 32 gives 40.
    switch (bits) {
        case 1: return (w + 7) / 8;
        case 2: return (w + 3) / 4;
        case 4: return 4 * ((w + 7) / 8);
        case 8: return w;
        default: return 4 * w;
    }
}

void store16(uint8_t* at, uint32_t value) {
    // Little-endian: the low byte is stored first.
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

uint32_t load16(const uint8_t* at) { return at[0] | uint32_t{at[1]} << 8; }

// One row of w pixel values packed into `out` (row_bytes of them, zeroed first).
void pack_row(int32_t bits, const uint32_t* values, int32_t w, uint8_t* out) {
    size_t bytes = static_cast<size_t>(row_bytes(bits, w));
    // Zeroing first lets the sub-byte cases OR bits in, and leaves the unused low bits of the last
    // byte at 0.
    std::memset(out, 0, bytes);
    switch (bits) {
        case 1:
            for (int32_t i = 0; i < w; ++i) {
                if (values[i]) out[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
            }
            break;
        case 2:
            // Pixel 5 lands in byte 1 at shift 6 - 2 = 4, so the value 3 sets 0x30. Values are cut
            // to 2 bits.
            for (int32_t i = 0; i < w; ++i) out[i / 4] |= static_cast<uint8_t>((values[i] & 3) << (6 - 2 * (i % 4)));
            break;
        case 4: {
            // Each plane takes a quarter of the row, (w + 7) / 8 bytes. Pixel 9 with value 0b1010
            // sets 0x40 in byte 1 of planes 1 and 3.
            size_t plane = bytes / 4;
            for (int32_t i = 0; i < w; ++i) {
                for (size_t p = 0; p < 4; ++p) {
                    if (values[i] >> p & 1) out[p * plane + i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
                }
            }
            break;
        }
        case 8:
            for (int32_t i = 0; i < w; ++i) out[i] = static_cast<uint8_t>(values[i]);
            break;
        default:
            // Copies the values' in-memory bytes as they are.
            std::memcpy(out, values, static_cast<size_t>(w) * 4);
            break;
    }
}

// Pixel i of a packed row.
uint32_t unpack_pixel(int32_t bits, const uint8_t* row, int64_t plane_bytes, int32_t i) {
    // Inverts pack_row. plane_bytes is read only at depth 4 and must be the plane size pack_row
    // used, (w + 7) / 8.
    switch (bits) {
        case 1: return row[i / 8] >> (7 - i % 8) & 1;
        case 2: return row[i / 4] >> (6 - 2 * (i % 4)) & 3;
        case 4: {
            uint32_t value = 0;
            for (int64_t p = 0; p < 4; ++p) value |= uint32_t(row[p * plane_bytes + i / 8] >> (7 - i % 8) & 1) << p;
            return value;
        }
        case 8: return row[i];
        default: {
            uint32_t value;
            std::memcpy(&value, row + 4 * static_cast<size_t>(i), 4);
            return value;
        }
    }
}

// PRESET is masked to the colour mask here. For a 0x0F mask, a value of 3 gives 0x0C.
uint32_t combine(int32_t action, uint32_t pixel, uint32_t value, uint32_t colour_mask) {
    switch (action) {
        case put_pset: return value;
        case put_preset: return ~value & colour_mask;
        case put_and: return pixel & value;
        case put_or: return pixel | value;
        // Any action not matched above, put_xor and put_xor_too alike, is XOR.
        default: return pixel ^ value;
    }
}

}  // namespace

int64_t graphics_array_bytes(int32_t bits_per_pixel, int32_t width, int32_t height) {
    // Negative sizes or a depth without a layout give 0.
    if (!has_layout(bits_per_pixel) || width < 0 || height < 0) return 0;
    return 4 + row_bytes(bits_per_pixel, width) * height;
}

void graphics_get(float x1, float y1, float x2, float y2, uint8_t* array, int64_t array_bytes, uint32_t fill,
                  int32_t flags) {
    if (error_pending()) return;
    ImageRecord* s = pixel_source();
    if (!s) return;

    ScreenLock guard(screen_lock());
    GraphicsState& g = s->graphics;
    // A STEP first point counts from the pen, and the pen moves there. The second point counts
    // from the first, and the pen then moves on to it.
    const LogicalPoint first = point_from(g, x1, y1, flags & get_given_first_step);
    if (flags & get_given_first_step) pen_to(g, first);
    LogicalPoint second{x2, y2};
    if (flags & get_given_second_step) {
        second = LogicalPoint{first.x + x2, first.y + y2};
        pen_to(g, second);
    }
    int32_t left = map_x(g, first.x), right = map_x(g, second.x);
    int32_t top = map_y(g, first.y), bottom = map_y(g, second.y);
    // The corners may be given in any order.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // Without get_given_outside, a rectangle that reaches past the image is an error. With it, the
    // rectangle is read and the off-image pixels are filled.
    if (!(flags & get_given_outside) && (left < 0 || top < 0 || right >= s->width || bottom >= s->height)) {
        return raise_error(ErrorCode::illegal_function_call);
    }
    const int32_t bits = s->bits_per_pixel;
    if (!has_layout(bits)) return;
    int64_t w = int64_t{right} - left + 1, h = int64_t{bottom} - top + 1;
    // The header cannot describe a wider or taller rectangle.
    if (width_field(bits, w) > 0xFFFF || h > 0xFFFF) return raise_error(ErrorCode::illegal_function_call);
    const int64_t stride = row_bytes(bits, w);
    // The array must hold the 4-byte header plus h rows of stride bytes.
    if (!array || 4 + stride * h > array_bytes) return raise_error(ErrorCode::illegal_function_call);

    store16(array, static_cast<uint32_t>(width_field(bits, w)));
    store16(array + 2, static_cast<uint32_t>(h));
    const uint32_t outside = fill & depth_mask(bits);
    // The rectangle lies wholly on the image. This can be false here only when get_given_outside
    // was given.
    const bool inside = left >= 0 && top >= 0 && right < s->width && bottom < s->height;
    std::vector<uint32_t> values(static_cast<size_t>(w));
    for (int64_t row = 0; row < h; ++row) {
        uint8_t* out = array + 4 + row * stride;
        int32_t y = static_cast<int32_t>(top + row);
        if (inside && (bits == 32 || bits == 8)) {
            // The stored pixels are the array's layout already.
            std::memcpy(out, s->pixels + (static_cast<size_t>(y) * s->width + left) * s->bytes_per_pixel,
                        static_cast<size_t>(stride));
            continue;
        }
        for (int64_t i = 0; i < w; ++i) {
            int32_t x = static_cast<int32_t>(left + i);
            bool on_image = x >= 0 && x < s->width && y >= 0 && y < s->height;
            // Off-image pixels take the fill value, already cut to the depth.
            values[static_cast<size_t>(i)] = on_image ? read_pixel(*s, x, y) : outside;
        }
        pack_row(bits, values.data(), static_cast<int32_t>(w), out);
    }
}

void graphics_put(float x, float y, const uint8_t* array, int64_t array_bytes, int32_t action, uint32_t transparent,
                  int32_t flags) {
    if (error_pending()) return;
    ImageRecord* d = pixel_destination();
    if (!d) return;
    // Actions 0 through 5 are accepted. Anything else is an error before the pen moves.
    if (action < put_xor || action > put_xor_too) return raise_error(ErrorCode::illegal_function_call);

    ScreenLock guard(screen_lock());
    GraphicsState& g = d->graphics;
    const LogicalPoint at = point_from(g, x, y, flags & put_given_step);
    if (flags & put_given_step) pen_to(g, at);
    const int32_t x0 = map_x(g, at.x), y0 = map_y(g, at.y);
    if (!array || array_bytes <= 3) return raise_error(ErrorCode::illegal_function_call);
    const int32_t bits = d->bits_per_pixel;
    int64_t field = load16(array), h = load16(array + 2);
    // The width field is read by the destination's depth. A depth-8 field of 81 is not a whole
    // number of pixels and is rejected; 80 gives w = 10.
    if ((bits == 2 && field % 2 != 0) || (bits == 8 && field % 8 != 0)) {
        return raise_error(ErrorCode::illegal_function_call);
    }
    const int64_t w = bits == 2 ? field / 2 : bits == 8 ? field / 8 : field;
    // The picture must lie wholly on the image unless put_given_outside is given. With that flag,
    // the off-image parts are skipped below.
    if (!(flags & put_given_outside) &&
        (x0 < 0 || y0 < 0 || x0 + w - 1 >= d->width || y0 + h - 1 >= d->height)) {
        return raise_error(ErrorCode::illegal_function_call);
    }
    // A depth without a layout is ignored silently, after the bounds check above.
    if (!has_layout(bits)) return;
    const int64_t stride = row_bytes(bits, w);
    // The header's size must fit in the bytes the caller passed.
    if (4 + stride * h > array_bytes) return raise_error(ErrorCode::illegal_function_call);

    // The transparent key is on for put_given_transparent or any other bit beyond step and
    // outside.
    const bool keyed = (flags & ~(put_given_step | put_given_outside)) != 0;
    const uint32_t key = transparent & depth_mask(bits);
    // This is used only at depth 4, to find each plane within a row.
    const int64_t plane_bytes = (w + 7) / 8;
    // The visible columns of the picture.
    const int64_t first = std::max<int64_t>(0, -int64_t{x0});
    // These are columns i whose x0 + i lies on the image. With x0 = -3, w = 10 and a width of 5,
    // first is 3 and last is min(10, 8) - 1 = 7.
    const int64_t last = std::min<int64_t>(w, int64_t{d->width} - x0) - 1;
    // If no column is visible, first > last and no row is drawn.
    for (int64_t row = 0; row < h && first <= last; ++row) {
        int64_t y = y0 + row;
        if (y < 0 || y >= d->height) continue;
        const uint8_t* in = array + 4 + row * stride;
        if (bits == 32 || bits == 8) {
            uint8_t* out = d->pixels + (static_cast<size_t>(y) * d->width + static_cast<size_t>(x0 + first)) *
                                           d->bytes_per_pixel;
            const uint8_t* from = in + first * d->bytes_per_pixel;
            size_t count = static_cast<size_t>(last - first + 1);
            // PSET without a key copies the visible span directly.
            if (action == put_pset && !keyed) {
                std::memcpy(out, from, count * d->bytes_per_pixel);
                continue;
            }
            if (bits == 32) {
                for (size_t i = 0; i < count; ++i) {
                    uint32_t value, pixel;
                    std::memcpy(&value, from + 4 * i, 4);
                    // A transparent pixel is skipped before the destination is read.
                    if (keyed && value == key) continue;
                    std::memcpy(&pixel, out + 4 * i, 4);
                    pixel = combine(action, pixel, value, d->colour_mask);
                    std::memcpy(out + 4 * i, &pixel, 4);
                }
            } else {
                for (size_t i = 0; i < count; ++i) {
                    if (keyed && from[i] == key) continue;
                    // The result is masked to the colour depth, so PRESET's complement cannot set
                    // bits above it.
                    out[i] = static_cast<uint8_t>(combine(action, out[i], from[i], d->colour_mask) & d->colour_mask);
                }
            }
            continue;
        }
        // Destinations at depths 1, 2 and 4 are stored one byte per pixel, so a pixel is addressed
        // by its column alone.
        uint8_t* out = d->pixels + static_cast<size_t>(y) * d->width;
        for (int64_t i = first; i <= last; ++i) {
            uint32_t value = unpack_pixel(bits, in, plane_bytes, static_cast<int32_t>(i));
            if (keyed && value == key) continue;
            uint8_t& pixel = out[x0 + i];
            pixel = static_cast<uint8_t>(combine(action, pixel, value, d->colour_mask) & d->colour_mask);
        }
    }
}
