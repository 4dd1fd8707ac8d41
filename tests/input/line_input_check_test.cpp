// The checking side of line input: prefixed numbers, text_value, field splitting and the
// per-type checks of one field.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/input/line_input.h"
#include "runtime/core/flags.h"
#include "runtime/strings/basic_string.h"

namespace {

// Clears check_pending and takes pending_error with an exchange, so the error is both returned and
// cleared; each case then starts with no error left over from the one before.
int32_t take_error() {
    runtime_flags.check_pending.store(0);
    return runtime_flags.pending_error.exchange(0);
}

// ---------------------------------------------------------------- number_prefix_value

TEST(NumberPrefixValue, BasesDigitsAndLimits) {
    // Each case gives the kind that number_prefix_value must return and the value it must leave in
    // prefix_value. Kind 0 is a field with no letter after "&", 1 is &H, 2 is &O, 3 is &B and -1
    // is a rejected field: a bad letter, a bad digit, a space, or more than 64 significant bits.
    struct Case {
        const char* field;
        int32_t kind;
        // Octal limit, traced: "&O1777777777777777777777" is 22 digits with a leading 1, so 1 +
        // 21*3 = 64 bits and it is accepted. A leading 2 needs 2 + 63 = 65 bits, so it is
        // rejected.
        uint64_t value;
    } cases[] = {
        {"12", 0, 0},
        {"&", 0, 0},
        {"&H", 1, 0},
        {"&hff", 1, 255},
        {"&HfF", 1, 255},
        {"&o17", 2, 15},
        {"&B101", 3, 5},
        {"&HFFFFFFFFFFFFFFFF", 1, ~uint64_t{0}},
        {"&H0000000000000000001", 1, 1},        // leading zeros are not significant
        {"&H10000000000000000", -1, 0},         // 17 significant digits
        {"&O1777777777777777777777", 2, ~uint64_t{0}},
        {"&O2000000000000000000000", -1, 0},    // 22 octal digits, the first above 1
        {"&B1111111111111111111111111111111111111111111111111111111111111111", 3, ~uint64_t{0}},
        {"&B11111111111111111111111111111111111111111111111111111111111111111", -1, 0},
        {"&G1", -1, 0},
        {"&H1G", -1, 0},
        {"&O8", -1, 0},
        {"&B2", -1, 0},
        {"&H 1", -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(number_prefix_value(std::string_view(c.field)), c.kind);
        // prefix_value is checked even for kinds 0 and -1, where it must be 0.
        EXPECT_EQ(prefix_value, c.value);
    }
}

// ---------------------------------------------------------------- text_value

TEST(TextValue, ReadsTheNumberAtTheStart) {
    // Spaces anywhere are skipped ("9 . 5" gives 9.5), a comma or a second point ends the number,
    // and D works as an exponent letter. A sign before "&" gives 0, and a full 64-bit &H value
    // reads as signed, so "&HFFFFFFFFFFFFFFFF" gives -1.
    struct Case {
        const char* text;
        long double value;
    } cases[] = {
        {" 12 34", 1234},
        {"1,5", 1},
        {"-1.5e3", -1500},
        {"15E-3", 0.015L},
        {".5", 0.5L},
        {"1D2", 100},
        {"1.2.3", 1.2L},
        {"abc", 0},
        {"", 0},
        {"-&H1", 0},
        {"&HFF", 255},
        {"&HFFFFFFFFFFFFFFFF", -1},
        {"&H", 0},
        {"&HZ", 0},
        {"&O17x", 15},
        {"&b101 1", 5},
        {"+7", 7},
        {"0.000125", 0.000125L},
        {"-0", 0},
        {"1e+2", 100},
        {"2E", 2},
        {"123456789012345678", 123456789012345678.0L},
        {"12345678901234567890", 12345678901234567890.0L},
        {"9 . 5", 9.5L},
        {"1e0000000000000000000002", 100},       // leading exponent zeros are dropped
        {"1e-1234567890123456789", 0},           // 18 exponent digits kept: far below the range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        long double v = text_value(std::string_view(c.text));
        // The allowed error is 1e-15 of the expected value, so an expected 0 must match exactly.
        // The comparison goes through double, so digits past double precision are not checked.
        EXPECT_NEAR(static_cast<double>(v), static_cast<double>(c.value),
                    std::fabs(static_cast<double>(c.value)) * 1e-15);
        // Reading any of these texts, including the empty and the non-numeric ones, must record no
        // error.
        EXPECT_EQ(take_error(), 0);
    }
}

// These are the three fields that number_prefix_value rejects for having too many digits. Here
// text_value gives 0 and records error 6.
TEST(TextValue, TooManyPrefixedDigitsOverflow) {
    const char* texts[] = {"&H10000000000000000", "&O2000000000000000000000",
                           "&B11111111111111111111111111111111111111111111111111111111111111111"};
    for (const char* t : texts) {
        SCOPED_TRACE(t);
        EXPECT_EQ(text_value(std::string_view(t)), 0);
        EXPECT_EQ(take_error(), 6);
    }
}

// With error 5 already pending, text_value gives 0 and leaves that error as it is; it is neither
// replaced nor cleared.
TEST(TextValue, DoesNothingWhileAnErrorIsPending) {
    uint32_t mark = temporary_mark();
    runtime_flags.pending_error = 5;
    BasicString* s = string_from_text("12", 2);
    EXPECT_EQ(text_value(s), 0);
    EXPECT_EQ(take_error(), 5);
    // Releasing to the mark frees the temporary string made by string_from_text.
    release_temporaries(mark, 0);
}

TEST(TextValue, VeryLongTextsKeepTheFirstDigits) {
    // 10,000 digits in the fraction: only the first 256 are used.
    std::string fraction = "0." + std::string(10000, '3');
    EXPECT_NEAR(static_cast<double>(text_value(fraction)), 1.0 / 3.0, 1e-15);

    // 4,000 integer digits: the digits past 256 still give the magnitude.
    std::string integer = "25" + std::string(3998, '7');
    // "25" followed by 3998 sevens is 4000 digits, about 2.5778e3999. Its log10 is 3999.41128,
    // against 3999 + log10(2.58) = 3999.41162, so the difference of about 0.0003 is inside the
    // 1e-3 allowed.
    long double v = text_value(integer);
    EXPECT_NEAR(static_cast<double>(std::log10(v)), 3999 + std::log10(2.58), 1e-3);

    // Below the smallest normal extended value the value is subnormal, not 0.
    EXPECT_EQ(text_value("1e-4940"), 1e-4940L);
    // The fraction's four places and the exponent add up: 0.0001e-4936 is 1e-4940.
    EXPECT_EQ(text_value("-0.0001e-4936"), -1e-4940L);

    // 10,000 integer digits are past the range of extended precision.
    EXPECT_TRUE(std::isinf(text_value(std::string(10000, '9'))));
    // Leading zeros of any count are not digits at all.
    EXPECT_EQ(text_value("-" + std::string(10000, '0') + "42"), -42);
    // Neither infinity nor a subnormal result records an error.
    EXPECT_EQ(take_error(), 0);
}

// ---------------------------------------------------------------- fields

TEST(SplitLastField, QuotesCommasAndWholeLines) {
    // The count is the number of fields the line must have, and the line is valid only when it has
    // exactly that many: "a,b" fails with 1 and "a,b,c" fails with 2. In every valid case index
    // comes back equal to the count. Quotes are stripped only from a field that starts with one: a
    // missing closing quote takes the rest of the line, and anything after a closing quote makes
    // the line invalid. In whole-line mode the entire line is one field, commas and quotes
    // included.
    struct Case {
        const char* line;
        bool whole_line;
        int32_t count;
        bool valid;
        int32_t index;
        const char* field;
    } cases[] = {
        {"", false, 1, true, 1, ""},
        {" a b ", false, 1, true, 1, " a b "},
        {"a,b", false, 1, false, 0, ""},
        {"a,b", false, 2, true, 2, "b"},
        {"a,", false, 2, true, 2, ""},
        {"a,b,c", false, 2, false, 0, ""},
        {"\"a,b\"", false, 1, true, 1, "a,b"},
        {"\"a,b", false, 1, true, 1, "a,b"},
        {"\"a\"b", false, 1, false, 0, ""},
        {"\"a\"\"", false, 1, false, 0, ""},
        {"\"a\",\"b", false, 2, true, 2, "b"},
        {"a\"b\"", false, 1, true, 1, "a\"b\""},   // a quote inside a field is a character
        {" \"a", false, 1, true, 1, " \"a"},
        {"a,\"b\",c", true, 1, true, 1, "a,\"b\",c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        int32_t index = 0;
        std::string field;
        ASSERT_EQ(split_last_field(c.line, c.whole_line, c.count, index, field), c.valid);
        // On an invalid line the outputs are not checked.
        if (!c.valid) continue;
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(field, c.field);
    }
}

TEST(WholeLineMode, OnlyForAStringFirstVariable) {
    // Whole-line mode needs both the string flag and the whole-line flag. The flag alone, or with
    // an integer size such as 16, is not enough.
    EXPECT_TRUE(whole_line_mode(input_type_string | input_type_whole_line));
    EXPECT_FALSE(whole_line_mode(input_type_string));
    EXPECT_FALSE(whole_line_mode(input_type_whole_line | 16));
}

// One field checked into a fresh variable of every integer type: accepted or not, and the
// bits stored.
TEST(CheckField, Integers) {
    // The low nine bits of a type give the size in bits (0x1FF also covers 256), and
    // input_type_unsigned marks unsigned. Both an empty field and a lone "-" are accepted as 0 for
    // signed types. Leading zeros, "+", spaces and a "-" in an unsigned field are all rejected. A
    // prefixed field stores its raw bits, so "&HFFFF" in 16 bits reads back as -1.
    constexpr uint32_t u = input_type_unsigned;
    struct Case {
        uint32_t type;
        const char* field;
        bool valid;
        int64_t value;
    } cases[] = {
        {16, "", true, 0},
        {16, "32767", true, 32767},
        {16, "32768", false, 0},
        {16, "-32768", true, -32768},
        {16, "-32769", false, 0},
        {16, "-", true, 0},
        {16, "0", true, 0},
        {16, "-0", true, 0},
        {16, "00", false, 0},
        {16, "07", false, 0},
        {16, "-01", false, 0},
        {16, "12a", false, 0},
        {16, " 1", false, 0},
        {16, "+1", false, 0},
        {16, "&", true, 0},
        {16, "&H", true, 0},
        {16, "&HFFFF", true, -1},
        {16, "&H00FF", true, 255},
        {16, "&H000FF", false, 0},     // more characters than "&H" and four digits
        {16, "&H10000", false, 0},
        {16, "&h7f", true, 127},
        {16, "&O177777", true, -1},
        {16, "&O200000", false, 0},
        {16, "&B1111111111111111", true, -1},
        {16, "&B11111111111111111", false, 0},
        {16, "&X1", false, 0},
        {8, "127", true, 127},
        {8, "128", false, 0},
        {8, "-128", true, -128},
        {8, "&HFF", true, -1},
        {8, "&O377", true, -1},
        {8, "&O777", false, 0},
        {8 | u, "255", true, 255},
        {8 | u, "256", false, 0},
        {8 | u, "-", false, 0},
        {8 | u, "-1", false, 0},
        {16 | u, "65535", true, 65535},
        {16 | u, "65536", false, 0},
        {32, "2147483647", true, 2147483647},
        {32, "2147483648", false, 0},
        {32, "-2147483648", true, -2147483648LL},
        {32, "&HFFFFFFFF", true, -1},
        {32, "&O37777777777", true, -1},
        {32, "&O40000000000", false, 0},
        {32 | u, "4294967295", true, 4294967295LL},
        {32 | u, "4294967296", false, 0},
        {32, "99999999999999999999999", false, 0},
        {64, "9223372036854775807", true, INT64_MAX},
        {64, "9223372036854775808", false, 0},
        {64, "-9223372036854775808", true, INT64_MIN},
        {64, "-9223372036854775809", false, 0},
        {64, "&HFFFFFFFFFFFFFFFF", true, -1},
        {64, "&H10000000000000000", false, 0},
        {64 | u, "18446744073709551615", true, -1},
        {64 | u, "18446744073709551616", false, 0},
        {64 | u, "99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type & 0x1FF) + ((c.type & u) ? "u " : " ") + c.field);
        // A guard after the variable shows that only the variable's bytes are written.
        struct {
            int64_t variable;
            int64_t guard;
        } storage{0x5A5A5A5A5A5A5A5ALL, 0x5A5A5A5A5A5A5A5ALL};
        bool valid = check_field(c.field, c.type, &storage.variable);
        EXPECT_EQ(valid, c.valid);
        // The variable's size in bytes, for example 16 / 8 = 2.
        uint32_t bytes = (c.type & 0x1FF) / 8;
        int64_t stored = 0;
        std::memcpy(&stored, &storage.variable, bytes);
        if (bytes < 8) {
            // Sign-extend what was stored in the variable's size.
            int shift = 64 - static_cast<int>(bytes) * 8;
            // Worked example, 16-bit "&HFFFF": stored is 0xFFFF and the shift is 48. The left
            // shift then the arithmetic right shift give -1.
            stored = static_cast<int64_t>(static_cast<uint64_t>(stored) << shift) >> shift;
            // Worked example, 8-bit unsigned "255": sign extension gives -1, and masking with 0xFF
            // brings it back to 255.
            if (c.type & u) stored = static_cast<int64_t>(static_cast<uint64_t>(stored) & ((uint64_t{1} << (bytes * 8)) - 1));
        }
        if (c.valid) EXPECT_EQ(stored, c.value);
        else EXPECT_EQ(storage.variable, 0x5A5A5A5A5A5A5A5ALL);
        // The guard must survive every case, even a 64-bit write.
        EXPECT_EQ(storage.guard, 0x5A5A5A5A5A5A5A5ALL);
    }
}

TEST(CheckField, FloatingPoint) {
    constexpr uint32_t single = input_type_float | 32;
    constexpr uint32_t dbl = input_type_float | 64;
    constexpr uint32_t ext = input_type_float | 256;
    // "0." then 43 zeros then "1" is 1e-44 and is accepted for single, and 43 zeros alone give 0.
    // A 44th zero makes the field invalid.
    const std::string zeros43(43, '0');
    // "0." then 322 zeros then "5" is 5e-323, which double accepts.
    const std::string zeros322(322, '0');
    struct Case {
        uint32_t type;
        std::string field;
        bool valid;
        // These cases show the rules: D is an exponent only for double and extended, and a zero
        // before digits, before an exponent, or leading an exponent is rejected. Single allows
        // eight significant digits after a point and double sixteen. The range ends are strict:
        // single takes 3.402823E38 but not 3.4028239E38, and it takes 1.401298E-45 and 1.5E-45 but
        // not 1.4E-45.
        double value;
    } cases[] = {
        {single, "", true, 0},
        {single, "-", true, 0},
        {single, ".", true, 0},
        {single, "-.", true, 0},
        {single, "0", true, 0},
        {single, "0.5", true, 0.5},
        {single, ".5", true, 0.5},
        {single, "05", false, 0},
        {single, "00.5", false, 0},
        {single, "1.5", true, 1.5},
        {single, "-2.25", true, -2.25},
        {single, "1.", true, 1},
        {single, "1e", true, 1},
        {single, "1e-", true, 1},
        {single, "1E+3", true, 1000},
        {single, "1.E5", true, 1e5},
        {single, "2.5e-3", true, 0.0025f},
        {single, ".5E3", true, 500},
        {single, "0E5", false, 0},
        {single, "0.E5", false, 0},
        {single, "0.0E", false, 0},
        {single, ".E", false, 0},
        {single, "1E05", false, 0},
        {single, "1E0", true, 1},
        {single, "1e5e", false, 0},
        {single, "1.2.", false, 0},
        {single, "1a", false, 0},
        {single, "1D5", false, 0},
        {single, "1d5", false, 0},
        {single, "&HFF", true, 255},
        {single, "&HFFFFFFFFFFFFFFFF", true, -1},
        {single, "&HG", false, 0},
        {single, "1.2345678", true, 1.2345678f},
        {single, "1.23456789", false, 0},          // nine significant digits
        {single, "123456789", true, 123456789.0f}, // no fraction: no digit limit
        {single, "0." + zeros43 + "1", true, 1e-44f},
        {single, "0." + zeros43, true, 0},
        {single, "0." + zeros43 + "0", false, 0},  // 44 leading zeros
        {single, "1E38", true, 1e38f},
        {single, "3.402823E38", true, 3.402823e38f},
        {single, "3.402824E38", false, 0},
        {single, "4E38", false, 0},
        {single, "1E39", false, 0},
        {single, "3.4028239E38", false, 0},        // within the limit's digits, past the range
        {single, "1.401298E-45", true, 1.401298e-45f},
        {single, "1.4E-45", false, 0},
        {single, "1.5E-45", true, 1.5e-45f},
        {single, "1E-44", true, 1e-44f},
        {single, "1E-46", false, 0},
        {dbl, "1D5", true, 1e5},
        {dbl, "1d-2", true, 0.01},
        {dbl, "1.797693E308", true, 1.797693e308},
        {dbl, "1.7976931E308", true, 1.7976931e308},
        {dbl, "1.7976932E308", false, 0},
        {dbl, "1.7976931999E308", false, 0},       // within the limit's digits, past the range
        {dbl, "1E309", false, 0},
        {dbl, "4.940656E-324", true, 4.940656e-324},
        {dbl, "4.9E-324", false, 0},
        {dbl, "5E-324", true, 5e-324},
        {dbl, "1E-325", false, 0},
        {dbl, "0." + zeros322 + "5", true, 5e-323},
        {dbl, "0." + zeros322 + "0", false, 0},
        {dbl, "1.234567890123456", true, 1.234567890123456},
        {dbl, "1.2345678901234567", false, 0},
        {ext, "1D300", true, 1e300},
        {ext, "1.23456789012345678901234", true, 1.2345678901234568},
        {ext, "1E400", false, 0},                   // read through a double
        {ext, "1E-400", false, 0},
        {ext, "-", true, 0},
    };
    // The size picks a variable of the matching width. Its start value of -7 shows that every
    // valid field, empty ones included, overwrites it.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type & 0x1FF) + " " + c.field.substr(0, 60));
        if ((c.type & 0x1FF) == 32) {
            float v = -7.0f;
            ASSERT_EQ(check_field(c.field, c.type, &v), c.valid);
            if (c.valid) {
                EXPECT_EQ(v, static_cast<float>(c.value));
                // A valid single never holds negative zero, so "-" and "-." store +0.
                EXPECT_FALSE(std::signbit(v) && v == 0);
            }
        } else if ((c.type & 0x1FF) == 64) {
            double v = -7.0;
            ASSERT_EQ(check_field(c.field, c.type, &v), c.valid);
            if (c.valid) {
                EXPECT_EQ(v, c.value);
            }
        } else {
            long double v = -7.0L;
            ASSERT_EQ(check_field(c.field, c.type, &v), c.valid);
            if (c.valid) {
                // Extended results must equal the double value widened, so "1D300" must be exactly
                // (long double)1e300.
                EXPECT_EQ(v, static_cast<long double>(c.value));
            }
        }
    }
}

TEST(CheckField, Strings) {
    BasicString* s = string_new(0, false);
    // A string variable takes the field as it stands, spaces included, and an empty field gives
    // length 0.
    EXPECT_TRUE(check_field(" 3 ", input_type_string, s));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s->chars), static_cast<size_t>(s->length)), " 3 ");
    EXPECT_TRUE(check_field("", input_type_string, s));
    EXPECT_EQ(s->length, 0);
    string_free(s);

    // A fixed-length string takes a field as long as itself, padded with spaces.
    char buffer[5] = {'x', 'x', 'x', 'x', '!'};
    // The string covers only the first four bytes; the fifth byte, '!', shows that nothing past
    // the string's length is written.
    BasicString* fixed = string_over_memory(reinterpret_cast<uint8_t*>(buffer), 4, false);
    EXPECT_TRUE(check_field("ab", input_type_string, fixed));
    EXPECT_EQ(std::string(buffer, 5), "ab  !");
    EXPECT_TRUE(check_field("abcd", input_type_string, fixed));
    EXPECT_FALSE(check_field("abcde", input_type_string, fixed));
    // "abcde" is longer than the fixed string and is rejected, and the buffer still holds "abcd"
    // from the case before.
    EXPECT_EQ(std::string(buffer, 5), "abcd!");
    string_free(fixed);
}

}  // namespace
