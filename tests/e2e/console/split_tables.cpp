// Writes every program of the tables given as FOLDER/NAME.bas, for varno to translate
// into one executable.

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "program_table.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: split_program_tables FOLDER TABLE...\n");
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    for (int i = 2; i < argc; ++i) {
        for (const ProgramCase& c : read_program_table(argv[i])) {
            std::ofstream out(std::string(argv[1]) + "/" + c.name + ".bas", std::ios::binary);
            out << c.program;
            if (!out) return 1;
        }
    }
    return 0;
}
