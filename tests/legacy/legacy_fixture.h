#pragma once
// What the interpreter tests share: a clean machine with the first text page, routines
// placed in conventional memory, and registers and memory read back by name.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/flags.h"
#include "runtime/legacy/legacy.h"

// Where the tests place their routines: segment 0x2000, linear 0x20000.
constexpr uint16_t routine_segment = 0x2000;
constexpr uint32_t routine_linear = 0x20000;

class LegacyTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies code to a linear offset of conventional memory.
    static void place(const std::vector<uint8_t>& code, uint32_t linear);
    // Assembles source, places it at routine_segment:0 and runs it by call_absolute with
    // the given argument words.
    void call_routine(const std::string& source, const std::vector<uint16_t>& arguments = {});
};

// A register or memory value by name: eax ... edi, ax ... di, al ... bh, es ... gs, or
// b:, w:, d: and a hexadecimal linear address for a byte, word or doubleword of memory.
uint32_t machine_value(const std::string& name);

// A name and the value it should hold.
using Expected = std::vector<std::pair<std::string, uint32_t>>;
void expect_values(const Expected& expected);
