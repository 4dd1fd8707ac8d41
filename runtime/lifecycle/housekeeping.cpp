#include "runtime/lifecycle/housekeeping.h"

#include "runtime/display/compose.h"
#include "runtime/core/display_state.h"
#include "runtime/screen/printer.h"
#include "runtime/input/keyboard.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/lists.h"
#include "runtime/lifecycle/program_end.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/platform/time.h"

HousekeepingState housekeeping;

uint32_t bios_ticks_at(uint32_t ms) {
    ms %= 86400000u;
    return static_cast<uint32_t>(ms * 0.0182);
}

uint32_t ms_since_midnight() {
    uint32_t t = static_cast<uint32_t>(elapsed_ms()) - static_cast<uint32_t>(startup.clock_at_start) +
                 static_cast<uint32_t>(startup.time_of_day_at_start);
    return t % 86400000u;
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
    housekeeping.retrace_started = 1;
    housekeeping.retrace_active = 1;
    platform_sleep_ms(1);
    if (runtime_flags.stop_requested.load(std::memory_order_relaxed)) run_exit_sequence();
    housekeeping.phase ^= 1;
    printer_idle_check();
    if (housekeeping.phase == 1) {
        if (display_state.auto_display.load(std::memory_order_relaxed) != 0) compose_software_frame();
        housekeeping.retrace_active = 0;
        display_state.blink_counter.fetch_add(1, std::memory_order_relaxed);
    } else {
        housekeeping.retrace_active = 0;
        sync_lock_keys();
    }
}

void housekeeping_thread_body() {
    for (;;) housekeeping_pass();
}
