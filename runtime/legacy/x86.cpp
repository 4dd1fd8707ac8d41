#include "runtime/legacy/x86.h"

#include <atomic>
#include <iterator>

namespace {

// Conventional memory is shared with the other threads (the window thread writes the
// keyboard ring and flags, the housekeeping thread the tick count), and a routine may
// touch any of it: every access is an atomic byte access, a plain move on this
// processor. Wider values are put together from bytes, low byte first.
inline uint8_t load8(uint8_t* memory, uint32_t address) {
    return std::atomic_ref<uint8_t>(memory[address]).load(std::memory_order_acquire);
}
// Instruction bytes need no ordering with anything else.
inline uint8_t fetch_byte(uint8_t* memory, uint32_t address) {
    return std::atomic_ref<uint8_t>(memory[address]).load(std::memory_order_relaxed);
}
inline void store8(uint8_t* memory, uint32_t address, uint8_t value) {
    std::atomic_ref<uint8_t>(memory[address]).store(value, std::memory_order_release);
}
inline uint32_t load(uint8_t* memory, uint32_t address, int size) {
    uint32_t value = load8(memory, address);
    if (size >= 2) value |= static_cast<uint32_t>(load8(memory, address + 1)) << 8;
    if (size == 4) {
        value |= static_cast<uint32_t>(load8(memory, address + 2)) << 16;
        value |= static_cast<uint32_t>(load8(memory, address + 3)) << 24;
    }
    return value;
}
inline void store(uint8_t* memory, uint32_t address, int size, uint32_t value) {
    store8(memory, address, static_cast<uint8_t>(value));
    if (size >= 2) store8(memory, address + 1, static_cast<uint8_t>(value >> 8));
    if (size == 4) {
        store8(memory, address + 2, static_cast<uint8_t>(value >> 16));
        store8(memory, address + 3, static_cast<uint8_t>(value >> 24));
    }
}

constexpr uint32_t sign_extend8(uint8_t b) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b))); }

// Where an operand lives: a register (its number, read at the operand's size) or a
// linear address within the memory image.
struct Operand {
    bool in_register;
    uint8_t number;
    uint32_t address;
};

// The segment prefixes in the order they are recognised, and the bases each sets: the
// data base, the base of addresses formed with BP, or both.
struct SegmentPrefix {
    uint8_t byte;
    uint8_t segment;
    bool data;
    bool stack_relative;
};
constexpr SegmentPrefix segment_prefixes[] = {
    {0x26, seg_es, true,  true},
    {0x2E, seg_cs, true,  true},
    {0x36, seg_ss, true,  false},
    {0x3E, seg_ds, false, true},
    {0x64, seg_fs, true,  true},
    {0x65, seg_gs, true,  true},
};
static_assert(std::size(segment_prefixes) == 6, "segment prefix table");

// What one instruction asks of the loop.
enum class Outcome : uint8_t { next, interrupt, far_return, unknown_opcode };

// One instruction: its prefixes and the bases they chose, and the fetching of its bytes.
struct Instruction {
    explicit Instruction(X86Machine& machine) : m(machine), memory(machine.memory), ip(machine.ip) {}

    X86Machine& m;
    uint8_t* const memory;
    uint32_t ip;  // kept here while the instruction runs, stored back after it
    bool operand32 = false;
    bool address32 = false;
    uint32_t data_base = 0;
    uint32_t stack_relative_base = 0;  // for addresses formed with BP (or ESP, EBP)
    uint8_t byte = 0;                  // the interrupt number or the unknown opcode

    // Instruction bytes past the end of the image read as zero, so that a routine that
    // runs off the end stops at the zero-byte rule instead of reading outside it.
    uint8_t fetch8() {
        uint32_t address = ip++;
        return address < conventional_memory_size ? fetch_byte(memory, address) : 0;
    }
    uint32_t fetch16() {
        uint32_t low = fetch8();
        return low | static_cast<uint32_t>(fetch8()) << 8;
    }
    uint32_t fetch32() {
        uint32_t low = fetch16();
        return low | fetch16() << 16;
    }
    uint32_t fetch_immediate() { return operand32 ? fetch32() : fetch16(); }
    int operand_size() const { return operand32 ? 4 : 2; }

    // ---------------------------------------------------------------- operands

    uint32_t read(const Operand& o, int size) const {
        if (!o.in_register) return load(memory, o.address, size);
        if (size == 1) return x86_reg8(m.registers, o.number);
        if (size == 2) return x86_reg16(m.registers, o.number);
        return m.registers.general[o.number];
    }
    void write(const Operand& o, int size, uint32_t value) {
        if (!o.in_register) return store(memory, o.address, size, value);
        if (size == 1) return x86_set_reg8(m.registers, o.number, static_cast<uint8_t>(value));
        if (size == 2) return x86_set_reg16(m.registers, o.number, static_cast<uint16_t>(value));
        m.registers.general[o.number] = value;
    }

    // The operand named by a ModR/M byte (after it, its SIB byte and displacement are
    // fetched). Every offset is truncated to 16 bits before the base is added.
    Operand decode(uint8_t modrm) {
        uint8_t mod = modrm >> 6;
        uint8_t rm = modrm & 7;
        if (mod == 3) return {true, rm, 0};
        const uint32_t* g = m.registers.general;
        uint32_t base = data_base;
        uint32_t offset = 0;
        if (!address32) {
            switch (rm) {
            case 0: offset = g[reg_bx] + g[reg_si]; break;
            case 1: offset = g[reg_bx] + g[reg_di]; break;
            case 2: offset = g[reg_bp] + g[reg_si]; base = stack_relative_base; break;
            case 3: offset = g[reg_bp] + g[reg_di]; base = stack_relative_base; break;
            case 4: offset = g[reg_si]; break;
            case 5: offset = g[reg_di]; break;
            case 6:
                if (mod == 0) {
                    offset = fetch16();
                } else {
                    offset = g[reg_bp];
                    base = stack_relative_base;
                }
                break;
            default: offset = g[reg_bx]; break;
            }
            if (mod == 1) offset += sign_extend8(fetch8());
            if (mod == 2) offset += fetch16();
        } else {
            if (rm == 4) {
                uint8_t sib = fetch8();
                uint8_t scale = sib >> 6;
                uint8_t index = (sib >> 3) & 7;
                uint8_t sib_base = sib & 7;
                // An index field of 4 adds ESP times the scale like any other register;
                // it is not read as "no index" the way the processor reads it.
                offset = g[index] << scale;
                if (sib_base == 5 && mod == 0) {
                    offset += fetch32();
                } else {
                    offset += g[sib_base];
                    // A base of ESP or EBP addresses the stack, as with EBP alone.
                    if (sib_base == reg_sp || sib_base == reg_bp) base = stack_relative_base;
                }
            } else if (rm == 5 && mod == 0) {
                offset = fetch32();
            } else {
                offset = g[rm];
                if (rm == reg_bp) base = stack_relative_base;
            }
            if (mod == 1) offset += sign_extend8(fetch8());
            if (mod == 2) offset += fetch32();
        }
        return {false, 0, base + (offset & 0xFFFF)};
    }

    // ---------------------------------------------------------------- the stack

    // SP wraps at 16 bits (the high half of ESP is left alone); the base is the stack
    // segment's as computed at the start of the call.
    void push(int size, uint32_t value) {
        uint16_t sp = static_cast<uint16_t>(x86_reg16(m.registers, reg_sp) - size);
        x86_set_reg16(m.registers, reg_sp, sp);
        store(memory, m.stack_base + sp, size, value);
    }
    uint32_t pop(int size) {
        uint16_t sp = x86_reg16(m.registers, reg_sp);
        uint32_t value = load(memory, m.stack_base + sp, size);
        x86_set_reg16(m.registers, reg_sp, static_cast<uint16_t>(sp + size));
        return value;
    }

    // ---------------------------------------------------------------- one instruction

    Outcome execute();
    Outcome execute_0f();
    Outcome unknown(uint8_t opcode) {
        byte = opcode;
        return Outcome::unknown_opcode;
    }
};

Outcome Instruction::execute() {
    X86Registers& r = m.registers;
    data_base = m.segment_base[seg_ds];
    stack_relative_base = m.segment_base[seg_ss];
    uint8_t opcode = fetch8();
    // Prefixes, each at most once and only in the order 0x66, the segment prefixes,
    // 0x67; any other arrangement leaves a prefix byte in the opcode's place, which is
    // then an unknown opcode.
    if (opcode == 0x66) {
        operand32 = true;
        opcode = fetch8();
    }
    for (const SegmentPrefix& prefix : segment_prefixes) {
        if (opcode != prefix.byte) continue;
        if (prefix.data) data_base = m.segment_base[prefix.segment];
        if (prefix.stack_relative) stack_relative_base = m.segment_base[prefix.segment];
        opcode = fetch8();
    }
    if (opcode == 0x67) {
        address32 = true;
        opcode = fetch8();
    }

    const int size = operand_size();
    switch (opcode) {
    case 0x88:
    case 0x89:
    case 0x8A:
    case 0x8B: {
        uint8_t modrm = fetch8();
        Operand rm = decode(modrm);
        Operand reg{true, static_cast<uint8_t>((modrm >> 3) & 7), 0};
        int width = (opcode & 1) ? size : 1;
        if (opcode & 2) {
            write(reg, width, read(rm, width));
        } else {
            write(rm, width, read(reg, width));
        }
        return Outcome::next;
    }
    case 0x8C: {
        uint8_t modrm = fetch8();
        uint8_t segment = (modrm >> 3) & 7;
        // Numbers 6 and 7 name no segment register.
        if (segment >= x86_segment_count) return unknown(opcode);
        write(decode(modrm), 2, r.segment[segment]);
        return Outcome::next;
    }
    case 0x8E: {
        uint8_t modrm = fetch8();
        uint8_t segment = (modrm >> 3) & 7;
        if (segment >= x86_segment_count) return unknown(opcode);
        uint16_t value = static_cast<uint16_t>(read(decode(modrm), 2));
        r.segment[segment] = value;
        // The code keeps running where it is: a move into CS changes only the register.
        if (segment != seg_cs) m.segment_base[segment] = static_cast<uint32_t>(value) * 16;
        return Outcome::next;
    }
    // The offset of these four is always a 16-bit word, also after 0x67.
    case 0xA0:
    case 0xA1:
    case 0xA2:
    case 0xA3: {
        Operand at{false, 0, data_base + fetch16()};
        Operand accumulator{true, reg_ax, 0};
        int width = (opcode & 1) ? size : 1;
        if (opcode & 2) {
            write(at, width, read(accumulator, width));
        } else {
            write(accumulator, width, read(at, width));
        }
        return Outcome::next;
    }
    case 0xB0: case 0xB1: case 0xB2: case 0xB3:
    case 0xB4: case 0xB5: case 0xB6: case 0xB7:
        x86_set_reg8(r, opcode - 0xB0, fetch8());
        return Outcome::next;
    case 0xB8: case 0xB9: case 0xBA: case 0xBB:
    case 0xBC: case 0xBD: case 0xBE: case 0xBF:
        write({true, static_cast<uint8_t>(opcode - 0xB8), 0}, size, fetch_immediate());
        return Outcome::next;
    case 0xC6:
    case 0xC7: {
        // The immediate follows the displacement: decode first.
        Operand rm = decode(fetch8());
        int width = opcode == 0xC7 ? size : 1;
        write(rm, width, width == 1 ? fetch8() : fetch_immediate());
        return Outcome::next;
    }
    case 0x50: case 0x51: case 0x52: case 0x53:
    case 0x54: case 0x55: case 0x56: case 0x57:
        // PUSH SP pushes SP as it was before the push.
        push(size, read({true, static_cast<uint8_t>(opcode - 0x50), 0}, size));
        return Outcome::next;
    case 0x58: case 0x59: case 0x5A: case 0x5B:
    case 0x5C: case 0x5D: case 0x5E: case 0x5F: {
        // POP SP leaves SP at the value popped.
        uint32_t value = pop(size);
        write({true, static_cast<uint8_t>(opcode - 0x58), 0}, size, value);
        return Outcome::next;
    }
    case 0x68:
        push(size, fetch_immediate());
        return Outcome::next;
    case 0x6A:
        // Always a word, whatever the operand size.
        push(2, sign_extend8(fetch8()));
        return Outcome::next;
    case 0x06: push(size, r.segment[seg_es]); return Outcome::next;
    case 0x0E: push(size, r.segment[seg_cs]); return Outcome::next;
    case 0x16: push(size, r.segment[seg_ss]); return Outcome::next;
    case 0x1E: push(size, r.segment[seg_ds]); return Outcome::next;
    // Pops into segment registers change the register only: the base used for
    // addresses stays until a move (0x8E) sets the register.
    case 0x07: r.segment[seg_es] = static_cast<uint16_t>(pop(size)); return Outcome::next;
    case 0x17: r.segment[seg_ss] = static_cast<uint16_t>(pop(size)); return Outcome::next;
    case 0x1F: r.segment[seg_ds] = static_cast<uint16_t>(pop(size)); return Outcome::next;
    case 0x0F:
        return execute_0f();
    case 0x8F: {
        // The value leaves the stack before the destination's address is formed, so an
        // address made with ESP sees the new stack pointer, as on the processor.
        uint32_t value = pop(size);
        write(decode(fetch8()), size, value);
        return Outcome::next;
    }
    case 0xFF:
        // Pushed whatever the `reg` field says.
        push(size, read(decode(fetch8()), size));
        return Outcome::next;
    case 0xCD:
        byte = fetch8();
        return Outcome::interrupt;
    case 0xCA:
    case 0xCB:
        // The routine is done; the stack is left as it is.
        return Outcome::far_return;
    default:
        return unknown(opcode);
    }
}

Outcome Instruction::execute_0f() {
    X86Registers& r = m.registers;
    const int size = operand_size();
    uint8_t second = fetch8();
    switch (second) {
    case 0xA0: push(size, r.segment[seg_fs]); return Outcome::next;
    case 0xA8: push(size, r.segment[seg_gs]); return Outcome::next;
    case 0xA1: r.segment[seg_fs] = static_cast<uint16_t>(pop(size)); return Outcome::next;
    case 0xA9: r.segment[seg_gs] = static_cast<uint16_t>(pop(size)); return Outcome::next;
    default: return unknown(second);
    }
}

}  // namespace

void x86_call_setup(X86Machine& m, uint16_t code_segment, uint16_t offset, const uint16_t* arguments,
                    int32_t argument_count) {
    m.registers = X86Registers{};
    X86Registers& r = m.registers;
    r.segment[seg_cs] = code_segment;
    r.segment[seg_ss] = 0xFFFF;
    r.segment[seg_ds] = conventional_string_segment / 16;
    for (int i = 0; i < x86_segment_count; ++i) m.segment_base[i] = static_cast<uint32_t>(r.segment[i]) * 16;
    m.stack_base = m.segment_base[seg_ss];
    m.ip = m.segment_base[seg_cs] + offset;
    Instruction pusher(m);
    for (int32_t i = 0; i < argument_count; ++i) pusher.push(2, arguments[i]);
    // The far return address FFFF:FFFF.
    pusher.push(4, 0xFFFFFFFFu);
}

X86Result x86_run(X86Machine& m, X86InterruptService service) {
    for (;;) {
        Instruction instruction(m);
        Outcome outcome = instruction.execute();
        m.ip = instruction.ip;
        switch (outcome) {
        case Outcome::next:
            break;
        case Outcome::interrupt:
            if (service) service(m, instruction.byte);
            break;
        case Outcome::far_return:
            return {X86Stop::far_return, 0};
        case Outcome::unknown_opcode:
            return {X86Stop::unknown_opcode, instruction.byte};
        }
        // A zero byte at IP ends the routine as well.
        if (m.ip >= conventional_memory_size || load8(m.memory, m.ip) == 0) return {X86Stop::zero_byte, 0};
    }
}
