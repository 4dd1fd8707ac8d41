#include "runtime/lifecycle/housekeeping.h"

#include "runtime/display/compose.h"
#include "runtime/core/display_state.h"
#include "runtime/screen/printer.h"
#include "runtime/input/keyboard.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/lifecycle/program_end.h"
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

void housekeeping_pass() {
    // A critical error recorded by a signal handler whose thread cannot go on.
    if (runtime_flags.pending_error.load(std::memory_order_relaxed) != 0) report_critical_error();
    if (runtime_flags.close_requests.load(std::memory_order_relaxed) != 0 &&
        runtime_flags.program_handles_exit.load(std::memory_order_relaxed) == 0) {
        run_exit_sequence();
    }
    store_bios_ticks();
    platform_sleep_ms(15);
    display_state.retrace_started.store(1, std::memory_order_relaxed);
    display_state.retrace_active.store(1, std::memory_order_relaxed);
    platform_sleep_ms(1);
    if (runtime_flags.stop_requested.load(std::memory_order_relaxed)) run_exit_sequence();
    housekeeping.phase ^= 1;
    printer_idle_check();
    if (housekeeping.phase == 1) {
        if (display_state.auto_display.load(std::memory_order_relaxed) != 0) compose_software_frame();
        display_state.retrace_active.store(0, std::memory_order_relaxed);
        display_state.blink_counter.fetch_add(1, std::memory_order_relaxed);
    } else {
        display_state.retrace_active.store(0, std::memory_order_relaxed);
        sync_lock_keys();
    }
}

void housekeeping_thread_body() {
    for (;;) housekeeping_pass();
}
