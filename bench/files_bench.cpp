// Numbered files against the C library and the system calls under them, in the same run:
// PRINT # of 10^6 short lines against fwrite of the same bytes, LINE INPUT # of them back
// against fgets, 10^5 PUT and GET of 128-byte records at random record numbers against
// pwrite and pread, and INPUT # of 10^6 numbers and of 10^6 words against fscanf reading
// the same file (these two time both loops in every iteration and report their ratio);
// FILES of a folder of 20,000 long names against readdir of the same folder, likewise.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/paired_timing.h"
#include "runtime/core/flags.h"
#include "runtime/files/directory_listing.h"
#include "runtime/files/file_input.h"
#include "runtime/files/files.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/image.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/data_reader.h"
#include "runtime/strings/string_store.h"

namespace {

// A million lines per pass and 10^5 record operations, each record 128 bytes.
constexpr int lines = 1000000;
constexpr int records = 100000;
constexpr int64_t record_length = 128;

// The runtime and floor benchmarks each write their own file; the readers that follow open what
// the writers left, so they rely on running after them.
const std::string text_path = "/tmp/varno-files-bench.txt";
const std::string floor_path = "/tmp/varno-files-bench-floor.txt";
const std::string record_path = "/tmp/varno-files-bench.dat";

// Sixteen short lines, used in turn.
std::vector<std::string> line_texts() {
    std::vector<std::string> texts;
    // Multiplying by 7919 gives each of the sixteen lines a different number: i = 2 gives "entry
    // 15838, value 2".
    for (int i = 0; i < 16; ++i) texts.push_back("entry " + std::to_string(i * 7919) + ", value " + std::to_string(i));
    return texts;
}

// Resets flags, strings and files, then connects the file layer, before any file_open.
void prepare() {
    platform_use_headless(true);
    runtime_flags_reset();
    string_store_reset();
    strings_create_shared();
    files_reset();
    files_connect();
}

// Borrows the std::string's bytes without copying, so the string must stay alive while the view is
// used.
BasicString view(const std::string& s) {
    BasicString v{};
    v.chars = reinterpret_cast<uint8_t*>(const_cast<char*>(s.data()));
    v.length = static_cast<int32_t>(s.size());
    return v;
}

void open_file(const std::string& path, int32_t mode, int64_t length = 0) {
    BasicString name = view(path);
    // Always opens file number 1; a record length is passed and flagged as given only when it is
    // above zero.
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
    // The floor appends the CR LF line ending to each text itself, so one fwrite writes a whole
    // line.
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
    // One string is created before the loop and refilled by every LINE INPUT #.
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
        // The longest line, "entry 118785, value 15" with CR LF, is 24 bytes, well inside the
        // 256-byte buffer.
        for (int i = 0; i < lines; ++i) benchmark::DoNotOptimize(std::fgets(buffer, sizeof buffer, in));
        std::fclose(in);
    }
    state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(fgets_floor)->Unit(benchmark::kMillisecond);

std::vector<int64_t> random_records() {
    std::mt19937 random(12345);
    std::vector<int64_t> order(records);
    // Record numbers 1 to 100,000, repeats allowed; the fixed seed gives the runtime and floor
    // benchmarks the same order.
    for (int64_t& r : order) r = 1 + static_cast<int64_t>(random() % records);
    return order;
}

void put_records(benchmark::State& state) {
    prepare();
    std::vector<int64_t> order = random_records();
    // Only the first three bytes are set, the rest zero.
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
        // Record r sits at (r - 1) x 128: record 1 at offset 0, record 100,000 at 12,799,872.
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
        // No O_CREAT here: the file left by the PUT and pwrite benchmarks is read.
        int fd = open(record_path.c_str(), O_RDWR);
        for (int64_t r : order) benchmark::DoNotOptimize(pread(fd, record, record_length, (r - 1) * record_length));
        close(fd);
    }
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(pread_floor)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- INPUT #

constexpr int fields = 1000000;
const std::string numbers_path = "/tmp/varno-files-bench-numbers.txt";
const std::string words_path = "/tmp/varno-files-bench-words.txt";

// Lines of a fraction and an integer, "-1234.567,89012\r\n", as WRITE # writes them.
void write_numbers() {
    std::mt19937 random(99);
    FILE* out = std::fopen(numbers_path.c_str(), "wb");
    for (int i = 0; i < fields / 2; ++i) {
        // Whole part from -500,000 to 499,999, then three fraction digits and an integer below
        // 100,000, as in "-1234.567,89012".
        long integer = static_cast<long>(random() % 1000000) - 500000;
        std::fprintf(out, "%ld.%03u,%u\r\n", integer, static_cast<unsigned>(random() % 1000),
                     static_cast<unsigned>(random() % 100000));
    }
    std::fclose(out);
}

// Lines of two words of 3 to 12 letters separated by a comma.
void write_words() {
    std::mt19937 random(98);
    FILE* out = std::fopen(words_path.c_str(), "wb");
    for (int i = 0; i < fields; ++i) {
        // Lengths 3 to 12, so each word fits the 64-byte buffer read below.
        std::string word(3 + random() % 10, 'a');
        for (char& c : word) c = static_cast<char>('a' + random() % 26);
        std::fputs(word.c_str(), out);
        // Even fields end with a comma, odd ones with CR LF: two words per line.
        std::fputs(i % 2 ? "\r\n" : ",", out);
    }
    std::fclose(out);
}

void input_numbers_vs_fscanf(benchmark::State& state) {
    prepare();
    write_numbers();
    double runtime_time = 0, floor_time = 0, items = 0;
    for (auto _ : state) {
        long double sum = 0;
        Clock::time_point start = Clock::now();
        open_file(numbers_path, file_mode_input);
        for (int i = 0; i < fields / 2; ++i) {
            // Fraction then integer, in the order each line holds them; 500,000 pairs read the
            // million fields.
            sum += input_file_number(1, number_type_float | 64);
            sum += static_cast<long double>(input_file_int64(1));
        }
        file_close(1, true);
        runtime_time += seconds_since(start);
        // Checked after the timed part, so the check itself is not counted.
        if (error_pending()) state.SkipWithError("INPUT # failed");

        start = Clock::now();
        double floor_sum = 0;
        FILE* in = std::fopen(numbers_path.c_str(), "rb");
        double fraction;
        long long integer;
        while (std::fscanf(in, "%lf,%lld ", &fraction, &integer) == 2) floor_sum += fraction + static_cast<double>(integer);
        std::fclose(in);
        floor_time += seconds_since(start);
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(floor_sum);
        items += fields;
    }
    report(state, runtime_time, floor_time, items);
}
// A fixed three iterations, each reading the million fields twice.
BENCHMARK(input_numbers_vs_fscanf)->Unit(benchmark::kMillisecond)->Iterations(3);

void input_words_vs_fscanf(benchmark::State& state) {
    prepare();
    write_words();
    BasicString* word = string_new(0, false);
    double runtime_time = 0, floor_time = 0, items = 0;
    for (auto _ : state) {
        int64_t length = 0;
        Clock::time_point start = Clock::now();
        open_file(words_path, file_mode_input);
        for (int i = 0; i < fields; ++i) {
            // The same string receives every word; its length is summed so the result can be
            // compared with the floor's.
            input_file_string(1, word);
            length += word->length;
        }
        file_close(1, true);
        runtime_time += seconds_since(start);
        if (error_pending()) state.SkipWithError("INPUT # failed");

        start = Clock::now();
        int64_t floor_length = 0;
        FILE* in = std::fopen(words_path.c_str(), "rb");
        char buffer[64];
        while (std::fscanf(in, "%63[^,\r\n]%*[,\r\n]", buffer) == 1) floor_length += static_cast<int64_t>(std::strlen(buffer));
        std::fclose(in);
        floor_time += seconds_since(start);
        // Equal total lengths show both readers split the file into the same words.
        if (floor_length != length) state.SkipWithError("the readings differ");
        items += fields;
    }
    report(state, runtime_time, floor_time, items);
}
BENCHMARK(input_words_vs_fscanf)->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------- FILES

constexpr int folder_size = 20000;
const std::string listed_folder = "/tmp/varno-files-bench-folder";

// A folder of long names that share their first letters, so that every one needs a
// numbered short form of the same start ("REPORT~1.TXT" ... "REPO~999.TXT", ...).
void make_listed_folder() {
    // Starts from an empty folder; if the shell command fails, no names are created and the count
    // check below skips the benchmark.
    std::string command = "rm -rf '" + listed_folder + "' && mkdir -p '" + listed_folder + "'";
    if (std::system(command.c_str()) != 0) return;
    for (int i = 0; i < folder_size; ++i) {
        // Names such as "report of the quarter 17.text", all sharing their start.
        std::string name = listed_folder + "/report of the quarter " + std::to_string(i) + ".text";
        int fd = open(name.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd >= 0) close(fd);
    }
}

// FILES of the folder (every name, its short form, the pattern test, the lines printed
// onto the text page) against reading the folder's names with readdir.
void files_listing_vs_readdir(benchmark::State& state) {
    prepare();
    platform_use_headless(true);
    // FILES prints onto the text page, so the screen is reset first.
    screen_reset_for_tests();
    make_listed_folder();
    std::string pattern_text = listed_folder + "/*";
    BasicString pattern = view(pattern_text);
    double runtime_time = 0, floor_time = 0, items = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        list_files(&pattern, 1);
        runtime_time += seconds_since(start);
        if (error_pending()) state.SkipWithError("FILES failed");

        start = Clock::now();
        std::vector<std::string> names;
        if (DIR* dir = opendir(listed_folder.c_str())) {
            while (dirent* e = readdir(dir)) names.emplace_back(e->d_name);
            closedir(dir);
        }
        floor_time += seconds_since(start);
        // readdir also returns "." and "..", hence folder_size + 2.
        if (names.size() != folder_size + 2) state.SkipWithError("the folder is not complete");
        benchmark::DoNotOptimize(names.data());
        items += folder_size;
    }
    report(state, runtime_time, floor_time, items);
    // Runtime milliseconds per listing: seconds x 1000 divided by iterations.
    state.counters["ms_per_listing"] = runtime_time * 1e3 / static_cast<double>(state.iterations());
}
BENCHMARK(files_listing_vs_readdir)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
