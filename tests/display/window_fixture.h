#pragma once
// One real freeglut window on the X display for every test of the process that needs
// it: freeglut is initialised once per process, so the window is opened by the first
// such test suite and closed when all tests have run. The loop is driven with
// glutMainLoopEvent (window_pump) on the test's thread, which is then the window
// thread and the program thread at once.

#include "runtime/display/gl_extensions.h"
#include <GL/freeglut.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "display/compose_fixture.h"
#include "runtime/display/renderer.h"
#include "runtime/display/window.h"
#include "runtime/display/window_title.h"
#include "runtime/screen/hardware_images.h"
#include "runtime/strings/basic_string.h"

// Xlib's macros (None, Bool, ...) clash with names in the test framework: last.
#include "platform/x_display.h"
#include <X11/Xlib.h>

namespace window_test {

inline bool window_opened = false;
inline bool window_ready = false;

// Runs the window's event loop until `done` holds or the time is up.
inline bool pump_until(const std::function<bool()>& done, int timeout_ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        window_pump();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

inline void pump_for(int ms) {
    pump_until([] { return false; }, ms);
}

inline Window program_window() { return static_cast<Window>(renderer_state.window_handle.load()); }

// Opens the window once per process; the title set before it is the one it gets.
inline void open_window_once() {
    if (window_opened || !test_x::ensure_display()) return;
    window_opened = true;
    static char cache[] = "/tmp/varnoos-display-test-XXXXXX";
    if (mkdtemp(cache)) setenv("XDG_CACHE_HOME", cache, 1);
    // The GL driver keeps buffers until the process ends and is unloaded before the
    // leak check runs, which then cannot tell its blocks from ours: keep it loaded
    // so that the sanitizer's suppressions recognise them.
    dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
    string_store_reset();
    window_title_reset();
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

// Closes the window after the last test: the GL driver's buffers go with it, so the
// leak check sees them freed.
class WindowEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        if (!window_ready) return;
        hardware_reset();
        window_close();
        window_ready = false;
    }
};
inline ::testing::Environment* const window_environment =
    ::testing::AddGlobalTestEnvironment(new WindowEnvironment);

class WindowFixture : public compose_test::ComposeFixture {
protected:
    static void SetUpTestSuite() { open_window_once(); }

    void SetUp() override {
        ComposeFixture::SetUp();
        if (!window_ready) GTEST_SKIP() << "no X display with GLX";
        // The fixture emptied the ring, so the renderer starts over with its frames;
        // the window and its textures stay.
        renderer_state.shown_slot = -1;
        renderer_state.shown_frame_number = 0;
        renderer_state.texture_slot = -1;
        renderer_state.last_rendered_frame_number = 0;
        runtime_flags.window_exists = 1;
        runtime_flags.framebuffer_objects = gl_extensions_load() ? 1 : 0;
    }

    // Composes the page and runs the loop until that frame has been drawn and shown.
    static bool compose_and_render() {
        compose_test::compose();
        int64_t latest = display_state.latest_frame_number.load();
        bool drawn = pump_until([latest] { return renderer_state.last_rendered_frame_number == latest; });
        pump_for(50);
        return drawn;
    }
};

}  // namespace window_test
