// The subsystems that report to each other through handlers, connected as start-up
// connects them: Alt+Enter typed on the keyboard steps the window's presentation, the
// machine-code interpreter's mouse driver reaches the window's pointer.

#include <gtest/gtest.h>

#include <vector>

#include "input/keyboard_fixture.h"
#include "runtime/core/display_state.h"
#include "runtime/display/fullscreen.h"
#include "runtime/display/mouse.h"
#include "runtime/legacy/legacy.h"
#include "runtime/display/window.h"
#include "runtime/files/host_queries.h"
#include "runtime/input/keyboard.h"
#include "runtime/lifecycle/startup.h"

namespace {

// KeyboardFixture plus the handlers that start-up connects; TearDown clears the Alt+Enter handler
// so later keyboard tests see a plain Enter.
class Wiring : public KeyboardFixture {
protected:
    void SetUp() override {
        KeyboardFixture::SetUp();
        fullscreen_reset();
        runtime_connect_subsystems();
    }
    void TearDown() override {
        key_state.alt_enter = nullptr;
        KeyboardFixture::TearDown();
    }
};

TEST_F(Wiring, AltEnterStepsThroughTheFullScreenStates) {
    struct Rules {
        int32_t allowed_mode;
        int32_t smooth_rule;
        bool renderer_applies;  // the renderer takes each request up before the next press
        std::vector<int> states;
    };
    // allowed_mode 0 cycles through all four full-screen states; 2 keeps only the aspect-kept
    // states; smooth_rule 1 gives only smooth states and -1 none. For example, allowed 1 with rule
    // -1 steps from stretched to windowed and back.
    const Rules cases[] = {
        {0,  0,  false, {1, 2, 3, 4, 0, 1}},
        {0,  0,  true,  {1, 2, 3, 4, 0, 1}},
        {2,  0,  false, {3, 4, 0, 3}},
        {0,  1,  true,  {2, 4, 0, 2}},
        {1,  -1, false, {1, 0, 1}},
    };
    // 0 windowed, 1 stretched, 2 stretched smooth, 3 aspect kept, 4 aspect kept smooth.
    auto state = [] {
        // A pending request wins over the shown mode; -1 means nothing is pending.
        int32_t request = fullscreen_state.fullscreen_request.load();
        int32_t mode = request != -1 ? request : fullscreen_state.fullscreen_mode.load();
        // Mode 1 maps to 1 or 2 and any other nonzero mode to 3 or 4, depending on smooth.
        return mode == 0 ? 0 : (mode == 1 ? 1 : 3) + fullscreen_state.fullscreen_smooth.load();
    };
    for (const Rules& r : cases) {
        SCOPED_TRACE(::testing::Message() << r.allowed_mode << " " << r.smooth_rule << " " << r.renderer_applies);
        key_state_reset();
        fullscreen_reset();
        runtime_connect_subsystems();
        fullscreen_state.allowed_mode = r.allowed_mode;
        fullscreen_state.smooth_rule = r.smooth_rule;
        key_down(100308);
        for (int expected : r.states) {
            // Cleared before each press, so each press's refresh request is seen on its own.
            display_state.frame_refresh_requested = 0;
            tap(13);
            EXPECT_EQ(state(), expected);
            EXPECT_EQ(display_state.frame_refresh_requested.load(), 1);
            // Plays the renderer: the request becomes the shown mode and is reset to -1. Without
            // this, the next press steps from the pending request.
            if (r.renderer_applies && fullscreen_state.fullscreen_request.load() != -1) {
                fullscreen_state.fullscreen_mode = fullscreen_state.fullscreen_request.exchange(-1);
            }
        }
        key_up(100308);
        // Alt+Enter leaves no key in the table.
        EXPECT_EQ(all_keys(), "");
    }
}

TEST_F(Wiring, AltEnterBackToTheShownModeWithdrawsTheRequest) {
    key_down(100308);
    // Five presses from windowed come back to windowed; because that is the shown mode, the
    // request is withdrawn to -1 instead of being left pending.
    for (int i = 0; i < 5; ++i) tap(13);
    EXPECT_EQ(fullscreen_state.fullscreen_request.load(), -1);
    EXPECT_EQ(fullscreen_state.fullscreen_mode.load(), 0);
}

TEST_F(Wiring, AltEnterIsAnOrdinaryKeyWhileTheToggleIsOff) {
    // -1 turns the toggle off, so Enter reaches the keyboard as an ordinary press and release, 13
    // and -13.
    fullscreen_state.allowed_mode = -1;
    key_down(100307);
    tap(13);
    EXPECT_EQ(fullscreen_state.fullscreen_request.load(), -1);
    EXPECT_EQ(key_hits(), (std::vector<int32_t>{100307, 13, -13}));
    EXPECT_EQ(all_keys(), "");  // Alt+Enter has no value in the table
}

// The mouse driver's interrupt of the machine-code interpreter hides and shows the
// window's pointer.
TEST_F(Wiring, MouseDriverInterruptHidesAndShowsThePointer) {
    runtime_flags.window_exists = 1;
    mouse_state.cursor_request = -1;
    // AX 2 then AX 1 before interrupt 0x33: the first asks for pointer_none, the second for the
    // current pointer_style.
    x86_set_reg16(legacy_state.machine.registers, reg_ax, 2);
    mouse_interrupt(0x33);
    EXPECT_EQ(mouse_state.cursor_request.load(), pointer_none);
    x86_set_reg16(legacy_state.machine.registers, reg_ax, 1);
    mouse_interrupt(0x33);
    EXPECT_EQ(mouse_state.cursor_request.load(), mouse_state.pointer_style.load());
    runtime_flags.window_exists = 0;
    mouse_state.cursor_request = -1;
}

TEST_F(Wiring, HostServicesReachTheWindowAndTheNumberReader) {
    display_state.window_hidden = 0;
    window_hide();
    EXPECT_EQ(display_state.window_hidden.load(), 1);
    // Hiding takes effect at once with nothing pending, while showing leaves a visibility change
    // pending.
    EXPECT_EQ(window_visibility_pending(), 0);
    window_show();
    EXPECT_EQ(window_hidden(), 0);
    EXPECT_EQ(window_visibility_pending(), 1);
    ASSERT_NE(host_state.handlers.number_reader, nullptr);
    // "&H50" is read as hexadecimal 80, and the text after the number is ignored.
    EXPECT_EQ(host_state.handlers.number_reader(string_from_zstr("&H50 rest")), 80.0L);
}

}  // namespace
