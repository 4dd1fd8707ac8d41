#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/process.h"
#include "runtime/platform/time.h"
#include "runtime/platform/user_interface.h"
#include "runtime/platform/headless.h"

namespace {

class Errors : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_flags_reset();
        platform_use_headless(true);
        error_position = ErrorPosition{};
        set_program_path("C:\\Apps\\Varno\\varnoos.exe");
    }
    void TearDown() override { platform_use_headless(false); }

    void set_program_path(const char* path) {
        std::strncpy(path_, path, sizeof path_ - 1);
        argv_[0] = path_;
        process_state.saved_argc = 1;
        process_state.saved_argv = argv_;
    }

    char path_[256] = {};
    char* argv_[2] = {path_, nullptr};
};

TEST_F(Errors, MessagesAndUnprintableCodes) {
    EXPECT_STREQ(error_message(5), "Illegal function call");
    EXPECT_STREQ(error_message(258), "Invalid handle");
    EXPECT_STREQ(error_message(315), "_ASSERT failed (check console for description)");
    EXPECT_STREQ(error_message(11), "Unprintable error");
    EXPECT_STREQ(error_message(999), "Unprintable error");
    EXPECT_STREQ(error_message(-3), "Unprintable error");
}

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

void PrintTo(const ReportCase& c, std::ostream* out) { *out << c.name << " (error " << c.code << ")"; }

class ReportText : public Errors, public ::testing::WithParamInterface<ReportCase> {};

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
    headless_platform.answers = {box_failed};
    raise_error(ErrorCode::illegal_function_call);
    report_error();
    EXPECT_EQ(runtime_flags.pending_error.load(), 0);
}

TEST_F(Errors, NoStopsAndParksTheProgramThread) {
    headless_platform.answers = {box_answer_no};
    raise_error(ErrorCode::illegal_function_call);
    std::atomic<bool> returned{false};
    std::thread program([&] {
        report_error();
        returned = true;
    });
    program.detach();
    for (int i = 0; i < 200 && runtime_flags.stopped_threads.load() != 1; ++i) platform_sleep_ms(5);
    EXPECT_EQ(runtime_flags.stop_requested.load(), 1);
    EXPECT_EQ(runtime_flags.stopped_threads.load(), 1);
    platform_sleep_ms(50);
    EXPECT_FALSE(returned.load());
}

TEST_F(Errors, CriticalCodesShowTheirBoxAndExitWithZero) {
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
    alert_number(-42);
    alert("Rendering: Last HGC is NULL!");
    ASSERT_EQ(headless_platform.boxes.size(), 2u);
    EXPECT_EQ(headless_platform.boxes[0].text, "-42");
    EXPECT_EQ(headless_platform.boxes[0].title, "Alert");
    EXPECT_EQ(headless_platform.boxes[1].text, "Rendering: Last HGC is NULL!");
}

}  // namespace
