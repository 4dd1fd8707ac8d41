// The interpreter's instructions, each routine assembled by nasm and run by the
// call-absolute statement at 2000:0000, with registers and memory read back after its
// far return. DS starts at 0x50 (linear 0x500), SS at 0xFFFF (linear 0xFFFF0) with SP
// at 0xFFFC below the far return address.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>

#include "assembler.h"
#include "legacy_fixture.h"

namespace {

// One parameter of the Routines suite. name is the trace text and, through routine_case_name, the
// test name; source is the routine, assembled with bits 16 in front; expected pairs names as
// machine_value reads them with the values they must hold after the run, and nothing else is
// checked. An ESP of 0xFFFC is the set-up's SP, which the closing retf leaves as it is. PUSH SP
// stores SP before its decrement, so after pushes of 2 and 4 bytes CX pops 0xFFF6.
struct RoutineCase {
    const char* name;
    const char* source;
    Expected expected;
};

// Memory names are linear addresses: the segment base plus the offset, with the offset first cut
// to 16 bits. With DS 0x50, [bx+si] at 0x100 + 0x10 is 0x610; BP forms use SS, so [bp+si] is
// 0xFFFF0 + 0x210 = 0x100200; BX 0xFFF0 + SI 0x20 wraps to 0x10, giving 0x510. 32-bit offsets are
// cut too: [esi] with ESI 0x1FF00 is 0x10400. Of two segment prefixes the later one decides
// (b:521, b:100001), and a popped segment register keeps its old base (b:510, b:10).
const RoutineCase routine_cases[] = {
    {"immediates and register moves overlay the registers (B0-BF, 88/89 register forms)",
     R"(
        mov eax, 0x11223344
        mov al, 0x55
        mov ah, 0x66
        mov bx, 0x7788
        mov cl, bh
        mov ch, bl
        mov edx, eax
        mov dh, 0x99
        mov si, dx
        mov di, 0xABCD
        mov ebp, 0xCAFEBABE
        mov bl, 0xF0
        mov bh, cl
        retf)",
     {{"eax", 0x11226655}, {"ecx", 0x8877}, {"edx", 0x11229955}, {"esi", 0x9955}, {"edi", 0xABCD},
      {"ebp", 0xCAFEBABE}, {"ebx", 0x77F0}, {"esp", 0xFFFC}}},

    {"16-bit addressing forms store to the data and the stack segment (88, 89)",
     R"(
        mov bx, 0x0100
        mov si, 0x0010
        mov di, 0x0020
        mov bp, 0x0200
        mov ax, 0x1111
        mov [bx+si], ax
        mov ax, 0x2222
        mov [bx+di], ax
        mov ax, 0x3333
        mov [bp+si], ax
        mov ax, 0x4444
        mov [bp+di], ax
        mov ax, 0x5555
        mov [si], ax
        mov ax, 0x6666
        mov [di], ax
        mov cx, 0x7777
        mov [0x0300], cx
        mov ax, 0x8888
        mov [bx], ax
        mov [bx+si+0x7F], al
        mov [bx+di-2], ah
        mov [bp+0x40], ax
        mov [bp+si+0x1000], ax
        mov [di+0x1234], ax
        retf)",
     {{"w:610", 0x1111}, {"w:620", 0x2222}, {"w:100200", 0x3333}, {"w:100210", 0x4444}, {"w:510", 0x5555},
      {"w:520", 0x6666}, {"w:800", 0x7777}, {"w:600", 0x8888}, {"b:68F", 0x88}, {"b:61E", 0x88},
      {"w:100230", 0x8888}, {"w:101200", 0x8888}, {"w:1754", 0x8888}}},

    {"immediates to memory and loads back (C6, C7, 8A, 8B)",
     R"(
        mov bx, 0x0100
        mov si, 0x0010
        mov bp, 0x0200
        mov di, 0x0020
        mov word [bx+si], 0xBEEF
        mov byte [bp+di+5], 0x42
        mov dword [0x0700], 0x01020304
        mov word [bp+0x300], 0x1357
        mov cx, [bx+si]
        mov dl, [bp+di+5]
        mov dh, [bx+si+1]
        mov di, [bp+0x300]
        mov esi, [0x0700]
        retf)",
     {{"w:610", 0xBEEF}, {"b:100215", 0x42}, {"d:C00", 0x01020304}, {"w:1004F0", 0x1357}, {"ecx", 0xBEEF},
      {"edx", 0xBE42}, {"edi", 0x1357}, {"esi", 0x01020304}}},

    {"offsets wrap within the segment",
     R"(
        mov bx, 0xFFF0
        mov si, 0x0020
        mov byte [bx+si], 0x5A
        mov byte [bx+0x7F], 0xA5
        retf)",
     {{"b:510", 0x5A}, {"b:10510", 0}, {"b:56F", 0xA5}}},

    {"32-bit addressing with SIB bytes and displacements (67)",
     R"(
        mov eax, 0x100
        mov ecx, 0x10
        mov edx, 4
        mov ebx, 0x12345678
        mov ebp, 0x80
        mov esi, 0x0001FF00
        mov [eax], bx
        mov [eax+ecx*4], bx
        mov [ecx*2+0x300], bx
        mov [dword 0x400], bx
        mov [ebp+8], bx
        mov [eax+0x1000], bx
        mov [esi], bx
        mov [esp+edx], bx
        mov [eax+ecx*8-8], ebx
        mov di, [eax+ecx*4]
        retf)",
     {{"w:600", 0x5678}, {"w:640", 0x5678}, {"w:820", 0x5678}, {"w:900", 0x5678}, {"w:100078", 0x5678},
      {"w:1600", 0x5678}, {"w:10400", 0x5678}, {"w:FFFF0", 0x5678}, {"d:678", 0x12345678}, {"edi", 0x5678}}},

    {"an index field of 4 adds ESP",
     R"(
        mov eax, 0x100
        ; nasm cannot name ESP as an index: SIB byte 0x20 is index 4, base EAX
        db 0x67, 0xC6, 0x04, 0x20, 0x77
        ; [esp] itself is written with index 4: ESP + ESP, in the stack segment
        mov byte [esp], 0x66
        retf)",
     {{"b:5FC", 0x77}, {"b:10FFE8", 0x66}}},

    {"segment prefixes choose the data and the stack-relative base",
     R"(
        mov ax, 0x3000
        mov es, ax
        mov ax, 0x3100
        mov fs, ax
        mov ax, 0x3200
        mov gs, ax
        mov bx, 0x0010
        mov bp, 0x0020
        mov si, 0x0800
        mov byte [es:bx], 1
        mov byte [es:bp], 2
        mov byte [cs:si], 3
        mov byte [ss:bx], 4
        mov byte [ss:bp], 5
        mov byte [ds:bp], 6
        mov byte [ds:bx], 7
        mov byte [fs:bx], 8
        mov byte [gs:bp], 9
        db 0x26                 ; ES for both, then DS for addresses with BP
        mov byte [ds:bp+1], 10
        db 0x26                 ; ES for both, then SS for the others
        mov byte [ss:bx+1], 11
        db 0x66                 ; operand size before the segment: a doubleword
        mov [es:bx+4], ax
        retf)",
     {{"b:30010", 1}, {"b:30020", 2}, {"b:20800", 3}, {"b:100000", 4}, {"b:100010", 5}, {"b:520", 6},
      {"b:510", 7}, {"b:31010", 8}, {"b:32020", 9}, {"b:521", 10}, {"b:100001", 11}, {"d:30014", 0x3200}}},

    {"operand size, segment and address size in their order on one instruction",
     R"(
        mov ax, 0x3000
        mov es, ax
        mov eax, 0x40
        mov ebx, 0xA1B2C3D4
        db 0x66
        mov [es:eax], bx
        retf)",
     {{"d:30040", 0xA1B2C3D4}}},

    {"moves between segment registers and r/m; a move sets the base (8C, 8E)",
     R"(
        mov ax, 0x3000
        mov es, ax
        mov bx, 0x0010
        mov word [es:bx], 0x1111
        mov cx, 0x3100
        mov ds, cx
        mov word [bx], 0x2222
        mov [bx+2], es
        mov dx, ss
        mov si, cs
        mov di, 0x3300
        mov ss, di
        mov bp, 0x0004
        mov word [bp], 0x3333
        push word 0x4444
        mov ax, 0x3400
        mov fs, ax
        mov word [fs:bx], 0x5555
        mov gs, [bx]
        retf)",
     {{"es", 0x3000}, {"ds", 0x3100}, {"w:30010", 0x1111}, {"w:31010", 0x2222}, {"w:31012", 0x3000},
      {"edx", 0xFFFF}, {"esi", 0x2000}, {"ss", 0x3300}, {"w:33004", 0x3333}, {"w:10FFEA", 0x4444},
      {"esp", 0xFFFA}, {"fs", 0x3400}, {"w:34010", 0x5555}, {"gs", 0x2222}}},

    {"a move into CS changes the register, not where the code runs",
     R"(
        mov ax, 0x5000
        mov cs, ax
        mov bx, 1
        retf)",
     {{"cs", 0x5000}, {"ebx", 1}}},

    {"the accumulator and a 16-bit offset (A0-A3)",
     R"(
        mov byte [0x0010], 0x12
        mov dword [0x0030], 0x789ABCDE
        mov al, [0x0010]
        mov cl, al
        mov ax, [0x0030]
        mov dx, ax
        mov eax, [0x0030]
        mov [0x0040], al
        mov [0x0050], ax
        mov [0x0060], eax
        mov bx, 0x6000
        mov es, bx
        mov [es:0x0070], ax
        retf)",
     {{"cl", 0x12}, {"edx", 0xBCDE}, {"eax", 0x789ABCDE}, {"d:540", 0xDE}, {"d:550", 0xBCDE},
      {"d:560", 0x789ABCDE}, {"d:60070", 0xBCDE}}},

    {"pushes and pops of registers and immediates (50-5F, 68, 6A)",
     R"(
        mov ax, 0x1234
        push ax
        mov ebx, 0xDEADBEEF
        push ebx
        push sp
        pop cx
        pop edx
        pop si
        push word 0x5678
        push dword 0x9ABCDEF0
        push byte -2
        pop di
        pop ebp
        pop ax
        retf)",
     {{"ecx", 0xFFF6}, {"edx", 0xDEADBEEF}, {"esi", 0x1234}, {"edi", 0xFFFE}, {"ebp", 0x9ABCDEF0},
      {"eax", 0x5678}, {"esp", 0xFFFC}, {"w:10FFEA", 0x5678}, {"d:10FFE6", 0x9ABCDEF0}, {"w:10FFE4", 0xFFFE}}},

    {"a pushed byte is always a word; POP SP takes the value popped",
     R"(
        push dword -2
        mov bx, sp
        push word 0x0800
        pop sp
        retf)",
     {{"ebx", 0xFFFA}, {"w:10FFEA", 0xFFFE}, {"esp", 0x0800}}},

    {"segment pushes and pops; a pop leaves the base as it was (06-1F, 0F A0-A9)",
     R"(
        push es
        push cs
        push ss
        push ds
        mov ax, 0x4000
        mov fs, ax
        mov ax, 0x4100
        mov gs, ax
        push fs
        push gs
        pop es
        pop ds
        pop fs
        pop gs
        pop ss
        mov byte [0x10], 0x66
        mov byte [es:0x10], 0x67
        mov byte [fs:0x10], 0x68
        o32 push ds
        retf)",
     {{"es", 0x4100}, {"ds", 0x4000}, {"fs", 0x0050}, {"gs", 0xFFFF}, {"ss", 0x2000}, {"b:510", 0x66},
      {"b:10", 0x67}, {"b:40010", 0x68}, {"esp", 0xFFF6}, {"d:10FFE6", 0x4000}, {"w:10FFE4", 0x0050},
      {"w:10FFEA", 0}}},

    {"pop into r/m and push r/m, whatever the reg field (8F, FF)",
     R"(
        mov bx, 0x0100
        mov word [bx], 0xAAAA
        mov dword [bx+4], 0x11223344
        push word [bx]
        push dword [bx+4]
        inc word [bx]           ; FF /0: pushed here like FF /6
        pop word [bx+0x10]
        pop dword [bx+0x20]
        pop ax
        push word 0x7777
        pop word [esp+ecx]      ; addressed with SP after the pop (ECX is 0)
        retf)",
     {{"w:610", 0xAAAA}, {"d:620", 0x11223344}, {"eax", 0xAAAA}, {"w:600", 0xAAAA}, {"w:10FFEC", 0x7777},
      {"esp", 0xFFFC}}},

    {"interrupt 0x33 with AX = 0 reports the driver; other services and interrupts do nothing",
     R"(
        mov ax, 0
        int 0x33
        mov cx, ax
        mov dx, bx
        mov ax, 0
        int 0x10
        mov si, ax
        mov ax, 7
        mov bx, 0x1234
        int 0x33
        retf)",
     {{"ecx", 0xFFFF}, {"edx", 2}, {"esi", 0}, {"eax", 7}, {"ebx", 0x1234}}},

    {"a far return with a count leaves the stack as it is (CA)",
     R"(
        mov ax, 1
        retf 4)",
     {{"eax", 1}, {"esp", 0xFFFC}}},
};

// Lets gtest print a failing parameter by its description instead of its raw bytes.
void PrintTo(const RoutineCase& c, std::ostream* out) { *out << c.name; }

// A test name from a case's description, up to its first bracket or semicolon, each word
// capitalised: "segment pushes and pops; a pop ..." is "SegmentPushesAndPops".
std::string routine_case_name(const RoutineCase& c) {
    // Appends each alphanumeric character, upper-cased when it opens the text or follows any other
    // character. So "interrupt 0x33 with AX = 0 reports the driver; ..." becomes
    // "Interrupt0x33WithAX0ReportsTheDriver". Two descriptions that agree up to their first
    // bracket or semicolon would give the same test name.
    std::string name;
    bool word_start = true;
    for (const char* p = c.name; *p && !std::strchr("(;", *p); ++p) {
        // The cast to unsigned char keeps isalnum and toupper defined for bytes above 0x7F.
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += word_start ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
            word_start = false;
        } else {
            word_start = true;
        }
    }
    return name;
}

// The fixture gives each case a fresh machine and zeroed memory, and the parameter interface
// supplies one RoutineCase per test.
class Routines : public LegacyTest, public ::testing::WithParamInterface<RoutineCase> {};

TEST_P(Routines, LeaveRegistersAndMemory) {
    const RoutineCase& c = GetParam();
    // Puts the description on every failure, including those raised inside call_routine and
    // expect_values.
    SCOPED_TRACE(c.name);
    call_routine(c.source);
    expect_values(c.expected);
}

// Test names come from routine_case_name instead of gtest's index numbers.
INSTANTIATE_TEST_SUITE_P(Opcodes, Routines, ::testing::ValuesIn(routine_cases),
                         [](const ::testing::TestParamInfo<RoutineCase>& info) {
                             return routine_case_name(info.param);
                         });

// ---------------------------------------------------------------- how a routine stops

// The interpreter run directly, so that the ends that finish the process can be seen.
X86Result run_here(const std::string& source) {
    // Unlike call_routine, this neither asserts that assembly succeeded nor goes through
    // call_absolute. The code is copied to routine_linear, the machine is set up for
    // routine_segment:0 with no argument words, and x86_run's result is returned. A stop that
    // call_absolute would turn into the end of the process is therefore seen as a value. The code
    // is followed by the zeros SetUp left in memory.
    std::vector<uint8_t> code = assemble(source);
    std::memcpy(conventional_memory + routine_linear, code.data(), code.size());
    x86_call_setup(legacy_state.machine, routine_segment, 0, nullptr, 0);
    return x86_run(legacy_state.machine, nullptr);
}

// A routine that must stop as an unknown opcode, and the byte that must be reported for it.
struct UnknownCase {
    const char* source;
    uint8_t reported;
};

TEST_F(LegacyTest, UnknownOpcodesAreReportedByTheirByte) {
    // Prefixes must come as operand size, segment, address size, each at most once. Any other
    // order or a repeat reports the prefix byte, 0x66 in each such case here. In 0xF0 and 0xF8 the
    // reg field is 6 and 7. The last case shows that the known instruction before the unknown one
    // runs first.
    const UnknownCase cases[] = {
        {"nop", 0x90},
        {"add ax, bx", 0x01},
        {"syscall", 0x05},                  // an unknown 0x0F pair: its second byte
        {"mov [es:bx], eax", 0x66},         // segment before operand size: out of order
        {"db 0x67, 0x66, 0x89, 0x07", 0x66},
        {"db 0x66, 0x66, 0x89, 0x07", 0x66},  // a prefix twice
        {"db 0x8C, 0xF0", 0x8C},            // segment register 6 does not exist
        {"db 0x8E, 0xF8", 0x8E},
        {"mov al, 1\nhlt", 0xF4},
    };
    for (const UnknownCase& c : cases) {
        SCOPED_TRACE(c.source);
        X86Result result = run_here(c.source);
        EXPECT_EQ(result.stop, X86Stop::unknown_opcode);
        // For an unknown 0x0F pair the reported byte is the second one, so syscall's 0F 05 gives
        // 0x05.
        EXPECT_EQ(result.byte, c.reported);
    }
}

// The routine is only two bytes long, and the zero SetUp left after it is read as the next opcode.
TEST_F(LegacyTest, AZeroByteAfterAnInstructionStopsTheRoutine) {
    X86Result result = run_here("mov al, 5");
    EXPECT_EQ(result.stop, X86Stop::zero_byte);
    EXPECT_EQ(machine_value("al"), 5u);
    // After an interrupt as well.
    result = run_here("mov ax, 0\nint 0x33");
    // The second routine is copied over the first at routine_linear and, after int 0x33, again
    // reaches a zero byte.
    EXPECT_EQ(result.stop, X86Stop::zero_byte);
    EXPECT_EQ(machine_value("ax"), 0u);  // no service given
}

// A routine at the very end of memory runs into the end and stops there, reading
// nothing beyond it.
TEST_F(LegacyTest, ARoutineRunningOffTheEndOfMemoryStops) {
    // Pushes to the end; they write 0x50 0x50 over the code ahead, which stays the same.
    std::memset(conventional_memory + 0x10FF00, 0x50, conventional_memory_size - 0x10FF00);
    // FFFF:FF10 is linear 0xFFFF0 + 0xFF10 = 0x10FF00, the first byte filled with 0x50, so the
    // routine is a run of pushes of AX up to the end of memory.
    x86_call_setup(legacy_state.machine, 0xFFFF, 0xFF10, nullptr, 0);
    // Set after the set-up, so that every push writes 0x50 0x50, the same bytes as the code it may
    // overwrite.
    legacy_state.machine.registers.general[reg_ax] = 0x5050;
    // Past the end only zeros are read, so this stops as a zero byte rather than as an unknown
    // opcode.
    EXPECT_EQ(x86_run(legacy_state.machine, nullptr).stop, X86Stop::zero_byte);

    // An instruction cut by the end reads zeros for its missing bytes: at FFFF:FFFF,
    // three bytes before the end, mov al, 0x50 then mov ax, 0x??34.
    // (Placed after the set-up, whose far return address lands on the same bytes.)
    x86_call_setup(legacy_state.machine, 0xFFFF, 0xFFFF, nullptr, 0);
    // B0 50 is mov al, 0x50. B8 34 takes its missing high byte as zero, so AX becomes 0x0034,
    // replacing AL's 0x50, and EAX reads 0x34.
    const uint8_t tail[] = {0xB0, 0x50, 0xB8, 0x34};
    std::memcpy(conventional_memory + conventional_memory_size - 4, tail, 4);
    EXPECT_EQ(x86_run(legacy_state.machine, nullptr).stop, X86Stop::zero_byte);
    EXPECT_EQ(machine_value("eax"), 0x34u);
}

// The widest access at the last offset of the last segment is the last byte of memory.
TEST_F(LegacyTest, TheLastSegmentReachesTheLastByte) {
    // With DS 0xFFFF the base is 0xFFFF0, and offset 0xFFFF puts the doubleword at 0x10FFEF to
    // 0x10FFF2. The second check holds only when conventional_memory_size is 0x10FFF3, so that
    // 0x44, the high byte, is the last byte of memory.
    call_routine(R"(
        mov ax, 0xFFFF
        mov ds, ax
        mov eax, 0x44332211
        mov [0xFFFF], eax
        retf)");
    EXPECT_EQ(machine_value("d:10FFEF"), 0x44332211u);
    EXPECT_EQ(conventional_memory[conventional_memory_size - 1], 0x44);
}

}  // namespace
