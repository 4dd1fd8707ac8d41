/*
 * Turns 16-bit x86 assembly text into its flat binary bytes: the source goes into a file in a
 * fresh temporary folder, nasm runs on it through a shell pipe, and the output file is read back.
 * A failure is reported as a test failure and gives an empty vector, and the folder is removed
 * afterwards.
 */
#include "assembler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

std::vector<uint8_t> assemble(const std::string& source) {
    char folder[] = "/tmp/varno-nasm-XXXXXX";
    if (!mkdtemp(folder)) {
        ADD_FAILURE() << "no temporary folder for nasm";
        return {};
    }
    const std::filesystem::path dir = folder;
    {
        std::ofstream out(dir / "routine.asm");
        // The prepended bits 16 line spares each caller its own mode directive.
        out << "bits 16\n" << source << "\n";
    }
    // Because of 2>&1, nasm's error messages reach the pipe and are kept for the failure report.
    const std::string command =
        "nasm -f bin -o '" + (dir / "routine.bin").string() + "' '" + (dir / "routine.asm").string() + "' 2>&1";
    std::string messages;
    int status = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe)) messages += buffer;
        // pclose yields the command's exit status, and status stays -1 when popen fails, so either
        // case counts as a failure.
        status = pclose(pipe);
    }
    std::vector<uint8_t> code;
    if (status != 0) {
        ADD_FAILURE() << "nasm failed (" << status << "):\n" << messages << "on:\n" << source;
    } else {
        std::ifstream in(dir / "routine.bin", std::ios::binary);
        code.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove_all(dir);
    return code;
}
