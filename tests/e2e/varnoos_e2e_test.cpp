// VarnoOS as a user meets it: the real program in a real window on the X display, keys
// typed through XTest, every screen read back from the window's pixels.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/program_runner.h"
#include "support/screen_reader.h"
#include "support/x11_test_support.h"

namespace {

// The host names the LineMode app answers for.
const std::string video_site = "viewtube.com";
// Typing this host at the LineMode "Website:" prompt leads to the program's own page; the paths
// compare against fixed page text, so changing a host here changes only what is typed.
const std::string own_site = "varnoos.org";
// This is the one host that asks a further "search:" question, so the LineModeSearch paths type it
// and then one search word.
const std::string search_site = "seekfind.com";


// Only trailing spaces go, so "boot: " becomes "boot:" while leading spaces, as in "boot:  3",
// stay and are still compared.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// A screen given as its first rows, with the end prompt on row 25 when asked. Rows are
// compared without their trailing spaces.
ScreenRows screen_of(std::vector<std::string> rows, bool end_prompt) {
    // Pads the list to the 25 text rows, so any row not given must be blank on the screen.
    rows.resize(25);
    if (end_prompt) rows[24] = "Press any key to continue";
    for (std::string& row : rows) row = trimmed(row);
    return rows;
}

// screen_of trims the space after "boot:", so this matches a third row that reads "boot:".
const std::vector<std::string> boot_rows = {"Halvik Workstation", "", "boot: "};

// This is the screen after the boot answer, with the answer echoed on the third row and the app
// question last; in these tests only "3" reaches it.
std::vector<std::string> menu_rows(const std::string& boot_answer) {
    return {"Halvik Workstation", "", "boot: " + boot_answer, "Welcome to Varno 3.0", "Start Menu:", "Apps:",
            "Explorer", "LineMode", "Antivirus", "Calculator", "Writer", "Game", "", "Settings:", "Taskbar", "",
            "What want to run: "};
}

// Every test is skipped, not failed, when test_display finds no X display.
class VarnoOS : public ::testing::Test {
protected:
    void SetUp() override {
        d_ = test_display();
        if (!d_) GTEST_SKIP() << "no X display";
    }
    Display* d_ = nullptr;
};

// A step of a path: what to type, then the whole screen that must follow.
struct Step {
    // This is typed as it stands, newline included, so "3\n" answers one line input.
    std::string typed;
    // This is the full 25-row screen, trailing spaces trimmed, that must follow the typing.
    ScreenRows screen;
};

struct Path {
    const char* name;
    std::vector<Step> steps;
};

// The test checks the boot screen itself, so every path's first step answers the boot question;
// after_run is screen_of under another name, used for the screens reached after that.
std::vector<Path> paths() {
    ScreenRows menu = screen_of(menu_rows("3"), false);
    auto after_run = [](std::vector<std::string> rows, bool end) { return screen_of(std::move(rows), end); };
    return {
        {"BootAnswerOtherThanThree", {{"4\n", screen_of({"Halvik Workstation", "", "boot: 4"}, true)}}},
        {"BootAnswerWithSpacesDoesNotMatch", {{" 3 \n", screen_of({"Halvik Workstation", "", "boot:  3"}, true)}}},
        {"TaskbarVantrel",
         {{"3\n", menu},
          {"Taskbar\n", after_run({"Taskbar-Apps: Vantrel"}, false)},
          {"Vantrel\n", after_run({"Taskbar-Apps: VantrelVantrel", "You connected to Halvik-Server"}, true)}}},
        {"TaskbarOther",
         {{"3\n", menu},
          {"Taskbar\n", after_run({"Taskbar-Apps: Vantrel"}, false)},
          {"Vantrol\n", after_run({"Taskbar-Apps: VantrelVantrol"}, true)}}},
        {"Explorer",
         {{"3\n", menu},
          {"Explorer\n",
           after_run({"Welcome to the Explorer", "Documents: lol.lo", "music:", "pictures:"}, true)}}},
        {"ExplorerLowerCase", {{"3\n", menu}, {"explorer\n", after_run({}, true)}}},
        {"LineModeVideoSite",
         {{"3\n", menu},
          {"LineMode\n", after_run({"Welcome to LineMode", "Website:"}, false)},
          {video_site + "\n",
           after_run({"Welcome to youtube", "Video: how to delete viruses", "(Scrubbix)", "from Halvik"}, true)}}},
        {"LineModeOwnSite",
         {{"3\n", menu},
          {"LineMode\n", after_run({"Welcome to LineMode", "Website:"}, false)},
          {own_site + "\n",
           after_run({"the official Website of VarnoOs 3.0", "Welcome you have VarnoOS 3.0 Congratolation"}, true)}}},
        {"LineModeUnknownSite",
         {{"3\n", menu},
          {"LineMode\n", after_run({"Welcome to LineMode", "Website:"}, false)},
          {"example.com\n", after_run({}, true)}}},
        {"LineModeSearchVarno",
         {{"3\n", menu},
          {"LineMode\n", after_run({"Welcome to LineMode", "Website:"}, false)},
          {search_site + "\n", after_run({"search:"}, false)},
          {"varno\n", after_run({"Varno from Halvik and he makes VarnoOS"}, true)}}},
        {"LineModeSearchOS",
         {{"3\n", menu},
          {"LineMode\n", after_run({"Welcome to LineMode", "Website:"}, false)},
          {search_site + "\n", after_run({"search:"}, false)},
          {"OS\n", after_run({"VarnoOS"}, true)}}},
        {"LineModeSearchOther",
         {{"3\n", menu},
          {"LineMode\n", after_run({"Welcome to LineMode", "Website:"}, false)},
          {search_site + "\n", after_run({"search:"}, false)},
          {"weather\n", after_run({}, true)}}},
        {"Antivirus", {{"3\n", menu}, {"Antivirus\n", after_run({}, true)}}},
        {"CalculatorAsksForNoNumber", {{"3\n", menu}, {"Calculator\n", after_run({}, true)}}},
        {"EmptyAnswer", {{"3\n", menu}, {"\n", after_run({}, true)}}},
    };
}

// gtest prints a failing parameter by its name and answer count, such as "Explorer (2 answers)",
// instead of its raw bytes.
void PrintTo(const Path& path, std::ostream* out) { *out << path.name << " (" << path.steps.size() << " answers)"; }

class VarnoOSPaths : public VarnoOS, public ::testing::WithParamInterface<Path> {};

TEST_P(VarnoOSPaths, EveryScreenAndTheExitCode) {
    const Path& path = GetParam();
    Program program(d_, VARNO_PROGRAM_PATH);
    ASSERT_TRUE(program.wait_for_window());
    ScreenRows boot = screen_of(boot_rows, false);
    // The comparison comes after the wait so that a mismatch is reported with describe of the
    // screen that was read.
    ScreenRows shown = program.wait_for_screen(boot);
    ASSERT_EQ(shown, boot) << describe(shown);
    // The title is checked only once the boot screen shows, when the program has surely set it.
    EXPECT_EQ(window_title(d_, program.window()), "VarnoOS 3.0");

    for (const Step& step : path.steps) {
        program.type(step.typed);
        const ScreenRows& expected = step.screen;
        shown = program.wait_for_screen(expected);
        ASSERT_EQ(shown, expected) << "after typing \"" << step.typed << "\":\n" << describe(shown);
        // Only the menu step of this one path writes the image, so it holds the screen just
        // compared as the start menu.
        if (std::string(path.name) == "TaskbarVantrel" && step.typed == "3\n") {
            // The start menu, for the README.
            std::filesystem::create_directories(VARNO_SCREENSHOT_DIR);
            write_png(std::string(VARNO_SCREENSHOT_DIR) + "/start-menu.png", program.last_pixels());
        }
    }
    // Every path ends at the prompt; any key ends the process with 0.
    ASSERT_TRUE(program.still_running());
    // still_running is asserted first, so the zero exit can only follow this key and not an
    // earlier end.
    program.type("q");
    EXPECT_EQ(program.wait_for_exit(), 0);
}

// The generator turns each path into its own test named after path.name; the names are single
// words, as gtest test names need.
INSTANTIATE_TEST_SUITE_P(Paths, VarnoOSPaths, ::testing::ValuesIn(paths()),
                         [](const ::testing::TestParamInfo<Path>& info) { return std::string(info.param.name); });

// This shows that keys typed before the end prompt is shown do not answer it.
TEST_F(VarnoOS, KeysTypedBeforeThePromptDoNotEndTheProgram) {
    Program program(d_, VARNO_PROGRAM_PATH);
    ASSERT_TRUE(program.wait_for_window());
    program.wait_for_screen(screen_of({"Halvik Workstation", "", "boot:"}, false));
    // The answer and three more keys at once: the three wait in the keyboard buffer
    // while the program reaches its end, which drains them.
    program.type("4\nxyz");
    // The extra keys "xyz" must not appear anywhere on the end screen.
    ScreenRows end = screen_of({"Halvik Workstation", "", "boot: 4"}, true);
    ScreenRows shown = program.wait_for_screen(end);
    ASSERT_EQ(shown, end) << describe(shown);
    // This gives the queued keys time to end the program if they counted as the answer to the
    // prompt.
    pause_ms(600);
    EXPECT_TRUE(program.still_running());
    program.type("q");
    EXPECT_EQ(program.wait_for_exit(), 0);
}

TEST_F(VarnoOS, ClosingTheWindowDuringLineInputEndsWithoutThePrompt) {
    Program program(d_, VARNO_PROGRAM_PATH);
    ASSERT_TRUE(program.wait_for_window());
    ScreenRows boot = screen_of({"Halvik Workstation", "", "boot:"}, false);
    ASSERT_EQ(program.wait_for_screen(boot), boot);
    // The close request is sent while the boot line input is still waiting, and a zero exit within
    // two seconds is expected with no end prompt.
    send_close_request(d_, program.window());
    EXPECT_EQ(program.wait_for_exit(2000), 0);
}

TEST_F(VarnoOS, ClosingTheWindowAtTheEndPromptEndsWithZero) {
    Program program(d_, VARNO_PROGRAM_PATH);
    ASSERT_TRUE(program.wait_for_window());
    program.wait_for_screen(screen_of({"Halvik Workstation", "", "boot:"}, false));
    // Any boot answer other than "3" goes straight to the end prompt, so the close request here
    // meets the prompt.
    program.type("1\n");
    ScreenRows end = screen_of({"Halvik Workstation", "", "boot: 1"}, true);
    ASSERT_EQ(program.wait_for_screen(end), end);
    send_close_request(d_, program.window());
    EXPECT_EQ(program.wait_for_exit(2000), 0);
}

TEST_F(VarnoOS, CtrlBreakDuringLineInputEndsWithZero) {
    Program program(d_, VARNO_PROGRAM_PATH);
    ASSERT_TRUE(program.wait_for_window());
    program.wait_for_screen(screen_of({"Halvik Workstation", "", "boot:"}, false));
    program.type("3\n");
    ScreenRows menu = screen_of(menu_rows("3"), false);
    ASSERT_EQ(program.wait_for_screen(menu), menu);
    // Control with Pause is sent as Ctrl+Break while the menu's line input waits for an app name.
    press_key(d_, program.window(), "Pause", {"Control_L"});
    EXPECT_EQ(program.wait_for_exit(2000), 0);
}

}  // namespace
