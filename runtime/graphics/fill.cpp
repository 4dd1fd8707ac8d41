// Flood fill with a colour or a tile pattern.
//
// A fill paints the pixels 4-connected to its start that do not have the border colour,
// inside the view port. It runs row by row: from a seed it takes the whole run of such
// pixels in the seed's row, paints it and marks it visited, then leaves one seed on every
// run of unvisited such pixels in the rows above and below. Every pixel is painted once
// and its colour is read before it is painted, so blending 32-bit colours never blends a
// pixel twice, and a fill colour equal to the border colour still fills. There is no
// recursion; the seed stack grows as a fill needs it and is kept for the run.

#include <algorithm>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/graphics/graphics.h"
#include "runtime/screen/colours.h"
#include "runtime/screen/screen_lock.h"
#include "runtime/strings/basic_string.h"

namespace {

// The visited map ready for a fill of this image; returns the fill's stamp.
uint8_t begin_fill(const ImageRecord& d) {
    GraphicsWorkspace& w = graphics_workspace;
    size_t needed = static_cast<size_t>(d.width) * d.height;
    if (w.visited.size() < needed) {
        w.visited.assign(std::max(needed, initial_visited_bytes), 0);
        w.stamp = 0;
    }
    if (++w.stamp == 0) {
        std::fill(w.visited.begin(), w.visited.end(), uint8_t{0});
        w.stamp = 1;
    }
    return w.stamp;
}

// The fill itself over pixels of type Pixel (uint8_t or uint32_t); paint(y, left, right)
// paints a run of a row.
template <typename Pixel, typename Paint>
void span_fill(ImageRecord& d, const PixelBox& box, int32_t start_x, int32_t start_y, Pixel border, Pixel mask,
               Paint paint) {
    GraphicsWorkspace& w = graphics_workspace;
    const uint8_t stamp = begin_fill(d);
    uint8_t* visited = w.visited.data();
    const Pixel* pixels = reinterpret_cast<const Pixel*>(d.pixels);
    const size_t width = d.width;
    auto open = [&](size_t i) { return visited[i] != stamp && Pixel(pixels[i] & mask) != border; };

    w.seeds.clear();
    w.seeds.push_back(FillSeed{static_cast<uint16_t>(start_x), static_cast<uint16_t>(start_y)});
    while (!w.seeds.empty()) {
        FillSeed seed = w.seeds.back();
        w.seeds.pop_back();
        const size_t row = seed.y * width;
        if (!open(row + seed.x)) continue;
        int32_t left = seed.x, right = seed.x;
        while (left > box.left && open(row + left - 1)) --left;
        while (right < box.right && open(row + right + 1)) ++right;
        std::memset(visited + row + left, stamp, static_cast<size_t>(right - left + 1));
        paint(static_cast<int32_t>(seed.y), left, right);
        for (int32_t y : {seed.y - 1, seed.y + 1}) {
            if (y < box.top || y > box.bottom) continue;
            const size_t next = static_cast<size_t>(y) * width;
            for (int32_t x = left; x <= right;) {
                while (x <= right && !open(next + x)) ++x;
                if (x > right) break;
                w.seeds.push_back(FillSeed{static_cast<uint16_t>(x), static_cast<uint16_t>(y)});
                while (x <= right && open(next + x)) ++x;
            }
        }
    }
}

// Moves the pen to the fill's point and maps it; false when it lies outside the view
// port (then nothing is filled).
bool fill_start(ImageRecord& d, float x, float y, bool step, int32_t& px, int32_t& py, PixelBox& box) {
    GraphicsState& g = d.graphics;
    if (step) {
        g.pen_x += x;
        g.pen_y += y;
    } else {
        g.pen_x = x;
        g.pen_y = y;
    }
    px = map_x(g, g.pen_x);
    py = map_y(g, g.pen_y);
    box = drawing_box(d);
    return in_box(box, px, py);
}

// A 32-bit pixel painted as put_pixel paints it.
inline void paint_32(const ImageRecord& d, uint32_t& pixel, uint32_t colour) {
    pixel = d.blend_off ? colour : blend_colour(pixel, colour);
}

// The tile's bytes as a grid of colours by the image's colour depth: 1 bit: eight pixels
// a byte, a byte a row; 2 bits: four pixels a byte; 8 bits: a byte a row, one pixel
// wide; 4 bits: four bytes a row, one per bit plane; 32 bits: four bytes a row, one
// pixel wide, the little-endian 0xAARRGGBB value. Rows beyond the 64th are dropped.
void load_tile(const ImageRecord& d, const BasicString& text) {
    GraphicsWorkspace& w = graphics_workspace;
    auto byte = [&](int32_t i) -> uint32_t { return i < text.length ? text.chars[i] : 0; };
    int32_t bytes_per_row = 1, width = 1;
    switch (d.bits_per_pixel) {
        case 1: width = 8; break;
        case 2: width = 4; break;
        case 8: width = 1; break;
        case 32: width = 1; bytes_per_row = 4; break;
        default: width = 8; bytes_per_row = 4; break;
    }
    int32_t rows = std::min((text.length + bytes_per_row - 1) / bytes_per_row, tile_rows);
    w.tile_width = width;
    w.tile_height = rows;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < width; ++c) {
            uint32_t colour = 0;
            switch (d.bits_per_pixel) {
                case 1: colour = byte(r) >> (7 - c) & 1; break;
                case 2: colour = byte(r) >> (2 * (3 - c)) & 3; break;
                case 8: colour = byte(r); break;
                case 32:
                    colour = byte(4 * r) | byte(4 * r + 1) << 8 | byte(4 * r + 2) << 16 | byte(4 * r + 3) << 24;
                    break;
                default:
                    for (int32_t plane = 0; plane < 4; ++plane) colour |= (byte(4 * r + plane) >> (7 - c) & 1) << plane;
                    break;
            }
            w.tile[r][c] = colour;
        }
    }
}

}  // namespace

void flood_fill(float x, float y, uint32_t fill, uint32_t border, int32_t given, const BasicString* tile) {
    if (error_pending()) return;
    ImageRecord* d = image_table.dest_record;
    if (!d || d->is_text || !d->pixels) return raise_error(ErrorCode::illegal_function_call);
    if (given & fill_given_tile) {
        int32_t tile_given = tile_given_tile | ((given & fill_given_step) ? tile_given_step : 0) |
                             ((given & fill_given_border) ? tile_given_border : 0);
        return tile_fill(x, y, tile, border, tile_given);
    }
    uint32_t colour = (given & fill_given_colour) ? fill : d->fore_colour;
    if (!(given & fill_given_border)) border = colour;
    if (d->bytes_per_pixel == 1) {
        colour &= d->colour_mask;
        border &= d->colour_mask;
    }

    ScreenLock guard(screen_lock());
    d->draw_colour = colour;
    int32_t px, py;
    PixelBox box;
    if (!fill_start(*d, x, y, given & fill_given_step, px, py, box)) return;
    if (read_pixel(*d, px, py) == border) return;
    ImageRecord& image = *d;
    if (image.bytes_per_pixel == 1) {
        span_fill<uint8_t>(image, box, px, py, static_cast<uint8_t>(border), static_cast<uint8_t>(image.colour_mask),
                           [&](int32_t row, int32_t left, int32_t right) {
                               std::memset(image.pixels + static_cast<size_t>(row) * image.width + left,
                                           static_cast<int>(colour), static_cast<size_t>(right - left + 1));
                           });
        return;
    }
    bool opaque = image.blend_off || colour >> 24 == 0xFF;
    bool invisible = !image.blend_off && colour >> 24 == 0;
    span_fill<uint32_t>(image, box, px, py, border, 0xFFFFFFFFu, [&](int32_t row, int32_t left, int32_t right) {
        uint32_t* p = reinterpret_cast<uint32_t*>(image.pixels) + static_cast<size_t>(row) * image.width;
        if (opaque) {
            std::fill(p + left, p + right + 1, colour);
        } else if (!invisible) {
            for (int32_t i = left; i <= right; ++i) p[i] = blend_colour(p[i], colour);
        }
    });
}

void tile_fill(float x, float y, const BasicString* tile, uint32_t border, int32_t given) {
    if (error_pending()) return;
    ImageRecord* d = image_table.dest_record;
    if (!d || d->is_text || !d->pixels || !(given & tile_given_tile) || !tile || tile->length <= 0) {
        return raise_error(ErrorCode::illegal_function_call);
    }
    if (!(given & tile_given_border)) border = d->fore_colour;
    if (d->bytes_per_pixel == 1) border &= d->colour_mask;

    ScreenLock guard(screen_lock());
    load_tile(*d, *tile);
    int32_t px, py;
    PixelBox box;
    if (!fill_start(*d, x, y, given & tile_given_step, px, py, box)) return;
    if (read_pixel(*d, px, py) == border) return;
    ImageRecord& image = *d;
    const GraphicsWorkspace& w = graphics_workspace;
    if (image.bytes_per_pixel == 1) {
        span_fill<uint8_t>(image, box, px, py, static_cast<uint8_t>(border), static_cast<uint8_t>(image.colour_mask),
                           [&](int32_t row, int32_t left, int32_t right) {
                               uint8_t* p = image.pixels + static_cast<size_t>(row) * image.width;
                               const uint32_t* colours = w.tile[row % w.tile_height];
                               for (int32_t i = left; i <= right; ++i) {
                                   p[i] = static_cast<uint8_t>(colours[i % w.tile_width] & image.colour_mask);
                               }
                           });
        return;
    }
    span_fill<uint32_t>(image, box, px, py, border, 0xFFFFFFFFu, [&](int32_t row, int32_t left, int32_t right) {
        uint32_t* p = reinterpret_cast<uint32_t*>(image.pixels) + static_cast<size_t>(row) * image.width;
        uint32_t colour = w.tile[row % w.tile_height][0];
        for (int32_t i = left; i <= right; ++i) paint_32(image, p[i], colour);
    });
}
