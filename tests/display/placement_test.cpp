// Placement of the frame in the window, the bars, texture coordinates of a quad, and
// the padding of a texture to powers of two.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/display/placement.h"
#include "runtime/display/renderer.h"

namespace {

TEST(Placement, TargetRectangles) {
    struct Case {
        const char* what;
        int32_t fw, fh, ww, wh, fullscreen, resize, smooth;
        int32_t x1, y1, x2, y2, border, smoothed;
        float scale_x, scale_y;
    };
    const Case cases[] = {
        {"1:1 windowed",               640, 400, 640,  400,  0, 0, 0, 0,  0,   639,  399,  0, 0, 1.0f,  1.0f},
        {"1:1 even in full screen",    640, 400, 640,  400,  2, 0, 1, 0,  0,   639,  399,  0, 0, 1.0f,  1.0f},
        {"aspect kept, bars at sides", 640, 400, 1920, 1080, 2, 0, 1, 96, 0,   1823, 1079, 1, 1, 2.7f,  2.7f},
        {"aspect kept, bars above",    640, 400, 1280, 1024, 2, 0, 0, 0,  112, 1279, 911,  2, 0, 2.0f,  2.0f},
        {"stretched full screen",      640, 400, 1920, 1080, 1, 0, 0, 0,  0,   1919, 1079, 0, 0, 3.0f,  2.7f},
        {"windowed, unscaled",         640, 400, 800,  600,  0, 0, 0, 0,  0,   639,  399,  0, 0, 1.0f,  1.0f},
        {"windowed, smoothed stretch", 640, 400, 800,  600,  0, 2, 0, 0,  0,   799,  599,  0, 1, 1.25f, 1.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Placement p = compute_placement(c.fw, c.fh, c.ww, c.wh, c.fullscreen, c.resize, c.smooth);
        EXPECT_EQ(p.x1, c.x1);
        EXPECT_EQ(p.y1, c.y1);
        EXPECT_EQ(p.x2, c.x2);
        EXPECT_EQ(p.y2, c.y2);
        EXPECT_EQ(p.width, c.x2 - c.x1 + 1);
        EXPECT_EQ(p.height, c.y2 - c.y1 + 1);
        EXPECT_EQ(p.border, c.border);
        EXPECT_EQ(p.smooth, c.smoothed);
        EXPECT_FLOAT_EQ(p.scale_x, c.scale_x);
        EXPECT_FLOAT_EQ(p.scale_y, c.scale_y);
    }
}

TEST(Placement, BarsFillExactlyWhatTheFrameLeaves) {
    Placement p = compute_placement(640, 400, 1920, 1080, 2, 0, 0);
    PixelRect bars[2];
    ASSERT_EQ(border_rects(p, 1920, 1080, bars), 2);
    EXPECT_EQ((std::vector<int32_t>{bars[0].x1, bars[0].y1, bars[0].x2, bars[0].y2}),
              (std::vector<int32_t>{0, 0, 95, 1079}));
    EXPECT_EQ((std::vector<int32_t>{bars[1].x1, bars[1].y1, bars[1].x2, bars[1].y2}),
              (std::vector<int32_t>{1824, 0, 1919, 1079}));
    // The frame's own corners map onto the target's corners.
    PixelRect whole = map_to_window(p, {0, 0, 639, 399});
    EXPECT_EQ((std::vector<int32_t>{whole.x1, whole.y1, whole.x2, whole.y2}),
              (std::vector<int32_t>{96, 0, 1823, 1079}));
    EXPECT_EQ(border_rects(compute_placement(640, 400, 640, 400, 0, 0, 0), 640, 400, bars), 0);
}

TEST(Placement, QuadTexCoordsAndMirroring) {
    QuadVertices q = quad_vertices(0, 0, 640, 400, 0, 0, 639, 399, 640, 400);
    // Vertex 0 is the top-left destination corner, vertex 5 the bottom-right.
    EXPECT_FLOAT_EQ(q.texcoord[0], 0.01f / 640);
    EXPECT_FLOAT_EQ(q.texcoord[1], 0.01f / 400);
    EXPECT_FLOAT_EQ(q.texcoord[10], 639.99f / 640);
    EXPECT_FLOAT_EQ(q.texcoord[11], 399.99f / 400);
    EXPECT_FLOAT_EQ(q.position[10], 640);
    EXPECT_FLOAT_EQ(q.position[11], 400);

    // A source running right to left: the left destination edge samples the right end.
    QuadVertices m = quad_vertices(0, 0, 640, 400, 639, 0, 0, 399, 640, 400);
    EXPECT_FLOAT_EQ(m.texcoord[0], 639.99f / 640);
    EXPECT_FLOAT_EQ(m.texcoord[10], 0.01f / 640);
    EXPECT_FLOAT_EQ(m.texcoord[1], q.texcoord[1]);
    EXPECT_FLOAT_EQ(m.texcoord[11], q.texcoord[11]);
}

TEST(Placement, PaddingToPowersOfTwo) {
    std::vector<uint32_t> image(640 * 400);
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) image[y * 640 + x] = uint32_t(y << 16 | x);
    }
    std::vector<uint32_t> work;
    int32_t pw = 0, ph = 0;
    const uint32_t* padded = pad_to_power_of_two(image.data(), 640, 400, pw, ph, work);
    ASSERT_EQ(pw, 1024);
    ASSERT_EQ(ph, 512);
    int bad = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 640; ++x) bad += padded[y * 1024 + x] != image[y * 640 + x];
        bad += padded[y * 1024 + 640] != image[y * 640 + 639];  // column 640 repeats 639
    }
    for (int x = 0; x < 640; ++x) bad += padded[400 * 1024 + x] != image[399 * 640 + x];  // row 400 repeats 399
    bad += padded[400 * 1024 + 640] != image[399 * 640 + 639];
    EXPECT_EQ(bad, 0);

    std::vector<uint32_t> square(256 * 128, 7);
    EXPECT_EQ(pad_to_power_of_two(square.data(), 256, 128, pw, ph, work), square.data());
    EXPECT_EQ(next_power_of_two(1), 1);
    EXPECT_EQ(next_power_of_two(513), 1024);
}

TEST(Placement, WindowFollowsTheFrame) {
    RendererState r;
    r.window_follows_frame = 0;  // a window the user may resize
    // Same size: nothing to do.
    EXPECT_FALSE(window_size_for_frame(r, 640, 400).reshape);
    // The user made the window bigger: it stays until the frame size changes.
    r.window_width = 800;
    r.window_height = 600;
    EXPECT_FALSE(window_size_for_frame(r, 640, 400).reshape);
    WindowRequest bigger = window_size_for_frame(r, 720, 400);
    EXPECT_TRUE(bigger.reshape);
    EXPECT_EQ(bigger.width, 720);
    EXPECT_EQ(bigger.height, 400);
    // A window that always follows its frame is reshaped back at once.
    r.window_follows_frame = 1;
    EXPECT_TRUE(window_size_for_frame(r, 720, 400).reshape);
    // Scaling allowed and the user dragged only the width: the height follows the
    // frame's shape.
    r.resize_mode = 1;
    r.previous_window_width = 640;
    r.previous_window_height = 400;
    r.window_width = 960;
    r.window_height = 400;
    WindowRequest kept = window_size_for_frame(r, 640, 400);
    EXPECT_TRUE(kept.reshape);
    EXPECT_EQ(kept.width, 960);
    EXPECT_EQ(kept.height, 600);
}

}  // namespace
