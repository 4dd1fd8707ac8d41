/*
 * Sets up each legacy test and reads its results back. SetUp resets the runtime flags, switches
 * the platform to headless, zeroes all of conventional memory and resets the screen and the legacy
 * state; TearDown turns headless off again. call_routine assembles the source, places it at
 * routine_linear, copies the argument words into legacy_state.call_arguments, selects
 * routine_segment and runs call_absolute at offset 0, expecting a zero result and no pending
 * error. machine_value and expect_values then read registers and memory by name.
 */
#include "legacy_fixture.h"

#include <cstring>

#include "assembler.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/image.h"

void LegacyTest::SetUp() {
    runtime_flags_reset();
    platform_use_headless(true);
    std::memset(conventional_memory, 0, conventional_memory_size);
    screen_reset_for_tests();
    legacy_reset();
}

void LegacyTest::TearDown() { platform_use_headless(false); }

void LegacyTest::place(const std::vector<uint8_t>& code, uint32_t linear) {
    ASSERT_LE(linear + code.size(), conventional_memory_size);
    std::memcpy(conventional_memory + linear, code.data(), code.size());
}

void LegacyTest::call_routine(const std::string& source, const std::vector<uint16_t>& arguments) {
    std::vector<uint8_t> code = assemble(source);
    ASSERT_FALSE(code.empty());
    place(code, routine_linear);
    for (size_t i = 0; i < arguments.size(); ++i) legacy_state.call_arguments[i] = arguments[i];
    set_memory_segment(routine_segment, true);
    EXPECT_EQ(call_absolute(static_cast<int32_t>(arguments.size()), 0), 0);
    EXPECT_EQ(runtime_flags.pending_error.load(), 0);
}

namespace {

int index_of(const std::string& name, const char* const (&names)[8], int count) {
    for (int i = 0; i < count; ++i) {
        if (name == names[i]) return i;
    }
    return -1;
}

}  // namespace

uint32_t machine_value(const std::string& name) {
    static const char* const r32[8] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};
    static const char* const r16[8] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
    static const char* const r8[8] = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
    static const char* const segments[8] = {"es", "cs", "ss", "ds", "fs", "gs", "", ""};
    const X86Registers& r = legacy_state.machine.registers;
    if (int i = index_of(name, r32, 8); i >= 0) return r.general[i];
    if (int i = index_of(name, r16, 8); i >= 0) return x86_reg16(r, static_cast<uint8_t>(i));
    if (int i = index_of(name, r8, 8); i >= 0) return x86_reg8(r, static_cast<uint8_t>(i));
    // Only the first six names are searched, so the two empty entries never match.
    if (int i = index_of(name, segments, 6); i >= 0) return r.segment[i];
    if (name.size() > 2 && name[1] == ':') {
        uint32_t address = static_cast<uint32_t>(std::stoul(name.substr(2), nullptr, 16));
        // b:610 reads one byte at 0x610. Any first letter other than b or w reads four bytes,
        // combined little-endian with the lowest address first.
        int size = name[0] == 'b' ? 1 : name[0] == 'w' ? 2 : 4;
        uint32_t value = 0;
        for (int i = 0; i < size; ++i) value |= static_cast<uint32_t>(conventional_memory[address + i]) << (8 * i);
        return value;
    }
    ADD_FAILURE() << "no register or memory named " << name;
    return 0;
}

void expect_values(const Expected& expected) {
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(machine_value(name), value) << name << std::hex << " = 0x" << machine_value(name)
                                              << ", expected 0x" << value;
    }
}
