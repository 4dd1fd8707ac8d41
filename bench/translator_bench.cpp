// Translation speed: generated programs of 1,000 and 10,000 lines (the program generator's
// mix of every type, blocks, loops, GOSUBs, procedures, records, error traps, arrays,
// string functions, DATA and PRINT) through translate_source, from its text to the C++,
// in lines per second; the floor is one pass over the same bytes that classifies each and
// counts the lines, in the same iteration. The two sizes show whether the time grows with
// the lines alone.

#include <benchmark/benchmark.h>

#include "bench/paired_timing.h"
#include "program_generator.h"
#include "translator/translate.h"

namespace {

void translate_generated_program(benchmark::State& state) {
    const GeneratedProgram program = generate_program(24, static_cast<int>(state.range(0)));
    const std::string& text = program.text;
    double runtime = 0, floor = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        EmitOptions options;
        Translation t = translate_source(make_source("big.bas", text), options);
        benchmark::DoNotOptimize(t.cpp.data());
        runtime += seconds_since(start);
        if (!t.ok) state.SkipWithError("the program does not translate");

        start = Clock::now();
        int64_t lines = 0, letters = 0, digits = 0;
        for (unsigned char c : text) {
            lines += c == '\n';
            letters += (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
            digits += c >= '0' && c <= '9';
        }
        benchmark::DoNotOptimize(lines + letters + digits);
        floor += seconds_since(start);
    }
    double n = static_cast<double>(state.iterations());
    report(state, runtime, floor, n * program.line_count);
    state.counters["lines"] = program.line_count;
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["ms"] = runtime * 1000 / n;
    state.counters["floor_ms"] = floor * 1000 / n;
    state.counters["lines_per_second"] = runtime > 0 ? n * program.line_count / runtime : 0;
}
BENCHMARK(translate_generated_program)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
