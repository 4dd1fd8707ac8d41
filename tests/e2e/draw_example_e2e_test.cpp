// The drawing example in a real window: each of its pictures is compared pixel by pixel
// with the page that the same statements draw here, headless, in this process.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/draw_example_pictures.h"
#include "e2e/picture_check.h"
#include "e2e/program_runner.h"
#include "program/frame.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/screen/text_screen.h"
#include "runtime/strings/basic_string.h"

namespace {

// The two pictures drawn here: mode 12, then the 32-bit page with the prompt of END.
struct References {
    WindowPixels mode12, truecolour;
};

References draw_references() {
    static char name[] = "draw_reference";
    static char* argv[] = {name, nullptr};
    platform_use_headless(true);
    runtime_prepare(1, argv);
    program_prologue();
    References r;
    draw_mode12_scene();
    r.mode12 = visible_page_pixels();
    draw_truecolour_scene();
    // END shows its prompt on the bottom row of the visible page, as end_program does.
    dest_set(visible_get());
    int32_t rows = text_rows(*image_table.dest_record);
    set_print_region(rows, rows, 3);
    print_text(shared_empty_string, 1);
    static const char prompt[] = "Press any key to continue";
    print_bytes(reinterpret_cast<const uint8_t*>(prompt), sizeof prompt - 1, 0);
    r.truecolour = visible_page_pixels();
    platform_use_headless(false);
    return r;
}

class DrawExample : public ::testing::Test {
protected:
    void SetUp() override {
        d_ = test_display();
        if (!d_) GTEST_SKIP() << "no X display";
    }
    Display* d_ = nullptr;
};

TEST_F(DrawExample, TheWindowShowsBothPicturesAsTheirPagesHoldThem) {
    const References expected = draw_references();
    ASSERT_EQ(expected.mode12.width, 640);
    ASSERT_EQ(expected.truecolour.height, 480);
    // The pictures are not empty: many colours in each.
    EXPECT_GT(mismatches(expected.mode12, expected.truecolour), 100000);

    Program program(d_, VARNO_DRAW_PATH);
    ASSERT_TRUE(program.wait_for_window("Drawing"));
    WindowPixels shown;
    bool first = wait_for_picture(d_, program.window(), expected.mode12, shown);
    keep_screenshot("draw-example-mode12.png", shown);
    if (!first) keep_screenshot("draw-example-mode12-expected.png", expected.mode12);
    ASSERT_TRUE(first) << mismatches(shown, expected.mode12) << " pixels differ from the mode 12 page";

    program.type("k");
    bool second = wait_for_picture(d_, program.window(), expected.truecolour, shown);
    keep_screenshot("draw-example-32bit.png", shown);
    if (!second) keep_screenshot("draw-example-32bit-expected.png", expected.truecolour);
    ASSERT_TRUE(second) << mismatches(shown, expected.truecolour) << " pixels differ from the 32-bit page";

    program.type("k");
    EXPECT_EQ(program.wait_for_exit(), 0);
}

}  // namespace
