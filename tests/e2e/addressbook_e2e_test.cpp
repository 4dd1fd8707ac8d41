// The address book example as a user meets it: two entries typed in one run are in the
// file when the program has ended, and the next run lists them and finds one by name.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "e2e/program_runner.h"
#include "support/x11_test_support.h"

namespace {

const std::string menu = "A)dd, L)ist, F)ind, Q)uit:";

std::string padded(std::string text, size_t width) {
    text.resize(width, ' ');
    return text;
}

bool shows(const ScreenRows& rows, const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
}

// Waits until some row of the window reads `row` (trailing blanks dropped).
ScreenRows wait_for_row(Program& program, const std::string& row, int timeout_ms = 8000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    ScreenRows shown;
    do {
        shown = program.screen();
        if (shows(shown, row)) break;
        pause_ms(30);
    } while (std::chrono::steady_clock::now() < end);
    return shown;
}

// Types a line (the PC keyboard buffer holds 15 keys, so one line at a time) and waits
// until the window shows the row it leads to.
void type_line(Program& program, const std::string& line, const std::string& row) {
    program.type(line + "\n");
    ScreenRows shown = wait_for_row(program, row);
    ASSERT_TRUE(shows(shown, row)) << describe(shown);
}

// Quits from the menu and presses a key at END's prompt.
void quit(Program& program) {
    program.type("Q\n");
    ScreenRows shown = wait_for_row(program, "Press any key to continue");
    ASSERT_TRUE(shows(shown, "Press any key to continue")) << describe(shown);
    program.type("x");
    EXPECT_EQ(program.wait_for_exit(), 0);
}

TEST(AddressBook, EntriesTypedInOneRunAreReadBackInTheNext) {
    Display* d = test_display();
    if (!d) GTEST_SKIP() << "no X display";
    std::string path = VARNO_ADDRESSBOOK_PATH;
    std::string data = path.substr(0, path.find_last_of('/')) + "/addressbook.dat";
    unlink(data.c_str());

    {
        Program program(d, VARNO_ADDRESSBOOK_PATH);
        ASSERT_TRUE(program.wait_for_window("Address book"));
        ScreenRows shown = wait_for_row(program, menu);
        ASSERT_TRUE(shows(shown, menu)) << describe(shown);
        type_line(program, "A", "Name:");
        type_line(program, "Ada Lovelace", "Number:");
        type_line(program, "555-1815", "Number: 555-1815");
        type_line(program, "A", "Name:");
        type_line(program, "Grace Hopper", "Number:");
        type_line(program, "555-1906", "Number: 555-1906");
        quit(program);
    }
    {
        Program program(d, VARNO_ADDRESSBOOK_PATH);
        ASSERT_TRUE(program.wait_for_window("Address book"));
        ASSERT_TRUE(shows(wait_for_row(program, menu), menu));
        program.type("L\n");
        // PRINT USING "##. \  (24)  \ &": the record number, the name in 24 places, the number.
        std::string second = " 2. " + padded("Grace Hopper", 24) + " 555-1906";
        ScreenRows shown = wait_for_row(program, second);
        EXPECT_TRUE(shows(shown, " 1. " + padded("Ada Lovelace", 24) + " 555-1815")) << describe(shown);
        EXPECT_TRUE(shows(shown, second)) << describe(shown);
        type_line(program, "F", "Find:");
        type_line(program, "Grace Hopper", padded("Grace Hopper", 24) + " 555-1906");
        type_line(program, "F", "Find:");
        type_line(program, "Nobody", "Not found");
        quit(program);
    }
    unlink(data.c_str());
}

}  // namespace
