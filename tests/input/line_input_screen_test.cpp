// Line input on a real text page through the print engine: what the screen shows after
// keys are echoed, refused and taken back, and after Enter. Built once the print engine
// (runtime/screen/print.h) is part of the runtime.

#if __has_include("runtime/screen/print.h")

#include <gtest/gtest.h>

#include <string>

#include "runtime/core/display_state.h"
#include "runtime/input/keyboard.h"
#include "runtime/input/line_input.h"
#include "runtime/core/flags.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/strings/basic_string.h"

namespace {

class LineInputScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_use_headless(true);
        runtime_flags_reset();
        if (!shared_empty_string) strings_create_shared();
        screen_reset_for_tests();
        key_state_reset();
        line_input_reset();
        mark_ = temporary_mark();
    }
    void TearDown() override {
        release_temporaries(mark_, 0);
        line_input_reset();
        runtime_flags_reset();
        platform_use_headless(false);
    }

    static void print(const std::string& text) {
        print_text(string_from_text(text.data(), static_cast<int32_t>(text.size())), 0);
    }
    static void prefill(const std::string& keys) {
        for (char k : keys) {
            key_down(static_cast<uint8_t>(k));
            key_up(static_cast<uint8_t>(k));
        }
    }
    // The characters of a row of the destination text page, trailing spaces cut.
    static std::string row_text(int row) {
        const ImageRecord& d = *image_table.dest_record;
        std::string text;
        for (int column = 0; column < d.width; ++column) {
            text.push_back(static_cast<char>(d.pixels[((row - 1) * d.width + column) * 2]));
        }
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }

    uint32_t mark_ = 0;
};

TEST_F(LineInputScreenTest, RefusedKeysLeaveTheAcceptedLineOnTheScreen) {
    int16_t value = 0;
    input_types[1] = 16;
    input_targets[1] = &value;
    print("? ");
    prefill("32768x\b9\r");
    line_input(1, 1);
    EXPECT_EQ(value, 3279);
    EXPECT_EQ(row_text(1), "? 3279");
    // Enter ended the line: the cursor waits at the start of the next row.
    EXPECT_EQ(image_table.dest_record->cursor_column, 1);
    EXPECT_EQ(image_table.dest_record->cursor_row, 2);
}

TEST_F(LineInputScreenTest, ARedrawFollowsTheLineAcrossTheRightEdge) {
    int32_t number = 0;
    input_types[1] = 32;
    input_targets[1] = &number;
    // The prompt ends four columns before the edge; the number runs on to the next row.
    print(std::string(76, '.'));
    prefill("1234567a\r");
    line_input(1, 0);
    EXPECT_EQ(number, 1234567);
    EXPECT_EQ(row_text(1), std::string(76, '.') + "1234");
    EXPECT_EQ(row_text(2), "567");
    EXPECT_EQ(image_table.dest_record->cursor_column, 4);
    EXPECT_EQ(image_table.dest_record->cursor_row, 2);
}

}  // namespace

#endif
