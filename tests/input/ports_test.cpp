// The emulated ports: colour registers with their index sequencing, the keyboard data
// port, the status port's retrace flags, the blink bit, waits and range errors.

#include <gtest/gtest.h>

#include "input/keyboard_fixture.h"
#include "runtime/core/process.h"
#include "runtime/input/ports.h"
#include "runtime/screen/image.h"

namespace {

class Ports : public KeyboardFixture {
protected:
    void SetUp() override {
        KeyboardFixture::SetUp();
        screen_reset_for_tests();
        display_state_reset();
        port_state_reset();
        screen_statement(13, 0, 0, screen_given_mode);
    }
    void TearDown() override {
        display_state_reset();
        KeyboardFixture::TearDown();
    }
    static uint32_t entry(int32_t i) { return image_table.visible_record->palette[i]; }
    static int32_t take_error() {
        runtime_flags.check_pending = 0;
        return runtime_flags.pending_error.exchange(0);
    }
};

TEST_F(Ports, ColourRegistersWriteAndReadTheVisiblePalette) {
    uint32_t alpha = entry(0) & 0xFF000000;
    port_out(0x3C8, 0);
    for (int32_t v : {63, 0, 0}) port_out(0x3C9, v);
    EXPECT_EQ(entry(0), alpha | 0xFF0000);
    port_out(0x3C7, 0);
    EXPECT_EQ(port_in(0x3C9), 63);
    EXPECT_EQ(port_in(0x3C9), 0);
    EXPECT_EQ(port_in(0x3C9), 0);

    // Three writes per entry, then on to the next; only the low six bits count.
    port_out(0x3C8, 254);
    for (int32_t v : {1, 2, 3, 4 + 64, 5, 6, 7}) port_out(0x3C9, v);
    EXPECT_EQ(entry(254) & 0xFFFFFF, 0x04080Cu);
    EXPECT_EQ(entry(255) & 0xFFFFFF, 0x101418u);
    EXPECT_EQ((entry(0) >> 16) & 0xFF, 0x1Cu);  // the index wrapped to 0

    // Four reads after 5: red, green, blue of entry 5, then red of entry 6.
    uint32_t five = entry(5), six = entry(6);
    port_out(0x3C7, 5);
    EXPECT_EQ(port_in(0x3C9), dac_component_to_level(five >> 16 & 0xFF));
    EXPECT_EQ(port_in(0x3C9), dac_component_to_level(five >> 8 & 0xFF));
    EXPECT_EQ(port_in(0x3C9), dac_component_to_level(five & 0xFF));
    EXPECT_EQ(port_in(0x3C9), dac_component_to_level(six >> 16 & 0xFF));
    EXPECT_EQ(take_error(), 0);
}

TEST_F(Ports, SixBitLevelsSpreadOverEightBitsAndBack) {
    EXPECT_EQ(dac_level_to_component(0), 0);
    EXPECT_EQ(dac_level_to_component(63), 255);
    EXPECT_EQ(dac_component_to_level(255), 63);
    EXPECT_EQ(dac_component_to_level(0), 0);
    int previous = -1;
    for (int32_t v = 0; v < 64; ++v) {
        int c = dac_level_to_component(v);
        EXPECT_GT(c, previous);
        EXPECT_EQ(dac_component_to_level(static_cast<uint8_t>(c)), v);
        previous = c;
    }
}

TEST_F(Ports, ColourRegistersOnAPageWithoutPalette) {
    screen_statement(image_new(64, 48, 32, true), 0, 0, screen_given_mode);
    ASSERT_EQ(take_error(), 0);
    ASSERT_EQ(image_table.visible_record->palette, nullptr);
    port_out(0x3C8, 3);
    for (int i = 0; i < 4; ++i) port_out(0x3C9, 63);
    // The write index moved on all the same; reads give 0 and do not advance.
    EXPECT_EQ(port_state.dac_write_index, 4);
    EXPECT_EQ(port_state.dac_write_component, 1);
    port_out(0x3C7, 3);
    EXPECT_EQ(port_in(0x3C9), 0);
    EXPECT_EQ(port_state.dac_read_component, 0);
    EXPECT_EQ(take_error(), 0);
}

TEST_F(Ports, KeyboardDataPortGivesMakeAndBreakCodes) {
    tap('a');
    EXPECT_EQ(port_in(0x60), 0x1E);
    EXPECT_EQ(port_in(0x60), 0x9E);
    EXPECT_EQ(port_in(0x60), 0x9E);  // nothing new: the last byte again
    EXPECT_EQ(port_state.port_unsupported, 0);
}

TEST_F(Ports, StatusPortShowsTheRetrace) {
    struct Case {
        int32_t started, active;
        int32_t first_read, second_read;
    };
    const Case cases[] = {
        {1, 0, 8, 0},  // a retrace that began is seen once
        {1, 1, 8, 8},  // one still running stays visible
        {0, 1, 8, 8},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        display_state.retrace_started = c.started;
        display_state.retrace_active = c.active;
        EXPECT_EQ(port_in(0x3DA), c.first_read);
        EXPECT_EQ(port_in(0x3DA), c.second_read);
        EXPECT_EQ(display_state.retrace_started.load(), 0);
    }
}

TEST_F(Ports, BlinkBitAndSwitch) {
    display_state.previous_frame_valid = 1;
    port_out(0x3C0, 8);
    EXPECT_EQ(text_blink_state(), -8);
    port_out(0x3C0, 0);
    EXPECT_EQ(text_blink_state(), 0);
    // A change redraws the next frame in full.
    EXPECT_EQ(display_state.previous_frame_valid.load(), 0);
    port_out(0x3C0, 0xF7);  // other bits do not count
    EXPECT_EQ(text_blink_state(), 0);
    set_text_blink(1);
    EXPECT_EQ(text_blink_state(), -1);
    set_text_blink(2);
    EXPECT_EQ(text_blink_state(), 0);
}

TEST_F(Ports, PortNumbersValuesAndErrors) {
    // Ports and values are taken modulo 65536 and 256.
    port_out(0x3C8 + 65536, 5 + 256);
    EXPECT_EQ(port_state.dac_write_index, 5);
    port_out(0x3C8 - 65536, 7);
    EXPECT_EQ(port_state.dac_write_index, 7);
    port_out(0x378, 1);
    EXPECT_EQ(port_state.port_unsupported, 1);
    port_out(0x3C8, 1);
    EXPECT_EQ(port_state.port_unsupported, 0);
    EXPECT_EQ(port_in(0x201), 0);
    EXPECT_EQ(port_state.port_unsupported, 1);
    EXPECT_EQ(port_in(-65536 + 0x60), port_in(0x60));
    EXPECT_EQ(take_error(), 0);

    struct Case {
        int32_t port, and_mask, xor_mask;
        bool xor_given;
    };
    for (Case c : {Case{65536, 8, 0, false}, Case{-65537, 8, 0, false}, Case{0x3DA, 65536, 0, false},
                   Case{0x3DA, -32769, 0, false}, Case{0x3DA, 8, 65536, true}}) {
        port_wait(c.port, c.and_mask, c.xor_mask, c.xor_given);
        EXPECT_EQ(take_error(), 6) << c.port << " " << c.and_mask << " " << c.xor_mask;
    }
    EXPECT_EQ(port_in(65536), 0);
    EXPECT_EQ(take_error(), 6);
    // A mask outside the range is fine when it was not given.
    display_state.retrace_started = 1;
    port_wait(0x3DA, 8, 99999, false);
    EXPECT_EQ(take_error(), 0);
}

TEST_F(Ports, WaitsEndOnTheValueAnUnemulatedPortOrTheEndOfTheProcess) {
    // Not emulated: at once.
    port_wait(0x201, 0xFF, 0, false);
    EXPECT_EQ(port_state.port_unsupported, 1);
    // The keyboard port: waiting for a break code reads past the make code 0x1E to 0x9E.
    tap('a');
    port_wait(0x60, 0x80, 0, false);
    EXPECT_EQ(port_in(0x60), 0x9E);
    // With XOR the bit is inverted: a make code ends the wait.
    key_down('b');
    port_wait(0x60, 0x80, 0x80, true);
    EXPECT_EQ(port_in(0x60), 0x30);
    EXPECT_EQ(port_state.port_unsupported, 0);
    // A wait for a retrace that never comes runs the statement check on every pass
    // (the check stays pending here, so it counts the passes) and ends with the process.
    static int checks = 0;
    checks = 0;
    register_statement_check([](int32_t, int32_t, const char*) {
        if (++checks == 3) runtime_flags.exit_requested = 1;
    });
    runtime_flags.check_pending = 1;
    display_state.retrace_started = 0;
    display_state.retrace_active = 0;
    port_wait(0x3DA, 8, 0, false);
    EXPECT_EQ(checks, 3);
    process_state_reset();
}

}  // namespace
