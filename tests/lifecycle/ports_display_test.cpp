// The emulated ports against the real display side: a palette entry written through the
// colour registers shows in the next composed frame, and the status port follows the
// retrace flags of the running housekeeping thread.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "runtime/core/display_state.h"
#include "runtime/core/flags.h"
#include "runtime/display/compose.h"
#include "runtime/display/frame_ring.h"
#include "runtime/input/ports.h"
#include "runtime/lifecycle/housekeeping.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/image.h"

namespace {

class PortsAndDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        platform_use_headless(true);
        runtime_flags_reset();
        screen_reset_for_tests();
        display_state_reset();
        frame_ring_reset();
        composer_reset();
        port_state_reset();
    }
    void TearDown() override {
        display_state_reset();
        frame_ring_reset();
        composer_reset();
        platform_use_headless(false);
    }
    // The colour of the newest frame's top left pixel after one composition.
    static uint32_t composed_corner() {
        compose_software_frame();
        FrameChoice c = take_newest_frame();
        return c.slot >= 0 ? frame_colour(frame_ring.frames[c.slot], 0) & 0xFFFFFF : 0xDEAD;
    }
};

TEST_F(PortsAndDisplay, APaletteEntryWrittenThroughThePortsShowsInTheNextFrame) {
    screen_statement(13, 0, 0, screen_given_mode);
    ASSERT_EQ(composed_corner(), 0x000000u);  // pixel 0 is palette entry 0, black
    port_out(0x3C8, 0);
    for (int32_t v : {63, 32, 0}) port_out(0x3C9, v);
    EXPECT_EQ(composed_corner(), 0xFF8200u);
}

TEST_F(PortsAndDisplay, StatusPortShowsTheRetraceBitChanging) {
    std::atomic<bool> stop{false};
    std::thread housekeeping_thread([&] {
        while (!stop) housekeeping_pass();
    });
    bool seen_on = false, seen_off = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(seen_on && seen_off) && std::chrono::steady_clock::now() < end) {
        int32_t v = port_in(0x3DA);
        seen_on = seen_on || v == 8;
        seen_off = seen_off || v == 0;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // A wait for the retrace returns within a pass or two.
    auto before = std::chrono::steady_clock::now();
    port_wait(0x3DA, 8, 0, false);
    auto waited = std::chrono::steady_clock::now() - before;
    stop = true;
    housekeeping_thread.join();
    EXPECT_TRUE(seen_on);
    EXPECT_TRUE(seen_off);
    EXPECT_LT(waited, std::chrono::seconds(1));
}

}  // namespace
