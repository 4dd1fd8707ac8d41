#pragma once
// For benchmarks that time the runtime's loop and its floor's loop in the same iteration:
// a clock, the seconds since a start, and the counters they report (the time per item of
// each, and how many times slower the runtime is).

#include <benchmark/benchmark.h>

#include <chrono>

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

inline void report(benchmark::State& state, double runtime_seconds, double floor_seconds, double items) {
    state.counters["ns_per_item"] = runtime_seconds * 1e9 / items;
    state.counters["floor_ns_per_item"] = floor_seconds * 1e9 / items;
    state.counters["ratio"] = runtime_seconds / floor_seconds;
}
