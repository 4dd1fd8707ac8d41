// The window as start-up makes it, the display-mode check, and the Pause key, with real
// programs on the X display.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "e2e/program_runner.h"

namespace {

class WindowOfAProgram : public ::testing::Test {
protected:
    void SetUp() override {
        d_ = test_display();
        if (!d_) GTEST_SKIP() << "no X display";
    }
    Display* d_ = nullptr;
};

ScreenRows rows_then_prompt(std::vector<std::string> rows) {
    rows.resize(25);
    rows[24] = "Press any key to continue";
    return rows;
}

TEST_F(WindowOfAProgram, AProgramWithoutATitleShowsUntitledAt640By400) {
    Program program(d_, VARNO_UNTITLED_PATH);
    ASSERT_TRUE(program.wait_for_window("Untitled"));
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(d_, program.window(), &a));
    EXPECT_EQ(a.width, 640);
    EXPECT_EQ(a.height, 400);
    ScreenRows expected = rows_then_prompt({"No title here"});
    ScreenRows shown = program.wait_for_screen(expected);
    EXPECT_EQ(shown, expected) << describe(shown);
    program.type("k");
    EXPECT_EQ(program.wait_for_exit(), 0);
}

// An X server of the test's own on a free display number, with extra arguments; false
// when it does not answer.
bool start_private_server(std::string& display, pid_t& server, const char* extra = nullptr) {
    int n = 150;
    while (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) ++n;
    display = ":" + std::to_string(n);
    server = fork();
    if (server == 0) {
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
               extra ? "-extension" : nullptr, extra, static_cast<char*>(nullptr));
        _exit(127);
    }
    Display* probe = nullptr;
    for (int i = 0; i < 100 && !probe; ++i) {
        pause_ms(50);
        probe = XOpenDisplay(display.c_str());
    }
    if (probe) XCloseDisplay(probe);
    return probe != nullptr;
}

// A display whose X server has no GLX offers no OpenGL mode at all.
TEST_F(WindowOfAProgram, NoUsableDisplayModeEndsWithExitCodeOne) {
    std::string display;
    pid_t server = -1;
    ASSERT_TRUE(start_private_server(display, server, "GLX")) << "Xvfb without GLX did not start";
    {
        Program program(d_, VARNO_PROGRAM_PATH, display.c_str());
        EXPECT_EQ(program.wait_for_exit(20000), 1);
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}

// The X server going away ends the program with exit code 1, not with an abort.
TEST_F(WindowOfAProgram, ALostDisplayEndsTheProgramWithExitCodeOne) {
    std::string display;
    pid_t server = -1;
    ASSERT_TRUE(start_private_server(display, server)) << "Xvfb did not start";
    Display* own = XOpenDisplay(display.c_str());
    ASSERT_NE(own, nullptr);
    Program program(own, VARNO_PROGRAM_PATH, display.c_str());
    EXPECT_TRUE(program.wait_for_window());
    XCloseDisplay(own);
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    EXPECT_EQ(program.wait_for_exit(10000), 1);
}

TEST_F(WindowOfAProgram, PauseHoldsTheProgramAndTheNextKeyOnlyResumesIt) {
    Program program(d_, VARNO_PROGRAM_PATH);
    ASSERT_TRUE(program.wait_for_window());
    ScreenRows boot(25);
    boot[0] = "Halvik Workstation";
    boot[2] = "boot:";
    ASSERT_EQ(program.wait_for_screen(boot), boot);
    press_key(d_, program.window(), "Pause");
    // Pause arrives on the key watch's own connection, the next key on the window's: a
    // person's next key comes long after, and so does the test's (a slow build, such as
    // one with ThreadSanitizer, could otherwise take the key before the Pause).
    pause_ms(300);
    // The key after Pause resumes the program and goes no further.
    program.type("7");
    pause_ms(300);
    EXPECT_EQ(program.screen(), boot);
    program.type("5\n");
    ScreenRows end = rows_then_prompt({"Halvik Workstation", "", "boot: 5"});
    ScreenRows shown = program.wait_for_screen(end);
    EXPECT_EQ(shown, end) << describe(shown);
    program.type("x");
    EXPECT_EQ(program.wait_for_exit(), 0);
}

}  // namespace
