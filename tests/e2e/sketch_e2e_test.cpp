// The sketch example as a user meets it: strokes drawn with the mouse through XTest are
// read back from the window's pixels, the wheel changes the colour, the right button
// clears, and a file dragged onto the window has its name printed on the bottom row.

#include <gtest/gtest.h>

#include <string>

#include "e2e/program_runner.h"
#include "support/screen_reader.h"
#include "support/xdnd_source.h"

#include <X11/extensions/XTest.h>

namespace {

constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t yellow = 0xFFFF55;
constexpr uint32_t black = 0x000000;

class Sketch : public ::testing::Test {
protected:
    void SetUp() override {
        d_ = test_display();
        if (!d_) GTEST_SKIP() << "no X display";
    }

    void move(int x, int y) {
        XTestFakeMotionEvent(d_, DefaultScreen(d_), x, y, 0);
        XSync(d_, False);
        pause_ms(5);
    }
    void button(unsigned b, bool down) {
        XTestFakeButtonEvent(d_, b, down, 0);
        XSync(d_, False);
        pause_ms(5);
    }
    // A stroke with the left button from (x1, y) to (x2, y) in steps.
    void stroke(int x1, int x2, int y) {
        move(x1, y);
        button(1, true);
        for (int x = x1; x <= x2; x += 20) move(x, y);
        move(x2, y);
        button(1, false);
    }

    static uint32_t pixel(const WindowPixels& p, int x, int y) { return p.pixels[size_t(y) * p.width + x]; }

    // Waits until the window's pixels satisfy `check`; the last grab stays in pixels_.
    template <typename Check>
    bool wait_for_pixels(Window w, Check check, int timeout_ms = 8000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        do {
            if (grab_window(d_, w, pixels_) && pixels_.width == 640 && pixels_.height == 480 && check(pixels_)) {
                return true;
            }
            pause_ms(30);
        } while (std::chrono::steady_clock::now() < end);
        return false;
    }

    Display* d_ = nullptr;
    WindowPixels pixels_;
};

TEST_F(Sketch, StrokesColoursClearingAndADroppedFile) {
    Program program(d_, VARNO_SKETCH_PATH);
    ASSERT_TRUE(program.wait_for_window("Sketch"));
    const Window w = program.window();
    ASSERT_TRUE(wait_for_pixels(w, [](const WindowPixels& p) {
        return decode_text_screen(p, 80, 30).row_trimmed(0).rfind("Left button draws", 0) == 0;
    }));

    stroke(100, 300, 100);
    ASSERT_TRUE(wait_for_pixels(w, [](const WindowPixels& p) {
        for (int x = 100; x <= 300; ++x) {
            if (pixel(p, x, 100) != white) return false;
        }
        return pixel(p, 99, 100) == black && pixel(p, 301, 100) == black && pixel(p, 200, 101) == black;
    })) << "the white stroke";

    button(4, true);  // a notch away: the next colour down, yellow
    button(4, false);
    stroke(120, 260, 200);
    ASSERT_TRUE(wait_for_pixels(w, [](const WindowPixels& p) {
        return pixel(p, 120, 200) == yellow && pixel(p, 190, 200) == yellow && pixel(p, 260, 200) == yellow &&
               pixel(p, 200, 100) == white;
    })) << "the yellow stroke";

    button(3, true);  // the right button clears
    button(3, false);
    ASSERT_TRUE(wait_for_pixels(w, [](const WindowPixels& p) {
        return pixel(p, 200, 100) == black && pixel(p, 190, 200) == black;
    })) << "cleared";

    const std::string name = "/tmp/sketch drop/pict\xC3\xBCre #1.png";
    DragOutcome out = drag_and_drop(w, 320, 240, "text/uri-list", file_uri(name) + "\r\n");
    EXPECT_TRUE(out.finished_accepted);
    EXPECT_TRUE(wait_for_pixels(w, [&name](const WindowPixels& p) {
        return decode_text_screen(p, 80, 30).row_trimmed(29) == name;
    })) << decode_text_screen(pixels_, 80, 30).row_trimmed(29);

    press_key(d_, w, "Escape");
    ASSERT_TRUE(wait_for_pixels(w, [](const WindowPixels& p) {
        return decode_text_screen(p, 80, 30).row_trimmed(29) == "Press any key to continue";
    }));
    program.type("k");
    EXPECT_EQ(program.wait_for_exit(), 0);
}

}  // namespace
