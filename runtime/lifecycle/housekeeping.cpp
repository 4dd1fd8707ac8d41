#include "runtime/lifecycle/housekeeping.h"

#include <algorithm>

#include "runtime/display/compose.h"
#include "runtime/core/display_state.h"
#include "runtime/core/trace.h"
#include "runtime/screen/printer.h"
#include "runtime/input/keyboard.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/lists.h"
#include "runtime/lifecycle/program_end.h"
#include "runtime/platform/host.h"
#include "runtime/platform/time.h"
#include "runtime/strings/math_timing.h"

HousekeepingState housekeeping;

uint32_t bios_ticks_at(uint32_t ms) {
    ms %= 86400000u;
    return static_cast<uint32_t>(ms * 0.0182);
}

void store_bios_ticks() {
    uint32_t ticks = bios_ticks_at(ms_since_midnight());
    // Three bytes, low first; the fourth byte is never written.
    conv_store8(bios_tick_count, static_cast<uint8_t>(ticks));
    conv_store8(bios_tick_count + 1, static_cast<uint8_t>(ticks >> 8));
    conv_store8(bios_tick_count + 2, static_cast<uint8_t>(ticks >> 16));
}

namespace {

// Compositions asked for between the display passes come no closer together than this,
// so that a program printing without pause does not keep the composer busy; a display
// pass's own composition does not hold the next one back, so that a key's echo never
// waits for it.
constexpr int64_t early_composition_gap_ms = 4;
// About a second of passes.
constexpr int32_t retrace_watch_passes = 64;

void compose_now() {
    housekeeping.last_seen_wanted = display_state.frame_wanted.load();
    trace_event(TraceStage::composition_started, housekeeping.last_seen_wanted);
    compose_software_frame();
}

// Sleeps `ms` milliseconds. A change of the visible page that the user waits to see (a
// key's echo, say) is composed on the way instead of at the next display pass, so that it
// shows within a few milliseconds; the passes themselves keep their pace.
void sleep_composing_changes(int ms) {
    DisplayState& d = display_state;
    const int64_t end = elapsed_ms() + ms;
    for (;;) {
        const int64_t now = elapsed_ms();
        if (now >= end) return;
        const uint32_t seen = d.frame_wanted.load();
        if (seen != housekeeping.last_seen_wanted && d.auto_display.load(std::memory_order_relaxed) != 0) {
            const int64_t allowed = housekeeping.last_early_composition_ms + early_composition_gap_ms;
            if (now >= allowed) {
                housekeeping.last_early_composition_ms = now;
                compose_now();
            } else {
                platform_sleep_ms(static_cast<int>(std::min(allowed, end) - now));
            }
            continue;
        }
        d.composer_waiting.store(1);
        if (d.frame_wanted.load() == seen) platform_wait_for_change(d.frame_wanted, seen, static_cast<int>(end - now));
        d.composer_waiting.store(0);
    }
}

}  // namespace

void housekeeping_pass() {
    // A critical error recorded by a signal handler whose thread cannot go on.
    if (runtime_flags.pending_error.load(std::memory_order_relaxed) != 0) report_critical_error();
    if (runtime_flags.close_requests.load(std::memory_order_relaxed) != 0 &&
        runtime_flags.program_handles_exit.load(std::memory_order_relaxed) == 0) {
        run_exit_sequence();
    }
    store_bios_ticks();
    sleep_composing_changes(15);
    display_state.retrace_started.store(1, std::memory_order_relaxed);
    display_state.retrace_active.store(1, std::memory_order_relaxed);
    // The retrace lasts a millisecond for a program that watches it; when none has read
    // the status port for about a second, nobody can see how long it lasts, and the
    // pass does not wake once more for it (a later read still sees a retrace begin).
    if (display_state.retrace_read.exchange(0, std::memory_order_relaxed) != 0) {
        housekeeping.passes_without_retrace_reader = 0;
    } else if (housekeeping.passes_without_retrace_reader < retrace_watch_passes) {
        ++housekeeping.passes_without_retrace_reader;
    }
    if (housekeeping.passes_without_retrace_reader < retrace_watch_passes) platform_sleep_ms(1);
    if (runtime_flags.stop_requested.load(std::memory_order_relaxed)) run_exit_sequence();
    // About two seconds after start-up the allocator still holds what start-up freed,
    // several megabytes a program waiting at its first prompt never needs again.
    if (housekeeping.passes_until_memory_release >= 0 && housekeeping.passes_until_memory_release-- == 0) {
        platform_release_free_memory();
    }
    housekeeping.phase ^= 1;
    printer_idle_check();
    if (housekeeping.phase == 1) {
        if (display_state.auto_display.load(std::memory_order_relaxed) != 0) compose_now();
        display_state.retrace_active.store(0, std::memory_order_relaxed);
        display_state.blink_counter.fetch_add(1, std::memory_order_relaxed);
    } else {
        display_state.retrace_active.store(0, std::memory_order_relaxed);
        // Keys pressed in the window change the lock states at once; this catches changes
        // made in other windows, and every fourth lock-key pass (128 ms) is soon enough for
        // those. Each look costs two round trips to the display server, and the sleeps and
        // wake-ups around them are most of what an idle prompt costs.
        if (++housekeeping.lock_key_passes >= 4) {
            housekeeping.lock_key_passes = 0;
            sync_lock_keys();
        }
    }
}

void housekeeping_thread_body() {
    for (;;) housekeeping_pass();
}

void console_housekeeping_pass() {
    // A critical error recorded by a signal handler is the statement check's to report,
    // with the statement's line; one still pending a whole pass later belongs to a thread
    // that cannot go on, and is reported here, where no line is known.
    const bool error_seen = runtime_flags.pending_error.load(std::memory_order_relaxed) != 0;
    if (error_seen && housekeeping.error_seen) report_critical_error();
    housekeeping.error_seen = error_seen;
    store_bios_ticks();
    platform_sleep_ms(15);
    // A program waiting on the status port for the retrace sees one every pass.
    display_state.retrace_started.store(1, std::memory_order_relaxed);
    display_state.retrace_active.store(1, std::memory_order_relaxed);
    platform_sleep_ms(1);
    if (runtime_flags.stop_requested.load(std::memory_order_relaxed)) run_exit_sequence();
    printer_idle_check();
    display_state.retrace_active.store(0, std::memory_order_relaxed);
}
