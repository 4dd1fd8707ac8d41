// Waiting programs in a real window: a sleep without a time limit ends at a key and not
// before it; the starfield example animates (frames change, its palette ramp from the
// colour-register ports shows), ends on a key, and ends on a close request while it
// waits in the frame-rate limiter and the retrace wait.

#include <gtest/gtest.h>

#include <set>

#include "e2e/program_runner.h"

namespace {

class WaitingProgram : public ::testing::Test {
protected:
    void SetUp() override {
        d_ = test_display();
        if (!d_) GTEST_SKIP() << "no X display";
    }
    Display* d_ = nullptr;
};

ScreenRows rows_of(std::vector<std::string> rows, bool prompt) {
    rows.resize(25);
    if (prompt) rows[24] = "Press any key to continue";
    return rows;
}

TEST_F(WaitingProgram, ASleepWithoutTimeEndsAtAKeyAndNotBefore) {
    Program program(d_, VARNO_SLEEPER_PATH);
    ASSERT_TRUE(program.wait_for_window("Untitled"));
    ScreenRows sleeping = rows_of({"Sleeping"}, false);
    ASSERT_EQ(program.wait_for_screen(sleeping), sleeping);
    // Nothing but a key ends it.
    pause_ms(700);
    EXPECT_EQ(program.screen(), sleeping);
    program.type("k");
    ScreenRows awake = rows_of({"Sleeping", "Awake"}, true);
    ScreenRows shown = program.wait_for_screen(awake, 3000);
    EXPECT_EQ(shown, awake) << describe(shown);
    program.type("q");
    EXPECT_EQ(program.wait_for_exit(), 0);
}

// The colours of a grab that are not black.
std::set<uint32_t> colours_in(const WindowPixels& p) {
    std::set<uint32_t> colours;
    for (uint32_t c : p.pixels) {
        if ((c & 0xFFFFFF) != 0) colours.insert(c & 0xFFFFFF);
    }
    return colours;
}

// The star colours the example writes through the ports: entries 16 to 30 of its ramp,
// six-bit levels (i * 2, i * 3, 21 + i * 2) spread to eight bits. The stock palette has
// none of them.
bool is_ramp_colour(uint32_t c) {
    for (int i = 0; i < 15; ++i) {
        auto spread = [](int v) { return static_cast<uint32_t>((v * 255 + 31) / 63); };
        uint32_t r = spread(i * 2), g = spread(i * 3), b = spread(21 + i * 2);
        uint32_t cr = c >> 16 & 0xFF, cg = c >> 8 & 0xFF, cb = c & 0xFF;
        auto near = [](uint32_t a, uint32_t b) { return a + 2 >= b && b + 2 >= a; };
        if (near(cr, r) && near(cg, g) && near(cb, b)) return true;
    }
    return false;
}

TEST_F(WaitingProgram, StarfieldAnimatesInItsOwnColoursAndEndsOnAKey) {
    Program program(d_, VARNO_STARFIELD_PATH);
    ASSERT_TRUE(program.wait_for_window("Starfield"));
    WindowPixels first, later;
    std::set<uint32_t> colours;
    bool changed = false;
    for (int i = 0; i < 50 && !(changed && !colours.empty()); ++i) {
        pause_ms(100);
        if (!grab_window(d_, program.window(), later)) continue;
        if (!first.pixels.empty() && later.pixels != first.pixels && !colours_in(later).empty()) changed = true;
        for (uint32_t c : colours_in(later)) {
            if (is_ramp_colour(c)) colours.insert(c);
        }
        first = later;
    }
    EXPECT_TRUE(changed) << "the stars did not move";
    EXPECT_FALSE(colours.empty()) << "no star in the palette written through the ports";
    EXPECT_TRUE(program.still_running());
    program.type("x");
    EXPECT_EQ(program.wait_for_exit(3000), 0);
}

TEST_F(WaitingProgram, StarfieldEndsOnACloseRequestWhileItWaits) {
    Program program(d_, VARNO_STARFIELD_PATH);
    ASSERT_TRUE(program.wait_for_window("Starfield"));
    pause_ms(500);
    ASSERT_TRUE(program.still_running());
    send_close_request(d_, program.window());
    EXPECT_EQ(program.wait_for_exit(2000), 0);
}

}  // namespace
