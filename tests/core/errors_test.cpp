/*
 * Tests the runtime's error handling on the headless platform: message texts, which error a
 * statement keeps, the text and title of the report, what each answer to the report's box does,
 * the process exit for critical errors, and alerts. The Errors fixture clears the flags and the
 * error position and sets a program path before each test. The path's last part is what report
 * titles and console lines name. ConsoleErrors switches to console mode and redirects standard
 * error into a pipe, so tests can check that errors, boxes and alerts become single lines there.
 * Reports whose answer stops the program never return, so those tests run report_error on a
 * detached thread and poll for the parked thread.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/process.h"
#include "runtime/platform/time.h"
#include "runtime/platform/user_interface.h"
#include "runtime/platform/headless.h"

namespace {

class Errors : public ::testing::Test {
protected:
    // Each test starts with no pending error and no line. The boxes a test shows are collected in
    // headless_platform.boxes and answered from headless_platform.answers.
    void SetUp() override {
        runtime_flags_reset();
        platform_use_headless(true);
        error_position = ErrorPosition{};
        set_program_path("C:\\Apps\\Varno\\varnoos.exe");
    }
    void TearDown() override { platform_use_headless(false); }

    // strncpy copies at most 255 characters and zero-fills the rest, so the buffer stays
    // terminated and a shorter path clears the old one. The fixture owns path_ and argv_, so
    // saved_argv stays valid for the whole test.
    void set_program_path(const char* path) {
        std::strncpy(path_, path, sizeof path_ - 1);
        argv_[0] = path_;
        process_state.saved_argc = 1;
        process_state.saved_argv = argv_;
    }

    char path_[256] = {};
    char* argv_[2] = {path_, nullptr};
};

// error_message gives "Unprintable error" for code 11 and for codes outside its table, both high
// and negative.
TEST_F(Errors, MessagesAndUnprintableCodes) {
    EXPECT_STREQ(error_message(5), "Illegal function call");
    EXPECT_STREQ(error_message(258), "Invalid handle");
    EXPECT_STREQ(error_message(315), "_ASSERT failed (check console for description)");
    EXPECT_STREQ(error_message(11), "Unprintable error");
    EXPECT_STREQ(error_message(999), "Unprintable error");
    EXPECT_STREQ(error_message(-3), "Unprintable error");
}

// Code 0 and the negative code are both recorded as 5, and recording sets check_pending. An
// overflow raised while 5 is pending leaves 5, so the first error of a statement is the one
// reported.
TEST_F(Errors, FirstErrorOfAStatementWinsAndBadCodesRecordFive) {
    raise_error_number(0);
    EXPECT_EQ(runtime_flags.pending_error.load(), 5);
    EXPECT_EQ(runtime_flags.check_pending.load(), 1);
    raise_error(ErrorCode::overflow);
    EXPECT_EQ(runtime_flags.pending_error.load(), 5);
    runtime_flags.pending_error = 0;
    raise_error_number(-7);
    EXPECT_EQ(runtime_flags.pending_error.load(), 5);
}

struct ReportCase {
    const char* name;
    const char* path;
    int32_t code;
    int32_t line;
    int32_t include_line;
    const char* text;
    const char* title;
};

// Lets gtest name a failing case by its name and code instead of dumping its raw fields.
void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name << " (error " << c.code << ")"; }

class ReportText : public Errors, public ::testing::WithParamInterface<ReportCase> {};

// The fields that format_error_report reads are set directly, and each case supplies the path
// whose last part the title names.
TEST_P(ReportText, TextAndTitle) {
    const ReportCase& c = GetParam();
    set_program_path(c.path);
    error_position.error_line = c.line;
    error_position.error_include_line = c.include_line;
    error_position.error_include_name = "lib.bi";
    runtime_flags.pending_error = c.code;
    std::string text, title;
    format_error_report(text, title);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(title, c.title);
}

// Backslashes and slashes both separate the path, so "a/b\\c" gives "c". A nonzero include line
// replaces the main line and names lib.bi. Code 307 is critical, so its text ends without
// "Continue?" and its title says Critical Error.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReportText,
    ::testing::Values(
        ReportCase{"BackslashPath", "C:\\Apps\\Varno\\varnoos.exe", 5, 16, 0, "Line: 16 (in main module)\nIllegal function call\nContinue?",
                   "Unhandled Error #5 - varnoos.exe"},
        ReportCase{"UnprintableCode", "/usr/local/bin/varnoos", 999, 4, 0, "Line: 4 (in main module)\nUnprintable error\nContinue?",
                   "Unhandled Error #999 - varnoos"},
        ReportCase{"CriticalWithoutQuestion", "varnoos", 307, 88, 0, "Line: 88 (in main module)\nMemory already freed",
                   "Critical Error #307 - varnoos"},
        ReportCase{"IncludedLineAndMixedSeparators", "a/b\\c", 6, 10, 3, "Line: 3 (in lib.bi)\nOverflow\nContinue?", "Unhandled Error #6 - c"}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return std::string(info.param.name); });

TEST_F(Errors, YesContinuesWithTheErrorCleared) {
    // Yes clears the pending error without asking for a stop. The box is system modal with Yes and
    // No buttons.
    headless_platform.answers = {box_answer_yes};
    error_position.error_line = 14;
    raise_error(ErrorCode::illegal_function_call);
    report_error();
    EXPECT_EQ(runtime_flags.pending_error.load(), 0);
    EXPECT_EQ(runtime_flags.stop_requested.load(), 0);
    ASSERT_EQ(headless_platform.boxes.size(), 1u);
    EXPECT_EQ(headless_platform.boxes[0].flags, box_system_modal | box_yes_no);
}

TEST_F(Errors, FailedBoxContinues) {
    // A box that could not be shown continues just as Yes does.
    headless_platform.answers = {box_failed};
    raise_error(ErrorCode::illegal_function_call);
    report_error();
    EXPECT_EQ(runtime_flags.pending_error.load(), 0);
}

TEST_F(Errors, NoStopsAndParksTheProgramThread) {
    headless_platform.answers = {box_answer_no};
    raise_error(ErrorCode::illegal_function_call);
    std::atomic<bool> returned{false};
    // After No, report_error never returns, so it runs on a detached thread. The thread stays
    // parked for the rest of the test process.
    std::thread program([&] {
        report_error();
        returned = true;
    });
    program.detach();
    // Polls for up to about one second (200 times 5 ms) until the thread counts itself stopped.
    // The 50 ms wait after that shows it has still not returned.
    for (int i = 0; i < 200 && runtime_flags.stopped_threads.load() != 1; ++i) platform_sleep_ms(5);
    EXPECT_EQ(runtime_flags.stop_requested.load(), 1);
    EXPECT_EQ(runtime_flags.stopped_threads.load(), 1);
    platform_sleep_ms(50);
    EXPECT_FALSE(returned.load());
}

TEST_F(Errors, CriticalCodesShowTheirBoxAndExitWithZero) {
    // A critical error exits the child process with status 0. The pattern is matched against the
    // child's standard error, so its parentheses are escaped, and the title uses varnoos.exe from
    // the fixture's path.
    EXPECT_EXIT(
        {
            platform_use_headless(true);
            raise_error(ErrorCode::string_heap_growth_failed);
        },
        ::testing::ExitedWithCode(0), "Critical Error #12: Out of memory");
    EXPECT_EXIT(
        {
            platform_use_headless(true);
            runtime_flags.pending_error = 307;
            report_error();
        },
        ::testing::ExitedWithCode(0), "Critical Error #307 - varnoos.exe: Line: 0 \\(in main module\\)\nMemory already freed");
}

TEST_F(Errors, AlertNumberShowsTheDecimal) {
    // alert_number shows the number as decimal text under the title Alert, and alert shows its
    // text as it is.
    alert_number(-42);
    alert("Rendering: Last HGC is NULL!");
    ASSERT_EQ(headless_platform.boxes.size(), 2u);
    EXPECT_EQ(headless_platform.boxes[0].text, "-42");
    EXPECT_EQ(headless_platform.boxes[0].title, "Alert");
    EXPECT_EQ(headless_platform.boxes[1].text, "Rendering: Last HGC is NULL!");
}

// ---------------------------------------------------------------- console programs

TEST(ConsoleErrorText, NameLineMessageAndNumber) {
    struct Case {
        int32_t line;
        int32_t code;
        const char* text;
    };
    // A line of 0 leaves out the ":line" part. Code 11 has a message here even though
    // error_message calls it unprintable.
    const Case cases[] = {
        {12, 5, "game.bas:12: Illegal function call (error 5)"},
        {0, 62, "game.bas: Input past end of file (error 62)"},
        {3, 11, "game.bas:3: Division by zero (error 11)"},
        {0, 512, "game.bas: Out of memory (error 512)"},
        {9, 307, "game.bas:9: Memory already freed (error 307)"},
        {7, 999, "game.bas:7: Unprintable error (error 999)"},
    };
    for (const Case& c : cases) EXPECT_EQ(console_error_text("game.bas", c.line, c.code), c.text);
}

// A console program: what it writes to standard error is caught in a pipe.
class ConsoleErrors : public Errors {
protected:
    // Standard error is flushed before it is redirected, so text buffered earlier still reaches
    // the real stream. saved_ keeps the original so TearDown can restore it.
    void SetUp() override {
        Errors::SetUp();
        process_state.console_mode = true;
        register_program_source("game.bas");
        ASSERT_EQ(pipe(pipe_), 0);
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        dup2(pipe_[1], STDERR_FILENO);
    }
    // Standard error is restored before the pipe is closed, and the process fields this fixture
    // changed are reset for the tests that follow.
    void TearDown() override {
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        close(pipe_[0]);
        close(pipe_[1]);
        process_state.source_name.clear();
        process_state.console_mode = false;
        process_state.exit_code = 0;
        Errors::TearDown();
    }
    // What was written to standard error since the last call.
    std::string written() {
        // Flushing pushes stdio's buffered text into the pipe, and the zero-timeout poll lets the
        // loop stop when the pipe is empty instead of blocking in read.
        std::fflush(stderr);
        std::string all;
        char buffer[512];
        while (poll_ready()) {
            ssize_t n = read(pipe_[0], buffer, sizeof buffer);
            if (n <= 0) break;
            all.append(buffer, static_cast<size_t>(n));
        }
        return all;
    }
    bool poll_ready() {
        pollfd p{pipe_[0], POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }

    int pipe_[2] = {-1, -1};
    int saved_ = -1;
};

// Nobody can answer a box: the error's line goes to standard error, and the program
// thread asks for the end with exit code 1 and parks.
TEST_F(ConsoleErrors, AnErrorAtAStatementIsOneLineAndEndsTheProgramWithOne) {
    struct Case {
        const char* what;
        int32_t code;
        int32_t line;
        int32_t include_line;
        const char* source;  // the registered source name; nullptr: none registered
        const char* text;
    };
    // With no source registered, the line names the last part of the program path. An included
    // line names parts.bi and its own line. Code 307, critical in the window, gets the same
    // one-line form and parking here.
    const Case cases[] = {
        {"main program", 5, 40, 0, "game.bas", "game.bas:40: Illegal function call (error 5)\n"},
        {"included file", 62, 40, 7, "game.bas", "parts.bi:7: Input past end of file (error 62)\n"},
        {"reported as critical in the window", 307, 9, 0, "game.bas", "game.bas:9: Memory already freed (error 307)\n"},
        {"no source name registered", 6, 2, 0, nullptr, "varnoos.exe:2: Overflow (error 6)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case left the stop flags set and its thread parked, so the flags and the
        // exit code are cleared before each case.
        runtime_flags_reset();
        process_state.exit_code = 0;
        register_program_source(c.source);
        error_position = ErrorPosition{c.line, c.include_line, "parts.bi"};
        raise_error_number(c.code);
        std::thread([] { report_error(); }).detach();
        // Waits up to about two seconds for this case's thread to park.
        for (int i = 0; i < 400 && runtime_flags.stopped_threads.load() != 1; ++i) platform_sleep_ms(5);
        EXPECT_EQ(runtime_flags.stopped_threads.load(), 1);
        EXPECT_EQ(runtime_flags.stop_requested.load(), 1);
        EXPECT_EQ(process_state.exit_code.load(), 1);
        EXPECT_EQ(written(), c.text);
    }
    // A console program never shows a box, in any of the cases.
    EXPECT_TRUE(headless_platform.boxes.empty());
}

TEST_F(ConsoleErrors, CriticalErrorsEndAtOnceWithOne) {
    // Raised in the middle of a statement, or found by a thread that knows no line.
    EXPECT_EXIT(raise_error(ErrorCode::string_heap_growth_failed), ::testing::ExitedWithCode(1),
                "^game.bas: Out of memory \\(error 512\\)\n$");
    EXPECT_EXIT(
        {
            raise_error_from_signal(ErrorCode::division_by_zero);
            report_critical_error();
        },
        ::testing::ExitedWithCode(1), "^game.bas: Division by zero \\(error 11\\)\n$");
    // Found by the statement check: at its line.
    EXPECT_EXIT(
        {
            raise_error_from_signal(ErrorCode::division_by_zero);
            error_position.error_line = 30;
            report_error();
        },
        ::testing::ExitedWithCode(1), "^game.bas:30: Division by zero \\(error 11\\)\n$");
}

// In console mode a box cannot be answered, so message_box returns box_failed. Its title follows
// the source name, and the newline in its text is written as a space.
TEST_F(ConsoleErrors, BoxesAndAlertsAreLinesOfStandardError) {
    EXPECT_EQ(message_box("value\nof x", "showvalue", box_system_modal), box_failed);
    alert("Rendering: Last HGC is NULL!");
    alert_number(-42);
    EXPECT_EQ(written(),
              "game.bas: showvalue: value of x\n"
              "game.bas: Rendering: Last HGC is NULL!\n"
              "game.bas: -42\n");
    EXPECT_TRUE(headless_platform.boxes.empty());
}

}  // namespace
