// Text to number, PRINT USING and the string searches against the C library doing the
// same work in the same run. Each benchmark times the runtime's loop and the floor's loop
// over the same data in every iteration and reports both per item and their ratio.
#include <benchmark/benchmark.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/paired_timing.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/number_token.h"
#include "runtime/strings/print_using.h"
#include "runtime/strings/string_functions.h"

namespace {

// ---------------------------------------------------------------- token_to_float

// 10^6 decimal texts: 1 to 17 significant digits, a point somewhere, an exponent.
std::vector<std::string> decimal_texts() {
    std::mt19937_64 random(7);
    std::vector<std::string> texts(1000000);
    for (std::string& t : texts) {
        if (random() % 4 == 0) t += '-';
        int digits = 1 + static_cast<int>(random() % 17);
        int point = static_cast<int>(random() % static_cast<uint64_t>(digits + 1));
        for (int i = 0; i < digits; ++i) {
            if (i == point) t += '.';
            t += static_cast<char>('0' + random() % 10);
        }
        t += 'E';
        t += std::to_string(static_cast<int>(random() % 61) - 30);
    }
    return texts;
}

// Scanning each text to a token and converting it, against strtod reading the same text.
void token_to_float_vs_strtod(benchmark::State& state) {
    static const std::vector<std::string> texts = decimal_texts();
    NumberToken token;
    double runtime_time = 0, floor_time = 0, items = 0;
    for (auto _ : state) {
        long double sum = 0;
        Clock::time_point start = Clock::now();
        for (const std::string& t : texts) {
            const uint8_t* first = reinterpret_cast<const uint8_t*>(t.data());
            NumberSource source = number_source(first, first + t.size());
            scan_number(source, NumberSyntax::data, token);
            long double v;
            token_to_float(token, v);
            sum += v;
        }
        runtime_time += seconds_since(start);
        start = Clock::now();
        double floor_sum = 0;
        for (const std::string& t : texts) floor_sum += std::strtod(t.c_str(), nullptr);
        floor_time += seconds_since(start);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(floor_sum);
        items += static_cast<double>(texts.size());
    }
    report(state, runtime_time, floor_time, items);
}
BENCHMARK(token_to_float_vs_strtod)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- PRINT USING

std::vector<double> amounts() {
    std::mt19937_64 random(9);
    std::vector<double> values(1000000);
    for (double& v : values) v = std::uniform_real_distribution<double>(-99999.0, 99999.0)(random);
    return values;
}

// PRINT USING "##,###.##" of each value (the output string built and emptied again, as a
// statement does before it prints), against snprintf("%'.2f"). The floor groups
// thousands only where a locale with grouping is installed.
void print_using_vs_snprintf(benchmark::State& state) {
    static const std::vector<double> values = amounts();
    string_store_reset();
    uint32_t mark = temporary_mark();
    BasicString* output = string_new(0, false);
    BasicString* empty = string_new(0, false);
    static const char format_text[] = "##,###.##";
    bool grouping = std::setlocale(LC_NUMERIC, "en_US.UTF-8") != nullptr;
    state.SetLabel(grouping ? "floor groups thousands" : "floor without a grouping locale");
    char buffer[64];
    double runtime_time = 0, floor_time = 0, items = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (double v : values) {
            BasicString* format = string_from_text(format_text, sizeof format_text - 1);
            using_double(format, v, 0, output);
            benchmark::DoNotOptimize(output->chars);
            string_assign(output, empty);
            release_temporaries(mark, 0);
        }
        runtime_time += seconds_since(start);
        start = Clock::now();
        for (double v : values) {
            benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%'.2f", v));
            benchmark::ClobberMemory();
        }
        floor_time += seconds_since(start);
        items += static_cast<double>(values.size());
    }
    std::setlocale(LC_NUMERIC, "C");
    report(state, runtime_time, floor_time, items);
}
BENCHMARK(print_using_vs_snprintf)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- searches

// INSTR of a 10-byte pattern at the end of 1 MB of random letters, against memmem.
void instr_vs_memmem(benchmark::State& state) {
    constexpr size_t size = 1 << 20;
    std::mt19937 random(3);
    std::string haystack(size, 'a');
    for (char& c : haystack) c = static_cast<char>('a' + random() % 26);
    const std::string pattern = "QUICKFOX10";
    haystack.replace(size - pattern.size(), pattern.size(), pattern);
    string_store_reset();
    uint32_t mark = temporary_mark();
    BasicString* s = string_from_text(haystack.data(), static_cast<int32_t>(size));
    BasicString* find = string_from_text(pattern.data(), static_cast<int32_t>(pattern.size()));
    constexpr int searches = 200;
    double runtime_time = 0, floor_time = 0, items = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < searches; ++i) benchmark::DoNotOptimize(string_instr(1, s, find, true));
        runtime_time += seconds_since(start);
        start = Clock::now();
        for (int i = 0; i < searches; ++i) {
            benchmark::DoNotOptimize(memmem(haystack.data(), size, pattern.data(), pattern.size()));
        }
        floor_time += seconds_since(start);
        items += searches;
    }
    if (string_instr(1, s, find, true) != static_cast<int32_t>(size - pattern.size() + 1)) {
        state.SkipWithError("wrong position");
    }
    release_temporaries(mark, 0);
    report(state, runtime_time, floor_time, items);
}
BENCHMARK(instr_vs_memmem)->Unit(benchmark::kMillisecond);

// MID$(s$, 2) of a consumable temporary, 10^6 times in a row: each call only moves the
// start. The time per call on a 1 MB string against the same calls on 16 KB strings (a
// fresh one every 15625 calls): a ratio near 1 is a cost that does not grow with the
// string's length.
BasicString* filled_temporary(uint32_t length) {
    BasicString* s = string_new(length, true);
    std::memset(s->chars, 'x', length);
    return s;
}

void mid_of_consumable(benchmark::State& state) {
    constexpr int calls = 1000000;
    constexpr uint32_t big_length = 1 << 20;
    constexpr uint32_t small_length = 1 << 14;
    constexpr int small_calls = 15625;
    double runtime_time = 0, floor_time = 0, items = 0;
    for (auto _ : state) {
        string_store_reset();
        uint32_t mark = temporary_mark();
        BasicString* big = filled_temporary(big_length);
        Clock::time_point start = Clock::now();
        for (int i = 0; i < calls; ++i) big = string_mid(big, 2, 0, false);
        runtime_time += seconds_since(start);
        if (big->length != static_cast<int32_t>(big_length) - calls) state.SkipWithError("wrong length");
        release_temporaries(mark, 0);

        for (int done = 0; done < calls; done += small_calls) {
            BasicString* small = filled_temporary(small_length);
            start = Clock::now();
            for (int i = 0; i < small_calls; ++i) small = string_mid(small, 2, 0, false);
            floor_time += seconds_since(start);
            benchmark::DoNotOptimize(small->chars);
            release_temporaries(mark, 0);
        }
        items += calls;
    }
    report(state, runtime_time, floor_time, items);
}
BENCHMARK(mid_of_consumable)->Unit(benchmark::kMillisecond);

}  // namespace
