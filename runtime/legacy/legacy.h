#pragma once
// The statements over emulated PC memory: the current memory segment with its peek and
// poke, and the call-absolute statement that runs machine code placed there through the
// interpreter (x86.h), with the mouse driver's interrupt 0x33 served from the runtime's
// own mouse state. All run on the program thread and do nothing while an error is
// pending.

#include <cstdint>

#include "runtime/legacy/x86.h"

// What the interrupt service needs of the display, which this folder may not include,
// for start-up to fill in. Null handlers do nothing.
struct LegacyHandlers {
    // Interrupt 0x33 with AX = 1 and AX = 2: show and hide the mouse pointer.
    void (*show_pointer)() = nullptr;
    void (*hide_pointer)() = nullptr;
    // The pixel of the frame last rendered under a window pixel, clamped to that frame.
    // While null, window pixels are taken as frame pixels (an unscaled window).
    void (*window_to_frame)(int32_t window_x, int32_t window_y, int32_t* frame_x, int32_t* frame_y) = nullptr;
};

// The most argument words one call passes.
constexpr int32_t call_argument_limit = 256;

struct LegacyState {
    // The interpreter of call_absolute; its registers stay as the routine left them.
    X86Machine machine;
    // Linear offset of the current memory segment (segment 0x50 at start).
    uint32_t current_segment_base = conventional_string_segment;
    // The argument words of the next call_absolute, first argument first.
    uint16_t call_arguments[call_argument_limit] = {};
    // Characters 16 and 17 receive the hexadecimal digits of an unknown opcode.
    char unknown_opcode_text[20] = "Unknown Opcode (  )";
    LegacyHandlers handlers;
};
extern LegacyState legacy_state;

// Everything back to its start value, handlers included (tests).
void legacy_reset();

// Without `given` the conventional string segment (offset 0x500); with it, segment
// modulo 65536 (error 6 outside -65536 .. 65535, nothing changed).
void set_memory_segment(int32_t segment, bool given);
// The byte at offset (modulo 65536) of the current segment; error 6 and 0 for an
// offset outside -65536 .. 65535.
int32_t peek_byte(int32_t offset);
// Stores the low byte of value there, with the same range rule.
void poke_byte(int32_t offset, int32_t value);

// Runs the routine at offset (the range rule of peek_byte) within the current segment
// with the first argument_count words of call_arguments (error 5 for a count outside
// 0 .. call_argument_limit) and returns 0 when it makes a far return. A zero byte at IP
// ends the process with the first byte of conventional memory as its exit code; an
// unknown opcode shows the "X86 Error" box and ends the process with exit code 86.
int32_t call_absolute(int32_t argument_count, int32_t offset);

// The interrupt service of opcode 0xCD for legacy_state.machine; numbers other than
// 0x33 do nothing.
void mouse_interrupt(int32_t number);
// The same for any interpreter (the fuzz target runs its own).
void mouse_interrupt_service(X86Machine& m, uint8_t number);

// unknown_opcode_text with the two hexadecimal digits of opcode filled in.
const char* unknown_opcode_message(uint8_t opcode);
