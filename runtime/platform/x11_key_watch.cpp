// The key watch: a second X connection, on its own thread, that selects key and focus
// events on the program window. The X server delivers key events to every client that
// selected them, so this runs beside the window library's own connection and sees the
// keys it does not report.

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <iterator>
#include <mutex>
#include <thread>

#include "runtime/platform/user_interface.h"
#include "runtime/platform/x11_side_connection.h"

namespace {

constexpr int32_t window_event_key = 2;
constexpr int32_t pause_code = 100019;
constexpr int32_t break_code = 100318;

// Scan codes of the PC keyboard as the system numbers them: Pause is 0x45, Num Lock the
// extended 0x45, and Ctrl+Pause (Break) the extended 0x46.
constexpr uint32_t pause_scan = 0x045;
constexpr uint32_t break_scan = 0x146;

struct ExtendedKey {
    uint32_t keycode;  // evdev numbering
    uint32_t scan;     // bit 8: extended
};

// Keys whose X keycode is not their scan code + 8.
constexpr ExtendedKey extended_keys[] = {
    {77,  0x145},  // Num Lock
    {104, 0x11C},  // keypad Enter
    {105, 0x11D},  // right Ctrl
    {106, 0x135},  // keypad /
    {107, 0x137},  // Print Screen
    {108, 0x138},  // right Alt
    {110, 0x147},  // Home
    {111, 0x148},  // Up
    {112, 0x149},  // Page Up
    {113, 0x14B},  // Left
    {114, 0x14D},  // Right
    {115, 0x14F},  // End
    {116, 0x150},  // Down
    {117, 0x151},  // Page Down
    {118, 0x152},  // Insert
    {119, 0x153},  // Delete
    {127, 0x045},  // Pause
    {133, 0x15B},  // left logo key
    {134, 0x15C},  // right logo key
    {135, 0x15D},  // Menu
};
static_assert(std::size(extended_keys) == 20, "grey keys, right modifiers, keypad / and Enter, locks, logo keys");

struct KeyWatch {
    std::mutex control;  // start and stop
    std::thread thread;
    SideConnection connection;
    PlatformKeyReports reports;
    // Only the watch thread touches these.
    int32_t pause_down = 0;  // the code reported for the Pause key now down, 0 none
    bool scroll_down = false;
};
KeyWatch watch;

void report_pause(int32_t code, bool down) {
    if (watch.reports.window_event) watch.reports.window_event(window_event_key, code, down ? 1 : -1);
}

void handle_key(Display* d, const XKeyEvent& key, bool down) {
    KeySym symbol = XkbKeycodeToKeysym(d, static_cast<KeyCode>(key.keycode), 0, 0);
    bool ctrl = key.state & ControlMask;
    bool pause_key = symbol == XK_Pause || symbol == XK_Break;
    uint32_t scan = platform_scan_code(key.keycode);
    int32_t pause = 0;
    if (pause_key) {
        // The release belongs to the press even when Ctrl was let go in between.
        if (down) {
            pause = ctrl ? break_code : pause_code;
            watch.pause_down = pause;
        } else {
            pause = watch.pause_down ? watch.pause_down : (ctrl ? break_code : pause_code);
            watch.pause_down = 0;
        }
        scan = pause == break_code ? break_scan : pause_scan;
    }
    // Raw keys first, as a window procedure's message filter sees a message before the
    // window library handles it.
    if (scan != 0 && watch.reports.hardware_key) watch.reports.hardware_key(scan, down);
    if (pause_key) report_pause(pause, down);
    if (symbol == XK_Scroll_Lock) {
        watch.scroll_down = down;
        if (watch.reports.scroll_lock) watch.reports.scroll_lock(down);
    }
}

// Keys held when the window loses the focus send their releases elsewhere.
void release_on_focus_out() {
    if (watch.pause_down) {
        report_pause(watch.pause_down, false);
        watch.pause_down = 0;
    }
    if (watch.scroll_down) {
        watch.scroll_down = false;
        if (watch.reports.scroll_lock) watch.reports.scroll_lock(false);
    }
}

void watch_loop() {
    Display* d = watch.connection.display;
    for (;;) {
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            if (event.type == KeyPress || event.type == KeyRelease) {
                handle_key(d, event.xkey, event.type == KeyPress);
            } else if (event.type == FocusOut) {
                release_on_focus_out();
            }
        }
        // Only this thread reads the connection, so nothing waits in Xlib's queue: the
        // thread sleeps until the server or the stop request wakes it.
        if (side_connection_wait(watch.connection, -1)) return;
    }
}

void stop_locked() {
    if (!watch.thread.joinable()) return;
    side_connection_wake(watch.connection, 'q');
    watch.thread.join();
    side_connection_close(watch.connection);
    watch.reports = PlatformKeyReports{};
}

}  // namespace

uint32_t platform_scan_code(uint32_t keycode) {
    for (const ExtendedKey& k : extended_keys) {
        if (k.keycode == keycode) return k.scan;
    }
    return keycode > 8 && keycode < 256 ? keycode - 8 : 0;
}

bool platform_key_watch_start(uint64_t window, const PlatformKeyReports& reports) {
    std::lock_guard<std::mutex> guard(watch.control);
    stop_locked();
    if (!side_connection_open(watch.connection)) return false;
    Display* d = watch.connection.display;
    // Without detectable auto-repeat every repeated press would come after a false release.
    Bool supported = False;
    XkbSetDetectableAutoRepeat(d, True, &supported);
    XSelectInput(d, static_cast<Window>(window), KeyPressMask | KeyReleaseMask | FocusChangeMask);
    // The selection is in place when this returns, so no key after it is missed.
    XSync(d, False);
    watch.reports = reports;
    watch.pause_down = 0;
    watch.scroll_down = false;
    try {
        watch.thread = std::thread(watch_loop);
    } catch (...) {
        side_connection_close(watch.connection);
        return false;
    }
    return true;
}

void platform_key_watch_stop() {
    std::lock_guard<std::mutex> guard(watch.control);
    stop_locked();
}
