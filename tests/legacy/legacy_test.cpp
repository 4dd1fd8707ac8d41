// The memory segment with peek and poke, the call's register set-up and argument words,
// its errors, and the two ends of a routine that finish the process.

#include <gtest/gtest.h>

#include <cstring>

#include "assembler.h"
#include "legacy_fixture.h"
#include "runtime/core/errors.h"

namespace {

int32_t pending() { return runtime_flags.pending_error.load(); }

TEST_F(LegacyTest, PeekAndPokeWithinTheCurrentSegment) {
    struct Case {
        bool segment_given;
        int32_t segment;
        int32_t offset;
        uint32_t linear;
    };
    // With no segment given, the base is 0x500. Offsets and segments from -65536 to 65535 are
    // taken modulo 65536: offset -1 is 0xFFFF and -65536 is 0; segment -1 is 0xFFFF with base
    // 0xFFFF0, and its offset 0xFFFF is 0x10FFEF.
    const Case cases[] = {
        {false, 0, 0, 0x500},          // the conventional string segment at start
        {false, 0, -1, 0x500 + 0xFFFF},
        {false, 0, -65536, 0x500},
        {false, 0, 65535, 0x500 + 0xFFFF},
        {true, 0xB800, 2, 0xB8002},
        {true, 0, 0x417, 0x417},
        {true, -1, 0xFFFF, 0x10FFEF},  // segment 0xFFFF: the last byte it reaches
        {true, -65536, 7, 7},
        {true, 65535, 0, 0xFFFF0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.linear);
        set_memory_segment(c.segment, c.segment_given);
        // Only the low byte of 0x1A5, 0xA5, is stored.
        poke_byte(c.offset, 0x1A5);
        EXPECT_EQ(conventional_memory[c.linear], 0xA5);
        conventional_memory[c.linear] = 0x3C;
        EXPECT_EQ(peek_byte(c.offset), 0x3C);
        EXPECT_EQ(pending(), 0);
    }
    set_memory_segment(0, false);
    EXPECT_EQ(legacy_state.current_segment_base, 0x500u);
}

TEST_F(LegacyTest, OffsetsAndSegmentsOutsideAWordOverflow) {
    set_memory_segment(0x1000, true);
    for (int32_t bad : {65536, -65537, 1 << 30}) {
        EXPECT_EQ(peek_byte(bad), 0);
        EXPECT_EQ(pending(), error_number(ErrorCode::overflow));
        runtime_flags_reset();
        poke_byte(bad, 1);
        EXPECT_EQ(pending(), error_number(ErrorCode::overflow));
        runtime_flags_reset();
        set_memory_segment(bad, true);
        EXPECT_EQ(pending(), error_number(ErrorCode::overflow));
        // A refused segment leaves the earlier base, 0x1000 times 16.
        EXPECT_EQ(legacy_state.current_segment_base, 0x10000u);
        runtime_flags_reset();
    }
    // Nothing was written anywhere.
    for (size_t i = 0x10000; i < 0x20000; ++i) ASSERT_EQ(conventional_memory[i], 0) << i;
}

TEST_F(LegacyTest, NothingHappensWhileAnErrorIsPending) {
    std::vector<uint8_t> code = assemble("mov ax, 1\nretf");
    place(code, 0x500);
    // While this error is pending, each call below does nothing. The poke writes nowhere,
    // call_absolute does not run the code at 0x500, the peek gives 0, the base stays 0x500 and CS
    // stays 0.
    raise_error(ErrorCode::type_mismatch);
    set_memory_segment(0x2000, true);
    poke_byte(0, 9);
    EXPECT_EQ(call_absolute(0, 0), 0);
    EXPECT_EQ(peek_byte(0), 0);
    EXPECT_EQ(legacy_state.current_segment_base, 0x500u);
    EXPECT_EQ(conventional_memory[0x500], code[0]);
    EXPECT_EQ(legacy_state.machine.registers.segment[seg_cs], 0);
    EXPECT_EQ(pending(), error_number(ErrorCode::type_mismatch));
}

TEST_F(LegacyTest, AFarReturnAloneLeavesOnlyTheSetUpRegisters) {
    // Dirty registers from an earlier call are cleared by the next.
    call_routine("mov eax, 0xFFFFFFFF\nmov ebx, eax\nmov ebp, eax\nmov es, ax\nretf");
    // The first call dirties the registers. The second, a lone retf, shows the set-up state:
    // general registers, ES, FS and GS zero, CS the routine segment, DS 0x50, SS 0xFFFF, SP
    // 0xFFFC, and the far return address 0xFFFF:0xFFFF stored at 0x10FFEC.
    call_routine("retf");
    expect_values({{"eax", 0}, {"ecx", 0}, {"edx", 0}, {"ebx", 0}, {"esp", 0xFFFC}, {"ebp", 0}, {"esi", 0},
                   {"edi", 0}, {"es", 0}, {"cs", 0x2000}, {"ss", 0xFFFF}, {"ds", 0x50}, {"fs", 0}, {"gs", 0},
                   {"d:10FFEC", 0xFFFFFFFF}});
}

TEST_F(LegacyTest, ArgumentWordsArePushedInOrderBelowTheReturnAddress) {
    call_routine(R"(
        push bp
        mov bp, sp
        mov ax, [bp+6]      ; the last argument
        mov bx, [bp+8]
        mov cx, [bp+10]     ; the first
        mov dx, [bp+2]      ; the return offset
        pop bp
        retf 6)",
                 {0x1111, 0x2222, 0x3333});
    // The words go down from the top of the stack: 0x1111 at 0xFFFE (0x10FFEE), then 0x2222, then
    // 0x3333 at 0xFFFA (0x10FFEA), with the return address at 0xFFF6 (0x10FFE6). After push bp, BP
    // is 0xFFF4, so [bp+2] is the return offset 0xFFFF and [bp+6] is the last argument. retf 6
    // leaves SP at 0xFFF6.
    expect_values({{"eax", 0x3333}, {"ebx", 0x2222}, {"ecx", 0x1111}, {"edx", 0xFFFF}, {"esp", 0xFFF6},
                   {"w:10FFEE", 0x1111}, {"w:10FFEA", 0x3333}, {"d:10FFE6", 0xFFFFFFFF}});
}

TEST_F(LegacyTest, TheRoutineStartsAtTheOffsetWithinTheCurrentSegment) {
    std::vector<uint8_t> code = assemble("mov ax, 0x4321\nretf");
    place(code, routine_linear + 0xFF00);
    set_memory_segment(routine_segment, true);
    EXPECT_EQ(call_absolute(0, -256), 0);  // -256 is offset 0xFF00
    EXPECT_EQ(machine_value("ax"), 0x4321u);
}

TEST_F(LegacyTest, BadArgumentCountsAndOffsetsAreRefused) {
    place(assemble("mov ax, 1\nretf"), routine_linear);
    set_memory_segment(routine_segment, true);
    const struct {
        int32_t count, offset;
        ErrorCode error;
    } cases[] = {
        {-1, 0, ErrorCode::illegal_function_call},
        {call_argument_limit + 1, 0, ErrorCode::illegal_function_call},
        {0, 65536, ErrorCode::overflow},
        {0, -65537, ErrorCode::overflow},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(call_absolute(c.count, c.offset), 0);
        EXPECT_EQ(pending(), error_number(c.error));
        EXPECT_EQ(machine_value("ax"), 0u);
        runtime_flags_reset();
    }
    // The most arguments there may be.
    EXPECT_EQ(call_absolute(call_argument_limit, 0), 0);
    // With n arguments, SP is 0x10000 minus 2n for the words and minus 4 for the return address.
    EXPECT_EQ(machine_value("esp"), static_cast<uint32_t>(0x10000 - 2 * call_argument_limit - 4));
}

TEST_F(LegacyTest, UnknownOpcodeTextTakesTwoHexDigits) {
    EXPECT_STREQ(unknown_opcode_message(0xAF), "Unknown Opcode (AF)");
    EXPECT_STREQ(unknown_opcode_message(0x05), "Unknown Opcode (05)");
    // "Unknown Opcode (AF)" has 19 characters, and the message is kept in
    // legacy_state.unknown_opcode_text.
    EXPECT_EQ(std::strlen(legacy_state.unknown_opcode_text), 19u);
}

// The ends that finish the process, in a child process each.
using LegacyDeathTest = LegacyTest;

// EXPECT_EXIT runs each call in a child process and matches the regular expression against the
// child's standard error.
TEST_F(LegacyDeathTest, AnUnknownOpcodeShowsTheBoxAndEndsWith86) {
    EXPECT_EXIT(call_routine("mov ax, 1\nnop\nretf"), ::testing::ExitedWithCode(86),
                "\\[message box\\] X86 Error: Unknown Opcode \\(90\\)");
    EXPECT_EXIT(call_routine("mov ax, 1\nsyscall"), ::testing::ExitedWithCode(86),
                "X86 Error: Unknown Opcode \\(05\\)");
}

TEST_F(LegacyDeathTest, AZeroByteEndsWithTheFirstByteOfMemory) {
    conventional_memory[0] = 42;
    // The routine has no retf, so it reaches the zero byte after it, and the process exits with
    // the byte at linear 0, here 42.
    EXPECT_EXIT(call_routine("mov ax, 1"), ::testing::ExitedWithCode(42), "");
}

}  // namespace
