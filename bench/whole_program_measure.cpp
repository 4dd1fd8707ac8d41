// Measures VarnoOS as a whole on the X display: the time from start to the first frame
// showing "Halvik Workstation", the time from a key press to its echo in the window's
// pixels, the processor time used while the boot prompt waits, and the peak memory.
// With the program's key-to-pixel trace (VARNO_TRACE) it breaks each key's time down into
// the stages a key passes: the window thread's key_down, the line input taking the key,
// its echo in the page, the composed frame, the swapped frame, and this process seeing
// the glyph in the window's pixels.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/process_measure.h"
#include "e2e/program_runner.h"

namespace {

using clock_type = std::chrono::steady_clock;

double ms_since(clock_type::time_point start) {
    return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

long peak_resident_kb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

// Microseconds on the monotonic clock, as the program's trace writes them.
int64_t monotonic_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

constexpr const char* stage_names[] = {"key_down", "key_taken", "key_echoed", "frame_composed",
                                       "frame_drawn"};
constexpr size_t stage_count = sizeof(stage_names) / sizeof(stage_names[0]);

// Every stage's times from the trace file, in the order written.
std::vector<std::vector<int64_t>> read_trace(const std::string& path) {
    std::vector<std::vector<int64_t>> times(stage_count);
    std::ifstream in(path);
    std::string name;
    long long at = 0;
    while (in >> name >> at) {
        for (size_t i = 0; i < stage_count; ++i) {
            if (name == stage_names[i]) times[i].push_back(at);
        }
    }
    for (auto& t : times) std::sort(t.begin(), t.end());
    return times;
}

// The first time at or after `from`, or -1.
int64_t first_after(const std::vector<int64_t>& times, int64_t from) {
    auto it = std::lower_bound(times.begin(), times.end(), from);
    return it == times.end() ? -1 : *it;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = argc > 1 ? argv[1] : "build-bench/program/varnoos";
    Display* d = test_display();
    if (!d) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }

    std::vector<double> starts;
    for (int run = 0; run < 5; ++run) {
        auto begin = clock_type::now();
        Program program(d, path);
        if (!program.wait_for_window()) return 1;
        while (program.screen()[0] != "Halvik Workstation" && ms_since(begin) < 10000) pause_ms(2);
        starts.push_back(ms_since(begin));
        program.type("q\n");
        while (program.screen()[24] != "Press any key to continue" && ms_since(begin) < 20000) pause_ms(5);
        program.type("q");
        program.wait_for_exit();
    }

    char trace_path[] = "/tmp/varno-trace-XXXXXX";
    int trace_fd = mkstemp(trace_path);
    if (trace_fd >= 0) close(trace_fd);
    setenv("VARNO_TRACE", trace_path, 1);
    Program program(d, path);
    unsetenv("VARNO_TRACE");
    program.wait_for_window();
    while (program.screen()[2] != "boot:") pause_ms(5);
    pid_t pid = program.pid();

    // Processor time while the program waits at the prompt.
    long before = cpu_ticks(pid);
    pause_ms(10000);
    long used = cpu_ticks(pid) - before;
    double cpu_percent = 100.0 * static_cast<double>(used) / static_cast<double>(sysconf(_SC_CLK_TCK)) / 10.0;

    // Key to echo: each letter must show in its cell of row 3 after "boot: ".
    std::vector<double> latencies;
    std::vector<int64_t> sent_us, seen_us;
    for (int i = 0; i < 60; ++i) {
        char c = static_cast<char>('a' + i % 26);
        std::string expected = "boot: " + std::string(static_cast<size_t>(i + 1), '?');
        auto begin = clock_type::now();
        sent_us.push_back(monotonic_us());
        type_text(d, program.window(), std::string(1, c));
        for (;;) {
            std::string row = program.screen()[2];
            if (row.size() >= static_cast<size_t>(7 + i) && row[static_cast<size_t>(6 + i)] == c) break;
            if (ms_since(begin) > 2000) break;
        }
        seen_us.push_back(monotonic_us());
        latencies.push_back(ms_since(begin));
        pause_ms(20);
    }
    long peak = peak_resident_kb(pid);

    std::printf("start-up to first frame with \"Halvik Workstation\" (ms), 5 runs:");
    for (double s : starts) std::printf(" %.0f", s);
    std::printf("\nkey press to echo in the window (ms), 60 keys: p50 %.1f  p95 %.1f  max %.1f\n",
                percentile(latencies, 0.5), percentile(latencies, 0.95), percentile(latencies, 1.0));
    // Each key's stages: the first of each stage after the one before it.
    auto trace = read_trace(trace_path);
    std::vector<std::vector<double>> gaps(stage_count + 1);
    for (size_t k = 0; k < sent_us.size(); ++k) {
        int64_t previous = sent_us[k];
        bool whole = true;
        std::vector<double> key_gaps;
        for (size_t stage = 0; stage < stage_count && whole; ++stage) {
            int64_t at = first_after(trace[stage], previous);
            if (at < 0 || at > seen_us[k]) whole = false;
            key_gaps.push_back(static_cast<double>(at - previous) / 1000.0);
            previous = at;
        }
        if (!whole) continue;
        key_gaps.push_back(static_cast<double>(seen_us[k] - previous) / 1000.0);
        for (size_t g = 0; g < key_gaps.size(); ++g) gaps[g].push_back(key_gaps[g]);
    }
    static constexpr const char* gap_names[] = {
        "XTest press to key_down", "key_down to the line input taking it", "taken to echoed in the page",
        "echoed to a composed frame", "composed to the swapped frame", "swapped to seen in the pixels"};
    static_assert(sizeof(gap_names) / sizeof(gap_names[0]) == stage_count + 1);
    std::printf("where a key's time goes (ms, %zu of %zu keys traced whole):\n", gaps[0].size(), sent_us.size());
    for (size_t g = 0; g <= stage_count; ++g) {
        std::printf("  %-40s p50 %6.2f  p95 %6.2f\n", gap_names[g], percentile(gaps[g], 0.5),
                    percentile(gaps[g], 0.95));
    }
    std::remove(trace_path);
    std::printf("processor use while the boot prompt waits 10 s: %.2f %% of one core\n", cpu_percent);
    std::printf("peak resident memory: %ld KB\n", peak);
    return 0;
}
