// The ledger example as a user meets it: its table of DATA entries, formatted with PRINT
// USING and string functions, read back from the window's pixels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/program_runner.h"

namespace {

class LedgerExample : public ::testing::Test {
protected:
    void SetUp() override {
        d_ = test_display();
        if (!d_) GTEST_SKIP() << "no X display";
    }
    Display* d_ = nullptr;
};

std::string spaces(size_t n) { return std::string(n, ' '); }

TEST_F(LedgerExample, PrintsTheTableTheTotalAndTheLargestEntry) {
    Program program(d_, VARNO_LEDGER_PATH);
    ASSERT_TRUE(program.wait_for_window("Ledger"));
    // Names cut at a comma and capitalised into a 16-character field, amounts in
    // "###,###.##" after a blank: the minus sign takes a digit place, thousands are grouped.
    ScreenRows expected = {
        "Household ledger",
        "",
        "Rent" + spaces(16) + "-850.00",
        "Salary" + spaces(13) + "3,120.50",
        "Groceries" + spaces(11) + "-212.35",
        "Power" + spaces(16) + "-64.99",
        "Refund" + spaces(16) + "19.90",
        std::string(27, '-'),
        "Total" + spaces(14) + "2,013.06",
        " 5 entries, largest: Salary",
    };
    expected.resize(25);
    expected[24] = "Press any key to continue";
    ScreenRows shown = program.wait_for_screen(expected);
    EXPECT_EQ(shown, expected) << describe(shown);
    program.type("k");
    EXPECT_EQ(program.wait_for_exit(), 0);
}

}  // namespace
