// Nothing written is lost however the program ends: a child process runs the runtime
// (its threads, without a window), writes a file through the buffered PRINT # and ends by
// END, a run-time error answered No, Ctrl+Break, a close request or a critical error.
// The file is read once the process has gone. A file that cannot be written (a full
// disk) is reported on standard error on every one of those ways.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>

#include "program/frame.h"
#include "runtime/core/errors.h"
#include "runtime/files/files.h"
#include "runtime/input/key_table.h"
#include "runtime/input/keyboard.h"
#include "runtime/lifecycle/program_end.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/platform/headless.h"
#include "runtime/platform/time.h"
#include "runtime/strings/basic_string.h"

namespace {

enum class Ending { end_statement, error_answered_no, ctrl_break, close_request, critical_error };

// What the child's program does; set before the fork.
Ending ending;
std::string file_path;
int line_count = 20000;  // more than one buffer's worth, with the rest buffered

std::string line(int i) { return "line " + std::to_string(i) + " of the file"; }

std::string expected_content() {
    std::string all;
    for (int i = 0; i < line_count; ++i) all += line(i) + "\r\n";
    return all;
}

void program_body() {
    program_prologue();
    file_open(string_from_text(file_path.data(), static_cast<int32_t>(file_path.size())), file_mode_output, 0, 0, 1,
              0, false);
    frame_after_statement(1);
    for (int i = 0; i < line_count; ++i) {
        std::string text = line(i);
        file_print(1, string_from_text(text.data(), static_cast<int32_t>(text.size())), 0, 0, 1);
        frame_after_statement(2);
    }
    switch (ending) {
    case Ending::end_statement:
        end_program();
    case Ending::error_answered_no:
        raise_error(ErrorCode::illegal_function_call);
        frame_after_statement(3);
        break;
    case Ending::ctrl_break:
        key_down(key_break);
        key_up(key_break);
        break;
    case Ending::close_request:
        runtime_flags.close_requests.fetch_or(1);
        break;
    case Ending::critical_error:
        raise_error(ErrorCode::division_by_zero);
        break;
    }
    // The program goes on until the exit sequence parks it.
    for (;;) {
        platform_sleep_ms(5);
        frame_after_statement(4);
    }
}

[[noreturn]] void run_child() {
    platform_use_headless(true);
    headless_platform.default_answer = box_answer_no;
    static char name[] = "ending_test";
    static char* argv[] = {name, nullptr};
    register_program(program_body);
    runtime_prepare(1, argv);
    runtime_start_threads();
    if (ending == Ending::end_statement) {
        // A key now and then, for the prompt of END (keys before the prompt do not count).
        for (;;) {
            platform_sleep_ms(50);
            key_down('a');
            key_up('a');
        }
    }
    for (;;) pause();
}

class EndingPaths : public ::testing::TestWithParam<Ending> {
protected:
    void SetUp() override {
        char folder[] = "/tmp/varno-ending-XXXXXX";
        folder_ = mkdtemp(folder);
    }
    void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }
    std::string folder_;
};

// Runs the child program to its end, its standard error going to a file; its exit status.
int run_program(const std::string& error_path) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        int error_file = open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (error_file >= 0) dup2(error_file, 2);
        run_child();
    }
    int status = -1;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_P(EndingPaths, EverythingWrittenIsInTheFile) {
    ending = GetParam();
    file_path = folder_ + "/written.txt";
    line_count = 20000;
    int status = run_program(folder_ + "/errors.txt");
    ASSERT_NE(status, -1) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string content = file_text(file_path);
    EXPECT_EQ(content.size(), expected_content().size());
    EXPECT_TRUE(content == expected_content());
    EXPECT_EQ(file_text(folder_ + "/errors.txt").find("could not be written"), std::string::npos);
}

TEST_P(EndingPaths, AFileThatCannotBeWrittenIsReported) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    ending = GetParam();
    // A full disk: the lines wait in the buffer until the program ends.
    file_path = "/dev/full";
    line_count = 3;
    int status = run_program(folder_ + "/errors.txt");
    ASSERT_NE(status, -1) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // In a box where one can still be shown (the headless boxes copy theirs to standard
    // error), else on standard error.
    std::string errors = file_text(folder_ + "/errors.txt");
    EXPECT_NE(errors.find("File #1 could not be written to the end: Path/File access error\n"), std::string::npos)
        << errors;
}

const char* name_of(Ending ending) {
    static const char* const names[] = {"End", "ErrorAnsweredNo", "CtrlBreak", "CloseRequest", "CriticalError"};
    return names[static_cast<int>(ending)];
}

void PrintTo(Ending ending, std::ostream* out) { *out << name_of(ending); }

std::string ending_name(const ::testing::TestParamInfo<Ending>& info) { return name_of(info.param); }

INSTANTIATE_TEST_SUITE_P(Files, EndingPaths,
                         ::testing::Values(Ending::end_statement, Ending::error_answered_no, Ending::ctrl_break,
                                           Ending::close_request, Ending::critical_error),
                         ending_name);

}  // namespace
