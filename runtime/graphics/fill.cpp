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
#include <cstdlib>
#include <cstring>
#include <utility>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/graphics/graphics.h"
#include "runtime/screen/colours.h"
#include "runtime/screen/screen_lock.h"
#include "runtime/strings/basic_string.h"
#include "runtime/graphics/fill_words.h"

namespace {

// The visited map ready for a fill of this image; returns the fill's stamp, or 0 (with
// the error raised) when no map can be had.
uint8_t begin_fill(const ImageRecord& d) {
    GraphicsWorkspace& w = graphics_workspace;
    size_t needed = static_cast<size_t>(d.width) * d.height;
    if (w.visited.size < needed) {
        const size_t size = std::max(needed, initial_visited_bytes);
        w.visited.bytes.reset(static_cast<uint8_t*>(std::calloc(size, 1)));
        w.visited.size = w.visited.bytes ? size : 0;
        w.stamp = 0;
        if (!w.visited.bytes) {
            raise_error(ErrorCode::out_of_memory);
            return 0;
        }
    }
    if (++w.stamp == 0) {
        std::memset(w.visited.data(), 0, w.visited.size);
        w.stamp = 1;
    }
    return w.stamp;
}

// Sixteen pixels or visited bytes at a time: the scans of a fill test whole runs of a row
// with a few vector compares (GCC's vector types, so any target builds them).
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint32_t Words4 __attribute__((vector_size(16)));

template <typename V>
V load16(const void* at) {
    V v;
    std::memcpy(&v, at, 16);
    return v;
}

// Whether any lane of a compare result is set, and whether all are.
template <typename V>
bool any_lane(V mask) {
    uint64_t halves[2];
    std::memcpy(halves, &mask, 16);
    return (halves[0] | halves[1]) != 0;
}
template <typename V>
bool all_lanes(V mask) {
    uint64_t halves[2];
    std::memcpy(halves, &mask, 16);
    return (halves[0] & halves[1]) == ~uint64_t{0};
}

// One row of a fill: its pixels and its visited bytes. A pixel is open while it is not
// visited by this fill and not of the border colour. Indexed pixels are compared cut to
// the colour mask; 32-bit ones as they are.
template <typename Pixel>
struct FillRow {
    const Pixel* pixels;
    uint8_t* visited;
    Pixel border, mask;
    uint8_t stamp;

    Pixel colour(int32_t x) const {
        if constexpr (sizeof(Pixel) == 1) return Pixel(pixels[x] & mask);
        return pixels[x];
    }
    bool open(int32_t x) const { return visited[x] != stamp && colour(x) != border; }

    // Of the sixteen pixels from x, lanes set where the colour is the border colour.
    auto border_lanes(int32_t x) const {
        if constexpr (sizeof(Pixel) == 1) {
            return (load16<Bytes16>(pixels + x) & mask) == border;
        } else {
            return load16<Words4>(pixels + x) == border;
        }
    }
    // The sixteen pixels from x: every one open, or none.
    bool all_open(int32_t x) const {
        auto closed = load16<Bytes16>(visited + x) == stamp;
        if constexpr (sizeof(Pixel) == 1) {
            return !any_lane(closed | border_lanes(x));
        } else {
            auto lanes = border_lanes(x) | border_lanes(x + 4) | border_lanes(x + 8) | border_lanes(x + 12);
            return !any_lane(lanes | (decltype(lanes))closed);
        }
    }
    bool none_open(int32_t x) const {
        if (all_lanes(load16<Bytes16>(visited + x) == stamp)) return true;
        if constexpr (sizeof(Pixel) == 1) {
            return all_lanes(border_lanes(x));
        } else {
            return all_lanes(border_lanes(x) & border_lanes(x + 4) & border_lanes(x + 8) & border_lanes(x + 12));
        }
    }

    // The first open pixel from x on, or limit + 1.
    int32_t next_open(int32_t x, int32_t limit) const {
        for (;;) {
            while (x + 15 <= limit && none_open(x)) x += 16;
            if (x > limit || open(x)) return x;
            ++x;
        }
    }
    // The ends of the run of open pixels through x (x open), inside left_limit..right_limit.
    std::pair<int32_t, int32_t> run_through(int32_t x, int32_t left_limit, int32_t right_limit) const {
        int32_t right = x;
        while (right + 16 <= right_limit && all_open(right + 1)) right += 16;
        while (right < right_limit && open(right + 1)) ++right;
        int32_t left = x;
        while (left - 16 >= left_limit && all_open(left - 16)) left -= 16;
        while (left > left_limit && open(left - 1)) --left;
        return {left, right};
    }
};

// The fill itself over pixels of type Pixel (uint8_t or uint32_t); paint(y, left, right)
// paints a run of a row.
template <typename Pixel, typename Paint>
void span_fill(ImageRecord& d, const PixelBox& box, int32_t start_x, int32_t start_y, Pixel border, Pixel mask,
               Paint paint) {
    GraphicsWorkspace& w = graphics_workspace;
    const uint8_t stamp = begin_fill(d);
    if (stamp == 0) return;
    uint8_t* visited = w.visited.data();
    const Pixel* pixels = reinterpret_cast<const Pixel*>(d.pixels);
    const size_t width = d.width;
    auto row_at = [&](int32_t y) {
        size_t offset = static_cast<size_t>(y) * width;
        return FillRow<Pixel>{pixels + offset, visited + offset, border, mask, stamp};
    };
    // A run found open is marked visited and painted; the rows beside it are left to scan
    // as seeds: the row onwards over the whole run, the row back only where the run
    // reaches beyond the run it was found from (beside that lies the visited parent).
    auto take_run = [&](FillRow<Pixel>& row, int32_t y, int32_t x) {
        auto run = row.run_through(x, box.left, box.right);
        std::memset(row.visited + run.first, stamp, static_cast<size_t>(run.second - run.first + 1));
        paint(y, run.first, run.second);
        return run;
    };
    auto push = [&](int32_t y, int32_t left, int32_t right, int32_t dy) {
        if (y < box.top || y > box.bottom || left > right) return;
        w.seeds.push_back(FillSeed::of(y, left, right, dy));
    };

    w.seeds.clear();
    FillRow<Pixel> first = row_at(start_y);
    if (!first.open(start_x)) return;
    auto [left, right] = take_run(first, start_y, start_x);
    push(start_y - 1, left, right, -1);
    push(start_y + 1, left, right, 1);
    while (!w.seeds.empty()) {
        const FillSeed seed = w.seeds.back();
        w.seeds.pop_back();
        const int32_t y = seed.y(), from = seed.left(), to = seed.right(), dy = seed.dy();
        FillRow<Pixel> row = row_at(y);
        for (int32_t x = row.next_open(from, to); x <= to; x = row.next_open(x, to)) {
            auto [run_left, run_right] = take_run(row, y, x);
            push(y + dy, run_left, run_right, dy);
            push(y - dy, run_left, from - 1, -dy);
            push(y - dy, to + 1, run_right, -dy);
            x = run_right + 2;  // run_right + 1 is closed
        }
    }
}

// Moves the pen to the fill's point and maps it; false when it lies outside the view
// port (then nothing is filled).
bool fill_start(ImageRecord& d, float x, float y, bool step, int32_t& px, int32_t& py, PixelBox& box) {
    GraphicsState& g = d.graphics;
    pen_to(g, point_from(g, x, y, step));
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
    ImageRecord* d = pixel_destination();
    if (!d) return;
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
            fill_words(p + left, colour, static_cast<size_t>(right - left + 1));
        } else if (!invisible) {
            for (int32_t i = left; i <= right; ++i) p[i] = blend_colour(p[i], colour);
        }
    });
}

void tile_fill(float x, float y, const BasicString* tile, uint32_t border, int32_t given) {
    if (error_pending()) return;
    ImageRecord* d = pixel_destination();
    if (!d) return;
    if (!(given & tile_given_tile) || !tile || tile->length <= 0) return raise_error(ErrorCode::illegal_function_call);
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
