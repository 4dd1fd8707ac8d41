// The varno command on this machine, each figure against its floor in the same run:
//  - `varno build` of a generated 1,000-line program with an empty cache, against the
//    same for a one-line program (the compiler's and linker's least work on the runtime);
//  - the time from starting `varno run prog.bas` (its build cached) to the program's
//    first frame on the X display, against starting the program's executable directly.
//    The first frame is the frame_drawn line the runtime writes to its VARNO_TRACE file.
//     varno_measure VARNO

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "program_generator.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Timed {
    double wall = 0, processor = 0;  // seconds; processor: of the command and its children
    int code = -1;
};

pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env_extra) {
    std::vector<std::string> env_text = env_extra;
    for (char** e = environ; *e; ++e) env_text.push_back(*e);
    std::vector<char*> env, argv;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> arg_text = args;
    for (std::string& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), env.data()) != 0) return -1;
    return pid;
}

Timed run_timed(const std::vector<std::string>& args, const std::vector<std::string>& env_extra) {
    Timed t;
    auto begin = std::chrono::steady_clock::now();
    pid_t pid = start(args, env_extra);
    if (pid < 0) return t;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    t.processor = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    t.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return t;
}

// Microseconds on the monotonic clock, as the runtime's trace writes them.
int64_t monotonic_us() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Milliseconds from starting the command to its first drawn frame; -1 when none came.
double first_frame_ms(const std::vector<std::string>& args, const fs::path& trace) {
    fs::remove(trace);
    int64_t begin = monotonic_us();
    pid_t pid = start(args, {"VARNO_TRACE=" + trace.string()});
    if (pid < 0) return -1;
    int64_t drawn = -1;
    while (drawn < 0 && monotonic_us() - begin < 20000000) {
        std::ifstream in(trace);
        std::string stage;
        long long at = 0;
        while (in >> stage >> at) {
            if (stage == "frame_drawn") {
                drawn = at;
                break;
            }
        }
        if (drawn < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return drawn < 0 ? -1 : static_cast<double>(drawn - begin) / 1000.0;
}

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: varno_measure VARNO\n");
        return 2;
    }
    std::string varno = fs::absolute(argv[1]).string();
    char folder_template[] = "/tmp/varno-measure-XXXXXX";
    if (!mkdtemp(folder_template)) return 1;
    fs::path folder = folder_template;
    int status = 0;

    // A cold build: every build with a cache of its own.
    GeneratedProgram big = generate_program(5, 1000);
    write(folder / "big.bas", big.text);
    write(folder / "hello.bas", "PRINT \"Hello, world\"\n");
    auto cold_build = [&](const std::string& name, int n) {
        std::vector<Timed> times;
        for (int i = 0; i < n; ++i) {
            fs::path cache = folder / ("cache-" + name + std::to_string(i));
            Timed t = run_timed({varno, "build", (folder / (name + ".bas")).string(), "-o", (folder / name).string()},
                                {"XDG_CACHE_HOME=" + cache.string()});
            fs::remove_all(cache);
            if (t.code != 0) {
                std::printf("varno build %s.bas failed (exit code %d)\n", name.c_str(), t.code);
                status = 1;
                return Timed{};
            }
            times.push_back(t);
        }
        return *std::min_element(times.begin(), times.end(), [](const Timed& a, const Timed& b) { return a.wall < b.wall; });
    };
    Timed hello = cold_build("hello", 3);
    Timed built = cold_build("big", 2);
    std::printf("varno build with an empty cache (best of 2 and 3 runs): %d-line program %.2f s (processor %.2f s), "
                "one-line program %.2f s (processor %.2f s); ratio %.2f; goal under 10 s\n",
                big.line_count, built.wall, built.processor, hello.wall, hello.processor,
                hello.wall > 0 ? built.wall / hello.wall : 0.0);

    // The start of a cached run against the start of the executable.
    if (!std::getenv("DISPLAY")) {
        std::printf("varno run to the first frame: no X display, not measured\n");
    } else {
        write(folder / "frame.bas", "CAPTION \"Start-up\"\nPRINT \"Ready.\"\nSLEEP\n");
        fs::path cache = folder / "cache-run";
        std::string cache_env = "XDG_CACHE_HOME=" + cache.string();
        Timed b = run_timed({varno, "build", (folder / "frame.bas").string(), "-o", (folder / "frame").string()},
                            {cache_env});
        if (b.code != 0) {
            std::printf("varno build frame.bas failed\n");
            return 1;
        }
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        std::vector<double> through_varno, direct;
        fs::path trace = folder / "trace";
        for (int i = 0; i < 7; ++i) {
            through_varno.push_back(first_frame_ms({varno, "run", (folder / "frame.bas").string()}, trace));
            direct.push_back(first_frame_ms({(folder / "frame").string()}, trace));
        }
        if (*std::min_element(through_varno.begin(), through_varno.end()) < 0 ||
            *std::min_element(direct.begin(), direct.end()) < 0) {
            std::printf("varno run to the first frame: a run drew no frame\n");
            status = 1;
        } else {
            double v = median_of(through_varno), d = median_of(direct);
            std::printf("start to the first frame (median of 7): varno run of the cached program %.1f ms, "
                        "the executable itself %.1f ms; difference %.1f ms; goal within 100 ms\n",
                        v, d, v - d);
        }
    }
    fs::remove_all(folder);
    return status;
}
