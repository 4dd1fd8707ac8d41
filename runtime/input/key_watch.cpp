#include "runtime/input/key_watch.h"

#include <mutex>

#include "runtime/input/key_table.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/user_interface.h"

bool key_watch_start(uint64_t window) {
    PlatformKeyReports reports;
    reports.window_event = key_window_event;
    reports.hardware_key = key_hardware_event;
    reports.scroll_lock = key_scroll_lock_event;
    return platform_key_watch_start(window, reports);
}

void key_watch_stop() { platform_key_watch_stop(); }

void key_window_event(int32_t kind, int32_t a, int32_t b) {
    if (kind != 2 || (a != static_cast<int32_t>(key_pause) && a != static_cast<int32_t>(key_break))) return;
    if (b == 1) {
        key_down(static_cast<uint32_t>(a));
    } else {
        key_up(static_cast<uint32_t>(a));
    }
}

void key_hardware_event(uint32_t scan_flags, bool down) {
    window_message_filter(down ? key_message_down : key_message_up, scan_flags);
}

void key_scroll_lock_event(bool down) {
    // The display server's keymap ties no toggle to Scroll Lock, so the system's toggle
    // is kept in its named indicator. It flips exactly when key_down flips the runtime's
    // state (a first press without Ctrl), under the input lock so that the lock-key sync
    // never sees one flipped without the other.
    std::lock_guard<std::recursive_mutex> guard(key_state.input_lock);
    if (!down) {
        key_up(key_scroll_lock);
        return;
    }
    bool ctrl = key_is_down(key_left_ctrl) || key_is_down(key_right_ctrl);
    if (!key_is_down(key_scroll_lock) && !ctrl) platform_toggle_lock_key(PlatformKey::scroll_lock);
    key_down(key_scroll_lock);
}
