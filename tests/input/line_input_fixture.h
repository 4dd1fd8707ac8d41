#pragma once
// Line input with a recording fake in place of the print engine: a clean screen, key
// buffers and string store per test, keys typed through key_down/key_up and read back
// with inkey the way the statement reads them.

#include <gtest/gtest.h>

#include <string>

#include "runtime/core/display_state.h"
#include "runtime/input/keyboard.h"
#include "runtime/input/line_input.h"
#include "runtime/core/flags.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/image.h"
#include "runtime/strings/basic_string.h"

// What the statement showed: the echoed line as the screen would show it after each
// echo and redraw, the bells and the line ends.
struct FakeScreen {
    std::string shown;
    int redraws = 0;
    int bells = 0;
    int line_ends = 0;
};
inline FakeScreen fake_screen;

inline void fake_echo(uint8_t key) {
    if (key == 7) ++fake_screen.bells;
    else fake_screen.shown.push_back(static_cast<char>(key));
}
inline void fake_redraw(const uint8_t* line, int32_t length) {
    fake_screen.shown.assign(reinterpret_cast<const char*>(line), static_cast<size_t>(length));
    ++fake_screen.redraws;
}
inline void fake_line_end() { ++fake_screen.line_ends; }
inline constexpr LineInputOutput fake_output = {fake_echo, fake_redraw, fake_line_end};

class LineInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_use_headless(true);
        runtime_flags_reset();
        if (!shared_empty_string) strings_create_shared();
        mark_ = temporary_mark();
        screen_reset_for_tests();
        key_state_reset();
        display_state.auto_display = 1;
        line_input_reset();
        line_input_state.output = &fake_output;
        fake_screen = FakeScreen{};
        text_ = string_new(0, false);
    }
    void TearDown() override {
        string_free(text_);
        release_temporaries(mark_, 0);
        line_input_reset();
        runtime_flags_reset();
        platform_use_headless(false);
    }

    // Describes a call with one variable.
    static void one_variable(uint32_t type, void* target) {
        input_types[1] = type;
        input_targets[1] = target;
    }

    // Presses and releases each key, then acts on everything inkey gives, as the
    // statement would; true when Enter was read.
    static bool type_keys(const std::u32string& keys) {
        bool enter = false;
        for (char32_t k : keys) {
            key_down(static_cast<uint32_t>(k));
            key_up(static_cast<uint32_t>(k));
            enter = act_on_waiting_keys() || enter;
        }
        return enter;
    }
    static bool act_on_waiting_keys() {
        bool enter = false;
        for (;;) {
            uint32_t mark = temporary_mark();
            BasicString* k = inkey();
            int32_t length = k->length;
            uint8_t first = length ? k->chars[0] : 0;
            release_temporaries(mark, 0);
            if (length == 0) return enter;
            if (length == 1) enter = line_input_act(first) || enter;
        }
    }
    static std::u32string keys_of(const std::string& text) {
        return std::u32string(text.begin(), text.end());
    }
    static const std::string& line() { return line_input_state.line; }
    std::string text() const {
        return std::string(reinterpret_cast<const char*>(text_->chars), static_cast<size_t>(text_->length));
    }

    BasicString* text_ = nullptr;  // a string variable
    uint32_t mark_ = 0;
};
