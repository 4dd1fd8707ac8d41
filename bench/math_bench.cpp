// Random numbers against std::minstd_rand, memory-block fills against memset, and the
// frame-rate limiter's cadence on the real clock. Each benchmark times its floor in the
// same iterations and reports the ratio (1.0 = as fast as the floor).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "runtime/core/flags.h"
#include "runtime/strings/math_timing.h"
#include "runtime/strings/memory_blocks.h"

namespace {

using bench_clock = std::chrono::steady_clock;

double seconds_since(bench_clock::time_point start) {
    return std::chrono::duration<double>(bench_clock::now() - start).count();
}

// 10^7 values of RND in [0, 1), against as many of std::minstd_rand scaled to [0, 1).
void random_numbers(benchmark::State& state) {
    constexpr int count = 10000000;
    double ours = 0, floor = 0;
    for (auto _ : state) {
        auto start = bench_clock::now();
        float sum = 0;
        for (int i = 0; i < count; ++i) sum += rnd_next(1, false);
        benchmark::DoNotOptimize(sum);
        double t = seconds_since(start);
        ours += t;
        state.SetIterationTime(t);

        std::minstd_rand generator;
        start = bench_clock::now();
        float floor_sum = 0;
        for (int i = 0; i < count; ++i) floor_sum += static_cast<float>(generator() - 1) * (1.0f / 2147483646.0f);
        benchmark::DoNotOptimize(floor_sum);
        floor += seconds_since(start);
    }
    state.counters["ratio_to_minstd"] = ours / floor;
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(random_numbers)->UseManualTime()->Unit(benchmark::kMillisecond);

// mem_fill of 16 MB through a block, with a pattern of range(0) bytes, against memset.
void fill_sixteen_megabytes(benchmark::State& state) {
    constexpr size_t size = 16 << 20;
    const int64_t k = state.range(0);
    std::vector<uint8_t> buffer(size), floor_buffer(size);
    MemBlock block = mem_of_address(reinterpret_cast<uint64_t>(buffer.data()), static_cast<int64_t>(size));
    const uint8_t pattern[3] = {0x11, 0x22, 0x33};
    double ours = 0, floor = 0;
    for (auto _ : state) {
        auto start = bench_clock::now();
        mem_fill(block, block.offset, static_cast<int64_t>(size), pattern, k);
        benchmark::DoNotOptimize(buffer.data());
        double t = seconds_since(start);
        ours += t;
        state.SetIterationTime(t);

        start = bench_clock::now();
        std::memset(floor_buffer.data(), 0x11, size);
        benchmark::DoNotOptimize(floor_buffer.data());
        floor += seconds_since(start);
    }
    if (runtime_flags.pending_error.load() != 0 || buffer[size - 1] != pattern[(size - 1) % static_cast<size_t>(k)]) {
        state.SkipWithError("wrong fill");
    }
    mem_free(block);
    state.counters["ratio_to_memset"] = ours / floor;
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(fill_sixteen_megabytes)->Arg(1)->Arg(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// 600 passes of the frame-rate limiter at 60 per second on the real clock: the mean
// rate, and how far each pass's interval strays from 1/60 s (95th percentile).
void limiter_cadence(benchmark::State& state) {
    constexpr int passes = 600;
    for (auto _ : state) {
        math_state.limit_deadline = 0;
        std::vector<double> returns;
        returns.reserve(passes + 1);
        limit_rate(60);
        returns.push_back(wait_clock_ms());
        for (int i = 0; i < passes; ++i) {
            limit_rate(60);
            returns.push_back(wait_clock_ms());
        }
        std::vector<double> jitter;
        for (size_t i = 1; i < returns.size(); ++i) jitter.push_back(std::fabs(returns[i] - returns[i - 1] - 1000.0 / 60));
        std::sort(jitter.begin(), jitter.end());
        double seconds = (returns.back() - returns.front()) / 1000;
        state.counters["mean_rate_per_s"] = passes / seconds;
        state.counters["rate_error_percent"] = std::fabs(passes / seconds - 60) / 60 * 100;
        state.counters["jitter_p95_ms"] = jitter[static_cast<size_t>(0.95 * static_cast<double>(jitter.size() - 1))];
        state.counters["jitter_max_ms"] = jitter.back();
    }
}
BENCHMARK(limiter_cadence)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
