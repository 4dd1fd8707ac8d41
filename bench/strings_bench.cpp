// The string store and number text against their plain C++ counterparts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/strings/basic_string.h"
#include "runtime/strings/number_text.h"

namespace {

// 10^n statements s$ = s$ + "x" on a fresh store, each followed by the statement's release
// of its temporaries.
template <typename Statement>
void run_appends(benchmark::State& state, Statement statement) {
    const int64_t appends = state.range(0);
    for (auto _ : state) {
        // The reset, the mark and the fresh string are kept out of the timing, so only the
        // statements and their releases are measured.
        state.PauseTiming();
        string_store_reset();
        uint32_t mark = temporary_mark();
        BasicString* s = string_new(0, false);
        state.ResumeTiming();
        for (int64_t i = 0; i < appends; ++i) {
            statement(s);
            // Releasing back to the mark taken before the loop ends every statement, as the
            // translated program does.
            release_temporaries(mark, 0);
        }
        benchmark::DoNotOptimize(s->chars);
        // Each statement adds one character, so a correct run ends with length equal to the count:
        // 10000 for Arg(10000).
        if (s->length != appends) state.SkipWithError("wrong length");
    }
    state.SetItemsProcessed(state.iterations() * appends);
}

// As the translated program runs it: the append statement with the literal's constant
// descriptor.
void append_statement_store(benchmark::State& state) {
    // The literal's descriptor is passed by its address; no text is copied into the store to make
    // the right-hand side.
    run_appends(state, [](BasicString* s) { string_append(s, &constant_string_of<"x">); });
}
// Each Arg becomes state.range(0): runs of 10^4, 10^5 and 10^6 appends.
BENCHMARK(append_statement_store)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same statement taken apart, as an expression the append cannot take: the
// concatenation of a temporary view, the assignment back.
void append_by_concatenation(benchmark::State& state) {
    // Each statement makes a new string from the text, a concatenation of s with it, and an
    // assignment of that result back into s.
    run_appends(state, [](BasicString* s) { string_assign(s, string_concat(s, string_from_text("x", 1))); });
}
BENCHMARK(append_by_concatenation)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void append_std_string(benchmark::State& state) {
    const int64_t appends = state.range(0);
    for (auto _ : state) {
        std::string s;
        for (int64_t i = 0; i < appends; ++i) s += 'x';
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * appends);
}
BENCHMARK(append_std_string)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The floor with a string on the right, as "x" is in the statement: += of a C string.
void append_std_string_text(benchmark::State& state) {
    const int64_t appends = state.range(0);
    // Through a volatile pointer the compiler cannot treat "x" as a known one-character constant,
    // so each += takes an unknown C string.
    const char* volatile text = "x";
    for (auto _ : state) {
        std::string s;
        for (int64_t i = 0; i < appends; ++i) s += text;
        benchmark::DoNotOptimize(s.data());
    }
    state.SetItemsProcessed(state.iterations() * appends);
}
BENCHMARK(append_std_string_text)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// v(i) = 20 computed characters, a million times over 100 variables.
void assign_temporaries_store(benchmark::State& state) {
    constexpr int assignments = 1000000;
    for (auto _ : state) {
        state.PauseTiming();
        string_store_reset();
        uint32_t mark = temporary_mark();
        std::vector<BasicString*> vars;
        for (int i = 0; i < 100; ++i) vars.push_back(string_new(0, false));
        state.ResumeTiming();
        for (int i = 0; i < assignments; ++i) {
            BasicString* t = string_new(20, true);
            std::memcpy(t->chars, "twenty characters!!!", 20);
            // Only the low byte of i is kept (300 gives 44), which is enough to make consecutive
            // values differ.
            t->chars[0] = static_cast<uint8_t>(i);
            // i % 100 cycles over the variables, so each of the 100 is assigned 10000 times per
            // iteration.
            string_assign(vars[static_cast<size_t>(i % 100)], t);
            release_temporaries(mark, 0);
        }
        benchmark::DoNotOptimize(vars[0]->chars);
    }
    state.SetItemsProcessed(state.iterations() * assignments);
}
BENCHMARK(assign_temporaries_store)->Unit(benchmark::kMillisecond);

void assign_temporaries_std_string(benchmark::State& state) {
    constexpr int assignments = 1000000;
    // These variables are made once, outside the timed loop, and keep their buffers from one
    // iteration to the next.
    std::vector<std::string> vars(100);
    for (auto _ : state) {
        for (int i = 0; i < assignments; ++i) {
            std::string t("twenty characters!!!", 20);
            t[0] = static_cast<char>(i);
            vars[static_cast<size_t>(i % 100)] = std::move(t);
        }
        benchmark::DoNotOptimize(vars[0].data());
    }
    state.SetItemsProcessed(state.iterations() * assignments);
}
BENCHMARK(assign_temporaries_std_string)->Unit(benchmark::kMillisecond);

std::vector<double> random_doubles() {
    // The fixed seed gives both number benchmarks the same million values in every run.
    std::mt19937_64 rng(5);
    std::vector<double> values(1000000);
    for (double& v : values) {
        // A factor in (-1, 1) times 10 to a power between -30 and 30 gives values of both signs,
        // from about 1e-30 to 1e30.
        v = std::uniform_real_distribution<double>(-1.0, 1.0)(rng) *
            std::pow(10.0, std::uniform_real_distribution<double>(-30, 30)(rng));
    }
    return values;
}

void double_to_text_store(benchmark::State& state) {
    // Being static, the values are built on the first call only and not timed again.
    static const std::vector<double> values = random_doubles();
    string_store_reset();
    uint32_t mark = temporary_mark();
    for (auto _ : state) {
        for (double v : values) {
            benchmark::DoNotOptimize(double_to_text(v)->chars);
            // Releasing after each conversion keeps the store from growing over a million results.
            release_temporaries(mark, 0);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(double_to_text_store)->Unit(benchmark::kMillisecond);

void snprintf_15e(benchmark::State& state) {
    static const std::vector<double> values = random_doubles();
    char buffer[40];
    for (auto _ : state) {
        for (double v : values) {
            // The "% .15E" format writes a space or a minus sign, then 16 significant digits in
            // exponent form; 0.5 gives " 5.000000000000000E-01", well within the 40 bytes.
            benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "% .15E", v));
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(snprintf_15e)->Unit(benchmark::kMillisecond);

}  // namespace
