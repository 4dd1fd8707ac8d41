#pragma once
// The emulated PC I/O ports: the keyboard data port (0x60), the VGA colour registers
// (0x3C7 read index, 0x3C8 write index, 0x3C9 data), the VGA status register (0x3DA, the
// vertical retrace the housekeeping thread keeps) and the attribute controller's blink
// bit (0x3C0); and the blink switch and query. Program thread only.
//
// The colour registers work on the visible page's palette, as the hardware's do on the
// picture shown: the next composed frame shows a change.

#include <cstdint>

struct PortState {
    int32_t dac_read_index = 0;       // palette entry the next colour-register read concerns
    int32_t dac_write_index = 0;      // the same for writes
    int32_t dac_read_component = 0;   // 0 red, 1 green, 2 blue
    int32_t dac_write_component = 0;
    int32_t port_unsupported = 0;     // 1 after a read or write of a port not emulated
};
extern PortState port_state;

// Back to the start values (tests).
void port_state_reset();

// The port-output statement: port modulo 65536, value modulo 256.
void port_out(int32_t port, int32_t value);
// The port-input function. A port outside -65536 .. 65535 is error 6.
int32_t port_in(int32_t port);
// The port-wait statement: waits until (port value XOR xor_mask) AND and_mask is not 0;
// at once for a port that is not emulated. A port outside -65536 .. 65535 or a mask
// outside -32768 .. 65535 is error 6.
void port_wait(int32_t port, int32_t and_mask, int32_t xor_mask, bool xor_given);

// The blink switch (1 on, anything else off) and query (-1 on, 0 off; the blink port
// stores its bit, so after port_out(0x3C0, 8) the query answers -8).
void set_text_blink(int32_t on);
int32_t text_blink_state();

// The six-bit colour levels of the colour registers and the palette's 8-bit components.
uint8_t dac_level_to_component(int32_t level);
int32_t dac_component_to_level(uint8_t component);
