#pragma once
// User-interface services outside the window library: message boxes, the state of the
// lock and modifier keys, the key watch (keys the window library does not report) and
// the window hooks on the window library's own display connection.

#include <cstdint>

// ---------------------------------------------------------------- message boxes

// Button sets and options, with the values the runtime's callers pass.
enum : uint32_t {
    box_ok = 0x0,
    box_yes_no = 0x4,
    box_system_modal = 0x1000,
};
// Answers, with the values the runtime's callers test.
enum : int {
    box_failed = 0,
    box_answer_ok = 1,
    box_answer_yes = 6,
    box_answer_no = 7,
};

// Shows a modal box with the title, the text (lines split at '\n') and the buttons of
// flags; blocks until it is answered. Enter picks the default button (OK or Yes),
// Escape the other one. Callable from any thread. Returns the answer, or box_failed
// when no box can be shown; the box's title and text are then written to standard
// error, so that the message is never lost.
int platform_message_box(const char* text, const char* title, uint32_t flags);

// ---------------------------------------------------------------- keyboard state

// The keys whose state start-up and the lock-key synchronisation ask about.
enum class PlatformKey {
    scroll_lock,
    caps_lock,
    num_lock,
    left_shift,
    right_shift,
    left_control,
    right_control,
    left_alt,
    right_alt,
};
// Bits of platform_key_state: held down now, and the lock's toggle is on.
enum : uint16_t {
    key_state_toggled = 0x0001,
    key_state_held = 0x8000,
};
// The key's current state as the display server sees it (0 when it cannot be asked).
uint16_t platform_key_state(PlatformKey key);
// Toggles a lock key (Caps, Num or Scroll Lock) as if it had been pressed and released.
void platform_toggle_lock_key(PlatformKey key);

// ---------------------------------------------------------------- key watch

// What the window library does not deliver, read on a connection of our own to the
// display server: the Pause and Break keys, every raw key press and release (for the
// keyboard device), and the Scroll Lock key. Reports arrive on the watch's own thread
// through these hooks, which the runtime registers; the platform layer calls nothing
// else of the runtime.
struct PlatformKeyReports {
    // kind 2, as the window-event hook: a is 100019 (Pause) or 100318 (Break, Ctrl+Pause),
    // b is 1 for down and -1 for up. Auto-repeat sends further downs without ups.
    void (*window_event)(int32_t kind, int32_t a, int32_t b) = nullptr;
    // Every press (repeats too) and release: the PC scan code, bit 8 the extended flag.
    void (*hardware_key)(uint32_t scan_flags, bool down) = nullptr;
    // The Scroll Lock key went down (repeats too) or up.
    void (*scroll_lock)(bool down) = nullptr;
};

// Watches the window (an X window id) until platform_key_watch_stop; a running watch is
// stopped first. False when the display cannot be opened.
bool platform_key_watch_start(uint64_t window, const PlatformKeyReports& reports);
// Stops the watch thread and closes its connection; nothing when none runs.
void platform_key_watch_stop();
// The PC scan code of an X keycode (evdev numbering), extended flag as bit 8; 0 for none.
uint32_t platform_scan_code(uint32_t keycode);

// ---------------------------------------------------------------- window hooks

// Keeps the window open when the user asks to close it: on the window library's own
// display connection (the one of the current GLX context), the window manager's
// delete-window message is turned into a private message that the window library
// ignores, and on_close is called instead (on the window thread, while the event is
// read). Call on the window thread with the window's GL context current; installing
// again only replaces on_close. False when no GLX display is current.
bool platform_close_hook_install(void (*on_close)());

// A key held down makes the display server send releases between the repeated
// presses unless the connection asks otherwise. Asks for presses only on the window
// library's own connection (window thread, GL context current); false when no GLX
// display is current or the server cannot do it.
bool platform_detectable_key_repeat();
