// Numbered files against the C library and the system calls under them, in the same run:
// PRINT # of 10^6 short lines against fwrite of the same bytes, LINE INPUT # of them back
// against fgets, and 10^5 PUT and GET of 128-byte records at random record numbers
// against pwrite and pread.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "runtime/core/flags.h"
#include "runtime/files/files.h"
#include "runtime/platform/headless.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/string_store.h"

namespace {

constexpr int lines = 1000000;
constexpr int records = 100000;
constexpr int64_t record_length = 128;

const std::string text_path = "/tmp/varno-files-bench.txt";
const std::string floor_path = "/tmp/varno-files-bench-floor.txt";
const std::string record_path = "/tmp/varno-files-bench.dat";

// Sixteen short lines, used in turn.
std::vector<std::string> line_texts() {
    std::vector<std::string> texts;
    for (int i = 0; i < 16; ++i) texts.push_back("entry " + std::to_string(i * 7919) + ", value " + std::to_string(i));
    return texts;
}

void prepare() {
    platform_use_headless(true);
    runtime_flags_reset();
    string_store_reset();
    strings_create_shared();
    files_reset();
    files_connect();
}

BasicString view(const std::string& s) {
    BasicString v{};
    v.chars = reinterpret_cast<uint8_t*>(const_cast<char*>(s.data()));
    v.length = static_cast<int32_t>(s.size());
    return v;
}

void open_file(const std::string& path, int32_t mode, int64_t length = 0) {
    BasicString name = view(path);
    file_open(&name, mode, file_access_none, file_lock_none, 1, length, length > 0);
}

void print_lines(benchmark::State& state) {
    prepare();
    std::vector<std::string> texts = line_texts();
    std::vector<BasicString> views;
    for (const std::string& t : texts) views.push_back(view(t));
    for (auto _ : state) {
        open_file(text_path, file_mode_output);
        for (int i = 0; i < lines; ++i) file_print(1, &views[static_cast<size_t>(i & 15)], 0, 0, 1);
        file_close(1, true);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(print_lines)->Unit(benchmark::kMillisecond);

void fwrite_floor(benchmark::State& state) {
    std::vector<std::string> texts = line_texts();
    for (std::string& t : texts) t += "\r\n";
    for (auto _ : state) {
        FILE* out = std::fopen(floor_path.c_str(), "wb");
        for (int i = 0; i < lines; ++i) {
            const std::string& t = texts[static_cast<size_t>(i & 15)];
            std::fwrite(t.data(), 1, t.size(), out);
        }
        std::fclose(out);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(fwrite_floor)->Unit(benchmark::kMillisecond);

void line_input_lines(benchmark::State& state) {
    prepare();
    BasicString* line = string_new(0, false);
    for (auto _ : state) {
        open_file(text_path, file_mode_input);
        for (int i = 0; i < lines; ++i) file_line_input(1, line);
        benchmark::DoNotOptimize(line->chars);
        file_close(1, true);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(line_input_lines)->Unit(benchmark::kMillisecond);

void fgets_floor(benchmark::State& state) {
    char buffer[256];
    for (auto _ : state) {
        FILE* in = std::fopen(floor_path.c_str(), "rb");
        for (int i = 0; i < lines; ++i) benchmark::DoNotOptimize(std::fgets(buffer, sizeof buffer, in));
        std::fclose(in);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(fgets_floor)->Unit(benchmark::kMillisecond);

std::vector<int64_t> random_records() {
    std::mt19937 random(12345);
    std::vector<int64_t> order(records);
    for (int64_t& r : order) r = 1 + static_cast<int64_t>(random() % records);
    return order;
}

void put_records(benchmark::State& state) {
    prepare();
    std::vector<int64_t> order = random_records();
    uint8_t record[record_length] = {1, 2, 3};
    for (auto _ : state) {
        open_file(record_path, file_mode_random, record_length);
        for (int64_t r : order) file_put(1, r, record, record_length, true);
        file_close(1, true);
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(put_records)->Unit(benchmark::kMillisecond);

void pwrite_floor(benchmark::State& state) {
    std::vector<int64_t> order = random_records();
    uint8_t record[record_length] = {1, 2, 3};
    for (auto _ : state) {
        int fd = open(record_path.c_str(), O_RDWR | O_CREAT, 0644);
        for (int64_t r : order) benchmark::DoNotOptimize(pwrite(fd, record, record_length, (r - 1) * record_length));
        close(fd);
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(pwrite_floor)->Unit(benchmark::kMillisecond);

void get_records(benchmark::State& state) {
    prepare();
    std::vector<int64_t> order = random_records();
    uint8_t record[record_length];
    for (auto _ : state) {
        open_file(record_path, file_mode_random, record_length);
        for (int64_t r : order) file_get(1, r, record, record_length, true);
        benchmark::DoNotOptimize(record[0]);
        file_close(1, true);
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(get_records)->Unit(benchmark::kMillisecond);

void pread_floor(benchmark::State& state) {
    std::vector<int64_t> order = random_records();
    uint8_t record[record_length];
    for (auto _ : state) {
        int fd = open(record_path.c_str(), O_RDWR);
        for (int64_t r : order) benchmark::DoNotOptimize(pread(fd, record, record_length, (r - 1) * record_length));
        close(fd);
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(pread_floor)->Unit(benchmark::kMillisecond);

}  // namespace
