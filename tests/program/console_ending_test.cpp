// How a console program ends: a child process starts the runtime as a console program
// (no display), writes a file through the buffered PRINT # and a line on standard output,
// and ends by END, by running out of statements, by a run-time error, or by a division
// by zero found at a statement or by the processor. Its exit code, its standard output
// and standard error, and the file are read once it has gone.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "program/frame.h"
#include "program/statements.h"
#include "runtime/core/errors.h"
#include "runtime/files/files.h"
#include "runtime/lifecycle/program_end.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/platform/time.h"
#include "runtime/strings/basic_string.h"

namespace {

enum class Ending { end_statement, statements_run_out, run_time_error, signal_at_statement, processor_fault };

// What the child's program does; set before the fork.
Ending ending;
std::string file_path;
int line_count = 0;

std::string line(int i) { return "line " + std::to_string(i) + " of the file"; }

std::string expected_content(int count) {
    std::string all;
    for (int i = 0; i < count; ++i) all += line(i) + "\r\n";
    return all;
}

BasicString* text(const std::string& s) { return string_from_text(s.data(), static_cast<int32_t>(s.size())); }

// An integer division by zero in machine code, where the processor faults (written in
// assembly so that no sanitizer steps in first).
void divide_by_zero_in_the_processor() {
    int dividend = 1;
    int divisor = 0;
    asm volatile("cltd\n\tidivl %1" : "+a"(dividend) : "r"(divisor) : "edx");
}

void program_body() {
    program_prologue();
    file_open(text(file_path), file_mode_output, 0, 0, 1, 0, false);
    frame_after_statement(1);
    for (int i = 0; i < line_count; ++i) {
        file_print(1, text(line(i)), 0, 0, 1);
        frame_after_statement(2);
    }
    print_item(literal<"done">());
    frame_after_statement(3);
    switch (ending) {
    case Ending::end_statement:
        end_program();
    case Ending::statements_run_out:
        return;
    case Ending::run_time_error:
        raise_error(ErrorCode::illegal_function_call);
        break;
    case Ending::signal_at_statement:
        std::raise(SIGFPE);
        break;
    case Ending::processor_fault:
        divide_by_zero_in_the_processor();
        break;
    }
    frame_after_statement(4);
    for (;;) {
        platform_sleep_ms(5);
        frame_after_statement(5);
    }
}

[[noreturn]] void run_child(const std::filesystem::path& out, const std::filesystem::path& err) {
    int fds[] = {open("/dev/null", O_RDONLY), open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                 open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
    for (int i = 0; i < 3; ++i) dup2(fds[i], i);
    unsetenv("DISPLAY");
    static char name[] = "console_ending_test";
    static char* argv[] = {name, nullptr};
    register_program(program_body);
    register_program_source("ending.bas");
    runtime_start_console(1, argv);
}

struct Ended {
    int exit_code = -1;  // -1: still running after the time limit (then killed)
    std::string out;
    std::string err;
    std::string file;
};

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class ConsoleEnding : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/varno-console-ending-XXXXXX";
        folder_ = mkdtemp(pattern);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Runs the program in a child that ends the given way, its file at `path` (the
    // folder's file when empty).
    Ended run(Ending how, int lines, std::string path = "") {
        ending = how;
        line_count = lines;
        file_path = path.empty() ? (folder_ / "written.txt").string() : path;
        const std::filesystem::path out = folder_ / "out.txt", err = folder_ / "err.txt";
        pid_t child = fork();
        if (child == 0) run_child(out, err);
        Ended ended;
        int status = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (waitpid(child, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(child, SIGKILL);
                waitpid(child, &status, 0);
                status = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (status != -1) ended.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ended.out = file_text(out);
        ended.err = file_text(err);
        if (path.empty()) ended.file = file_text(file_path);
        return ended;
    }

    std::filesystem::path folder_;
};

TEST_F(ConsoleEnding, ExitCodeErrorLineAndEverythingWritten) {
    struct Case {
        const char* what;
        Ending how;
        int exit_code;
        const char* err;
    };
    const Case cases[] = {
        {"END", Ending::end_statement, 0, ""},
        {"the statements run out", Ending::statements_run_out, 0, ""},
        {"a run-time error", Ending::run_time_error, 1, "ending.bas:4: Illegal function call (error 5)\n"},
        {"a division by zero found at the statement", Ending::signal_at_statement, 1,
         "ending.bas:4: Division by zero (error 11)\n"},
        // The faulting thread cannot go on: the housekeeping finds it, at no known line.
        {"a division by zero the processor faults on", Ending::processor_fault, 1,
         "ending.bas: Division by zero (error 11)\n"},
    };
    // More than one file buffer's worth, with the rest still buffered at the end.
    constexpr int lines = 20000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ended ended = run(c.how, lines);
        EXPECT_EQ(ended.exit_code, c.exit_code);
        EXPECT_EQ(ended.err, c.err);
        EXPECT_EQ(ended.out, "done\n");
        EXPECT_EQ(ended.file.size(), expected_content(lines).size());
        EXPECT_TRUE(ended.file == expected_content(lines));
    }
}

// END reports a file it could not write to the end, as the window's END does, but on
// standard error instead of in a box; the program still ends with 0.
TEST_F(ConsoleEnding, EndReportsAFileThatCouldNotBeWrittenOnStandardError) {
    Ended ended = run(Ending::end_statement, 1, "/dev/full");
    EXPECT_EQ(ended.exit_code, 0);
    // One line; the error's message is the file layer's.
    const std::string report = "ending.bas: File #1 could not be written to the end: ";
    EXPECT_EQ(ended.err.substr(0, report.size()), report);
    EXPECT_EQ(ended.err.find('\n'), ended.err.size() - 1);
    EXPECT_EQ(ended.out, "done\n");
}

}  // namespace
