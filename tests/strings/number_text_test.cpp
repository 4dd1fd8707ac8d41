/*
 * Checks the runtime's conversion of numbers to text. Fixed tables cover single, double and
 * extended values, the integer widths, infinity and NaN, and where a result lives in the string
 * store. Randomized runs then compare the double and single conversions with an independent
 * formatter built on std::to_chars and with a set of shape checks. Every conversion returns a
 * temporary string, and take copies its text and releases it before the next call. The tables show
 * the rules: a leading space or minus, no zero before the point, seven or sixteen significant
 * digits, and fixed form only within a range of exponents.
 */
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>

#include "runtime/strings/number_text.h"
#include "string_test_support.h"

namespace {

using NumberText = StringStoreTest;

// Every conversion hands back a fresh temporary; the texts are compared and released.
std::string take(BasicString* s) {
    // A conversion that returned a variable instead of a temporary would fail here, even when its
    // text is right.
    EXPECT_TRUE(s->is_temporary);
    std::string text = text_of(s);
    // The text is copied into a std::string first, so the result does not depend on the released
    // string.
    release_temporaries(1, 0);
    return text;
}

// A positive value or zero gets a leading space where the minus would go, and -0.0 prints as " 0".
// Seven significant digits are kept: 12345678 rounds to 1.234568, and because that needs exponent
// 7 the E form is used. The fixed form reaches down to .0000001, but 1E-08 switches to E.
TEST_F(NumberText, SinglePrecision) {
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        {0.0f,          " 0"},
        {-0.0f,         " 0"},
        {1.0f,          " 1"},
        {-1.0f,         "-1"},
        {0.5f,          " .5"},
        {-0.5f,         "-.5"},
        {0.1f,          " .1"},
        {123.456f,      " 123.456"},
        {1234567.0f,    " 1234567"},
        {10000000.0f,   " 1E+07"},
        {12345678.0f,   " 1.234568E+07"},
        {0.0000001f,    " .0000001"},
        {0.00000001f,   " 1E-08"},
        {0.000012345f,  " 1.2345E-05"},
        {-0.0025f,      "-.0025"},
        {3.402823E+38f, " 3.402823E+38"},
    };
    // The count guards the table, so a dropped row is a compile error rather than a silently
    // smaller test.
    static_assert(std::size(cases) == 16);
    for (const Case& c : cases) EXPECT_EQ(take(single_to_text(c.value)), c.text) << c.value;
}

// Doubles show sixteen digits: 1/3 gives sixteen threes, and 0.1 + 0.2 (0.30000000000000004)
// rounds to .3000000000000000 and loses its zeros. 1E+15 is still written out, while 1E+16 and
// 1E-17 take the D form.
TEST_F(NumberText, DoublePrecision) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {1.0 / 3,                                 " .3333333333333333"},
        {2.0 / 3,                                 " .6666666666666666"},
        {0.1 + 0.2,                               " .3"},
        {0.7 + 0.1 + 0.1 + 0.1,                   " 1"},
        {0.09999999999999999,                     " .1"},
        {9.999999999999999E+20,                   " 1D+21"},
        {1E+15,                                   " 1000000000000000"},
        {1E+16,                                   " 1D+16"},
        {123456789012345.6,                       " 123456789012345.6"},
        {1E-16,                                   " .0000000000000001"},
        {1E-17,                                   " 1D-17"},
        {12345678901234567.0,                     " 1.234567890123457D+16"},
        {-1E+100,                                 "-1D+100"},
        {std::numeric_limits<double>::max(),      " 1.797693134862316D+308"},
        {std::numeric_limits<double>::denorm_min(), " 4.940656458412465D-324"},
        {0.0,                                     " 0"},
        {-0.0,                                    " 0"},
        {-2.5,                                    "-2.5"},
    };
    static_assert(std::size(cases) == 18);
    // The sum really lies below 1, so its " 1" row tests the fifteen-digit rounding and not an
    // exact one.
    ASSERT_LT(0.7 + 0.1 + 0.1 + 0.1, 1.0);
    for (const Case& c : cases) EXPECT_EQ(take(double_to_text(c.value)), c.text) << c.value;
    // Extended values come out like doubles: sixteen digits and the letter D.
    EXPECT_EQ(take(long_double_to_text(1.0L / 3)), " .3333333333333333");
    EXPECT_EQ(take(long_double_to_text(-1E+100L)), "-1D+100");
}

// The most negative value of each width prints in full with no overflow, and non-negative values
// keep the leading space.
TEST_F(NumberText, Integers) {
    EXPECT_EQ(take(int64_to_text(0)), " 0");
    EXPECT_EQ(take(int64_to_text(-5)), "-5");
    EXPECT_EQ(take(int64_to_text(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(take(int64_to_text(std::numeric_limits<int64_t>::max())), " 9223372036854775807");
    EXPECT_EQ(take(int32_to_text(std::numeric_limits<int32_t>::min())), "-2147483648");
    EXPECT_EQ(take(int32_to_text(42)), " 42");
    EXPECT_EQ(take(int16_to_text(-32768)), "-32768");
    EXPECT_EQ(take(int8_to_text(-128)), "-128");
    EXPECT_EQ(take(int8_to_text(127)), " 127");
    EXPECT_EQ(take(uint64_to_text(std::numeric_limits<uint64_t>::max())), " 18446744073709551615");
    EXPECT_EQ(take(uint64_to_text(0)), " 0");
    EXPECT_EQ(take(uint32_to_text(4294967295u)), " 4294967295");
    EXPECT_EQ(take(uint16_to_text(65535)), " 65535");
    EXPECT_EQ(take(uint8_to_text(255)), " 255");
}

TEST_F(NumberText, InfinityAndNotANumberKeepTheSignPosition) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(take(double_to_text(inf)), " inf");
    EXPECT_EQ(take(double_to_text(-inf)), "-inf");
    EXPECT_EQ(take(double_to_text(nan)), " nan");
    // A NaN with its sign bit set still gets the space, so the minus is kept only for infinity.
    EXPECT_EQ(take(double_to_text(-nan)), " nan");
    EXPECT_EQ(take(single_to_text(static_cast<float>(-inf))), "-inf");
    EXPECT_EQ(take(single_to_text(static_cast<float>(nan))), " nan");
    // Beyond the double range an extended value rounds to infinity.
    EXPECT_EQ(take(long_double_to_text(1E+400L)), " inf");
}

// The result must be an ordinary temporary, so it is released by the usual mark-based release.
TEST_F(NumberText, ResultsAreOrdinaryTemporariesOfTheStore) {
    uint32_t mark = temporary_mark();
    BasicString* s = double_to_text(0.5);
    EXPECT_FALSE(s->is_read_only || s->is_fixed || s->in_conventional);
    // The new string takes the index temporary_mark reported, so releasing from mark frees it.
    EXPECT_EQ(s->temp_index, mark);
    // The requested 32 characters and their spare bytes stay reserved behind the text.
    EXPECT_EQ(string_store.heap.fill_mark, 32u + 32u);
    release_temporaries(mark, 0);
}

// ---------------------------------------------------------------- randomized check

// An independent reading of the rules, from correctly rounded digits (std::to_chars)
// instead of the formatted conversions the runtime uses.
struct Digits {
    std::string significant;  // without trailing zeros; empty for zero
    // The power of ten of the first significant digit, read from the "e" part of the scientific
    // form, so 123.4 gives 2 and 0.05 gives -2.
    int exponent = 0;
};

// Builds a scientific form with digits significant digits: to_chars is given digits - 1 decimals
// after the single leading digit. For 123.456 with 7 digits this is "1.234560e+02", giving
// significant "1234560" and exponent 2. Trailing zeros are kept here.
Digits round_to(double magnitude, int digits) {
    char text[64];
    auto r = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, digits - 1);
    std::string all(text, r.ptr);
    size_t e = all.find('e');
    Digits d;
    // atoi accepts the explicit sign, so "+02" gives 2 and "-08" gives -8.
    d.exponent = std::atoi(all.c_str() + e + 1);
    for (size_t i = 0; i < e; ++i) {
        if (all[i] != '.') d.significant += all[i];
    }
    return d;
}

// Example, 12345678.0f as a single: round_to gives "1234568" with exponent 7. The fixed test needs
// e <= 6, so the E form follows: mantissa "1.234568", exponent "07", giving " 1.234568E+07".
std::string expected_text(double x, bool single) {
    if (std::isnan(x)) return " nan";
    if (std::isinf(x)) return x < 0 ? "-inf" : " inf";
    // Negative zero fails x != 0 and so gets the space.
    std::string sign = std::signbit(x) && x != 0 ? "-" : " ";
    int digits = single ? 7 : 16;
    // round_to keeps trailing zeros, so significant has exactly digits characters here. The
    // sixteenth character tested below therefore exists even for zero.
    Digits d = round_to(std::fabs(x), digits);
    // Double precision: a sixteenth digit 9 means the value is shown to fifteen digits.
    if (!single && d.significant[15] == '9') d = round_to(std::fabs(x), 15);
    while (!d.significant.empty() && d.significant.back() == '0') d.significant.pop_back();
    // Zero has no significant digits left once its zeros are stripped.
    if (d.significant.empty()) return " 0";
    int count = static_cast<int>(d.significant.size());
    int e = d.exponent;
    // The fixed form needs the first digit at most at 10^6 (10^15 for double) and the last digit
    // no lower than 10^-8 (10^-17). For 0.0000001: e = -7 and count = 1, so e - count = -8 and the
    // fixed form is kept. For 1E-08 the difference is -9.
    bool fixed = single ? (e <= 6 && e - count >= -8) : (e <= 15 && e - count >= -17);
    if (fixed) {
        // The value itself rounded to the decimals its digits need: with no decimals a
        // whole number shows all its digits, even past the fifteen-digit rounding.
        char text[64];
        // The decimals are the digits after the point: for 0.0025, count 2 and e = -3 give 4
        // decimals and "0.0025".
        auto r = std::to_chars(text, text + sizeof text, std::fabs(x), std::chars_format::fixed,
                               std::max(count - e - 1, 0));
        std::string number(text, r.ptr);
        // Only a magnitude below one starts with '0', and that zero is dropped, as in ".0025".
        if (number[0] == '0') number.erase(0, 1);
        return sign + number;
    }
    std::string mantissa = d.significant.substr(0, 1);
    if (count > 1) mantissa += "." + d.significant.substr(1);
    char exponent[8];
    // The exponent takes at least two digits, and three once it passes 99, as in 1D+100.
    std::snprintf(exponent, sizeof exponent, std::abs(e) <= 99 ? "%02d" : "%03d", std::abs(e));
    // E marks single precision and D double, as in the runtime's tables.
    return sign + mantissa + (single ? "E" : "D") + (e < 0 ? "-" : "+") + exponent;
}

// Properties any correct text has, checked apart from the reading above.
void check_shape(const std::string& text, double x, bool single) {
    // Every result is at least a sign position and one character.
    ASSERT_GE(text.size(), 2u);
    EXPECT_TRUE(text[0] == ' ' || text[0] == '-') << text;
    if (text == " 0") return;
    EXPECT_NE(text[1], '0') << text;  // ' .5', never ' 0.5'
    size_t letter = text.find(single ? 'E' : 'D');
    std::string mantissa = text.substr(0, letter);
    if (mantissa.find('.') != std::string::npos) {
        EXPECT_NE(mantissa.back(), '0') << text;
        EXPECT_NE(mantissa.back(), '.') << text;
    }
    std::string number = text;
    // strtod reads only 'e' or 'E', so a D exponent is turned into 'e' before reading the text
    // back.
    if (letter != std::string::npos) number[letter] = 'e';
    double back = std::strtod(number.c_str(), nullptr);
    // Within half a unit of the last digit the type shows (15 digits for double).
    double unit = std::pow(10.0, std::floor(std::log10(std::fabs(x))) - (single ? 6 : 14));
    EXPECT_LE(std::fabs(back - x), unit * 0.5 * (1 + 1e-9) + std::fabs(x) * 1e-16) << text << " for " << x;
}

// Picks one of five generators, so each kind of hard case makes up about a fifth of the draws.
double random_double(std::mt19937_64& rng) {
    switch (rng() % 5) {
        case 0: {  // any finite bit pattern
            double x;
            do {
                uint64_t bits = rng();
                std::memcpy(&x, &bits, sizeof x);
            } while (!std::isfinite(x));
            return x;
        }
        case 1:  // spread over the magnitudes where both forms occur
            // A log-uniform magnitude from 10^-22 to 10^22 with a random sign, spanning both sides
            // of each switch between fixed and exponent form.
            return std::pow(10.0, std::uniform_real_distribution<double>(-22, 22)(rng)) * (rng() % 2 ? 1 : -1);
        case 2: {  // short decimals, and sums of them with their binary noise
            double a = static_cast<double>(rng() % 100000) / std::pow(10.0, static_cast<double>(rng() % 20));
            double b = static_cast<double>(rng() % 1000) / std::pow(10.0, static_cast<double>(rng() % 6));
            return rng() % 2 ? a : a + b;
        }
        case 3: {  // just beside a power of ten
            // A power of ten from 10^-25 to 10^24, then moved zero to four steps toward zero or
            // toward 1e300. This lands just below or above the digit boundary, where a carry such
            // as .9999…→1 happens.
            double p = std::pow(10.0, static_cast<double>(static_cast<int>(rng() % 50) - 25));
            int steps = static_cast<int>(rng() % 5);
            for (int i = 0; i < steps; ++i) p = std::nextafter(p, rng() % 2 ? 0.0 : 1e300);
            return p;
        }
        default:  // whole numbers around the sixteen-digit limit
            // Whole numbers below 10^17, crossing the sixteen-digit limit where the D form starts.
            return static_cast<double>(rng() % 100000000000000000ull);
    }
}

TEST_F(NumberText, RandomDoublesFollowTheRules) {
    // A fixed seed makes every run draw the same values, so a failure can be repeated.
    std::mt19937_64 rng(41);
    for (int i = 0; i < 200000; ++i) {
        double x = random_double(rng);
        std::string text = take(double_to_text(x));
        ASSERT_EQ(text, expected_text(x, false)) << "value " << x;
        check_shape(text, x, false);
        // The run stops at the first failing value rather than reporting up to 200000 of them.
        if (HasFailure()) return;
    }
}

TEST_F(NumberText, RandomSinglesFollowTheRules) {
    std::mt19937_64 rng(43);
    for (int i = 0; i < 200000; ++i) {
        float x = static_cast<float>(random_double(rng));
        // Large doubles become infinite as floats. Those are covered by the infinity test and
        // skipped here.
        if (!std::isfinite(x)) continue;
        std::string text = take(single_to_text(x));
        ASSERT_EQ(text, expected_text(x, true)) << "value " << x;
        check_shape(text, x, true);
        if (HasFailure()) return;
    }
}

}  // namespace
