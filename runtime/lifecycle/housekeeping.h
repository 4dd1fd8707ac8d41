#pragma once
// The housekeeping thread: the runtime's clock. Every pass of about 16 ms it refreshes
// the emulated BIOS tick count, watches for the end of the program and the close
// button, and then either composes a frame (display pass) or brings the lock keys in
// line (lock-key pass).

#include <cstdint>

// The emulated vertical retrace lives in display_state (core/display_state.h), where the
// status port reads it.
struct HousekeepingState {
    int32_t phase = 0;  // 1 selects a display pass, 0 a lock-key pass
    // Passes since a program last read the retrace status.
    int32_t passes_without_retrace_reader = 0;
    // Lock-key passes since the last look at the display server's lock keys.
    int32_t lock_key_passes = 0;
    // Passes left before the memory that start-up used for a while (the GL compiling its
    // first drawing, fonts, the first frames) goes back to the system; -1 once done.
    int32_t passes_until_memory_release = 128;
    // When the last composition asked for between passes began, and the count of wanted
    // frames the last composition of any kind covered.
    int64_t last_early_composition_ms = 0;
    uint32_t last_seen_wanted = 0;
    // A console program's pass found an error pending (the next pass reports a critical
    // one that is still there).
    bool error_seen = false;
};
extern HousekeepingState housekeeping;

// The tick count for a time of day in milliseconds (wrapped at midnight).
uint32_t bios_ticks_at(uint32_t ms_since_midnight);
// Writes the current tick count into conventional memory at 0x46C..0x46E.
void store_bios_ticks();

// One pass of the loop (without the exit sequence's own waiting); tests run it directly.
void housekeeping_pass();
// The thread body; never returns (the exit sequence ends the process).
void housekeeping_thread_body();

// One pass of a console program's housekeeping, at the same pace: critical errors a
// signal handler recorded, the ticks, the retrace flags, the printer's idle page and the
// end of the program. No frame is composed and no lock key is asked of a display.
void console_housekeeping_pass();
