// Message boxes on a real X display, answered with XTest keys.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ostream>
#include <string>
#include <thread>

#include "runtime/platform/host.h"
#include "runtime/platform/user_interface.h"
#include "runtime/platform/headless.h"
#include "support/x11_test_support.h"

namespace {

struct BoxCase {
    uint32_t flags;
    const char* key;
    int expected;
};

std::string box_case_name(const BoxCase& c) { return std::string(c.flags & box_yes_no ? "YesNo" : "Ok") + c.key; }

void PrintTo(const BoxCase& c, std::ostream* out) {
    *out << (c.flags & box_yes_no ? "Yes/No box" : "OK box") << ", " << c.key << " answers " << c.expected;
}

class RealMessageBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(RealMessageBox, KeyboardAnswersTheBoxFromAnotherThread) {
    Display* d = test_display();
    if (!d) GTEST_SKIP() << "no X display";
    platform_use_headless(false);
    const BoxCase& c = GetParam();
    std::string title = "Unhandled Error #5 - varnoos " + std::string(c.key);
    std::atomic<int> answer{-100};
    std::thread asker([&] {
        answer = platform_message_box("Line: 4 (in main module)\nIllegal function call\nContinue?", title.c_str(),
                                      c.flags);
    });
    Window box = wait_for_window_titled(d, title, 10000);
    if (!box) {
        asker.detach();
        FAIL() << "the box never appeared";
    }
    // The box takes the key once it is shown; on a busy machine that may take a while,
    // so the key is pressed again until an answer comes.
    for (int attempt = 0; attempt < 20 && answer.load() == -100; ++attempt) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, box, &a) && a.map_state == IsViewable) press_key(d, box, c.key);
        for (int i = 0; i < 25 && answer.load() == -100; ++i) pause_ms(20);
    }
    if (answer.load() == -100) {
        asker.detach();
        FAIL() << "the box was never answered";
    }
    asker.join();
    EXPECT_EQ(answer.load(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Buttons, RealMessageBox,
                         ::testing::Values(BoxCase{box_system_modal | box_yes_no, "Return", box_answer_yes},
                                           BoxCase{box_system_modal | box_yes_no, "Escape", box_answer_no},
                                           BoxCase{box_ok, "Return", box_answer_ok}),
                         [](const ::testing::TestParamInfo<BoxCase>& info) { return box_case_name(info.param); });

// A box that cannot be shown at all (here its process finds no display) is not lost:
// its title and text go to standard error, and the answer says the box failed.
TEST(UnshownMessageBox, WritesTitleAndTextToStandardError) {
    platform_use_headless(false);
    const char* display = std::getenv("DISPLAY");
    std::string saved = display ? display : "";
    setenv("DISPLAY", ":4711", 1);
    ::testing::internal::CaptureStderr();
    int answer = platform_message_box("Line: 9 (in main module)\nOverflow\nContinue?", "Unhandled Error #6 - demo",
                                      box_system_modal | box_yes_no);
    std::string written = ::testing::internal::GetCapturedStderr();
    if (display) {
        setenv("DISPLAY", saved.c_str(), 1);
    } else {
        unsetenv("DISPLAY");
    }
    EXPECT_EQ(answer, box_failed);
    EXPECT_NE(written.find("Unhandled Error #6 - demo\nLine: 9 (in main module)\nOverflow\nContinue?\n"),
              std::string::npos)
        << written;
}

TEST(HeadlessMessageBox, RecordsAndAnswersAsScripted) {
    platform_use_headless(true);
    headless_platform.answers = {box_answer_no};
    EXPECT_EQ(platform_message_box("text", "title", box_yes_no), box_answer_no);
    EXPECT_EQ(platform_message_box("again", "t2", box_ok), box_answer_ok);
    ASSERT_EQ(headless_platform.boxes.size(), 2u);
    EXPECT_EQ(headless_platform.boxes[0].title, "title");
    EXPECT_EQ(headless_platform.boxes[1].text, "again");
    platform_use_headless(false);
}

}  // namespace

namespace {

TEST(RealMessageBoxLifetime, BoxGoesAwayWhenTheProcessEndsWhileItIsUp) {
    Display* d = test_display();
    if (!d) GTEST_SKIP() << "no X display";
    const std::string title = "Alert left open";
    // Other tests of this process leave X threads running; the child must start afresh.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            platform_use_headless(false);
            std::thread([&] { platform_message_box("still up", title.c_str(), box_ok); }).detach();
            Display* own = XOpenDisplay(nullptr);
            if (!wait_for_window_titled(own, title, 10000)) _exit(3);
            platform_exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // The box was drawn by a child process; it must not outlive the process.
    Window left = 0;
    for (int i = 0; i < 100; ++i) {
        left = wait_for_window_titled(d, title, 20);
        if (!left) break;
        pause_ms(20);
    }
    EXPECT_EQ(left, 0u);
}

}  // namespace
