// Measures VarnoOS as a whole on the X display: the time from start to the first frame
// showing "Halvik Workstation", the time from a key press to its echo in the window's
// pixels, the processor time used while the boot prompt waits, and the peak memory.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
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

    Program program(d, path);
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
    for (int i = 0; i < 60; ++i) {
        char c = static_cast<char>('a' + i % 26);
        std::string expected = "boot: " + std::string(static_cast<size_t>(i + 1), '?');
        auto begin = clock_type::now();
        type_text(d, program.window(), std::string(1, c));
        for (;;) {
            std::string row = program.screen()[2];
            if (row.size() >= static_cast<size_t>(7 + i) && row[static_cast<size_t>(6 + i)] == c) break;
            if (ms_since(begin) > 2000) break;
        }
        latencies.push_back(ms_since(begin));
        pause_ms(20);
    }
    long peak = peak_resident_kb(pid);

    std::printf("start-up to first frame with \"Halvik Workstation\" (ms), 5 runs:");
    for (double s : starts) std::printf(" %.0f", s);
    std::printf("\nkey press to echo in the window (ms), 60 keys: p50 %.1f  p95 %.1f  max %.1f\n",
                percentile(latencies, 0.5), percentile(latencies, 0.95), percentile(latencies, 1.0));
    std::printf("processor use while the boot prompt waits 10 s: %.2f %% of one core\n", cpu_percent);
    std::printf("peak resident memory: %ld KB\n", peak);
    return 0;
}
