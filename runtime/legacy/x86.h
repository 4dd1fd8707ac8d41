#pragma once
// The 16-bit machine-code interpreter: a register file over an image of conventional
// memory, and the loop that runs a routine one instruction at a time until it makes a
// far return. Only data moves, stack instructions, far returns and the software
// interrupt are understood. The loop itself never ends the process and shows nothing:
// it answers why it stopped, and the call-absolute statement acts on that.

#include <cstdint>

#include "runtime/core/flags.h"

// Register numbers of the instruction encodings.
enum : uint8_t {
    reg_ax = 0, reg_cx, reg_dx, reg_bx, reg_sp, reg_bp, reg_si, reg_di,
};
enum : uint8_t {
    seg_es = 0, seg_cs, seg_ss, seg_ds, seg_fs, seg_gs,
};
constexpr int x86_segment_count = 6;

struct X86Registers {
    uint32_t general[8];                   // EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI
    uint16_t segment[x86_segment_count];   // ES, CS, SS, DS, FS, GS
};

// One interpreter. Every address it forms is a segment base (at most 0xFFFF0) plus an
// offset truncated to 16 bits, and the widest access is 4 bytes, so every operand lies
// inside an image of conventional_memory_size bytes. Only instruction fetches can run
// past its end; they read zero bytes there, which stops the routine.
struct X86Machine {
    uint8_t* memory = conventional_memory;  // conventional_memory_size bytes
    X86Registers registers{};
    uint32_t ip = 0;  // linear offset of the next instruction byte within `memory`
    // Linear offsets of the segments; computed at the start of a call, afterwards only a
    // move into a segment register (opcode 0x8E) recomputes one.
    uint32_t segment_base[x86_segment_count]{};
    // Pushes and pops always use the stack segment's base as computed at the start.
    uint32_t stack_base = 0;
};

// Why the loop stopped.
enum class X86Stop : uint8_t {
    far_return,      // opcode 0xCA or 0xCB
    zero_byte,       // the byte at IP after an instruction was zero
    unknown_opcode,  // `byte` holds the opcode (the second byte of an unknown 0x0F pair)
};
struct X86Result {
    X86Stop stop;
    uint8_t byte;
};

// The interrupt service called by opcode 0xCD with the interrupt number; it may change
// the machine's registers.
using X86InterruptService = void (*)(X86Machine& m, uint8_t number);

// The register set-up of a call: every register zeroed, CS = code_segment, IP =
// offset, SS = 0xFFFF, SP = 0, DS = 0x50; each argument word pushed in order, then the
// far return address FFFF:FFFF; the segment bases computed.
void x86_call_setup(X86Machine& m, uint16_t code_segment, uint16_t offset, const uint16_t* arguments,
                    int32_t argument_count);

// Runs instructions from IP until the routine stops. Interrupts go to `service` (none
// when null).
X86Result x86_run(X86Machine& m, X86InterruptService service);

// The 8- and 16-bit views of the general registers, as the processor overlays them:
// 8-bit registers 0-3 are AL, CL, DL, BL and 4-7 the high bytes AH, CH, DH, BH.
inline uint8_t x86_reg8(const X86Registers& r, uint8_t n) {
    return n < 4 ? static_cast<uint8_t>(r.general[n]) : static_cast<uint8_t>(r.general[n - 4] >> 8);
}
inline void x86_set_reg8(X86Registers& r, uint8_t n, uint8_t v) {
    if (n < 4) {
        r.general[n] = (r.general[n] & 0xFFFFFF00u) | v;
    } else {
        r.general[n - 4] = (r.general[n - 4] & 0xFFFF00FFu) | static_cast<uint32_t>(v) << 8;
    }
}
inline uint16_t x86_reg16(const X86Registers& r, uint8_t n) { return static_cast<uint16_t>(r.general[n]); }
inline void x86_set_reg16(X86Registers& r, uint8_t n, uint16_t v) {
    r.general[n] = (r.general[n] & 0xFFFF0000u) | v;
}
