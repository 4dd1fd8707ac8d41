// The notes example in a real window, with a private home whose user-dirs.dirs names
// the documents folder: the listing, a note shown, a note typed and saved, and its text
// read from the clipboard by another X client while the program runs.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/program_runner.h"

namespace fs = std::filesystem;

namespace {

// What another X client reads from the clipboard.
std::string clipboard_of_another_client() {
    FILE* pipe = popen("timeout 10 xclip -selection clipboard -o 2>/dev/null", "r");
    if (!pipe) return "<xclip did not start>";
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
    return text;
}

std::string file_content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

class NotesExample : public ::testing::Test {
protected:
    void SetUp() override {
        d_ = test_display();
        if (!d_) GTEST_SKIP() << "no X display";
        if (system("command -v xclip >/dev/null") != 0) GTEST_SKIP() << "xclip is needed";
        // Directly in /tmp with a name that is eight-plus-three already, so that the
        // listing's short form of the folder is known.
        char pattern[] = "/tmp/VNXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "home" / ".config");
        std::ofstream(root_ / "home" / ".config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DOCUMENTS_DIR"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
        setenv("HOME", (root_ / "home").c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }

    // Waits until the screen satisfies `ready`; returns what it showed last.
    static ScreenRows wait_for(Program& program, const std::function<bool(const ScreenRows&)>& ready) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        ScreenRows shown;
        do {
            shown = program.screen();
            if (ready(shown)) break;
            pause_ms(30);
        } while (std::chrono::steady_clock::now() < end);
        return shown;
    }

    Display* d_ = nullptr;
    fs::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(NotesExample, ListsShowsSavesAndCopiesANote) {
    Program program(d_, VARNO_EXAMPLES_DIR "/notes");
    ASSERT_TRUE(program.wait_for_window("Notes"));
    ScreenRows shown = wait_for(program, [](const ScreenRows& s) { return s[4] == "Show which note?"; });
    std::string folder_name = root_.filename().string();
    for (char& c : folder_name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(shown[0], "Notes in " + (root_ / "home" / "Papers" / "Notes").string() + "/") << describe(shown);
    EXPECT_EQ(shown[1], "/TMP/" + folder_name + "/HOME/PAPERS/NOTES") << describe(shown);
    EXPECT_EQ(shown[2], "WELCOME .TXT") << describe(shown);
    // A blank, the free bytes, the words.
    EXPECT_EQ(shown[3].substr(0, 1), " ") << describe(shown);
    EXPECT_GT(std::strtoll(shown[3].c_str(), nullptr, 10), 0) << describe(shown);
    size_t words = std::min(shown[3].size(), shown[3].find_first_not_of(" 0123456789"));
    EXPECT_EQ(shown[3].substr(words), "Bytes free") << describe(shown);
    EXPECT_EQ(shown[4], "Show which note?") << describe(shown);
    // The documents folder of user-dirs.dirs and its notes folder were made.
    EXPECT_EQ(file_content(root_ / "home" / "Papers" / "Notes" / "WELCOME.TXT"), "Welcome to your notes.\r\n");

    program.type("WELCOME\n");
    shown = wait_for(program, [](const ScreenRows& s) { return s[6] == "New note name:"; });
    EXPECT_EQ(shown[5], "Welcome to your notes.") << describe(shown);
    program.type("TODO\n");
    shown = wait_for(program, [](const ScreenRows& s) { return s[7] == "Note:"; });
    program.type("Buy milk\n");
    shown = wait_for(program, [](const ScreenRows& s) { return s[24] == "Press any key to continue"; });
    EXPECT_EQ(shown[7], "Note: Buy milk") << describe(shown);
    EXPECT_EQ(shown[8], "Saved TODO.TXT and copied it to the clipboard.") << describe(shown);

    EXPECT_EQ(file_content(root_ / "home" / "Papers" / "Notes" / "TODO.TXT"), "Buy milk\r\n");
    // The program serves the clipboard while it runs.
    EXPECT_EQ(clipboard_of_another_client(), "Buy milk");

    program.type("x");
    EXPECT_EQ(program.wait_for_exit(), 0);
}

}  // namespace
