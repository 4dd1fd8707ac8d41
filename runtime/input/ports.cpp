/*
 * Emulates the hardware ports a program reads and writes. The attribute controller port switches
 * text blinking, and the DAC index and data ports reach the visible image's palette one colour
 * component at a time. The status port reports the display retrace, and the keyboard data port
 * gives scan codes. port_state carries the DAC read and write positions between calls: writing an
 * index port moves its position to component 0 of that entry, and every third data access moves on
 * to the next entry. Each port access first clears port_unsupported and sets it again when the
 * port has no emulation; port_wait reads that flag.
 */
#include "runtime/input/ports.h"

#include <cmath>

#include "runtime/core/display_state.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/process.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/time.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen_lock.h"

PortState port_state;

namespace {

enum : int32_t {
    keyboard_data_port = 0x60,
    attribute_controller_port = 0x3C0,
    dac_read_index_port = 0x3C7,
    dac_write_index_port = 0x3C8,
    dac_data_port = 0x3C9,
    status_port = 0x3DA,
};

constexpr int32_t retrace_bit = 8;

// These are the ranges accepted before masking to 16 bits, so a negative port such as -1 wraps to
// 0xFFFF; values outside them raise overflow in port_in and port_wait.
bool port_in_range(int32_t port) { return port >= -65536 && port <= 65535; }
bool mask_in_range(int32_t mask) { return mask >= -32768 && mask <= 65535; }

// The bit position of a colour component in 0xAARRGGBB.
int component_shift(int32_t component) { return 16 - 8 * component; }

// The palette the colour registers reach, or null (a 32-bit page has none).
uint32_t* visible_palette() {
    ImageRecord* v = image_table.visible_record;
    return v ? v->palette : nullptr;
}

// Only an actual change invalidates the previous frame, so writing the same value again forces no
// full redraw.
void set_blink(int32_t value) {
    int32_t before = display_state.text_blink_enabled.exchange(value, std::memory_order_relaxed);
    // Blinking cells change their colours at once: the next frame is drawn in full.
    if (before != value) display_state.previous_frame_valid.store(0, std::memory_order_relaxed);
}

void dac_write(int32_t value) {
    PortState& p = port_state;
    {
        ScreenLock guard(screen_lock());
        if (uint32_t* palette = visible_palette()) {
            int shift = component_shift(p.dac_write_component);
            uint32_t& entry = palette[p.dac_write_index];
            // Keeps the six low bits of value and replaces one byte of the entry: component 1
            // gives shift 8, the green byte of 0xAARRGGBB, and the other bytes stay as they were.
            entry = (entry & ~(0xFFu << shift)) | static_cast<uint32_t>(dac_level_to_component(value & 63)) << shift;
        }
    }
    // The position advances even when there is no palette, so the three writes of each entry stay
    // in step.
    if (++p.dac_write_component == 3) {
        p.dac_write_component = 0;
        p.dac_write_index = (p.dac_write_index + 1) & 0xFF;
    }
}

int32_t dac_read() {
    PortState& p = port_state;
    int32_t level;
    {
        ScreenLock guard(screen_lock());
        const uint32_t* palette = visible_palette();
        // With no palette the read gives 0 and, unlike a write, leaves the read position where it
        // was.
        if (!palette) return 0;
        uint8_t component = static_cast<uint8_t>(palette[p.dac_read_index] >> component_shift(p.dac_read_component));
        level = dac_component_to_level(component);
    }
    if (++p.dac_read_component == 3) {
        p.dac_read_component = 0;
        p.dac_read_index = (p.dac_read_index + 1) & 0xFF;
    }
    return level;
}

}  // namespace

void port_state_reset() { port_state = PortState{}; }

// A six-bit level spread over 0..255 (0 gives 0, 63 gives 255), ties to even, in single
// precision as the colour registers always computed it.
uint8_t dac_level_to_component(int32_t level) {
    float c = std::nearbyint(4.0634918212890625f * static_cast<float>(level) - 0.49999991059303284f);
    return static_cast<uint8_t>(c < 0 ? 0 : c > 255 ? 255 : c);
}

int32_t dac_component_to_level(uint8_t component) {
    float level = std::nearbyint(static_cast<float>(component) / 3.984376f - 0.49999991059303284f);
    return static_cast<int32_t>(level < 0 ? 0 : level);
}

void port_out(int32_t port, int32_t value) {
    if (error_pending()) return;
    PortState& p = port_state;
    p.port_unsupported = 0;
    // Only the low 16 bits of the port and the low 8 bits of the value take part.
    port &= 0xFFFF;
    value &= 0xFF;
    switch (port) {
    case attribute_controller_port:
        set_blink(value & 8);
        break;
    case dac_read_index_port:
        p.dac_read_index = value;
        p.dac_read_component = 0;
        break;
    case dac_write_index_port:
        p.dac_write_index = value;
        p.dac_write_component = 0;
        break;
    case dac_data_port:
        dac_write(value);
        break;
    default:
        p.port_unsupported = 1;
    }
}

int32_t port_in(int32_t port) {
    PortState& p = port_state;
    // The flag is cleared before the error check, so a pending error leaves it 0.
    p.port_unsupported = 0;
    if (error_pending()) return 0;
    if (!port_in_range(port)) {
        raise_error(ErrorCode::overflow);
        return 0;
    }
    switch (port & 0xFFFF) {
    case dac_data_port:
        return dac_read();
    case status_port: {
        DisplayState& d = display_state;
        d.retrace_read.store(1, std::memory_order_relaxed);
        // The first read that sees a retrace begin takes it; one still running shows
        // until the housekeeping pass ends it.
        bool started = d.retrace_started.exchange(0, std::memory_order_relaxed) != 0;
        return started || d.retrace_active.load(std::memory_order_relaxed) != 0 ? retrace_bit : 0;
    }
    case keyboard_data_port:
        return scan_code_port_read();
    default:
        p.port_unsupported = 1;
        return 0;
    }
}

// Polls once per millisecond until (value XOR xor_mask) AND and_mask is nonzero; for example, mask
// 8 on the status port returns at the next retrace. An unsupported port, which always reads 0,
// ends the wait at once, as do a raised error and an exit request.
void port_wait(int32_t port, int32_t and_mask, int32_t xor_mask, bool xor_given) {
    if (error_pending()) return;
    if (!port_in_range(port) || !mask_in_range(and_mask) || (xor_given && !mask_in_range(xor_mask))) {
        raise_error(ErrorCode::overflow);
        return;
    }
    port &= 0xFFFF;
    and_mask &= 0xFF;
    xor_mask &= 0xFF;
    for (;;) {
        int32_t value = port_in(port);
        if (xor_given) value ^= xor_mask;
        if ((value & and_mask) != 0 || port_state.port_unsupported != 0 || error_pending()) return;
        if (runtime_flags.exit_requested.load(std::memory_order_relaxed) != 0) return;
        platform_sleep_ms(1);
        wait_check(0);
    }
}

void set_text_blink(int32_t on) {
    if (error_pending()) return;
    set_blink(on == 1 ? 1 : 0);
}

// Gives the stored blink setting negated, so a stored 1 reads as -1.
int32_t text_blink_state() { return -display_state.text_blink_enabled.load(std::memory_order_relaxed); }
