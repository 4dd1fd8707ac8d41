/*
 * Works out, for each render, the window rectangle a frame is drawn into and its scale, and the
 * geometry that follows from it: frame rectangles in window pixels, the black bars beside a
 * kept-shape picture, the two textured triangles of a quad, and textures padded to powers of two.
 * map_to_window and border_rects read what compute_placement returns; the other functions stand
 * alone. No state is shared: every result is returned or written to the caller's buffers.
 */
#include "runtime/display/placement.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "runtime/core/lists.h"

Placement compute_placement(int32_t fw, int32_t fh, int32_t ww, int32_t wh, int32_t fullscreen_mode,
                            int32_t resize_mode, int32_t fullscreen_smooth) {
    Placement p;
    bool scaling = false;
    bool keep_aspect = false;
    // Windowed, scaling follows resize_mode; full screen always scales, and only mode 2 keeps the
    // frame's shape.
    if (fullscreen_mode == 0) {
        scaling = resize_mode > 0;
        p.smooth = resize_mode == 2;
    } else {
        scaling = true;
        keep_aspect = fullscreen_mode == 2;
        p.smooth = fullscreen_smooth != 0;
    }
    auto target = [&p](int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        p.x1 = x1;
        p.y1 = y1;
        p.x2 = x2;
        p.y2 = y2;
    };
    // The ratios are compared and the kept side computed in integers: ww / wh against
    // fw / fh is ww * fh against fw * wh, and trunc(ww / (fw / fh)) is ww * fh / fw.
    const int64_t window_side = int64_t{ww} * fh;
    const int64_t frame_side = int64_t{fw} * wh;
    // A window of exactly the frame's size needs no filtering, so smoothing is switched off
    // whatever was asked.
    if (fw == ww && fh == wh) {
        target(0, 0, fw - 1, fh - 1);
        p.smooth = 0;
    } else if (!scaling) {
        target(0, 0, fw - 1, fh - 1);
    } else if (!keep_aspect || window_side == frame_side) {
        target(0, 0, ww - 1, wh - 1);
    } else if (window_side < frame_side) {
        int32_t h = static_cast<int32_t>(int64_t{ww} * fh / fw);
        int32_t y0 = wh / 2 - h / 2;
        target(0, y0, ww - 1, y0 + h - 1);
        p.border = 2;
    } else {
        int32_t w = static_cast<int32_t>(int64_t{fw} * wh / fh);
        int32_t x0 = ww / 2 - w / 2;
        target(x0, 0, x0 + w - 1, wh - 1);
        p.border = 1;
    }
    p.width = p.x2 - p.x1 + 1;
    p.height = p.y2 - p.y1 + 1;
    // 800 / 640 gives 1.25 in the example above; a zero frame side keeps scale 1 rather than
    // dividing by zero.
    p.scale_x = fw > 0 ? static_cast<float>(p.width) / static_cast<float>(fw) : 1.0f;
    p.scale_y = fh > 0 ? static_cast<float>(p.height) / static_cast<float>(fh) : 1.0f;
    return p;
}

PixelRect map_to_window(const Placement& p, PixelRect r) {
    PixelRect out;
    out.x1 = round_to_int(double(r.x1) * p.scale_x) + p.x1;
    out.y1 = round_to_int(double(r.y1) * p.scale_y) + p.y1;
    // The size rounds up unless its fraction is under 0.01: 3 frame pixels at scale 1.25 are 3.75,
    // and trunc(4.74) gives 4 window pixels.
    int32_t w = static_cast<int32_t>(std::trunc((std::abs(r.x2 - r.x1) + 1) * double(p.scale_x) + 0.99));
    int32_t h = static_cast<int32_t>(std::trunc((std::abs(r.y2 - r.y1) + 1) * double(p.scale_y) + 0.99));
    out.x2 = out.x1 + w - 1;
    out.y2 = out.y1 + h - 1;
    return out;
}

int border_rects(const Placement& p, int32_t ww, int32_t wh, PixelRect out[2]) {
    // Computed in window pixels rather than mapped from frame pixels: a bar mapped
    // from frame coordinates can round into the frame's first column or row.
    if (p.border == 1) {
        // When the target touches the window's edge, a bar comes out empty (x2 < x1), and the
        // caller must skip it.
        out[0] = {0, 0, p.x1 - 1, wh - 1};
        out[1] = {p.x2 + 1, 0, ww - 1, wh - 1};
        return 2;
    }
    if (p.border == 2) {
        out[0] = {0, 0, ww - 1, p.y1 - 1};
        out[1] = {0, p.y2 + 1, ww - 1, wh - 1};
        return 2;
    }
    return 0;
}

QuadVertices quad_vertices(float dx1, float dy1, float dx2, float dy2, int32_t sx1, int32_t sy1, int32_t sx2,
                           int32_t sy2, int32_t tw, int32_t th) {
    // The smaller source coordinate samples just inside its texel's near edge and the
    // larger just inside its far edge, so nearest filtering hits every texel once.
    auto coordinate = [](int32_t mine, int32_t other, int32_t size) {
        float offset = mine <= other ? 0.01f : 0.99f;
        return (static_cast<float>(mine) + offset) / static_cast<float>(size);
    };
    float u1 = coordinate(sx1, sx2, tw);
    // With a single source column, coordinate would give both sides the near offset and a
    // zero-width span, so the far side takes +0.99: sx1 = sx2 = 5 and tw = 8 give 5.01/8 to
    // 5.99/8.
    float u2 = sx1 == sx2 ? (static_cast<float>(sx2) + 0.99f) / static_cast<float>(tw) : coordinate(sx2, sx1, tw);
    float v1 = coordinate(sy1, sy2, th);
    float v2 = sy1 == sy2 ? (static_cast<float>(sy2) + 0.99f) / static_cast<float>(th) : coordinate(sy2, sy1, th);
    QuadVertices q;
    const float xs[6] = {dx1, dx2, dx1, dx1, dx2, dx2};
    const float ys[6] = {dy1, dy1, dy2, dy2, dy1, dy2};
    const float us[6] = {u1, u2, u1, u1, u2, u2};
    const float vs[6] = {v1, v1, v2, v2, v1, v2};
    for (int i = 0; i < 6; ++i) {
        q.position[2 * i] = xs[i];
        q.position[2 * i + 1] = ys[i];
        q.texcoord[2 * i] = us[i];
        q.texcoord[2 * i + 1] = vs[i];
    }
    return q;
}

int32_t next_power_of_two(int32_t n) {
    int32_t p = 1;
    while (p < n && p < (1 << 30)) p <<= 1;
    return p;
}

const uint32_t* pad_to_power_of_two(const uint32_t* pixels, int32_t width, int32_t height, int32_t& pw,
                                    int32_t& ph, std::vector<uint32_t>& work) {
    pw = next_power_of_two(width);
    ph = next_power_of_two(height);
    if (pw == width && ph == height) return pixels;
    size_t needed = size_t(pw) * ph;
    if (work.size() < needed) work.resize(needed);
    uint32_t* out = work.data();
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = out + size_t(y) * pw;
        std::memcpy(row, pixels + size_t(y) * width, size_t(width) * 4);
        // The extra column copies the row's last pixel, so a texel just past the right edge has
        // the edge colour.
        if (pw != width) row[width] = row[width - 1];
    }
    // This runs after the loop because it copies the finished last row, along with its extra
    // column when there is one.
    if (ph != height) {
        int32_t columns = pw != width ? width + 1 : width;
        std::memcpy(out + size_t(height) * pw, out + size_t(height - 1) * pw, size_t(columns) * 4);
    }
    return out;
}
