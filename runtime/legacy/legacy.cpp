#include "runtime/legacy/legacy.h"

#include "runtime/core/errors.h"
#include "runtime/platform/host.h"
#include "runtime/platform/user_interface.h"
#include "runtime/screen/screen_lock.h"

LegacyState legacy_state;

void legacy_reset() { legacy_state = LegacyState{}; }

namespace {

// Offsets and segments are 16-bit words given as -65536 .. 65535.
bool in_word_range(int32_t value) { return value >= -65536 && value <= 65535; }

}  // namespace

// ---------------------------------------------------------------- segment, peek, poke

void set_memory_segment(int32_t segment, bool given) {
    if (error_pending()) return;
    if (!given) {
        legacy_state.current_segment_base = conventional_string_segment;
        return;
    }
    if (!in_word_range(segment)) return raise_error(ErrorCode::overflow);
    legacy_state.current_segment_base = (static_cast<uint32_t>(segment) & 0xFFFF) * 16;
}

int32_t peek_byte(int32_t offset) {
    if (error_pending()) return 0;
    if (!in_word_range(offset)) {
        raise_error(ErrorCode::overflow);
        return 0;
    }
    return conv_load8(legacy_state.current_segment_base + (static_cast<uint32_t>(offset) & 0xFFFF));
}

void poke_byte(int32_t offset, int32_t value) {
    if (error_pending()) return;
    if (!in_word_range(offset)) return raise_error(ErrorCode::overflow);
    // Text pages and the 320 x 200 page live in this memory: the frame composer must
    // not read them half-changed.
    ScreenLock guard(screen_lock());
    conv_store8(legacy_state.current_segment_base + (static_cast<uint32_t>(offset) & 0xFFFF),
                static_cast<uint8_t>(value));
}

// ---------------------------------------------------------------- call absolute

const char* unknown_opcode_message(uint8_t opcode) {
    static constexpr char digits[] = "0123456789ABCDEF";
    legacy_state.unknown_opcode_text[16] = digits[opcode >> 4];
    legacy_state.unknown_opcode_text[17] = digits[opcode & 15];
    return legacy_state.unknown_opcode_text;
}

namespace {

// The routine runs with the screen lock held, since it may write the text pages in
// this memory; the interrupt service gives it up meanwhile, as showing or hiding the
// pointer may wait for the window.
void serve_interrupt_unlocked(X86Machine& m, uint8_t number) {
    screen_lock().unlock();
    mouse_interrupt_service(m, number);
    screen_lock().lock();
}

}  // namespace

int32_t call_absolute(int32_t argument_count, int32_t offset) {
    if (error_pending()) return 0;
    if (argument_count < 0 || argument_count > call_argument_limit) {
        raise_error(ErrorCode::illegal_function_call);
        return 0;
    }
    if (!in_word_range(offset)) {
        raise_error(ErrorCode::overflow);
        return 0;
    }
    X86Machine& m = legacy_state.machine;
    m.memory = conventional_memory;
    X86Result result;
    {
        ScreenLock guard(screen_lock());
        x86_call_setup(m, static_cast<uint16_t>(legacy_state.current_segment_base / 16),
                       static_cast<uint16_t>(offset & 0xFFFF), legacy_state.call_arguments, argument_count);
        result = x86_run(m, serve_interrupt_unlocked);
    }
    switch (result.stop) {
    case X86Stop::far_return:
        return 0;
    case X86Stop::zero_byte:
        // What a zero byte means to a routine is not defined: the process ends, with the
        // first byte of conventional memory as its exit code.
        platform_exit(conv_load8(0));
    case X86Stop::unknown_opcode:
        message_box(unknown_opcode_message(result.byte), "X86 Error", box_system_modal);
        platform_exit(86);
    }
    return 0;
}
