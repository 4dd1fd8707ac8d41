#pragma once
// The one header behind which every operating-system service of the runtime lives.
// The runtime's logic calls only these functions; the Linux implementation talks to
// the kernel, the C library, SDL2 and the X server. Unit tests switch the services that
// need a desktop (message boxes, key states) to the headless backend at the bottom.

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

// ---------------------------------------------------------------- time

// Seconds since the epoch, or -1 when the wall clock cannot be read.
int64_t platform_wall_seconds();

struct LocalTime {
    int hour = 0;
    int minute = 0;
    int second = 0;
    int year = 0;   // e.g. 2024
    int month = 0;  // 1..12
    int day = 0;    // 1..31
};
// Local broken-down time of a wall-clock second; false when it cannot be obtained.
bool platform_local_time(int64_t wall_seconds, LocalTime& out);

// Milliseconds of wall time elapsed since the process started (never goes backwards).
int64_t platform_elapsed_ms();

// Sleeps for ms milliseconds; 0 yields the processor once.
void platform_sleep_ms(int ms);

// ---------------------------------------------------------------- process and files

// Full path of the running executable ("" when unknown).
std::string platform_executable_path();
// The current directory; false when it cannot be read.
bool platform_current_directory(std::string& out);
// Changes the current directory; false on failure.
bool platform_change_directory(const std::string& path);
// Starts a detached thread running body(); false when it could not be started.
bool platform_start_thread(void (*body)());
// Ends the process with the exit code (message-box children are ended first).
[[noreturn]] void platform_exit(int code);

// The user's folder for documents: $XDG_DOCUMENTS_DIR when set, else ~/Documents
// ("" when neither is known).
std::string platform_documents_folder();
// Makes a folder and any missing parents; true when it exists afterwards.
bool platform_make_folders(const std::string& path);
bool platform_file_exists(const std::string& path);
// Hands a file to the system's print spooler, the `lp` command when PATH has one: it is
// started in the background with its output discarded, and reaped without waiting for
// it to finish. False when there is no spooler or it could not be started.
bool platform_print_file(const std::string& path);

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
// when no box can be shown (no display).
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

// ---------------------------------------------------------------- window close

// Keeps the window open when the user asks to close it: on the window library's own
// display connection (the one of the current GLX context), the window manager's
// delete-window message is turned into a private message that the window library
// ignores, and on_close is called instead (on the window thread, while the event is
// read). Call on the window thread with the window's GL context current; installing
// again only replaces on_close. False when no GLX display is current.
bool platform_close_hook_install(void (*on_close)());

// ---------------------------------------------------------------- headless backend

// Every message box shown while the headless backend is on.
struct RecordedMessageBox {
    std::string text;
    std::string title;
    uint32_t flags = 0;
};

// While `enabled`, message boxes are recorded instead of shown and answered from
// `answers` (front first; `default_answer` once it is empty), and key states come from
// `key_states` instead of the display server. Tests lock `mutex` around their reads.
struct HeadlessPlatform {
    bool enabled = false;
    std::mutex mutex;
    std::vector<RecordedMessageBox> boxes;
    std::deque<int> answers;
    int default_answer = box_answer_ok;
    uint16_t key_states[9] = {};
    int lock_toggles = 0;  // calls of platform_toggle_lock_key
};
extern HeadlessPlatform headless_platform;

// Switches the headless backend on (clearing what it recorded) or off.
void platform_use_headless(bool on);
