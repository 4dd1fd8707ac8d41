// The chain hand-over at start: the suffix on the command line, the hand-over file read,
// applied and deleted, the folder taken over.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "program/frame.h"
#include "runtime/core/errors.h"
#include "runtime/files/files.h"
#include "runtime/files/screen_state.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/platform/folders.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/strings/basic_string.h"

namespace {

// With the 12-character name "chainAB1.tmp" appended, this 20-character tag makes a 32-character
// suffix, so dropping its first character gives the 31-character case below.
const std::string tag = "(unique-tag:=/@*$+-)";

// Each test works in its own temporary folder (here_), with a second one (there_) as the folder a
// hand-over names; both are deleted afterwards.
class Chain : public ::testing::Test {
protected:
    void SetUp() override {
        platform_use_headless(true);
        runtime_flags_reset();
        string_store_reset();
        strings_create_shared();
        screen_reset_for_tests();
        files_reset();
        files_connect();
        // The starting folder is saved before changing into here_, so TearDown can return to it
        // before the temporary folders are removed.
        ASSERT_TRUE(platform_current_directory(saved_));
        char here[] = "/tmp/varno-chain-XXXXXX";
        char there[] = "/tmp/varno-chain-XXXXXX";
        here_ = mkdtemp(here);
        there_ = mkdtemp(there);
        ASSERT_TRUE(platform_change_directory(here_));
    }
    void TearDown() override {
        // Files are reset before anything else, so no file from the test stays open while its
        // folder is deleted.
        files_reset();
        platform_change_directory(saved_);
        for (const std::string& folder : {here_, there_}) {
            std::system(("rm -rf '" + folder + "'").c_str());
        }
        runtime_flags_reset();
    }
    void set_command(const std::string& text) {
        // A new string per call, so every case starts from its own command string and not from one
        // a check has shortened.
        startup.command_string = string_new(0, false);
        string_assign(startup.command_string, string_from_text(text.data(), static_cast<int32_t>(text.size())));
    }
    static std::string command() {
        const BasicString* c = startup.command_string;
        // Read by length, not up to a terminator, so an emptied command compares equal to "".
        return std::string(reinterpret_cast<const char*>(c->chars), static_cast<size_t>(c->length));
    }
    // A hand-over file in the current folder, of the screen as it is now.
    void write_handover(const std::string& name, const std::string& folder) {
        // Number 5 ties the open, the write and the close to the same file.
        file_open(string_from_text(name.data(), static_cast<int32_t>(name.size())), file_mode_binary, 0, 0, 5, 0, false);
        handover_write(5, folder);
        file_close(5, true);
        // A failed write would leave an error pending, and a later take_error would then blame the
        // code under test for it.
        ASSERT_EQ(runtime_flags.pending_error.load(), 0);
    }
    static bool exists(const std::string& path) {
        struct stat info {};
        return stat(path.c_str(), &info) == 0;
    }
    static int32_t take_error() {
        // Both flags are cleared, so an error from one case cannot carry into the next check; the
        // error that was pending is returned.
        runtime_flags.check_pending.store(0);
        return runtime_flags.pending_error.exchange(0);
    }
    std::string saved_, here_, there_;
};

// A rejected command line must come back unchanged, raise nothing and leave the hand-over file in
// place.
TEST_F(Chain, CommandLinesWithoutAHandOverAreLeftAlone) {
    write_handover("chainAB1.tmp", there_);
    const std::string untouched[] = {
        "",
        "short",
        tag.substr(1) + "chainAB1.tmp",               // 31 characters
        "x" + tag.substr(1) + "chainAB1.tmp",         // the tag damaged
        tag + "chainAB1.tmx",
        tag + "chain/..tmp",                          // a name that leaves the folder
        tag + "chain*?*.tmp",                         // a name that is a pattern
    };
    for (const std::string& c : untouched) {
        set_command(c);
        chain_handover_check();
        EXPECT_EQ(command(), c);
        EXPECT_EQ(take_error(), 0) << c;
    }
    // No rejected line may delete the file, even the ones that name it almost exactly.
    EXPECT_TRUE(exists(here_ + "/chainAB1.tmp"));
}

TEST_F(Chain, HandOverTakesFolderAndScreenAndDeletesTheFile) {
    BasicString* hello = string_from_text("handed over", 11);
    print_text(hello, 1);
    const ImageRecord& before = image_record(image_table.page_table[0]);
    // The first 22 bytes of page 0 are kept to compare once the screen has been reset and then
    // restored from the hand-over.
    std::string first_row(reinterpret_cast<const char*>(before.pixels), 22);
    write_handover("chain7f3.tmp", there_);
    screen_reset_for_tests();

    // Both the suffix and the space before it are removed, which leaves "alpha beta".
    set_command("alpha beta " + tag + "chain7f3.tmp");
    chain_handover_check();
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(command(), "alpha beta");
    EXPECT_FALSE(exists(here_ + "/chain7f3.tmp"));
    std::string now;
    ASSERT_TRUE(platform_current_directory(now));
    EXPECT_EQ(now, there_);
    const ImageRecord& after = image_record(image_table.page_table[0]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(after.pixels), 22), first_row);
    // The row the print left the cursor on, 2, comes back with the pixels.
    EXPECT_EQ(after.cursor_row, 2);
}

TEST_F(Chain, OnlyTheSuffixBecomesEmpty) {
    write_handover("chain001.tmp", there_);
    set_command(tag + "chain001.tmp");
    chain_handover_check();
    // A command that is only the suffix becomes empty, not an error.
    EXPECT_EQ(command(), "");
    EXPECT_EQ(take_error(), 0);
}

TEST_F(Chain, MissingOrDamagedHandOver) {
    // A missing file: binary files are made when they do not exist, so it is an empty
    // one, which is no hand-over: a clean start, and nothing left behind.
    set_command("arg " + tag + "chainXYZ.tmp");
    chain_handover_check();
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(command(), "arg");
    EXPECT_FALSE(exists(here_ + "/chainXYZ.tmp"));

    // Another format: a clean start, the file gone, the folder unchanged.
    std::ofstream("chainOLD.tmp", std::ios::binary) << std::string("\x01\x02\x00\x00rest of it", 14);
    set_command(tag + "chainOLD.tmp");
    chain_handover_check();
    EXPECT_EQ(take_error(), 0);
    EXPECT_FALSE(exists(here_ + "/chainOLD.tmp"));
    std::string now;
    ASSERT_TRUE(platform_current_directory(now));
    // Nothing was applied from the file, so the folder is still here_.
    EXPECT_EQ(now, here_);
}

}  // namespace
