// The time base and TIMER, timed waits, the frame-rate limiter and the display refresh
// setting.

#include <cmath>

#include "runtime/core/display_state.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/process.h"
#include "runtime/platform/time.h"
#include "runtime/strings/math_timing.h"

MathState math_state;

namespace {

constexpr uint32_t ms_per_day = 86400000;
constexpr double longest_delay_seconds = 2147483.647;
constexpr double longest_frame_period_ms = 60000;
constexpr double absorbed_lateness_ms = 32;
constexpr int wait_slice_ms = 9;

double real_clock_ms() { return static_cast<double>(platform_elapsed_us()) / 1000.0; }

bool exit_requested() { return runtime_flags.exit_requested.load(std::memory_order_relaxed) != 0; }

// One slice of a wait: the statement check runs after it, so traps, Pause and the end of
// the process are served. False when the wait is to end (the process is ending).
bool wait_slice(int ms = wait_slice_ms) {
    wait_sleep(ms);
    wait_check(0);
    return !exit_requested();
}

}  // namespace

void math_state_reset() { math_state = MathState{}; }

double wait_clock_ms() { return math_state.clock_ms ? math_state.clock_ms() : real_clock_ms(); }

void wait_sleep(int ms) {
    if (math_state.sleep_ms) {
        math_state.sleep_ms(ms);
    } else {
        platform_sleep_ms(ms);
    }
}

// ---------------------------------------------------------------- time of day

// The wall clock here reads milliseconds, so the time of day is taken at once with its
// fraction of a second; a clock of whole seconds would have to wait for the next second
// to begin (up to a second more before every program's first statement).
void take_time_base() {
    int64_t wall = platform_wall_ms();
    math_state.clock_at_start = static_cast<uint32_t>(platform_elapsed_ms());
    LocalTime t;
    if (wall != -1 && platform_local_time(wall / 1000, t)) {
        math_state.time_of_day_at_start =
            static_cast<uint32_t>((t.hour * 3600 + t.minute * 60 + t.second) * 1000 + wall % 1000);
    } else {
        math_state.time_of_day_at_start = 0;
    }
}

uint32_t ms_since_midnight() {
    uint32_t now = static_cast<uint32_t>(static_cast<int64_t>(wait_clock_ms()));
    return (now - math_state.clock_at_start + math_state.time_of_day_at_start) % ms_per_day;
}

double timer_seconds(double accuracy, bool given) {
    if (error_pending()) return 0;
    double step = 18.2;
    if (given) {
        if (!(accuracy > 0)) {
            raise_error(ErrorCode::illegal_function_call);
            return 0;
        }
        step = 1 / accuracy;
    }
    double seconds = ms_since_midnight() / 1000.0;
    double result = std::nearbyint(seconds * step) / step;
    return given ? result : static_cast<double>(static_cast<float>(result));
}

// ---------------------------------------------------------------- waits

void delay_seconds(double s) {
    if (error_pending()) return;
    if (!(s >= 0 && s <= longest_delay_seconds)) {
        raise_error(ErrorCode::illegal_function_call);
        return;
    }
    const double target = 1000 * s;
    double start = wait_clock_ms();
    double last = start;
    for (;;) {
        double now = wait_clock_ms();
        // A clock that went backwards keeps the time waited so far.
        if (now < last) start -= last - now;
        last = now;
        double remaining = target - (now - start);
        if (remaining <= 0) return;
        // The last sleep is rounded up, so the wait never ends before its time.
        if (remaining < 10) {
            wait_sleep(static_cast<int>(std::ceil(remaining)));
            return;
        }
        if (!wait_slice()) return;
    }
}

void limit_rate(double fps) {
    if (error_pending()) return;
    if (!(fps > 0) || !(1000 / fps <= longest_frame_period_ms)) {
        raise_error(ErrorCode::illegal_function_call);
        return;
    }
    const double period = 1000 / fps;
    MathState& m = math_state;
    double deadline;
    for (;;) {
        double now = wait_clock_ms();
        if (m.limit_deadline == 0 || m.limit_deadline > now) {
            deadline = now;
            break;
        }
        double late = now - m.limit_deadline;
        if (late < period) {
            int remaining = static_cast<int>(period - late);
            if (remaining < 1) remaining = 1;
            if (!wait_slice(remaining < 10 ? remaining : wait_slice_ms)) return;
            continue;
        }
        // A little lateness is absorbed so that the cadence stays steady; a pass that
        // came much too late starts the cadence afresh.
        deadline = late <= period + absorbed_lateness_ms ? m.limit_deadline + period : now;
        break;
    }
    m.limit_deadline = deadline;
}

void set_display_rate(double rate, int32_t mode) {
    if (error_pending()) return;
    if (mode == display_rate_automatic) {
        math_state.auto_refresh = 1;
        return;
    }
    if (mode != display_rate_fixed || !(rate >= 1)) {
        raise_error(ErrorCode::illegal_function_call);
        return;
    }
    display_state.display_rate.store(rate > 200 ? 200 : rate, std::memory_order_relaxed);
}
