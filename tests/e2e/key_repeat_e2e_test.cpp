// A key held down in the program's window: the server repeats it, and the program must
// see repeated presses and one release, never a release between the repeats.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/program_runner.h"

namespace {

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::ostringstream out;
    for (const std::string& l : lines) out << l << "\n";
    return out.str();
}

TEST(HeldKeys, RepeatWithoutReleasesUntilLetGo) {
    Display* d = test_display();
    if (!d) GTEST_SKIP() << "no X display";
    char log_path[] = "/tmp/varnoos-key-log-XXXXXX";
    int fd = mkstemp(log_path);
    ASSERT_GE(fd, 0);
    close(fd);
    setenv("VARNO_KEY_LOG", log_path, 1);
    Program program(d, VARNO_KEY_LOG_PATH);
    unsetenv("VARNO_KEY_LOG");
    ASSERT_TRUE(program.wait_for_window("Key Log"));
    ScreenRows ready(25);
    ready[0] = "Logging keys";
    ASSERT_EQ(program.wait_for_screen(ready), ready);

    // The server's auto-repeat starts after its delay and repeats many times a second.
    hold_key(d, program.window(), "Insert", 1000);
    pause_ms(100);
    hold_key(d, program.window(), "a", 1000);
    pause_ms(100);
    press_key(d, program.window(), "Escape");
    EXPECT_EQ(program.wait_for_exit(), 0);

    std::vector<std::string> lines = read_lines(log_path);
    unlink(log_path);
    const std::string log = joined(lines);
    auto count = [&](const std::string& entry) { return std::count(lines.begin(), lines.end(), entry); };

    // Insert toggled exactly once for the whole hold.
    EXPECT_EQ(count("insert 1") + count("insert 0"), 1) << log;
    // The held Insert and 'a' repeated, with a single release each.
    EXPECT_GT(count("hit 97"), 3) << log;
    EXPECT_EQ(count("hit -97"), 1) << log;
    EXPECT_EQ(count("hit -20992"), 1) << log;
    // The release of 'a' comes after every one of its presses, and its break code (0x9E)
    // is the last scan code of 'a': none arrives while the key is held.
    auto last_press = std::find(lines.rbegin(), lines.rend(), "hit 97");
    auto release = std::find(lines.rbegin(), lines.rend(), "hit -97");
    EXPECT_LT(release - lines.rbegin(), last_press - lines.rbegin()) << log;
    EXPECT_EQ(count("scan 9e"), 1) << log;
    auto first_break = std::find(lines.begin(), lines.end(), "scan 9e");
    auto make_after_break = std::find(first_break, lines.end(), "scan 1e");
    EXPECT_EQ(make_after_break, lines.end()) << log;
}

}  // namespace
