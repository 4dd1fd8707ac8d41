// Time services on Linux: the C library's wall clock and local time, the steady clock.

#include "runtime/platform/time.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace {
const auto process_start = std::chrono::steady_clock::now();
}

int64_t platform_wall_seconds() {
    time_t t = time(nullptr);
    return t == static_cast<time_t>(-1) ? -1 : static_cast<int64_t>(t);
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

void platform_sleep_ms(int ms) {
    if (ms <= 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

