#pragma once
// Time services: the wall clock, local time, the monotonic millisecond clock, sleeping.

#include <atomic>
#include <cstdint>

// Seconds since the epoch, or -1 when the wall clock cannot be read.
int64_t platform_wall_seconds();
// Milliseconds since the epoch, or -1 when the wall clock cannot be read.
int64_t platform_wall_ms();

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

// Milliseconds of wall time elapsed since the process started (monotonic: never goes
// backwards, whatever happens to the wall clock).
int64_t platform_elapsed_ms();
// The same clock in microseconds, for waits that must not end early by a rounding.
int64_t platform_elapsed_us();

// Microseconds on the system's monotonic clock: comparable between processes.
int64_t platform_monotonic_us();

// Sleeps for ms milliseconds; 0 yields the processor once.
void platform_sleep_ms(int ms);

// Waits until `word` no longer holds `seen`, at most timeout_ms (the word may also be
// seen changed a little late, or a wait end early without a change: callers look again).
// The thread that changes the word calls platform_wake_waiters afterwards.
void platform_wait_for_change(const std::atomic<uint32_t>& word, uint32_t seen, int timeout_ms);
// Wakes every thread waiting on `word`.
void platform_wake_waiters(const std::atomic<uint32_t>& word);
