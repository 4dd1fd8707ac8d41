// GOSUB's return stack, ON's choice, and the FOR loop's step.

#include <gtest/gtest.h>

#include "runtime/core/flags.h"
#include "runtime/language/control.h"

namespace {

// Each test starts with clear flags and an empty GOSUB stack.
class Control : public testing::Test {
protected:
    void SetUp() override {
        runtime_flags_reset();
        gosub_reset();
    }
    int32_t raised() {
        int32_t e = runtime_flags.pending_error.load();
        runtime_flags_reset();
        return e;
    }
};

// Returns come back in reverse order of the pushes; a pop from the empty stack gives 0 and error
// 3.
TEST_F(Control, ReturnGoesBackToTheLastGosub) {
    gosub_push(3);
    gosub_push(8);
    EXPECT_EQ(gosub_pop(), 8);
    EXPECT_EQ(gosub_pop(), 3);
    EXPECT_EQ(raised(), 0);
    EXPECT_EQ(gosub_pop(), 0);
    EXPECT_EQ(raised(), 3);
}

// Choices 0 to 255 come back as given; anything outside gives 0 with error 5.
TEST_F(Control, OnChoosesOrGoesOn) {
    EXPECT_EQ(on_choice(2), 2);
    EXPECT_EQ(on_choice(0), 0);
    EXPECT_EQ(on_choice(255), 255);
    EXPECT_EQ(raised(), 0);
    EXPECT_EQ(on_choice(-1), 0);
    EXPECT_EQ(raised(), 5);
    EXPECT_EQ(on_choice(256), 0);
    EXPECT_EQ(raised(), 5);
}

TEST_F(Control, ForStepsUpDownAndEndsAtTheTypesEdge) {
    int16_t i = 1;
    int count = 1;
    while (for_step<int16_t>(i, 10, 3)) ++count;
    EXPECT_EQ(count, 4);  // 1, 4, 7, 10
    EXPECT_EQ(i, 13);
    EXPECT_FALSE(for_continues<int16_t>(5, 1, 1));
    EXPECT_TRUE(for_continues<int16_t>(5, 1, -1));
    int16_t top = 32767;
    // Stepping past 32767 would overflow, so the counter stays at the limit and the loop ends
    // without an error; the uint8 counter likewise stays at 0 rather than wrapping.
    EXPECT_FALSE(for_step<int16_t>(top, 32767, 1));
    EXPECT_EQ(top, 32767);
    uint8_t down = 1;
    EXPECT_TRUE((for_step<uint8_t, int64_t>(down, 0, -1)));
    EXPECT_EQ(down, 0);
    EXPECT_FALSE((for_step<uint8_t, int64_t>(down, 0, -1)));
    EXPECT_EQ(down, 0);
    EXPECT_EQ(raised(), 0);
    float x = 0;
    int steps = 0;
    while (for_step<float>(x, 1.0f, 0.25f)) ++steps;
    EXPECT_EQ(steps, 4);
}

}  // namespace
