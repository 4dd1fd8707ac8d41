#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "program/frame.h"
#include "runtime/input/console_input.h"
#include "runtime/strings/math_timing.h"
#include "runtime/core/errors.h"
#include "runtime/lifecycle/housekeeping.h"
#include "runtime/core/traps.h"
#include "runtime/platform/time.h"
#include "runtime/platform/host.h"
#include "runtime/platform/user_interface.h"
#include "runtime/platform/headless.h"

namespace {

class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        // Earlier tests leave threads behind (timer, housekeeping): a death test's child
        // starts afresh instead of being forked from a process with threads.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        runtime_flags_reset();
        platform_use_headless(true);
        traps_reset();
        string_store_reset();
        statement_mark = temporary_mark();
    }
    void TearDown() override {
        register_trap_handlers(nullptr, 0);
        platform_use_headless(false);
    }
    static std::string last_box_text() {
        std::lock_guard<std::mutex> guard(headless_platform.mutex);
        return headless_platform.boxes.empty() ? "" : headless_platform.boxes.back().text;
    }
};

TEST_F(Frame, NothingPendingReleasesTheStatementsTemporaries) {
    string_from_text("abc", 3);
    string_new(5, true);
    frame_after_statement(14);
    EXPECT_EQ(temporary_mark(), statement_mark);
    EXPECT_TRUE(headless_platform.boxes.empty());
}

TEST_F(Frame, ErrorIsReportedAfterItsStatementWithItsLineAndYesContinues) {
    headless_platform.answers = {box_answer_yes};
    raise_error(ErrorCode::illegal_function_call);
    frame_after_statement(16);
    EXPECT_EQ(last_box_text(), "Line: 16 (in main module)\nIllegal function call\nContinue?");
    EXPECT_EQ(runtime_flags.pending_error.load(), 0);
    EXPECT_EQ(runtime_flags.check_pending.load(), 0);
    // The next statement runs normally.
    frame_after_statement(17);
    EXPECT_EQ(headless_platform.boxes.size(), 1u);
}

TEST_F(Frame, StartUpErrorIsReportedAtTheFirstStatement) {
    headless_platform.answers = {box_answer_yes};
    raise_error(ErrorCode::internal_error);  // e.g. the start-up folder could not be read
    frame_after_statement(4);
    EXPECT_EQ(last_box_text(), "Line: 4 (in main module)\nInternal error\nContinue?");
}

TEST_F(Frame, BlockIfWhoseComparisonFailsEntersTheBlockAndReportsAtTheIf) {
    // The form that releases the condition's temporaries and the one for a condition
    // that made none.
    for (bool (*block_if)(int32_t, int32_t) : {frame_block_if<>, frame_block_if_plain<>}) {
        EXPECT_FALSE(block_if(38, 0));
        EXPECT_TRUE(block_if(38, -1));
        headless_platform.answers = {box_answer_yes};
        raise_error(ErrorCode::illegal_function_call);
        EXPECT_TRUE(block_if(40, 0));
        EXPECT_EQ(last_box_text(), "Line: 40 (in main module)\nIllegal function call\nContinue?");
        EXPECT_EQ(runtime_flags.pending_error.load(), 0);
    }
}

TEST_F(Frame, SuspendedHoldsTheProgramUntilCleared) {
    runtime_flags.suspended = 1;
    runtime_flags.check_pending = 1;
    std::atomic<bool> done{false};
    std::thread program([&] {
        frame_after_statement(20);
        done = true;
    });
    platform_sleep_ms(60);
    EXPECT_FALSE(done.load());
    runtime_flags.suspended = 0;
    program.join();
    EXPECT_TRUE(done.load());
}

TEST_F(Frame, ExitRequestParksTheProgramThreadAfterLineInput) {
    runtime_flags.exit_requested = 1;
    std::atomic<bool> returned{false};
    std::thread([&] {
        frame_after_line_input(16);
        returned = true;
    }).detach();
    for (int i = 0; i < 100 && runtime_flags.stopped_threads.load() != 1; ++i) platform_sleep_ms(5);
    EXPECT_EQ(runtime_flags.stopped_threads.load(), 1);
    EXPECT_FALSE(returned.load());
}

TEST_F(Frame, NoEndsTheProcessWithZeroAndNoLaterStatementRuns) {
    EXPECT_EXIT(
        {
            platform_use_headless(true);
            headless_platform.answers = {box_answer_no};
            platform_start_thread(timer_thread_body);
            platform_start_thread(housekeeping_thread_body);
            raise_error(ErrorCode::illegal_function_call);
            frame_after_statement(10);
            _exit(5);  // a later statement must never run
        },
        ::testing::ExitedWithCode(0), "Unhandled Error #5");
}

// Handlers record the order they ran in; handler 1 tries to dispatch from inside itself.
std::vector<int> handler_calls;
void handler_one(int64_t argument) {
    handler_calls.push_back(static_cast<int>(argument));
    dispatch_traps();  // must not enter key handlers again
}
void handler_two(int64_t argument) { handler_calls.push_back(static_cast<int>(argument)); }
const TrapHandler handlers[] = {nullptr, handler_one, handler_two};

// The floating-point signal only records division by zero; the box comes from the
// statement check, outside the handler, and ends the process with 0.
TEST_F(Frame, FloatingPointSignalIsRecordedAndReportedByTheStatementCheck) {
    EXPECT_EXIT(
        {
            program_prologue();
            std::raise(SIGFPE);
            // Back from the handler: nothing shown yet, the error recorded.
            std::fprintf(stderr, "handler returned, %zu boxes, error %d\n", headless_platform.boxes.size(),
                         runtime_flags.pending_error.load());
            frame_after_statement(30);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0),
        "handler returned, 0 boxes, error 11(.|\n)*\\[message box\\] Critical Error: Division by zero");
}

// An integer division by zero in machine code, where the processor faults (written in
// assembly so that no sanitizer steps in first).
void divide_by_zero_in_the_processor() {
    int dividend = 1;
    int divisor = 0;
    asm volatile("cltd\n\tidivl %1" : "+a"(dividend) : "r"(divisor) : "edx");
}

// A division by zero the processor faults on cannot go on after the handler: its thread
// waits there while another thread (the housekeeping thread) reports the error.
TEST_F(Frame, ProcessorDivisionFaultIsReportedByAnotherThread) {
    EXPECT_EXIT(
        {
            program_prologue();
            std::thread([] {
                for (;;) {
                    if (runtime_flags.pending_error.load() != 0) report_critical_error();
                    platform_sleep_ms(5);
                }
            }).detach();
            divide_by_zero_in_the_processor();
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "\\[message box\\] Critical Error: Division by zero");
}

TEST_F(Frame, KeyTrapsRescanFromTheFirstEntryAndNeverReenterThemselves) {
    handler_calls.clear();
    register_trap_handlers(handlers, 3);
    KeyTrap& a = traps.key_traps[1];
    KeyTrap& b = traps.key_traps[5];
    a.handler = 1;
    a.argument = 1;
    a.state = 1;
    a.pending = 1;
    b.handler = 2;
    b.argument = 5;
    b.state = 1;
    b.pending = 2;
    traps.key_traps[7].handler = 2;
    traps.key_traps[7].argument = 7;
    traps.key_traps[7].state = 2;  // stopped: recorded but not dispatched
    traps.key_traps[7].pending = 1;
    dispatch_traps();
    EXPECT_EQ(handler_calls, (std::vector<int>{1, 5, 5}));
    EXPECT_EQ(traps.key_traps[7].pending.load(), 1);
}

TEST_F(Frame, TimerTrapFiresOncePerIntervalAndCatchesUpAfterAStall) {
    handler_calls.clear();
    register_trap_handlers(handlers, 3);
    TimerTrap& t = traps.timer_traps[0];
    t.in_use = 1;
    t.handler = 2;
    t.argument = 9;
    t.state = 1;
    t.interval = 1.0;
    struct Step {
        double now;
        bool fires;
    };
    // The first interval starts at 10; after a stall to 14.5 one event fires and the
    // counting starts afresh from 14.5.
    const Step steps[] = {{10.0, false}, {10.5, false}, {11.2, true}, {11.9, false},
                          {14.5, true},  {15.0, false}, {15.6, true}};
    for (const Step& s : steps) {
        timer_traps_tick(s.now);
        EXPECT_EQ(t.pending.load() == 1, s.fires) << s.now;
        size_t before = handler_calls.size();
        dispatch_traps();
        EXPECT_EQ(handler_calls.size() - before, s.fires ? 1u : 0u) << s.now;
    }
}

TEST_F(Frame, ATrapDispatchedDuringASleepEndsIt) {
    handler_calls.clear();
    register_trap_handlers(handlers, 3);
    register_statement_check(statement_check);
    static int sleeps = 0;
    sleeps = 0;
    // The clock stands still: only the trap can end this sleep of a minute.
    math_state.clock_ms = [] { return 100.0; };
    math_state.sleep_ms = [](int) {
        if (++sleeps == 4) {
            KeyTrap& t = traps.key_traps[2];
            t.handler = 1;
            t.argument = 2;
            t.state = 1;
            t.pending = 1;
            runtime_flags.check_pending = 1;
        }
    };
    sleep_for(60, true);
    EXPECT_EQ(handler_calls, (std::vector<int>{2}));
    EXPECT_EQ(sleeps, 4);
    math_state_reset();
    process_state_reset();
}

TEST(BiosTicks, FollowTheTimeOfDay) {
    EXPECT_EQ(bios_ticks_at(0), 0u);
    EXPECT_EQ(bios_ticks_at(43200000), 786240u);
    EXPECT_EQ(bios_ticks_at(86400000), 0u);
    EXPECT_EQ(bios_ticks_at(86399999), 1572479u);
}

}  // namespace
