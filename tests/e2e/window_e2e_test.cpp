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

// A display whose X server has no GLX offers no OpenGL mode at all.
TEST_F(WindowOfAProgram, NoUsableDisplayModeEndsWithExitCodeOne) {
    int n = 150;
    while (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) == 0) ++n;
    std::string display = ":" + std::to_string(n);
    pid_t server = fork();
    if (server == 0) {
        execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
               "-extension", "GLX", static_cast<char*>(nullptr));
        _exit(127);
    }
    Display* plain = nullptr;
    for (int i = 0; i < 100 && !plain; ++i) {
        pause_ms(50);
        plain = XOpenDisplay(display.c_str());
    }
    ASSERT_NE(plain, nullptr) << "Xvfb without GLX did not start";
    XCloseDisplay(plain);
    {
        Program program(d_, VARNO_PROGRAM_PATH, display.c_str());
        EXPECT_EQ(program.wait_for_exit(20000), 1);
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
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
