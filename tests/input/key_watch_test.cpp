// The key watch on a real X display: keys faked with XTest into a plain window reach
// the reports, and through them the runtime's key state.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "runtime/input/key_table.h"
#include "runtime/input/key_watch.h"
#include "runtime/input/keyboard.h"
#include "runtime/core/devices.h"
#include "runtime/core/flags.h"
#include "runtime/platform/user_interface.h"
#include "runtime/platform/headless.h"

// Xlib's macros (None, Bool, ...) clash with names in the test framework: last.
#include "platform/x_display.h"
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

// One callback from the key watch. Kind 0 carries a scan code in a and +1 or -1 for press or
// release in b; kind 2 carries a runtime key code the same way.
struct Report {
    int32_t kind;  // 2 window event, 0 hardware key
    int32_t a;
    int32_t b;
    // The defaulted equality lets whole vectors of reports be compared with EXPECT_EQ.
    bool operator==(const Report&) const = default;
};

// The callbacks push from the key watch's thread while the test thread reads, so every access
// takes this mutex.
std::mutex reports_mutex;
std::vector<Report> reports;

void record_window_event(int32_t kind, int32_t a, int32_t b) {
    std::lock_guard<std::mutex> guard(reports_mutex);
    reports.push_back({kind, a, b});
}

void record_hardware_key(uint32_t scan, bool down) {
    std::lock_guard<std::mutex> guard(reports_mutex);
    reports.push_back({0, static_cast<int32_t>(scan), down ? 1 : -1});
}

// Returns a copy made under the lock, so the caller can inspect it without holding the mutex.
std::vector<Report> recorded() {
    std::lock_guard<std::mutex> guard(reports_mutex);
    return reports;
}

// Polls every 5 ms and gives up after 3 seconds. On timeout it returns false instead of hanging
// the test.
bool wait_until(const std::function<bool()>& done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

bool toggled(PlatformKey key) { return platform_key_state(key) & key_state_toggled; }

class KeyWatch : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole suite needs a real X server and is skipped when none can be had.
        if (!test_x::ensure_display()) GTEST_SKIP() << "no X display and Xvfb could not be started";
        int event, error, major, minor;
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
        // XTest is required to fake key events.
        ASSERT_TRUE(XTestQueryExtension(display_, &event, &error, &major, &minor));
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 200, 100, 0, 0, 0);
        XSelectInput(display_, window_, StructureNotifyMask);
        XMapWindow(display_, window_);
        // Focus can be set only on a viewable window, so the code first waits for MapNotify.
        for (XEvent e;;) {
            XNextEvent(display_, &e);
            if (e.type == MapNotify) break;
        }
        // Without a window manager the focus follows the pointer unless it is set.
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XSync(display_, False);

        // The real platform, not the headless one, so platform_key_state reads the X server's key
        // states.
        platform_use_headless(false);
        runtime_flags_reset();
        key_state_reset();
        std::lock_guard<std::mutex> guard(reports_mutex);
        reports.clear();
    }

    void TearDown() override {
        // The watch stops before the window it watches is destroyed.
        platform_key_watch_stop();
        if (display_) {
            XDestroyWindow(display_, window_);
            XCloseDisplay(display_);
        }
    }

    void key(KeySym symbol, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, symbol), down ? True : False, CurrentTime);
        // XSync sends the fake event to the server before the next step runs.
        XSync(display_, False);
    }

    void tap(KeySym symbol) {
        key(symbol, true);
        key(symbol, false);
    }

    Display* display_ = nullptr;
    Window window_ = 0;
};

TEST_F(KeyWatch, PauseAndBreakArriveAsWindowEvents) {
    PlatformKeyReports hooks;
    hooks.window_event = record_window_event;
    hooks.hardware_key = record_hardware_key;
    ASSERT_TRUE(platform_key_watch_start(window_, hooks));

    tap(XK_Pause);
    key(XK_Control_L, true);
    tap(XK_Pause);
    key(XK_Control_L, false);

    // For each key, the hardware report comes before its window event, on press and on release
    // alike. Ctrl+Pause arrives as its own window code, 100318.
    const std::vector<Report> expected = {
        {0, 0x045, 1},  {2, 100019, 1},  {0, 0x045, -1}, {2, 100019, -1},
        {0, 0x01D, 1},  {0, 0x146, 1},   {2, 100318, 1}, {0, 0x146, -1},
        {2, 100318, -1}, {0, 0x01D, -1},
    };
    // The wait is for a count only, and the whole list is compared afterwards, so extra or
    // reordered reports still fail.
    EXPECT_TRUE(wait_until([&] { return recorded().size() >= expected.size(); }));
    EXPECT_EQ(recorded(), expected);
}

TEST_F(KeyWatch, PauseReachesTheKeyHandlers) {
    // Without hooks, key_watch_start routes reports to the runtime's key handlers. Pause suspends
    // the program, and Ctrl+Pause requests a stop.
    ASSERT_TRUE(key_watch_start(window_));
    tap(XK_Pause);
    EXPECT_TRUE(wait_until([] { return runtime_flags.suspended.load() == 1; }));
    key(XK_Control_L, true);
    tap(XK_Pause);
    key(XK_Control_L, false);
    EXPECT_TRUE(wait_until([] { return runtime_flags.stop_requested.load() == 1; }));
}

TEST_F(KeyWatch, LetterKeyRecordsTheKeyboardDeviceButton) {
    devices_reset();
    devices_describe_standard();
    ASSERT_TRUE(key_watch_start(window_));
    auto a_down = [] {
        // The device table's recursive mutex guards the snapshots, which the watch thread writes.
        std::lock_guard<std::recursive_mutex> guard(device_table.lock);
        return device_button(1, device_table.devices[1].snapshot_count - 1, 0x1E);
    };
    key(XK_a, true);
    EXPECT_TRUE(wait_until([&] { return a_down() == 1; }));
    key(XK_a, false);
    EXPECT_TRUE(wait_until([&] { return a_down() == 0; }));
    // The press and the release each add one snapshot to the count the standard description starts
    // with.
    EXPECT_EQ(device_table.devices[1].snapshot_count, 4);
    devices_reset();
}

TEST_F(KeyWatch, CapsLockToggleIsPickedUpByTheLockKeySync) {
    // No watch runs here. The toggle is read from the X server, and sync_lock_keys copies it into
    // the runtime. The test starts from whatever state Caps Lock has and restores it with the
    // second tap.
    bool was_on = toggled(PlatformKey::caps_lock);
    tap(XK_Caps_Lock);
    EXPECT_TRUE(wait_until([&] { return toggled(PlatformKey::caps_lock) != was_on; }));
    sync_lock_keys();
    EXPECT_EQ(key_is_down(key_caps_lock_on), was_on ? 0 : 1);
    // Bit 0x40 of this flag byte follows Caps Lock.
    EXPECT_EQ((conv_load8(0x417) & 0x40) != 0, !was_on);

    tap(XK_Caps_Lock);
    EXPECT_TRUE(wait_until([&] { return toggled(PlatformKey::caps_lock) == was_on; }));
    sync_lock_keys();
    EXPECT_EQ(key_is_down(key_caps_lock_on), was_on ? 1 : 0);
}

TEST_F(KeyWatch, ScrollLockKeyTogglesTheIndicatorAndTheRuntimeTogether) {
    // With the watch running, the key alone updates the runtime's Scroll Lock state, with no sync
    // call, while the server's indicator flips too.
    ASSERT_TRUE(key_watch_start(window_));
    sync_lock_keys();
    bool was_on = toggled(PlatformKey::scroll_lock);
    ASSERT_EQ(key_is_down(key_scroll_lock_on), was_on ? 1 : 0);

    tap(XK_Scroll_Lock);
    EXPECT_TRUE(wait_until([&] { return key_is_down(key_scroll_lock_on) == (was_on ? 0 : 1); }));
    EXPECT_EQ(toggled(PlatformKey::scroll_lock), !was_on);
    sync_lock_keys();
    EXPECT_EQ(key_is_down(key_scroll_lock_on), was_on ? 0 : 1);

    tap(XK_Scroll_Lock);
    EXPECT_TRUE(wait_until([&] { return key_is_down(key_scroll_lock_on) == (was_on ? 1 : 0); }));
    EXPECT_EQ(toggled(PlatformKey::scroll_lock), was_on);
}

}  // namespace
