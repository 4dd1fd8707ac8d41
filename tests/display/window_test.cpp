// The renderer in a real window on an X display: a composed frame shows pixel for
// pixel, the title set by the program reaches the window, and the close button leaves
// the window open and records the close request. freeglut is initialised once per
// process, so every test here shares one window; the loop is driven with
// glutMainLoopEvent.

#include <GL/glew.h>
#include <GL/freeglut.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "display/compose_fixture.h"
#include "runtime/display/frame_ring.h"
#include "runtime/screen/hardware_images.h"
#include "runtime/display/renderer.h"
#include "runtime/display/window.h"
#include "runtime/display/window_title.h"
#include "runtime/strings/basic_string.h"
#include "support/screen_reader.h"
#include "support/x11_test_support.h"

// Xlib's macros (None, Bool, ...) clash with names in the test framework: last.
#include "platform/x_display.h"
#include <X11/Xlib.h>

using namespace compose_test;

namespace {

bool window_ready = false;

// Runs the window's event loop until `done` holds or the time is up.
bool pump_until(const std::function<bool()>& done, int timeout_ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        window_pump();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void pump_for(int ms) {
    pump_until([] { return false; }, ms);
}

Window program_window() { return static_cast<Window>(renderer_state.window_handle.load()); }

class WindowTest : public ComposeFixture {
protected:
    static void SetUpTestSuite() {
        if (!test_x::ensure_display()) return;
        static char cache[] = "/tmp/varnoos-display-test-XXXXXX";
        if (mkdtemp(cache)) setenv("XDG_CACHE_HOME", cache, 1);
        // The GL driver keeps buffers until the process ends and is unloaded before the
        // leak check runs, which then cannot tell its blocks from ours: keep it loaded
        // so that the sanitizer's suppressions recognise them.
        dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
        string_store_reset();
        window_title_reset();
        // A title set before the window exists is the one it is created with.
        set_window_title(string_from_zstr("Made Before The Window"));

        static char name[] = "test_display";
        static char* argv[] = {name, nullptr};
        renderer_reset();
        hardware_reset();
        std::string title = window_title_for_creation();
        window_open(1, argv, title.c_str(), 640, 400);
        window_register_callbacks();
        window_ready = pump_until([] { return program_window() != 0; });
    }
    static void TearDownTestSuite() {
        if (!window_ready) return;
        // The GL driver's buffers go with the window: close it before the process ends
        // so that the leak check sees them freed.
        hardware_reset();
        window_close();
    }

    void SetUp() override {
        ComposeFixture::SetUp();
        if (!window_ready) GTEST_SKIP() << "no X display with GLX";
        // The fixture emptied the ring, so the renderer starts over with its frames;
        // the window and its textures stay.
        renderer_state.shown_slot = -1;
        renderer_state.shown_frame_number = 0;
        renderer_state.last_rendered_frame_number = 0;
        runtime_flags.window_exists = 1;
        runtime_flags.framebuffer_objects = glewIsSupported("GL_EXT_framebuffer_object") ? 1 : 0;
    }

    // Composes the page and runs the loop until that frame has been drawn and shown.
    static bool compose_and_render() {
        compose();
        int64_t latest = display_state.latest_frame_number.load();
        bool drawn = pump_until([latest] { return renderer_state.last_rendered_frame_number == latest; });
        pump_for(50);
        return drawn;
    }
};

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
    for (size_t i = 0; i < grabbed.pixels.size(); ++i) bad += grabbed.pixels[i] != (frame.pixels[i] & 0xFFFFFF);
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

}  // namespace
