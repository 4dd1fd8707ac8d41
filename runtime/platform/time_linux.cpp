// Time services on Linux: the C library's wall clock and local time, the steady clock,
// and waits for a changed word on futexes.

#include "runtime/platform/time.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <thread>

namespace {
const auto process_start = std::chrono::steady_clock::now();
}

int64_t platform_wall_seconds() {
    time_t t = time(nullptr);
    return t == static_cast<time_t>(-1) ? -1 : static_cast<int64_t>(t);
}

int64_t platform_wall_ms() {
    struct timespec now {};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) return -1;
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool platform_local_time(int64_t wall_seconds, LocalTime& out) {
    time_t t = static_cast<time_t>(wall_seconds);
    struct tm parts {};
    if (!localtime_r(&t, &parts)) return false;
    out.hour = parts.tm_hour;
    out.minute = parts.tm_min;
    out.second = parts.tm_sec;
    out.year = parts.tm_year + 1900;
    out.month = parts.tm_mon + 1;
    out.day = parts.tm_mday;
    return true;
}

int64_t platform_elapsed_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - process_start)
        .count();
}

int64_t platform_elapsed_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now() - process_start)
        .count();
}

int64_t platform_monotonic_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void platform_sleep_ms(int ms) {
    if (ms <= 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}


// A futex on the atomic's word: the waiting thread sleeps in the kernel until the word
// changes and its changer wakes it, or the time is up. std::atomic<uint32_t> holds exactly
// the 32-bit word the kernel compares.
static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "a futex is one 32-bit word");

void platform_wait_for_change(const std::atomic<uint32_t>& word, uint32_t seen, int timeout_ms) {
    if (word.load(std::memory_order_acquire) != seen) return;
    if (timeout_ms <= 0) return;
    timespec timeout{timeout_ms / 1000, static_cast<long>(timeout_ms % 1000) * 1000000L};
    syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen, &timeout, nullptr, 0);
}

void platform_wake_waiters(const std::atomic<uint32_t>& word) {
    syscall(SYS_futex, reinterpret_cast<const uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT32_MAX, nullptr, nullptr, 0);
}
