#pragma once
// What the drawing tests share: a clean start-up screen and drawing storage per test,
// pages of a mode or 32-bit images to draw on, reading pixels back, and a naive flood
// fill to compare the real one with.

#include <gtest/gtest.h>

#include <cstdint>
#include <queue>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/flags.h"
#include "runtime/graphics/graphics.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/colours.h"
#include "runtime/screen/image.h"
#include "runtime/strings/basic_string.h"

using Point = std::pair<int32_t, int32_t>;
using Points = std::set<Point>;

class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_use_headless(true);
        screen_reset_for_tests();
        graphics_reset();
    }
    void TearDown() override { runtime_flags.pending_error.store(0); }

public:
    // The pending error code (0 for none), cleared for the next case.
    static int32_t take_error() {
        runtime_flags.check_pending.store(0);
        return runtime_flags.pending_error.exchange(0);
    }
    static ImageRecord& dest() { return *image_table.dest_record; }
    static GraphicsState& state() { return dest().graphics; }

    static void set_mode(int32_t mode) { screen_statement(mode, 0, 0, screen_given_mode); }
    // A 32-bit image of the size, made destination and source, its pixels `colour`.
    static void truecolour(int32_t width, int32_t height, uint32_t colour = 0xFF000000u) {
        int32_t handle = image_new(width, height, 32, true);
        dest_set(handle);
        source_set(handle);
        fill_page(colour);
    }
    static uint32_t pixel(int32_t x, int32_t y) { return read_pixel(dest(), x, y); }
    static void set_pixel(int32_t x, int32_t y, uint32_t colour) {
        ImageRecord& d = dest();
        size_t i = static_cast<size_t>(y) * d.width + x;
        if (d.bytes_per_pixel == 4) {
            reinterpret_cast<uint32_t*>(d.pixels)[i] = colour;
        } else {
            d.pixels[i] = static_cast<uint8_t>(colour);
        }
    }
    static void fill_page(uint32_t colour) {
        const ImageRecord& d = dest();
        for (int32_t y = 0; y < d.height; ++y) {
            for (int32_t x = 0; x < d.width; ++x) set_pixel(x, y, colour);
        }
    }
    // Every pixel of the destination, row by row.
    static std::vector<uint32_t> page_pixels() {
        const ImageRecord& d = dest();
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < d.height; ++y) {
            for (int32_t x = 0; x < d.width; ++x) out.push_back(pixel(x, y));
        }
        return out;
    }
    // The pixels that differ from `background`.
    static Points lit(uint32_t background = 0) {
        const ImageRecord& d = dest();
        Points out;
        for (int32_t y = 0; y < d.height; ++y) {
            for (int32_t x = 0; x < d.width; ++x) {
                if (pixel(x, y) != background) out.insert({x, y});
            }
        }
        return out;
    }
    // The pixels of one colour.
    static Points painted(uint32_t colour) {
        const ImageRecord& d = dest();
        Points out;
        for (int32_t y = 0; y < d.height; ++y) {
            for (int32_t x = 0; x < d.width; ++x) {
                if (pixel(x, y) == colour) out.insert({x, y});
            }
        }
        return out;
    }
    // A string over bytes the caller keeps alive.
    static BasicString view(const std::string& bytes) {
        BasicString s{};
        s.chars = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
        s.length = static_cast<int32_t>(bytes.size());
        return s;
    }

    // The pixels a flood fill must reach: 4-connected to the start, not `border`, inside
    // the box, found by a plain breadth-first search over the page as it is.
    static Points reference_fill(int32_t x, int32_t y, uint32_t border, const PixelBox& box) {
        Points region;
        if (!in_box(box, x, y) || pixel(x, y) == border) return region;
        std::queue<Point> open;
        open.push({x, y});
        region.insert({x, y});
        while (!open.empty()) {
            auto [px, py] = open.front();
            open.pop();
            const Point next[4] = {{px - 1, py}, {px + 1, py}, {px, py - 1}, {px, py + 1}};
            for (const Point& n : next) {
                if (!in_box(box, n.first, n.second) || region.count(n) || pixel(n.first, n.second) == border) continue;
                region.insert(n);
                open.push(n);
            }
        }
        return region;
    }
};
