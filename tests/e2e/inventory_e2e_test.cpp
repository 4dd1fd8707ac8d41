// The inventory example as a user meets it: items added in one run (a quantity that is
// no whole number from 0 to 32767 asked for again through the FUNCTION's error trap) are
// records of the file when the program has ended, and the next run lists them with the
// value of the stock.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "e2e/program_runner.h"
#include "support/x11_test_support.h"

namespace {

const std::string menu = "1 add, 2 list, 3 quit:";
const std::string not_a_quantity = "A quantity is a whole number from 0 to 32767.";

// The rows that start with `start` (a prompt, followed by what was typed after it).
size_t count_of(const ScreenRows& rows, const std::string& start) {
    return static_cast<size_t>(
        std::count_if(rows.begin(), rows.end(), [&](const std::string& r) { return r.rfind(start, 0) == 0; }));
}

// Waits until the window shows a row starting with `row` at least `times` times.
ScreenRows wait_for_row(Program& program, const std::string& row, size_t times = 1) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(8000);
    ScreenRows shown;
    do {
        shown = program.screen();
        if (count_of(shown, row) >= times) break;
        pause_ms(30);
    } while (std::chrono::steady_clock::now() < end);
    return shown;
}

// Types a line (the keyboard buffer holds 15 keys) and waits for the row it leads to.
void type_line(Program& program, const std::string& line, const std::string& row, size_t times = 1) {
    program.type(line + "\n");
    ScreenRows shown = wait_for_row(program, row, times);
    ASSERT_GE(count_of(shown, row), times) << describe(shown);
}

TEST(Inventory, ItemsAddedThroughTheTrapAreRecordsOfTheNextRun) {
    Display* d = test_display();
    if (!d) GTEST_SKIP() << "no X display";
    std::string path = VARNO_INVENTORY_PATH;
    std::string data = path.substr(0, path.find_last_of('/')) + "/inventory.dat";
    unlink(data.c_str());

    {
        Program program(d, VARNO_INVENTORY_PATH);
        ASSERT_TRUE(program.wait_for_window("Inventory"));
        ScreenRows shown = wait_for_row(program, menu);
        ASSERT_EQ(count_of(shown, "Inventory of 0 items"), 1u) << describe(shown);
        type_line(program, "1", "Name:");
        type_line(program, "Widget", "Quantity:");
        type_line(program, "12", "Price:");
        type_line(program, "2.5", menu, 2);
        type_line(program, "1", "Name:", 2);
        type_line(program, "Gadget, large", "Quantity:", 2);
        // Not a number (error 5), too large for an INTEGER (error 6), negative (error 5).
        type_line(program, "lots", not_a_quantity);
        type_line(program, "99999", not_a_quantity, 2);
        type_line(program, "-1", not_a_quantity, 3);
        type_line(program, "7", "Price:", 2);
        type_line(program, "19.99", menu, 3);
        type_line(program, "3", "Press any key to continue");
        program.type("x");
        EXPECT_EQ(program.wait_for_exit(), 0);
    }
    // Two records of 16 + 2 + 8 bytes (the label, the INTEGER, the DOUBLE).
    struct stat file {};
    ASSERT_EQ(stat(data.c_str(), &file), 0);
    EXPECT_EQ(file.st_size, 52);
    {
        Program program(d, VARNO_INVENTORY_PATH);
        ASSERT_TRUE(program.wait_for_window("Inventory"));
        ScreenRows shown = wait_for_row(program, menu);
        ASSERT_EQ(count_of(shown, "Inventory of 2 items"), 1u) << describe(shown);
        // PRINT USING "## \ (16) \ ##### ####.##".
        type_line(program, "2", "Value of the stock:     169.93");
        shown = program.screen();
        EXPECT_EQ(count_of(shown, " 1 Widget              12    2.50"), 1u) << describe(shown);
        EXPECT_EQ(count_of(shown, " 2 Gadget, large        7   19.99"), 1u) << describe(shown);
        type_line(program, "3", "Press any key to continue");
        program.type("x");
        EXPECT_EQ(program.wait_for_exit(), 0);
    }
    unlink(data.c_str());
}

}  // namespace
