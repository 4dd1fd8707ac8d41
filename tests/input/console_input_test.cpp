// The sleep statement in the window (on a fake clock) and on the console (a
// pseudo-terminal), console keys and mouse events, the print position functions and the
// console line statement.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "input/keyboard_fixture.h"
#include "runtime/core/process.h"
#include "runtime/input/console_input.h"
#include "runtime/platform/console.h"
#include "runtime/screen/console_image.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/screen/text_screen.h"
#include "runtime/strings/math_timing.h"

namespace {

// Time passes only by the sleeps, which a test may hook to act in the middle of a wait.
struct FakeTime {
    double now = 5000;
    int sleeps = 0;
    double slept = 0;
    void (*during)(int sleep_number) = nullptr;
};
FakeTime fake;

class Sleeping : public KeyboardFixture {
protected:
    void SetUp() override {
        KeyboardFixture::SetUp();
        screen_reset_for_tests();
        console_input_reset();
        math_state_reset();
        process_state_reset();
        fake = FakeTime{};
        math_state.clock_ms = [] { return fake.now; };
        math_state.sleep_ms = [](int ms) {
            ++fake.sleeps;
            fake.now += ms;
            fake.slept += ms;
            if (fake.during) fake.during(fake.sleeps);
        };
    }
    void TearDown() override {
        math_state_reset();
        process_state_reset();
        platform_console_attach(-1);
        KeyboardFixture::TearDown();
    }
};

TEST_F(Sleeping, InTheWindowATimedSleepLastsItsTimeUnlessAKeyIsPressed) {
    struct Case {
        const char* what;
        int32_t seconds;
        bool given;
        void (*during)(int);
        double slept;  // ms; -1: not checked
        int sleeps;
    };
    const Case cases[] = {
        {"two seconds, nothing happens", 2, true, nullptr, 2000, 223},
        {"a key at the third slice", 2, true, [](int n) { if (n == 3) tap('a'); }, 27, 3},
        {"no limit, a key at the tenth slice", 0, false, [](int n) { if (n == 10) tap('b'); }, 90, 10},
        {"0 means no limit too", 0, true, [](int n) { if (n == 5) tap(0x3B00); }, 45, 5},
        {"a release alone does not end it", 1, true, [](int n) { if (n == 2) key_up('c'); }, 1000, 112},
        {"the end of the process", 0, false, [](int n) {
             if (n == 4) runtime_flags.exit_requested = 1;
         }, 36, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        key_state_reset();
        runtime_flags_reset();
        key_down('c');  // held before the statement; its press does not count
        fake.sleeps = 0;
        fake.slept = 0;
        fake.during = c.during;
        sleep_for(c.seconds, c.given);
        EXPECT_EQ(fake.slept, c.slept);
        EXPECT_EQ(fake.sleeps, c.sleeps);
    }
}

TEST_F(Sleeping, InTheWindowTheStatementCheckRunsOnEveryPass) {
    static int checks = 0;
    checks = 0;
    register_statement_check([](int32_t, int32_t, const char*) {
        runtime_flags.check_pending = 0;
        ++checks;
        // What the statement frame's trap dispatch does when a handler ran.
        if (checks == 2) key_state.key_activity = 1;
    });
    fake.during = [](int) { runtime_flags.check_pending = 1; };
    sleep_for(5, true);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(fake.sleeps, 2);
}

// ---------------------------------------------------------------- the console

class Console : public Sleeping {
protected:
    void SetUp() override {
        Sleeping::SetUp();
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(slave_, &found_), 0);
        platform_console_attach(slave_);
        console_ = console_image_handle();
        ASSERT_LT(console_, -1);
    }
    void TearDown() override {
        platform_console_attach(-1);
        close(master_);
        close(slave_);
        Sleeping::TearDown();
    }
    void send(const std::string& bytes) const {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    bool modes_as_found() const {
        termios now{};
        tcgetattr(slave_, &now);
        return now.c_lflag == found_.c_lflag && now.c_iflag == found_.c_iflag;
    }
    // Waits (really) until the terminal side has input for the program.
    bool input_arrived() const {
        pollfd p{slave_, POLLIN, 0};
        return poll(&p, 1, 2000) == 1;
    }
    int master_ = -1;
    int slave_ = -1;
    int32_t console_ = -1;
    termios found_{};
};

TEST_F(Console, KeysAndAClickArriveAsKeyAndMouseValues) {
    // The real clock and sleep: these reads wait on the terminal.
    math_state_reset();
    send("a");
    EXPECT_EQ(read_console_event(), 1);
    EXPECT_EQ(console_key(0, false), 0x1E);
    EXPECT_EQ(console_key(0, false), 0);  // consumed
    // The release follows the press at once.
    EXPECT_EQ(read_console_event(), 1);
    EXPECT_EQ(console_input.console_last_key, -0x1E);
    EXPECT_EQ(console_key(0, true), 0x9E);
    send("\x1b[D");
    EXPECT_EQ(read_console_event(), 1);
    EXPECT_EQ(console_key(1, true), 0x4B);
    EXPECT_EQ(read_console_event(), 1);
    EXPECT_EQ(console_key(1, true), -0x4B);

    send("\x1b[<0;12;7M");
    EXPECT_EQ(read_console_event(), 2);
    EXPECT_EQ(console_input.console_mouse_x, 12);
    EXPECT_EQ(console_input.console_mouse_y, 7);
    EXPECT_EQ(console_input.console_mouse_buttons, 1);
    send("\x1b[<0;12;7m");
    EXPECT_EQ(read_console_event(), 2);
    EXPECT_EQ(console_input.console_mouse_buttons, 0);
    EXPECT_EQ(console_key(0, false), 0);  // mouse events leave the key alone
    // Raw mode lasted only while reading.
    EXPECT_TRUE(modes_as_found());
}

TEST_F(Console, SleepOnTheConsoleEndsOnATerminalKey) {
    math_state_reset();
    source_set(console_);
    // Typed before the statement: flushed, so it does not count.
    send("x\r");
    ASSERT_TRUE(input_arrived());
    std::thread typist([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        send("\x1b[<0;1;1M");  // a click does not end it
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        send("k");
    });
    auto start = std::chrono::steady_clock::now();
    sleep_for(20, true);
    auto waited = std::chrono::steady_clock::now() - start;
    typist.join();
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_LT(waited, std::chrono::seconds(10));
    EXPECT_TRUE(modes_as_found());
    // The key was taken with its release: nothing waits.
    EXPECT_EQ(console_input.pending_release, 0);

    // 0 seconds on the console is a limit of 0: it ends at once.
    start = std::chrono::steady_clock::now();
    sleep_for(0, true);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(Console, WithoutATerminalASleepLastsItsTimeAndOneWithoutTimeEndsAtOnce) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    platform_console_attach(ends[0]);
    source_set(console_);
    sleep_for(0, false);
    EXPECT_EQ(fake.slept, 0);
    sleep_for(1, true);
    EXPECT_GE(fake.slept, 1000);
    EXPECT_LT(fake.slept, 1010);
    EXPECT_EQ(read_console_event(), 0);
    close(ends[0]);
    close(ends[1]);
}

TEST_F(Console, PrintPositionOnTheConsoleIsTheTerminalsCursor) {
    dest_set(console_);
    std::thread terminal([this] {
        std::string asked;
        char c;
        while (asked.find("\x1b[6n") == std::string::npos && read(master_, &c, 1) == 1) asked += c;
        send("\x1b[4;17R");
    });
    EXPECT_EQ(print_row(), 4);
    terminal.join();
    EXPECT_TRUE(modes_as_found());
}

// ---------------------------------------------------------------- print position

class PrintPosition : public Sleeping {};

TEST_F(PrintPosition, RowAndColumnOfTheNextCharacter) {
    // A text page with the print region rows 1 to 25.
    place_cursor(3, 5, 0, 0, 0, cursor_given_row | cursor_given_column);
    EXPECT_EQ(print_row(), 3);
    EXPECT_EQ(print_column(0), 5);
    // After the last column of a row inside the region: column 1 of the next row.
    place_cursor(10, 80, 0, 0, 0, cursor_given_row | cursor_given_column);
    print_bytes(reinterpret_cast<const uint8_t*>("x"), 1, 0);
    EXPECT_EQ(print_row(), 11);
    EXPECT_EQ(print_column(7), 1);
    // After the last column of the last row of the region: that row, column 1.
    set_print_region(5, 20, 3);
    place_cursor(20, 80, 0, 0, 0, cursor_given_row | cursor_given_column);
    print_bytes(reinterpret_cast<const uint8_t*>("y"), 1, 0);
    EXPECT_EQ(print_row(), 20);
    EXPECT_EQ(print_column(0), 1);
}

TEST_F(PrintPosition, ConsoleEchoPrintsALineOnTheConsoleAndKeepsTheDestination) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    dup2(ends[1], STDOUT_FILENO);
    int32_t before = dest_get();
    console_echo(string_from_text("hello", 5));
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(ends[1]);
    char buffer[64] = {};
    ssize_t n = read(ends[0], buffer, sizeof buffer - 1);
    close(ends[0]);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0), "hello\n");
    EXPECT_EQ(dest_get(), before);
}

}  // namespace
