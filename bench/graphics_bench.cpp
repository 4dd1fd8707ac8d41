// Drawing on a 1024 x 768 32-bit page: a flood fill of the whole page against memset of
// its bytes, a million lines of 20 pixels against writing the same pixels as runs, and
// GET then PUT of a 256 x 256 block against memcpy of its rows. Each benchmark measures
// its floor in the same run and reports `x_floor`, its time over the floor's.

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstring>
#include <random>
#include <vector>

#include "runtime/graphics/graphics.h"
#include "runtime/graphics/graphics_array.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/image.h"

namespace {

constexpr int32_t page_width = 1024;
constexpr int32_t page_height = 768;

ImageRecord& start_page() {
    platform_use_headless(true);
    screen_reset_for_tests();
    graphics_reset();
    int32_t handle = image_new(page_width, page_height, 32, true);
    dest_set(handle);
    source_set(handle);
    return *image_table.dest_record;
}

// Processor time of this thread, so that other processes on the machine do not count.
double thread_seconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds per call of `work`, over enough calls to take about a tenth of a second.
template <typename Work>
double seconds_per_call(Work work) {
    int64_t calls = 0;
    double start = thread_seconds(), elapsed = 0;
    while (elapsed < 0.1) {
        work();
        ++calls;
        elapsed = thread_seconds() - start;
    }
    return elapsed / double(calls);
}

// The benchmark's own time per iteration over the floor's, as the `x_floor` counter.
template <typename Body>
void run_against_floor(benchmark::State& state, double floor_seconds, Body body) {
    double start = thread_seconds();
    for (auto _ : state) body();
    double seconds = (thread_seconds() - start) / double(state.iterations());
    state.counters["x_floor"] = seconds / floor_seconds;
}

void BM_FloodFillOfThePage(benchmark::State& state) {
    ImageRecord& page = start_page();
    const size_t bytes = size_t(page_width) * page_height * 4;
    double floor = seconds_per_call([&] {
        std::memset(page.pixels, 0x5A, bytes);
        benchmark::ClobberMemory();
    });
    uint32_t colours[2] = {0xFF336699u, 0xFF996633u};
    int n = 0;
    run_against_floor(state, floor, [&] {
        flood_fill(512, 384, colours[++n & 1], 0xFFFFFFFFu, fill_given_colour | fill_given_border);
        benchmark::ClobberMemory();
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_FloodFillOfThePage)->Unit(benchmark::kMillisecond);

struct Segment {
    int32_t x1, y1, x2, y2;
};

// A million lines of 20 pixels in every direction, inside the page.
std::vector<Segment> twenty_pixel_lines() {
    std::mt19937 random(1);
    std::uniform_int_distribution<int32_t> x(20, page_width - 21), y(20, page_height - 21), d(-19, 19);
    std::vector<Segment> lines(1000000);
    for (Segment& s : lines) {
        s.x1 = x(random);
        s.y1 = y(random);
        int32_t along = d(random);
        bool steep = random() & 1;
        int32_t sign = (random() & 1) ? 19 : -19;
        s.x2 = s.x1 + (steep ? along : sign);
        s.y2 = s.y1 + (steep ? sign : along);
    }
    return lines;
}

void BM_MillionLinesOfTwentyPixels(benchmark::State& state) {
    ImageRecord& page = start_page();
    const std::vector<Segment> lines = twenty_pixel_lines();
    uint32_t* pixels = reinterpret_cast<uint32_t*>(page.pixels);
    // The floor: the same pixels written as runs of 20 from each line's start.
    double floor = seconds_per_call([&] {
        for (const Segment& s : lines) std::fill_n(pixels + size_t(s.y1) * page_width + s.x1, 20, 0xFF00FF00u);
        benchmark::ClobberMemory();
    });
    run_against_floor(state, floor, [&] {
        for (const Segment& s : lines) {
            draw_line(float(s.x1), float(s.y1), float(s.x2), float(s.y2), 0xFFFFFF00u, line_kind_line, 0,
                      line_given_first | line_given_colour);
        }
        benchmark::ClobberMemory();
    });
    state.counters["pixels_per_second"] =
        benchmark::Counter(double(state.iterations()) * 20e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MillionLinesOfTwentyPixels)->Unit(benchmark::kMillisecond);

void BM_GetThenPutOf256By256(benchmark::State& state) {
    ImageRecord& page = start_page();
    const int32_t side = 256;
    std::vector<uint8_t> array(size_t(graphics_array_bytes(32, side, side)));
    std::vector<uint8_t> rows(size_t(side) * side * 4);
    const size_t row_bytes = size_t(side) * 4, stride = size_t(page_width) * 4;
    // The floor: the block's rows copied out and copied back elsewhere.
    double floor = seconds_per_call([&] {
        for (int32_t y = 0; y < side; ++y) std::memcpy(rows.data() + y * row_bytes, page.pixels + (100 + y) * stride + 400, row_bytes);
        for (int32_t y = 0; y < side; ++y) std::memcpy(page.pixels + (300 + y) * stride + 2000, rows.data() + y * row_bytes, row_bytes);
        benchmark::ClobberMemory();
    });
    run_against_floor(state, floor, [&] {
        graphics_get(100, 100, 100 + side - 1, 100 + side - 1, array.data(), int64_t(array.size()), 0, 0);
        graphics_put(500, 300, array.data(), int64_t(array.size()), put_pset, 0, 0);
        benchmark::ClobberMemory();
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * side * side * 4 * 2);
}
BENCHMARK(BM_GetThenPutOf256By256)->Unit(benchmark::kMicrosecond);

}  // namespace
