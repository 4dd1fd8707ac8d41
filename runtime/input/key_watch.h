#pragma once
// Routes the key watch's reports (Pause, Break, raw keys, Scroll Lock) into the key
// handling. The renderer starts it once it knows the window's X id.

#include <cstdint>

// Starts watching the window; false when the display cannot be opened.
bool key_watch_start(uint64_t window);
void key_watch_stop();

// The handlers registered with the watch, exposed for tests.
// Window-event kind 2: a is 100019 or 100318, b 1 for down, -1 or 0 for up.
void key_window_event(int32_t kind, int32_t a, int32_t b);
// A raw key message for the keyboard device's snapshots.
void key_hardware_event(uint32_t scan_flags, bool down);
// The Scroll Lock key: the system's toggle and the runtime's state flip together.
void key_scroll_lock_event(bool down);
