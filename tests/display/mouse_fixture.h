#pragma once
// A clean mouse for each test: the record lists with their first queue, the standard
// devices, the start-up text page (80 x 25 in 8 x 16 cells) and the pointer mapping of
// a 640 x 400 frame shown 1:1. Errors are read and cleared with take_error.

#include <gtest/gtest.h>

#include <vector>

#include "runtime/core/devices.h"
#include "runtime/core/flags.h"
#include "runtime/core/mouse_queue.h"
#include "runtime/core/runtime_lists.h"
#include "runtime/display/mouse.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/image.h"

class MouseFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform_use_headless(true);
        runtime_flags.pending_error = 0;
        runtime_flags.check_pending = 0;
        runtime_lists_create();
        devices_reset();
        devices_describe_standard();
        screen_reset_for_tests();
        mouse_reset();
    }
    void TearDown() override { take_error(); }

    static int32_t take_error() {
        runtime_flags.check_pending.store(0);
        return runtime_flags.pending_error.exchange(0);
    }

    // The frame drawn into a window of ww x wh in the given presentation.
    static void present(int32_t fw, int32_t fh, int32_t ww, int32_t wh, int32_t fullscreen_mode = 0,
                        int32_t resize_mode = 0) {
        mouse_publish_mapping(compute_placement(fw, fh, ww, wh, fullscreen_mode, resize_mode, 0), fw, fh);
    }

public:
    // What the program reads of every event it has not read yet.
    struct Seen {
        float x, y;
        int32_t left, right, middle, wheel;
        float movement_x, movement_y;
        bool operator==(const Seen&) const = default;
    };

protected:
    static std::vector<Seen> read_all(int32_t queue = 0, bool given = false) {
        std::vector<Seen> seen;
        while (mouse_input(queue, given)) {
            seen.push_back({mouse_x(queue, given), mouse_y(queue, given), mouse_button(1, queue, given),
                            mouse_button(2, queue, given), mouse_button(3, queue, given), mouse_wheel(queue, given),
                            mouse_movement_x(queue, given), mouse_movement_y(queue, given)});
        }
        return seen;
    }
};

inline std::ostream& operator<<(std::ostream& o, const MouseFixture::Seen& s) {
    return o << "(" << s.x << "," << s.y << " L" << s.left << " R" << s.right << " M" << s.middle << " W" << s.wheel
             << " d" << s.movement_x << "," << s.movement_y << ")";
}
