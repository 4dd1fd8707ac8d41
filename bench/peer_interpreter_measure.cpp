// Compiled BASIC against an interpreter of the same language family (Debian's pcbasic,
// run headless), on the same line-numbered programs: bench/programs/peer/NAME.bas, which
// ends with SYSTEM, is run by the interpreter and built by varno as a console program
// into peer_NAME (the build's copy of a drawing prints on the console, see
// bench/CMakeLists.txt). Each compiled program runs twenty times, for its mean processor
// time (a run takes a few kernel ticks at most), each interpreted one once (it takes
// seconds); the processor times are compared and both must print the same (the
// interpreter's line ends are CR LF). The program "empty" is the start and end alone:
// the ratios are also given without it. Without the interpreter it says so and succeeds.
//     peer_interpreter_measure FOLDER PROGRAMS NAME...
//         runs FOLDER/peer_NAME and the interpreter on PROGRAMS/NAME.bas

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

constexpr int compiled_runs = 20;

// The interpreter on the PATH, or "" without it.
std::string find_interpreter() {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(at, end - at) + "/pcbasic";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}

std::string without_carriage_returns(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

// The interpreter writes what the program prints into a file of its own.
ProgramRun interpret(const std::string& interpreter, const std::string& program) {
    char out_path[] = "/tmp/varno-peer-XXXXXX";
    int fd = mkstemp(out_path);
    if (fd < 0) return {};
    close(fd);
    ProgramRun r = run_program({interpreter, program, "--interface=none", std::string("--output=") + out_path}, 300);
    std::ifstream in(out_path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    r.output = without_carriage_returns(text.str());
    unlink(out_path);
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: peer_interpreter_measure FOLDER PROGRAMS NAME...\n");
        return 2;
    }
    std::string interpreter = find_interpreter();
    if (interpreter.empty()) {
        std::printf("pcbasic is not installed (scripts/install-deps.sh installs it): the comparison is skipped\n");
        return 0;
    }
    std::string folder = argv[1], programs = argv[2];
    double empty_compiled = 0, empty_interpreted = 0;
    int status = 0;
    std::printf("processor time: compiled, mean of %d runs; interpreted, one run; ratio = interpreted / compiled; "
                "goal 1000 or more\n",
                compiled_runs);
    for (int i = 3; i < argc; ++i) {
        std::string name = argv[i];
        std::vector<double> compiled;
        std::string compiled_output;
        for (int k = 0; k < compiled_runs; ++k) {
            ProgramRun c = run_program({folder + "/peer_" + name});
            if (c.seconds < 0) break;
            compiled.push_back(c.seconds);
            compiled_output = c.output;
        }
        ProgramRun p = interpret(interpreter, programs + "/" + name + ".bas");
        if (compiled.size() < compiled_runs || p.seconds < 0) {
            std::printf("%-10s %s failed\n", name.c_str(), p.seconds < 0 ? "the interpreter" : "the compiled program");
            status = 1;
            continue;
        }
        double mc = 0;
        for (double c : compiled) mc += c / compiled_runs;
        // Twenty runs that all show no processor time took less than a twentieth of a tick.
        double floor_c = std::max(mc, 0.0002);
        std::printf("%-10s compiled %8.4f s  interpreted %7.2f s  ratio %8.0f", name.c_str(), mc, p.seconds,
                    p.seconds / floor_c);
        if (name == "empty") {
            empty_compiled = mc;
            empty_interpreted = p.seconds;
        } else {
            double job_c = std::max(mc - empty_compiled, 0.0002), job_p = p.seconds - empty_interpreted;
            std::printf("  without start-up %8.0f", job_p / job_c);
        }
        std::printf("\n");
        if (compiled_output != p.output) {
            std::printf("%-10s the outputs differ: compiled \"%s\", interpreted \"%s\"\n", name.c_str(),
                        compiled_output.c_str(), p.output.c_str());
            status = 1;
        }
    }
    return status;
}
