// Measures the starfield example on the X display: the processor time it uses while it
// animates (all its threads: program, housekeeping, timer and the window's rendering),
// as a share of one core, next to the idle floor of a program waiting for a key.

#include <unistd.h>

#include <cstdio>

#include "bench/process_measure.h"
#include "e2e/program_runner.h"

namespace {

// Percent of one core a program uses over `seconds`, once its window is up.
double core_percent(Display* d, const char* path, const char* title, int seconds) {
    Program program(d, path);
    if (!program.wait_for_window(title)) return -1;
    pause_ms(1000);
    long before = cpu_ticks(program.pid());
    pause_ms(seconds * 1000);
    long used = cpu_ticks(program.pid()) - before;
    program.type("q");
    program.wait_for_exit();
    return 100.0 * static_cast<double>(used) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s STARFIELD SLEEPER\n", argv[0]);
        return 1;
    }
    Display* d = test_display();
    if (!d) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    double animating = core_percent(d, argv[1], "Starfield", 10);
    double idle = core_percent(d, argv[2], "Untitled", 10);
    std::printf("starfield animating at 60 frames per second, 10 s: %.1f %% of one core\n", animating);
    std::printf("floor: a program sleeping until a key, 10 s: %.1f %% of one core\n", idle);
    return 0;
}
