// The language's arithmetic: overflow instead of wrapping, division by zero, rounding
// half to even, and the math functions' argument errors.

#include <gtest/gtest.h>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/language/arithmetic.h"
#include "runtime/platform/headless.h"

namespace {

// The fixture clears the runtime flags before each test, so no error is left pending from an
// earlier test.
class Arithmetic : public testing::Test {
protected:
    void SetUp() override { runtime_flags_reset(); }
    // Reads the pending error number, then resets the flags, so each check sees only the error
    // raised since the previous call.
    int32_t raised() {
        int32_t e = runtime_flags.pending_error.load();
        runtime_flags_reset();
        return e;
    }
};

// An int16 32767 + 1 gives 0 with error 6 instead of wrapping to -32768, and uint16 0 - 1 does not
// wrap to 65535 either; 65536 * 32768 is 2^31, one past the int32 maximum.
TEST_F(Arithmetic, IntegerOperationsOverflowAsError6) {
    EXPECT_EQ(add_checked<int16_t>(32766, 1), 32767);
    EXPECT_EQ(raised(), 0);
    EXPECT_EQ(add_checked<int16_t>(32767, 1), 0);
    EXPECT_EQ(raised(), 6);
    EXPECT_EQ(subtract_checked<int16_t>(-32768, 1), 0);
    EXPECT_EQ(raised(), 6);
    EXPECT_EQ(multiply_checked<int32_t>(65536, 32768), 0);
    EXPECT_EQ(raised(), 6);
    EXPECT_EQ(negate_checked<int16_t>(-32768), 0);
    EXPECT_EQ(raised(), 6);
    EXPECT_EQ(subtract_checked<uint16_t>(0, 1), 0);
    EXPECT_EQ(raised(), 6);
    EXPECT_EQ(add_checked<int64_t>(INT64_MAX, 0), INT64_MAX);
    EXPECT_EQ(raised(), 0);
}

// Division truncates toward zero (-7 / 2 is -3), and the remainder takes the dividend's sign.
TEST_F(Arithmetic, IntegerDivisionAndRemainder) {
    EXPECT_EQ(int_divide<int16_t>(7, 2), 3);
    EXPECT_EQ(int_divide<int16_t>(-7, 2), -3);
    EXPECT_EQ(modulo<int16_t>(-7, 2), -1);
    EXPECT_EQ(modulo<int16_t>(7, -2), 1);
    EXPECT_EQ(raised(), 0);
    // -32768 / -1 would be 32768, outside int16, so it raises error 6, while its remainder 0 fits
    // and raises nothing.
    EXPECT_EQ(int_divide<int16_t>(-32768, -1), 0);
    EXPECT_EQ(raised(), 6);
    EXPECT_EQ(modulo<int16_t>(-32768, -1), 0);
    EXPECT_EQ(raised(), 0);
}

TEST_F(Arithmetic, RoundingHalfToEvenAndRange) {
    struct Case {
        double x;
        int16_t rounded;
    };
    // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4, -0.5 gives 0. -32768.5 rounds to
    // -32768, which fits, while 32767.5 rounds to 32768, which does not.
    for (Case c : {Case{2.5, 2}, Case{3.5, 4}, Case{-2.5, -2}, Case{-0.5, 0}, Case{1.49999, 1}, Case{32767.4, 32767},
                   Case{-32768.5, -32768}}) {
        EXPECT_EQ(round_to<int16_t>(c.x), c.rounded) << c.x;
        EXPECT_EQ(raised(), 0) << c.x;
    }
    for (double x : {32767.5, -32768.6, 1e10, double(INFINITY), double(NAN)}) {
        EXPECT_EQ(round_to<int16_t>(x), 0) << x;
        EXPECT_EQ(raised(), 6) << x;
    }
    // 2^63 is one past INT64_MAX.
    EXPECT_EQ(round_to<int64_t>(9223372036854775808.0), 0);
    EXPECT_EQ(raised(), 6);
    EXPECT_EQ(round_to<uint32_t>(4294967295.0), 4294967295u);
    EXPECT_EQ(raised(), 0);
    EXPECT_EQ(narrow<int16_t>(int32_t{40000}), 0);
    EXPECT_EQ(raised(), 6);
    EXPECT_EQ(narrow<uint8_t>(int16_t{-1}), 0);
    EXPECT_EQ(raised(), 6);
}

// Overflow of a float gives 0 with error 6; a math function given an argument outside its domain
// gives 0 with error 5, while a negative base with an integral exponent is accepted.
TEST_F(Arithmetic, FloatingErrors) {
    EXPECT_EQ(float_checked(3.4e38f * 10.0f), 0.0f);
    EXPECT_EQ(raised(), 6);
    EXPECT_EQ(narrow_float<float>(1e300), 0.0f);
    EXPECT_EQ(raised(), 6);
    EXPECT_EQ(power(-8.0, 1.0 / 3), 0.0);
    EXPECT_EQ(raised(), 5);
    EXPECT_EQ(power(-2.0, 3.0), -8.0);
    EXPECT_EQ(square_root(-1.0), 0.0);
    EXPECT_EQ(raised(), 5);
    EXPECT_EQ(logarithm(0.0f), 0.0f);
    EXPECT_EQ(raised(), 5);
    EXPECT_EQ(abs_value<int16_t>(-32768), 0);
    EXPECT_EQ(raised(), 6);
    EXPECT_EQ(floor_value(-1.5), -2.0);
    EXPECT_EQ(truncate_value(-1.5), -1.0);
    EXPECT_EQ(sign_of(-0.0), 0);
    EXPECT_EQ(truth(true), -1);
}

}  // namespace
