// Compiled BASIC against hand-written C++ doing the same work: each pair of programs
// (bench/programs/NAME.bas built by varno as a console program, NAME.cpp built with the
// same optimisation) is run a few times in turn; the processor time of each run (user and
// system, of the process) is taken, the medians are compared and both must print the
// same. The pair "empty" is the start and end of a program alone: the others' times are
// also given without it.
//     compiled_basic_measure FOLDER NAME...    runs FOLDER/basic_NAME and FOLDER/cpp_NAME

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int runs = 5;

struct Run {
    double seconds = -1;  // processor time
    std::string output;
};

Run run(const std::string& path) {
    Run r;
    char out_path[] = "/tmp/varno-measure-XXXXXX";
    int fd = mkstemp(out_path);
    if (fd < 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            r.seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    std::ifstream in(out_path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    r.output = text.str();
    unlink(out_path);
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: compiled_basic_measure FOLDER NAME...\n");
        return 2;
    }
    std::string folder = argv[1];
    double empty_basic = 0, empty_cpp = 0;
    int status = 0;
    std::printf("processor time, median of %d runs (best in brackets); ratio = BASIC / C++\n", runs);
    for (int i = 2; i < argc; ++i) {
        std::string name = argv[i];
        std::vector<double> basic, cpp;
        std::string basic_output, cpp_output;
        for (int k = 0; k < runs; ++k) {
            Run b = run(folder + "/basic_" + name), c = run(folder + "/cpp_" + name);
            if (b.seconds < 0 || c.seconds < 0) {
                std::printf("%-8s a program failed\n", name.c_str());
                status = 1;
                break;
            }
            basic.push_back(b.seconds);
            cpp.push_back(c.seconds);
            basic_output = b.output;
            cpp_output = c.output;
        }
        if (basic.empty() || basic.size() < runs) continue;
        double mb = median(basic), mc = median(cpp);
        std::printf("%-8s BASIC %7.3f s (%.3f)  C++ %7.3f s (%.3f)  ratio %5.2f", name.c_str(), mb,
                    *std::min_element(basic.begin(), basic.end()), mc, *std::min_element(cpp.begin(), cpp.end()),
                    mc > 0 ? mb / mc : 0.0);
        if (name == "empty") {
            empty_basic = mb;
            empty_cpp = mc;
        } else if (mc - empty_cpp > 0) {
            std::printf("  without start-up %5.2f", (mb - empty_basic) / (mc - empty_cpp));
        }
        std::printf("\n");
        if (basic_output != cpp_output) {
            std::printf("%-8s the outputs differ: BASIC \"%s\", C++ \"%s\"\n", name.c_str(), basic_output.c_str(),
                        cpp_output.c_str());
            status = 1;
        }
    }
    return status;
}
