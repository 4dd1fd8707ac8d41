// Printing lines onto the 80 x 25 text page with scrolling, against the floor of the
// same number of 4000-byte memory moves (what scrolling one page costs at the least).

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "runtime/platform/headless.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/strings/basic_string.h"

namespace {

constexpr int lines = 100000;

// The print statement as the translated program makes it: fit the item, print it, end
// the line.
void print_lines(benchmark::State& state) {
    platform_use_headless(true);
    screen_reset_for_tests();
    std::string text;
    for (int i = 0; i < 79; ++i) text += static_cast<char>('!' + i);
    BasicString item{};
    item.chars = reinterpret_cast<uint8_t*>(text.data());
    item.length = 79;
    BasicString empty{};
    for (auto _ : state) {
        for (int i = 0; i < lines; ++i) {
            fit_text(&item);
            print_text(&item, 0);
            print_text(&empty, 1);
        }
        benchmark::DoNotOptimize(image_table.dest_record->pixels);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(print_lines)->Unit(benchmark::kMillisecond);

void memmove_floor(benchmark::State& state) {
    static uint8_t page[4160];
    for (auto _ : state) {
        for (int i = 0; i < lines; ++i) {
            std::memmove(page, page + 160, 4000);
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(memmove_floor)->Unit(benchmark::kMillisecond);

}  // namespace
