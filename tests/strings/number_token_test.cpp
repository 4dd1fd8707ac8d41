// The shared number reader: the scanner in its three syntaxes, the integer converters and
// their limits, and the floating converters against correctly rounded references.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "runtime/strings/number_token.h"

namespace {

// The result of one scan: the status, the token and where the input was left.
struct Scanned {
    int32_t status;
    NumberToken token;
    size_t stopped_at;  // offset of the character that ended the scan
};

// A source that hands out one character per refill, as a file read byte by byte would.
struct Trickle {
    // The next byte to hand out. The window given to the scanner is always the one byte before it.
    const uint8_t* next;
    const uint8_t* last;
};
// Gives the source a one-byte window [next, next + 1) and advances. Returning false at the end of
// the text tells the scanner there is no more input.
bool trickle_refill(NumberSource& s) {
    Trickle& t = *static_cast<Trickle*>(s.context);
    if (t.next == t.last) return false;
    s.at = t.next;
    s.end = ++t.next;
    return true;
}

// With trickle set, the source starts with an empty window (at equals end), so even the first
// character arrives through a refill. stopped_at is still measured from the start of the text,
// because each window points into the same buffer.
Scanned scan(const std::string& text, NumberSyntax syntax, bool trickle = false) {
    Scanned r{};
    const uint8_t* first = reinterpret_cast<const uint8_t*>(text.data());
    Trickle t{first, first + text.size()};
    NumberSource source = number_source(first, first + text.size());
    if (trickle) {
        source = NumberSource{first, first, trickle_refill, &t, false};
    }
    r.status = scan_number(source, syntax, r.token);
    r.stopped_at = static_cast<size_t>(source.at - first);
    return r;
}

// The token's digits are taken by count, not by a terminating zero.
std::string digits_of(const NumberToken& t) { return std::string(t.digits, t.digit_count); }

// ---------------------------------------------------------------- the scanner

struct ScanCase {
    const char* text;
    int32_t status;
    const char* digits;
    // The power of ten of the first significant digit: "12" gives 1, "0.05" gives -2 and "-3.5E2"
    // gives 2. Radix tokens keep 0.
    int64_t exponent;
    bool negative;
    uint8_t radix;
    size_t stopped_at;
};

// In data syntax the whole item must be a number, ending at a comma or at the end of the text.
// Leading zeros are dropped and inner and trailing zeros kept ("000120.0300" gives "1200300"). A
// type suffix is consumed ("5%" stops at offset 2). An empty item, or a lone "-", still reads as
// an empty token, while a text with nothing at all is scan_nothing_left.
TEST(NumberScanner, DataItems) {
    const ScanCase cases[] = {
        {"12", scan_token_read, "12", 1, false, radix_decimal, 2},
        {"12,5", scan_token_read, "12", 1, false, radix_decimal, 2},
        {"-3.5E2", scan_token_read, "35", 2, true, radix_decimal, 6},
        {"0.05", scan_token_read, "5", -2, false, radix_decimal, 4},
        {".5", scan_token_read, "5", -1, false, radix_decimal, 2},
        {"100", scan_token_read, "100", 2, false, radix_decimal, 3},
        {"000120.0300", scan_token_read, "1200300", 2, false, radix_decimal, 11},
        {"1D-3", scan_token_read, "1", -3, false, radix_decimal, 4},
        {"+7e+0002", scan_token_read, "7", 2, false, radix_decimal, 8},
        {"5%", scan_token_read, "5", 0, false, radix_decimal, 2},
        {"5#,", scan_token_read, "5", 0, false, radix_decimal, 2},
        {"-0.0", scan_token_read, "", 0, false, radix_decimal, 4},
        {",", scan_token_read, "", 0, false, radix_decimal, 0},
        {"-", scan_token_read, "", 0, false, radix_decimal, 1},
        {"", scan_nothing_left, "", 0, false, radix_decimal, 0},
        {"&H1F", scan_token_read, "1F", 0, false, radix_hexadecimal, 4},
        {"&h00ff&,", scan_token_read, "ff", 0, false, radix_hexadecimal, 7},
        {"&O17", scan_token_read, "17", 0, false, radix_octal, 4},
        {"&B101", scan_token_read, "101", 0, false, radix_binary, 5},
        {"&H", scan_token_read, "", 0, false, radix_hexadecimal, 2},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.text);
        Scanned r = scan(c.text, NumberSyntax::data);
        ASSERT_EQ(r.status, c.status);
        EXPECT_EQ(digits_of(r.token), c.digits);
        EXPECT_EQ(r.token.exponent, c.exponent);
        EXPECT_EQ(r.token.negative, c.negative);
        EXPECT_EQ(r.token.radix, c.radix);
        EXPECT_EQ(r.stopped_at, c.stopped_at);
    }
    // Each of these breaks data syntax: a space, a character after a suffix, a second point or
    // exponent, a sign inside the digits, or a radix prefix without a valid letter or digit.
    const char* malformed[] = {"1 2", " 1", "5%3", "5%.", "1.2.3", "1E2E3", "1-2", "1E2.5",
                               "abc", "&", "&,", "&X1", "&H1G", "&O8", "&H1%2"};
    for (const char* text : malformed) EXPECT_EQ(scan(text, NumberSyntax::data).status, scan_malformed) << text;
}

TEST(NumberScanner, DataItemsWithTooManyDigits) {
    // A token holds 256 significant digits. The 257th, whether before the point, after it or in a
    // radix number, gives scan_too_many_digits.
    std::string digits256(256, '7');
    EXPECT_EQ(scan(digits256, NumberSyntax::data).status, scan_token_read);
    EXPECT_EQ(scan(digits256 + "7", NumberSyntax::data).status, scan_too_many_digits);
    EXPECT_EQ(scan("0." + digits256 + "1", NumberSyntax::data).status, scan_too_many_digits);
    EXPECT_EQ(scan("&H" + digits256 + "1", NumberSyntax::data).status, scan_too_many_digits);
    // Leading zeros are not digits; exponents keep 18 significant digits.
    EXPECT_EQ(scan(std::string(1000, '0') + "5", NumberSyntax::data).status, scan_token_read);
    // The exponent's leading zeros are skipped, leaving exactly 18 significant digits, which still
    // fit.
    EXPECT_EQ(scan("1E000123456789012345678", NumberSyntax::data).token.exponent, 123456789012345678);
    EXPECT_EQ(scan("1E1234567890123456789", NumberSyntax::data).status, scan_too_many_digits);
}

// A file field ends at the first character that does not fit and leaves it unread; the
// characters may come one refill at a time.
TEST(NumberScanner, FileFields) {
    // A file field skips leading spaces and stops at the first character that does not fit,
    // without consuming it. The suffix in "5%" is left at offset 1, a second point ends "1.2.3" at
    // offset 3, and "&Q7" consumes only the '&'. A field with no digits still reads as an empty
    // token, and only when the input is all blanks or nothing is the result scan_nothing_left.
    const ScanCase cases[] = {
        {"  42 , abc", scan_token_read, "42", 1, false, radix_decimal, 4},
        {"-1.5e3\r\n", scan_token_read, "15", 3, true, radix_decimal, 6},
        {"7", scan_token_read, "7", 0, false, radix_decimal, 1},
        {"5%", scan_token_read, "5", 0, false, radix_decimal, 1},
        {"1.2.3", scan_token_read, "12", 0, false, radix_decimal, 3},
        {"12abc", scan_token_read, "12", 1, false, radix_decimal, 2},
        {"&HFFz", scan_token_read, "FF", 0, false, radix_hexadecimal, 4},
        {"&Q7", scan_token_read, "", 0, false, radix_decimal, 1},
        {"abc", scan_token_read, "", 0, false, radix_decimal, 0},
        {"   ", scan_nothing_left, "", 0, false, radix_decimal, 3},
        {"", scan_nothing_left, "", 0, false, radix_decimal, 0},
    };
    // Each case runs on the whole buffer and again one byte per refill, with the same expected
    // results, so the scanner's state must carry across window boundaries.
    for (bool trickle : {false, true}) {
        for (const ScanCase& c : cases) {
            SCOPED_TRACE(std::string(c.text) + (trickle ? " (byte by byte)" : ""));
            Scanned r = scan(c.text, NumberSyntax::file, trickle);
            ASSERT_EQ(r.status, c.status);
            EXPECT_EQ(digits_of(r.token), c.digits);
            EXPECT_EQ(r.token.exponent, c.exponent);
            EXPECT_EQ(r.token.negative, c.negative);
            EXPECT_EQ(r.token.radix, c.radix);
            EXPECT_EQ(r.stopped_at, c.stopped_at);
        }
    }
    // Too many digits: the whole number is read before it is reported.
    Scanned r = scan(std::string(300, '1') + ",9", NumberSyntax::file);
    EXPECT_EQ(r.status, scan_too_many_digits);
    // The scan stops at the comma after the 300 digits, even though only 256 were kept.
    EXPECT_EQ(r.stopped_at, 300u);
    // A failed read is a malformed field.
    NumberSource failing{nullptr, nullptr, [](NumberSource& s) { return !(s.failed = true); }, nullptr, false};
    NumberToken token;
    EXPECT_EQ(scan_number(failing, NumberSyntax::file, token), scan_malformed);
}

TEST(NumberScanner, TextsKeepTheMagnitudeOfDigitsPastTheRoom) {
    // Text syntax skips spaces between digits. It keeps the first 256 digits but counts all 302
    // before the point, so the exponent is 301.
    Scanned r = scan(" 1 2" + std::string(300, '3') + ".55x", NumberSyntax::text);
    EXPECT_EQ(r.status, scan_token_read);
    EXPECT_EQ(r.token.digit_count, 256);
    EXPECT_EQ(r.token.exponent, 301);
    // The exponent keeps its first 18 digits and the scan stops at the nineteenth, at offset 20,
    // leaving that digit unread rather than reporting too many digits.
    r = scan("1e1234567890123456789", NumberSyntax::text);
    EXPECT_EQ(r.token.exponent, 123456789012345678);
    EXPECT_EQ(r.stopped_at, 20u);
}

// ---------------------------------------------------------------- integers

NumberToken data_token(const std::string& text) {
    // A scan failure is recorded but the token is still returned, so one bad text does not end the
    // whole table.
    Scanned r = scan(text, NumberSyntax::data);
    EXPECT_EQ(r.status, scan_token_read) << text;
    return r.token;
}

// Fractions round half away from zero: 2.5 gives 3, -2.5 gives -3, 0.5 gives 1 and -0.5 gives -1.
// The unsigned converter accepts -0.4 because it rounds to 0. Hexadecimal, octal and binary tokens
// are 64-bit patterns, so all ones reads as -1 signed and UINT64_MAX unsigned, and a 65th bit
// fails both.
TEST(TokenConverters, SignedAndUnsignedIntegers) {
    struct Case {
        const char* text;
        bool int64_ok;
        int64_t int64_value;
        bool uint64_ok;
        uint64_t uint64_value;
    } cases[] = {
        {"9223372036854775807", true, INT64_MAX, true, 9223372036854775807u},
        {"9223372036854775808", false, 0, true, 9223372036854775808u},
        {"-9223372036854775808", true, INT64_MIN, false, 0},
        {"-9223372036854775809", false, 0, false, 0},
        {"9223372036854775807.4", true, INT64_MAX, true, 9223372036854775807u},
        {"9223372036854775807.5", false, 0, true, 9223372036854775808u},
        {"-9223372036854775808.5", false, 0, false, 0},
        {"2.5", true, 3, true, 3},
        {"-2.5", true, -3, false, 0},
        {"0.05", true, 0, true, 0},
        {"0.5", true, 1, true, 1},
        {"-0.4", true, 0, true, 0},
        {"-0.5", true, -1, false, 0},
        {"-1", true, -1, false, 0},
        {"1E18", true, 1000000000000000000, true, 1000000000000000000u},
        {"1E19", false, 0, true, 10000000000000000000u},
        {"18446744073709551615", false, 0, true, UINT64_MAX},
        {"18446744073709551615.5", false, 0, false, 0},
        {"18446744073709551616", false, 0, false, 0},
        {"1E20", false, 0, false, 0},
        {"123.456E1", true, 1235, true, 1235},
        {"&HFFFFFFFFFFFFFFFF", true, -1, true, UINT64_MAX},
        {"&H10000000000000000", false, 0, false, 0},
        {"&O1777777777777777777777", true, -1, true, UINT64_MAX},
        {"&O2000000000000000000000", false, 0, false, 0},
        {"&B1111111111111111111111111111111111111111111111111111111111111111", true, -1, true, UINT64_MAX},
        {"&B11111111111111111111111111111111111111111111111111111111111111111", false, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        NumberToken t = data_token(c.text);
        // Both outputs start at 7, so each case shows whether the converter wrote a 0 on failure.
        int64_t s = 7;
        uint64_t u = 7;
        // A failed conversion gives 0.
        EXPECT_EQ(token_to_int64(t, s), c.int64_ok);
        EXPECT_EQ(s, c.int64_value);
        EXPECT_EQ(token_to_uint64(t, u), c.uint64_ok);
        EXPECT_EQ(u, c.uint64_value);
    }
}

// ---------------------------------------------------------------- floating values

TEST(TokenConverters, FloatBoundaries) {
    // The double range decides success. Values below the smallest subnormal round to 0 and
    // succeed, and values that round past DBL_MAX fail. The two 2.47…E-324 rows sit on either side
    // of half the smallest subnormal, so one rounds up to it and the other to zero. A radix token
    // is read as a signed 64-bit pattern, so &HFFFF…F is -1, and an octal token over 64 bits
    // fails.
    struct Case {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"1E-325", true, 0},
        {"-1E-400", true, 0},
        {"1.7976931348623157E308", true, DBL_MAX},
        {"1.79769313486231579999E308", true, DBL_MAX},
        {"1.7976931348623158E308", false, 0},
        {"1E309", false, 0},
        {"9.99E307", true, 9.99e307},
        {"4.9406564584124654E-324", true, 4.9406564584124654e-324},
        {"2.4703282292062328E-324", true, 4.9406564584124654e-324},
        {"2.4703282292062327E-324", true, 0},
        {"2.2250738585072011E-308", true, 2.2250738585072011e-308},
        {"&HFFFF", true, 65535},
        {"&HFFFFFFFFFFFFFFFF", true, -1},
        {"&O7777777777777777777777", false, 0},
        {"0", true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        long double v = 7;
        ASSERT_EQ(token_to_float(data_token(c.text), v), c.ok);
        if (c.ok) {
            EXPECT_EQ(v, static_cast<long double>(c.value));
            // A negative input that underflows, such as -1E-400, still gives +0.
            EXPECT_FALSE(std::signbit(v) && v == 0);
        }
    }
    // Single and extended precision: past the range infinite, below it zero.
    EXPECT_EQ(token_to_single(data_token("3.4028235E38")), FLT_MAX);
    // The single and extended converters return no status, so overflow shows as a signed infinity.
    EXPECT_EQ(token_to_single(data_token("-3.5E38")), -INFINITY);
    // These two texts lie just above and just below half the smallest single subnormal, so the
    // first rounds up to it and the second to zero.
    EXPECT_EQ(token_to_single(data_token("7.0064924E-46")), std::strtof("7.0064924E-46", nullptr));
    EXPECT_EQ(token_to_single(data_token("7.006492E-46")), 0.0f);
    EXPECT_EQ(token_to_extended(data_token("1E4000")), std::strtold("1E4000", nullptr));
    EXPECT_EQ(token_to_extended(data_token("1E5000")), INFINITY);
    EXPECT_EQ(token_to_extended(data_token("1E-5000")), 0);
    EXPECT_EQ(token_to_extended(data_token("0.1")), 0.1L);
}

// Extended values below the smallest normal one (about 3.36E-4932) are subnormal: they
// come out correctly rounded, down to the smallest (about 3.65E-4951), and only below
// half of that are they 0.
TEST(TokenConverters, SubnormalExtendedValues) {
    const long double smallest = std::numeric_limits<long double>::denorm_min();
    struct Case {
        const char* text;
        long double value;
    } cases[] = {
        {"1E-4940", 1E-4940L},
        {"-1E-4940", -1E-4940L},
        {"3.3621031431120935E-4932", 3.3621031431120935E-4932L},
        {"3.3621031431120934E-4932", 3.3621031431120934E-4932L},
        {"2.5E-4945", 2.5E-4945L},
        {"3.6451995318824746E-4951", smallest},
        {"1.9E-4951", smallest},
        {"1.8E-4951", 0},
        {"1E-4960", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        long double v = token_to_extended(data_token(c.text));
        EXPECT_EQ(v, c.value);
        // Each nonzero expectation is also checked against strtold on the same text.
        EXPECT_EQ(v, c.value == 0 ? 0 : std::strtold(c.text, nullptr));
        long double rounded = 7;
        // The rounding variant succeeds only in the cases whose result is nonzero, and rounded is
        // compared only then.
        EXPECT_EQ(token_round_extended(data_token(c.text), rounded), c.value != 0);
        if (c.value != 0) {
            EXPECT_EQ(rounded, c.value);
        }
    }
}

// Random decimal texts of up to 20 significant digits with exponents across the whole
// range, scanned and converted, against strtod and strtof.
TEST(TokenConverters, FloatsAreCorrectlyRounded) {
    // A fixed seed keeps the 200000 generated texts the same from run to run.
    std::mt19937_64 random(2024);
    // The text gets a random sign, 1 to 20 digits with a nonzero first digit, and a point before
    // the digit at index point, or none when point is 0. It ends with an exponent drawn from
    // [lowest, highest]. For example, 3 digits with point 1 and exponent -7 give "1.23E-7".
    auto text = [&](int lowest, int highest) {
        std::string t = random() % 2 ? "-" : "";
        int significant = 1 + static_cast<int>(random() % 20);
        int point = static_cast<int>(random() % (significant + 1));
        for (int i = 0; i < significant; ++i) {
            if (i == point && i > 0) t += '.';
            char d = static_cast<char>('0' + random() % 10);
            if (i == 0 && d == '0') d = '1';
            t += d;
        }
        int exponent = lowest + static_cast<int>(random() % static_cast<uint64_t>(highest - lowest + 1));
        return t + "E" + std::to_string(exponent);
    };
    // The first seventeen significant digits of DBL_MAX, compared with the token's digits when its
    // exponent is exactly 308.
    const char* limit = "17976931348623157";
    for (int i = 0; i < 200000; ++i) {
        std::string t = text(-345, 330);
        NumberToken token = data_token(t);
        long double v = 0;
        bool ok = token_to_float(token, v);
        bool past = token.exponent > 308 || (token.exponent == 308 && compare_token_digits(token, limit) > 0);
        ASSERT_EQ(ok, !past) << t;
        if (!ok) continue;
        double expected = std::strtod(t.c_str(), nullptr);
        if (expected == 0) expected = 0;  // the converter gives no negative zero
        ASSERT_EQ(static_cast<double>(v), expected) << t;

        // Single precision is checked on a narrower exponent range, around the float limits near
        // 10^38 and 10^-45.
        std::string s = text(-50, 40);
        ASSERT_EQ(token_to_single(data_token(s)), std::strtof(s.c_str(), nullptr)) << s;
    }
}

// A character that is not a digit of the given radix gives -1, and lowercase hexadecimal letters
// are accepted. A letter that names no radix gives radix_decimal.
TEST(DigitRules, RadixDigitsAndLetters) {
    EXPECT_EQ(radix_digit_value('f', radix_hexadecimal), 15);
    EXPECT_EQ(radix_digit_value('G', radix_hexadecimal), -1);
    EXPECT_EQ(radix_digit_value('7', radix_octal), 7);
    EXPECT_EQ(radix_digit_value('8', radix_octal), -1);
    EXPECT_EQ(radix_digit_value('2', radix_binary), -1);
    EXPECT_EQ(radix_digit_value('9', radix_decimal), 9);
    EXPECT_EQ(radix_digit_value('A', radix_decimal), -1);
    EXPECT_EQ(radix_of_letter('o'), radix_octal);
    EXPECT_EQ(radix_of_letter('x'), radix_decimal);
}

}  // namespace
