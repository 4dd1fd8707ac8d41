// Frame composition: a changed 80 x 25 text page, one changed cell, an unchanged page,
// and a 1024 x 768 32-bit page against a plain copy of its bytes. Each composition
// includes taking the page snapshot, as compose_software_frame does under the screen
// lock, and the renderer's taking of the frame.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/display/compose.h"
#include "runtime/core/display_state.h"
#include "runtime/display/frame_ring.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/font_data.h"

namespace {

// The one page every benchmark composes; fetch_page copies it, so changes made to its data between
// compositions are what the composer sees.
PageSnapshot page;

// Installed by start as the composer's page source; each composition takes its snapshot through
// here, and the call's result is whatever snapshot_copy answers.
bool fetch_page(PageSnapshot& out) {
    return snapshot_copy(out, page);
}

// Resets headless output, glyphs, display state, frame ring and composer before describing the
// page, so no frame or state from an earlier benchmark carries over.
void start(int32_t width, int32_t height, int32_t bits, int32_t mode) {
    platform_use_headless(true);
    load_glyphs_and_palettes();
    display_state_reset();
    frame_ring_reset();
    composer_reset();
    composer_state.fetch_page = fetch_page;
    page.width = width;
    page.height = height;
    page.bits_per_pixel = bits;
    page.compat_mode = mode;
    page.font = 16;
    page.font_width = 8;
    page.font_height = 16;
    page.cursor_column = page.cursor_row = 1;
    std::memcpy(page.palette, palette_256, sizeof page.palette);
    // Text mode 0 keeps two bytes per cell, other modes bits / 8 per pixel: 80 x 25 text gives
    // 4,000 bytes, 1024 x 768 at 32 bits gives 3,145,728.
    size_t bytes = size_t(width) * height * (mode == 0 ? 2 : bits / 8);
    snapshot_reserve(page, bytes);
    // A varying byte pattern, so the first composition has real content to draw.
    for (size_t i = 0; i < bytes; ++i) page.data[i] = uint8_t(i * 7 + 3);
}

void compose_and_take() {
    compose_software_frame();
    benchmark::DoNotOptimize(take_newest_frame());
}

void BM_TextPageAllChanged(benchmark::State& state) {
    start(80, 25, 16, 0);
    uint8_t n = 0;
    for (auto _ : state) {
        // Every cell different from the last frame.
        ++n;
        // Rewrites the first byte of every two-byte cell with i + n; n grows by one each
        // iteration, so each such byte differs from the frame before (wrapping at 256 still
        // changes it).
        for (size_t i = 0; i < page.data_size; i += 2) page.data[i] = uint8_t(i + n);
        compose_and_take();
    }
}
BENCHMARK(BM_TextPageAllChanged)->Unit(benchmark::kMicrosecond);

void BM_TextPageOneCellChanged(benchmark::State& state) {
    start(80, 25, 16, 0);
    // One composition before timing, so each timed frame differs from its predecessor by a single
    // cell only.
    compose_and_take();
    uint8_t n = 0;
    for (auto _ : state) {
        // Row 12, column 40 counted from zero: 2 x (960 + 40) = byte 2000.
        page.data[2 * (12 * 80 + 40)] = ++n;
        compose_and_take();
    }
}
BENCHMARK(BM_TextPageOneCellChanged)->Unit(benchmark::kMicrosecond);

void BM_TextPageUnchanged(benchmark::State& state) {
    start(80, 25, 16, 0);
    // The first composition happens outside the loop, so the timed ones all see a page equal to
    // the last frame.
    compose_and_take();
    for (auto _ : state) compose_and_take();
}
BENCHMARK(BM_TextPageUnchanged)->Unit(benchmark::kMicrosecond);

void BM_DirectColourPageRefreshed(benchmark::State& state) {
    start(1024, 768, 32, 32);
    for (auto _ : state) {
        // Requests a refresh before each composition, which the Unchanged benchmark below never
        // does for its identical page.
        display_state.frame_refresh_requested = 1;
        compose_and_take();
    }
    // The full page, 3,145,728 bytes per iteration, so its rate compares directly with the memcpy
    // floor below.
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 768 * 4);
}
BENCHMARK(BM_DirectColourPageRefreshed)->Unit(benchmark::kMicrosecond);

void BM_DirectColourPageUnchanged(benchmark::State& state) {
    start(1024, 768, 32, 32);
    compose_and_take();
    for (auto _ : state) compose_and_take();
    state.SetBytesProcessed(int64_t(state.iterations()) * 1024 * 768 * 4);
}
BENCHMARK(BM_DirectColourPageUnchanged)->Unit(benchmark::kMicrosecond);

void BM_MemcpyOf32BitPage(benchmark::State& state) {
    const size_t bytes = size_t(1024) * 768 * 4;
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        // Both calls keep the copy into `to` from being dropped as unused.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpyOf32BitPage)->Unit(benchmark::kMicrosecond);

}  // namespace
