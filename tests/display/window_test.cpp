// The renderer in a real window on an X display: a composed frame shows pixel for
// pixel, the title set by the program reaches the window, the close button leaves the
// window open and records the close request, and depth-tested triangles on the window
// (which has no depth buffer of its own) keep the nearer one.

#include "display/window_fixture.h"
#include "runtime/display/frame_ring.h"
#include "runtime/screen/hardware_images.h"
#include "support/screen_reader.h"
#include "support/x11_test_support.h"

using namespace compose_test;
using namespace window_test;

namespace {

using WindowTest = WindowFixture;

TEST_F(WindowTest, ComposedFrameShowsPixelExact) {
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) set_cell(x, y, uint8_t(' ' + (x + y * 7) % 95), uint8_t((x * 3 + y) & 0x7F));
    }
    set_cell(0, 0, 0xDB, 0x0E);
    set_cell(79, 24, 0xB1, 0x4A);
    ASSERT_TRUE(compose_and_render());
    const SoftwareFrame& frame = frame_ring.frames[renderer_state.shown_slot];
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 400);

    WindowPixels grabbed;
    ASSERT_TRUE(grab_window(test_display(), program_window(), grabbed));
    ASSERT_EQ(grabbed.width, 640);
    ASSERT_EQ(grabbed.height, 400);
    int bad = 0;
    for (size_t i = 0; i < grabbed.pixels.size(); ++i) bad += grabbed.pixels[i] != (frame_colour(frame, i) & 0xFFFFFF);
    if (bad) write_png("/tmp/varnoos-display-window-test.png", grabbed);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(decode_text_screen(grabbed).row_trimmed(0).substr(1, 10), "!\"#$%&'()*");
}

TEST_F(WindowTest, CompositionsThatFindNothingChangedDrawNothing) {
    set_cell(3, 3, 'V', 0x07);
    ASSERT_TRUE(compose_and_render());
    int64_t drawn = renderer_state.drawn_renders;
    // The page is unchanged: every composition moves the frame number on, none draws.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(compose_and_render());
    EXPECT_EQ(renderer_state.drawn_renders, drawn);
    EXPECT_EQ(renderer_state.last_rendered_frame_number, display_state.latest_frame_number.load());
    set_cell(4, 3, 'O', 0x07);
    ASSERT_TRUE(compose_and_render());
    EXPECT_EQ(renderer_state.drawn_renders, drawn + 1);
}

TEST_F(WindowTest, TitleSetByTheProgramReachesTheWindow) {
    Display* d = test_display();
    EXPECT_EQ(window_title(d, program_window()), "Made Before The Window");

    set_window_title(string_from_zstr("VarnoOS 3.0"));
    EXPECT_TRUE(pump_until([d] { return window_title(d, program_window()) == "VarnoOS 3.0"; }));
    // Only the text before a 0 byte is shown.
    set_window_title(string_from_text("Second\0Hidden", 13));
    EXPECT_EQ(window_title_text(), "Second");
    EXPECT_TRUE(pump_until([d] { return window_title(d, program_window()) == "Second"; }));
    EXPECT_FALSE(window_title_pending());
}

TEST_F(WindowTest, CloseButtonLeavesTheWindowOpenAndRequestsClose) {
    Display* d = test_display();
    Window w = program_window();
    send_close_request(d, w);

    EXPECT_TRUE(pump_until([] { return (runtime_flags.close_requests.load() & 1) != 0; }));
    pump_for(100);
    XWindowAttributes a;
    EXPECT_TRUE(XGetWindowAttributes(d, w, &a));
    EXPECT_NE(glutGetWindow(), 0);
    // And it still renders.
    set_cell(40, 12, 'Q', 0x0F);
    EXPECT_TRUE(compose_and_render());
}

TEST_F(WindowTest, HiddenWindowIsUnmappedAndShowsItsPictureAgain) {
    Display* d = test_display();
    Window w = program_window();
    auto map_state = [d, w] {
        XWindowAttributes a;
        return XGetWindowAttributes(d, w, &a) ? a.map_state : -1;
    };
    set_cell(10, 5, 'H', 0x0E);
    ASSERT_TRUE(compose_and_render());

    // The program thread only asks; the window thread's timer carries it out.
    display_state.window_hidden = 1;
    window_visibility_request(false);
    EXPECT_EQ(window_visibility_pending(), 0);
    EXPECT_TRUE(pump_until([&] { return map_state() == IsUnmapped; }));
    EXPECT_EQ(window_visibility_pending(), -1);

    display_state.window_hidden = 0;
    window_visibility_request(true);
    EXPECT_TRUE(pump_until([&] { return map_state() == IsViewable; }));
    // The page did not change, yet a fresh frame is drawn into the window mapped again.
    EXPECT_EQ(display_state.frame_refresh_requested.load(), 1);
    ASSERT_TRUE(compose_and_render());
    WindowPixels grabbed;
    ASSERT_TRUE(grab_window(d, w, grabbed));
    EXPECT_EQ(decode_text_screen(grabbed).at(10, 5).character, 'H');
}

// The renderer makes the window a depth buffer at the first depth-tested triangle on it:
// the nearer triangle shows though it is drawn first, in that frame and the next, and
// the page shows around them.
TEST_F(WindowTest, DepthTestedTrianglesOnTheWindowKeepTheNearerOne) {
    uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
    const int32_t near_image = new_hardware_img(1, 1, &red, 0);
    const int32_t far_image = new_hardware_img(1, 1, &blue, 0);
    ASSERT_TRUE(near_image && far_image);
    auto triangle = [](int32_t source, float z) {
        HGC c{};
        c.kind = hgc_draw_triangle_depth;
        c.source = source;
        const float corners[9] = {0, 0, z, 300, 0, z, 0, 200, z};
        std::copy(corners, corners + 9, c.destination_vertices);
        queue_hardware_command(c);
    };
    auto shown_at = [](int x, int y) {
        WindowPixels grabbed;
        if (!grab_window(test_display(), program_window(), grabbed)) return 0xDEADu;
        return uint32_t(grabbed.pixels[size_t(y) * grabbed.width + x]);
    };
    for (char c : {'D', 'E'}) {
        set_cell(1, 1, uint8_t(c), 0x07);  // a new frame for the triangles to come with
        triangle(near_image, 0.1f);
        triangle(far_image, 0.5f);
        ASSERT_TRUE(compose_and_render());
        EXPECT_NE(renderer_state.depth_framebuffer, 0u);
        EXPECT_EQ(shown_at(50, 50), 0xFF0000u) << c;
        const SoftwareFrame& frame = frame_ring.frames[renderer_state.shown_slot];
        EXPECT_EQ(shown_at(600, 380), frame_colour(frame, 380 * 640 + 600) & 0xFFFFFF) << c;
        collect_hardware_commands();
    }
    free_hardware_img(near_image);
    free_hardware_img(far_image);
}

}  // namespace
