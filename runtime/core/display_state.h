#pragma once
// What the display shares with the rest of the runtime: the frame numbers, blinking,
// automatic display, the display-pause handshake through which the program thread
// changes the structure of pages while the composer keeps away, the emulated vertical
// retrace and the refresh rate.

#include <atomic>
#include <cstdint>

#include "runtime/platform/time.h"

// States of display_pause.
enum : int32_t {
    display_pause_none = 0,
    display_pause_requested = 1,
    display_pause_acknowledged = 2,
};

// States of auto_display.
enum : int32_t {
    auto_display_off = 0,
    auto_display_on = 1,
    auto_display_switching_off = -1,
};

struct DisplayState {
    std::atomic<int64_t> next_frame_number{1};
    std::atomic<int64_t> latest_frame_number{0};
    std::atomic<int32_t> blink_counter{0};
    std::atomic<int32_t> text_blink_enabled{1};
    std::atomic<int32_t> auto_display{1};      // 1 automatic, 0 off, -1 switching off
    std::atomic<int32_t> display_update_done{0};
    std::atomic<int32_t> display_pause{0};     // 0 none, 1 requested, 2 acknowledged
    std::atomic<int32_t> previous_frame_valid{0};
    std::atomic<int32_t> frame_refresh_requested{0};
    std::atomic<int32_t> software_layer_position{1};
    std::atomic<int32_t> window_hidden{0};
    // The emulated vertical retrace, read through the status port: the housekeeping
    // thread raises both after the sleep of each pass and lowers `retrace_active` once the
    // pass's work is done; the first status read that sees `retrace_started` lowers it.
    std::atomic<int32_t> retrace_started{0};
    std::atomic<int32_t> retrace_active{0};
    // Redraws per second, set by the program, read by the window's redraw timer.
    std::atomic<double> display_rate{60.0};
    // Counts changes of the visible page that should show soon (printed text, a cleared
    // screen). The housekeeping thread, between its passes, composes soon after one
    // instead of waiting for its next display pass; it raises composer_waiting while it
    // sleeps on the counter, and only then is a wake-up worth its system call.
    std::atomic<uint32_t> frame_wanted{0};
    // Set by every read of the status port: someone watches the retrace.
    std::atomic<int32_t> retrace_read{0};
    std::atomic<int32_t> composer_waiting{0};
};
extern DisplayState display_state;

// The visible page changed in a way the user waits to see: the frame composer is asked
// to compose soon (cheap when it is busy or it was asked already).
inline void want_frame_soon() {
    // Both sides use sequentially consistent order: either this sees the composer waiting,
    // or the composer sees the new count before it sleeps.
    display_state.frame_wanted.fetch_add(1);
    if (display_state.composer_waiting.load() != 0 &&
        display_state.composer_waiting.exchange(0) != 0) {
        platform_wake_waiters(display_state.frame_wanted);
    }
}

// Every counter and flag at its start value (start-up and tests).
void display_state_reset();
