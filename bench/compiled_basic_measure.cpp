// Compiled BASIC against hand-written C++ doing the same work: each pair of programs
// (bench/programs/NAME.bas built by varno as a console program, NAME.cpp built with the
// same optimisation) is run a few times in turn; the processor time of each run (user and
// system, of the process) is taken, the medians are compared and both must print the
// same. The pair "empty" is the start and end of a program alone: the others' times are
// also given without it.
//     compiled_basic_measure FOLDER NAME...    runs FOLDER/basic_NAME and FOLDER/cpp_NAME

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

constexpr int runs = 5;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: compiled_basic_measure FOLDER NAME...\n");
        return 2;
    }
    std::string folder = argv[1];
    double empty_basic = 0, empty_cpp = 0;
    int status = 0;
    std::printf("processor time, median of %d runs (best in brackets); ratio = BASIC / C++; goal within 2\n", runs);
    for (int i = 2; i < argc; ++i) {
        std::string name = argv[i];
        std::vector<double> basic, cpp;
        std::string basic_output, cpp_output;
        for (int k = 0; k < runs; ++k) {
            ProgramRun b = run_program({folder + "/basic_" + name}), c = run_program({folder + "/cpp_" + name});
            if (b.seconds < 0 || c.seconds < 0) {
                std::printf("%-10s a program failed\n", name.c_str());
                status = 1;
                break;
            }
            basic.push_back(b.seconds);
            cpp.push_back(c.seconds);
            basic_output = b.output;
            cpp_output = c.output;
        }
        if (basic.size() < runs) continue;
        double mb = median_of(basic), mc = median_of(cpp);
        std::printf("%-10s BASIC %7.3f s (%.3f)  C++ %7.3f s (%.3f)  ratio %5.2f", name.c_str(), mb,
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
            std::printf("%-10s the outputs differ: BASIC \"%s\", C++ \"%s\"\n", name.c_str(), basic_output.c_str(),
                        cpp_output.c_str());
            status = 1;
        }
    }
    return status;
}
