// PRINT USING: every field kind with positive, negative and zero values, rounding carries,
// overflow, very large and very small values, string fields and literal text, a format
// reused by a list of values, and the errors.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/strings/print_using.h"
#include "string_test_support.h"

namespace {

using PrintUsing = StringStoreTest;

// Selects which using_ entry point place calls. Each kind reads only its own field of Value.
enum class Kind { int64, uint64, single, dbl, extended, string };

// The positional initializers in the helpers below fill number, integer, unsigned_integer or text
// in that order.
struct Value {
    Kind kind;
    long double number = 0;
    int64_t integer = 0;
    uint64_t unsigned_integer = 0;
    const char* text = nullptr;
};
Value i64(int64_t v) { return {Kind::int64, 0, v}; }
Value u64(uint64_t v) { return {Kind::uint64, 0, 0, v}; }
// The float is widened to long double and cast back in place, which gives the same float.
Value sng(float v) { return {Kind::single, v}; }
Value dbl(double v) { return {Kind::dbl, v}; }
Value ext(long double v) { return {Kind::extended, v}; }
Value str(const char* v) { return {Kind::string, 0, 0, 0, v}; }

// One call of the statement: the value placed from the position, appended to output.
int32_t place(const std::string& format, const Value& v, int32_t position, BasicString* output) {
    BasicString* f = string_from_text(format.data(), static_cast<int32_t>(format.size()));
    // Numbers go to their typed entry points. A string goes to using_format as its last argument.
    switch (v.kind) {
    case Kind::int64: return using_int64(f, v.integer, position, output);
    case Kind::uint64: return using_uint64(f, v.unsigned_integer, position, output);
    case Kind::single: return using_single(f, static_cast<float>(v.number), position, output);
    case Kind::dbl: return using_double(f, static_cast<double>(v.number), position, output);
    case Kind::extended: return using_long_double(f, v.number, position, output);
    case Kind::string: return using_format(f, position, output, literal(v.text));
    }
    // Reached only for a Kind value outside the enumeration.
    return -1;
}

struct Case {
    std::string format;
    Value value;
    std::string expected;
};

// Each format holds one field, so one value uses the whole format and the call returns position 0.
// The temporaries made for the case are released from the mark, and the output variable is freed.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE("format '" + c.format + "' expecting '" + c.expected + "'");
        uint32_t mark = temporary_mark();
        BasicString* out = variable("");
        EXPECT_EQ(place(c.format, c.value, 0, out), 0);
        EXPECT_EQ(text_of(out), c.expected);
        EXPECT_EQ(take_error(), 0);
        release_temporaries(mark, 0);
        string_free(out);
    }
}

TEST_F(PrintUsing, DigitPlacesPointAndRounding) {
    // A '%' is put in front when the digits do not fit the places, as when 99.5 rounds to 100 in
    // "##". A minus takes one digit place. A zero is shown before the point only when a place is
    // free for it: "#.##" gives "0.50" but "-.50". Rounding works on the exact binary value, so
    // 1e30 shows all its binary digits, 0.1 shows its exact expansion to sixty decimals, and 9.995
    // rounds down.
    check({
        {"##.##", dbl(3.14159), " 3.14"},
        {"##.##", dbl(0.5), " 0.50"},
        {"##.##", dbl(0.05), " 0.05"},
        {"##.##", dbl(123.4), "%123.40"},
        {"##.##", dbl(-12.5), "%-12.50"},
        {"##.##", dbl(-2.5), "-2.50"},
        {"##.##", dbl(0), " 0.00"},
        {"##.##", dbl(-0.0), " 0.00"},
        {"##.##", dbl(9.999), "10.00"},
        {"##.##", dbl(0.005), " 0.01"},
        {"##.##", dbl(-0.001), "-0.00"},
        {"#.##", dbl(9.995), "9.99"},  // the double lies just below 9.995
        {"#.##", dbl(9.9951), "%10.00"},
        {"#.##", dbl(-9.9951), "%-10.00"},
        {"#.##", dbl(0.5), "0.50"},
        {"#.##", dbl(-0.5), "-.50"},
        {".##", dbl(0), ".00"},
        {".##", dbl(0.5), ".50"},
        {".##", dbl(-0.5), "%-.50"},
        {"###", i64(-5), " -5"},
        {"###", i64(0), "  0"},
        {"###", i64(123), "123"},
        {"###", i64(-123), "%-123"},
        {"###", dbl(99.5), "100"},
        {"##", dbl(99.5), "%100"},
        {"##.", dbl(7.25), " 7."},
        {"#", u64(UINT64_MAX), "%18446744073709551615"},
        {"##", i64(INT64_MIN), "%-9223372036854775808"},
        {"##.##", dbl(1e30), "%1000000000000000019884624838656.00"},
        {"##.##", dbl(1e-30), " 0.00"},
        {"#.##################", dbl(0.1), "0.100000000000000006"},
        {"#.############################################################", dbl(0.1),
         "0.100000000000000005551115123125782702118158340454101562500000"},
        {"###.##", sng(0.1f), "  0.10"},
    });
}

TEST_F(PrintUsing, SignsDollarsFillAndThousands) {
    // A leading '+' always shows a sign, and a trailing '+' or '-' moves the sign after the
    // digits, with '-' leaving a space for positive values. "$$" puts the dollar just before the
    // first digit. "**" fills the free leading places with '*'. A comma before the point adds
    // thousands separators and itself counts as a place, so "#,###" is five characters wide.
    check({
        {"+###", i64(5), "+  5"},
        {"+###", i64(-5), "-  5"},
        {"+##.##", dbl(0), "+ 0.00"},
        {"##.##+", dbl(1.5), " 1.50+"},
        {"##.##+", dbl(-1.5), " 1.50-"},
        {"##.##-", dbl(-1.5), " 1.50-"},
        {"##.##-", dbl(1.5), " 1.50 "},
        {"$$##", i64(12), " $12"},
        {"$$##", i64(-12), "-$12"},
        {"$$##.##", dbl(1.5), "  $1.50"},
        {"$$##.##", dbl(0), "  $0.00"},
        {"$$##.##", dbl(1234.5), "%$1234.50"},
        {"**##", i64(12), "**12"},
        {"**##", i64(-12), "*-12"},
        {"**##.##", dbl(0), "***0.00"},
        {"**##.##", dbl(12345.678), "%12345.68"},
        {"**$##.##", dbl(1.5), "***$1.50"},
        {"**$##.##", dbl(-1.5), "**-$1.50"},
        {"#,###", i64(1234), "1,234"},
        {"#,###", i64(12), "   12"},
        {"#,###", i64(12345), "%12,345"},
        {"#,###", i64(1234567), "%1,234,567"},
        {"##,###.##", dbl(1234.5), " 1,234.50"},
        {"##,###.##", dbl(-1234.5), "-1,234.50"},
        {"##,###.##", dbl(0), "     0.00"},
        {"##,###.##", dbl(99999.999), "%100,000.00"},
        {"**$#,###.##", dbl(1234.5), "**$1,234.50"},
    });
}

TEST_F(PrintUsing, ExponentFields) {
    // The letter follows the value's type: E for integers and single, D for double, F for
    // extended. With four carets a three-digit exponent does not fit and gets '%', while five
    // carets give it room. With one place before the point, a positive value puts a 0 there and
    // moves its digits behind the point (0.12D+03), and a negative value puts its minus there.
    check({
        {"#.##^^^^", sng(123.45f), "0.12E+03"},
        {"#.##^^^^", dbl(123.45), "0.12D+03"},
        {"#.##^^^^", ext(123.45L), "0.12F+03"},
        {"#.##^^^^", dbl(-123.45), "-.12D+03"},
        {"#.##^^^^", dbl(0), "0.00D+00"},
        {"##.##^^^^", dbl(123.45), " 1.23D+02"},
        {"##.##^^^^", dbl(-123.45), "-1.23D+02"},
        {"##.##^^^^", dbl(0), " 0.00D+00"},
        {"##.##^^^^", dbl(0.000123456), " 1.23D-04"},
        {"##.##^^^^", dbl(9.999), " 1.00D+01"},
        {"##.##^^^^", dbl(1e300), "% 1.00D+300"},
        {"##.##^^^^", dbl(1e-300), "% 1.00D-300"},
        {"##.##^^^^^", dbl(1e300), " 1.00D+300"},
        {"##.##^^^^^", dbl(-1e-300), "-1.00D-300"},
        {"##.##^^^^^", ext(1e4000L), "% 1.00F+4000"},
        {"#.##^^^", dbl(1.5), "1.50^^^"},  // three carets are text
        {"#.#^^^^", dbl(9.96), "0.1D+02"},
        {".##^^^^", dbl(0.5), ".50D+00"},
        {".##^^^^", dbl(-0.5), "-.5D+00"},
        {".#^^^^", dbl(5), " 5D+00"},
        {"#^^^^", i64(5), "5E+00"},
        {"#^^^^", i64(-5), "%-5E+00"},
        {"+#.##^^^^", dbl(123.45), "+1.23D+02"},
        {"#.##^^^^-", dbl(-123.45), "1.23D+02-"},
        {"###^^^^", i64(12345), " 12E+03"},
    });
}

TEST_F(PrintUsing, StringFieldsAndLiteralText) {
    // A backslash pair sets a width of two plus the spaces between them. '!' takes the first
    // character, or a space for an empty text, and '&' takes the whole text. '_' makes the next
    // character literal, so "_###" prints a '#'.
    check({
        {"\\  \\", str("ABCDEF"), "ABCD"},
        {"\\  \\", str("AB"), "AB  "},
        {"\\\\", str("ABC"), "AB"},
        {"!", str(""), " "},
        {"!", str("XYZ"), "X"},
        {"&", str("whole text"), "whole text"},
        {"<&>", str(""), "<>"},
        {"\\ x&", str("Q"), "\\ xQ"},  // a backslash without its partner is text
        {"Total: ##", i64(7), "Total:  7"},
        {"_###", i64(5), "# 5"},
        {"##_%", i64(5), " 5%"},
        {"&_", str("X"), "X_"},
        {"__&", str("X"), "_X"},
    });
}

TEST_F(PrintUsing, AFormatIsReusedByAListOfValues) {
    const std::string format = "[\\  \\] ###.## ";
    const Value values[] = {str("Rent"), dbl(450.5), str("Food"), dbl(-12.25), str("Fuel"), dbl(9.999)};
    uint32_t mark = temporary_mark();
    BasicString* out = variable("");
    int32_t position = 0;
    std::vector<int32_t> positions;
    for (const Value& v : values) {
        // Each call resumes at the position returned by the one before. It writes the literal text
        // up to the next field and, once the format is used up, wraps back to 0.
        position = place(format, v, position, out);
        positions.push_back(position);
    }
    EXPECT_EQ(text_of(out), "[Rent] 450.50 [Food] -12.25 [Fuel]  10.00 ");
    EXPECT_EQ(positions, (std::vector<int32_t>{7, 0, 7, 0, 7, 0}));

    // Two numeric fields: the first value stops at the second field.
    string_assign(out, literal(""));
    // "## and " is 7 characters long. The first value prints its field and the literal up to the
    // second field, then stops there.
    position = place("## and ##;", i64(1), 0, out);
    EXPECT_EQ(position, 7);
    EXPECT_EQ(place("## and ##;", i64(2), position, out), 0);
    EXPECT_EQ(place("## and ##;", i64(3), 0, out), 7);
    EXPECT_EQ(text_of(out), " 1 and  2; 3 and ");
    EXPECT_EQ(take_error(), 0);
    release_temporaries(mark, 0);
}

TEST_F(PrintUsing, Errors) {
    // Error 5 is for a format with no field and for an infinite or NaN value. Error 13 is for a
    // value whose type does not match the first field, such as a string for "##" or a number for
    // "&". In every case the output keeps its old text.
    struct Bad {
        std::string format;
        Value value;
        int32_t error;
    } cases[] = {
        {"Total", i64(1), 5},
        {"+", dbl(1), 5},
        {"", dbl(1), 5},
        {"##", str("A"), 13},
        {"&", dbl(1), 13},
        {"x & ##", dbl(1), 13},
        {"##.##", dbl(INFINITY), 5},
        {"##.##", dbl(-INFINITY), 5},
        {"##.##", dbl(NAN), 5},
        {"##.##", sng(INFINITY), 5},
        {"##.##", ext(NAN), 5},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.format);
        uint32_t mark = temporary_mark();
        BasicString* out = variable("kept");
        EXPECT_EQ(place(c.format, c.value, 0, out), 0);
        EXPECT_EQ(take_error(), c.error);
        EXPECT_EQ(text_of(out), "kept");
        release_temporaries(mark, 0);
        string_free(out);
    }
    // Nothing at all while an error is pending.
    uint32_t mark = temporary_mark();
    BasicString* out = variable("kept");
    // A pending error makes the call write nothing and leaves the pending error as it was.
    runtime_flags.pending_error = 5;
    EXPECT_EQ(place("##", i64(1), 0, out), 0);
    EXPECT_EQ(text_of(out), "kept");
    EXPECT_EQ(take_error(), 5);
    release_temporaries(mark, 0);
}

// Extended values carry their own digits: a sixty-decimal field against printf.
TEST_F(PrintUsing, ExtendedValuesKeepTheirDigits) {
    long double third = 1.0L / 3.0L;
    char expected[64];
    // Twenty decimals of the extended third go past the digits a double can hold, so a value
    // narrowed to double would differ from printf's.
    std::snprintf(expected, sizeof expected, "%.20Lf", third);
    check({{"#.####################", ext(third), expected}});
}

// The prepared number may be set directly: 256 significant digits, rounded once at the
// field's last place.
TEST_F(PrintUsing, PreparedDigitsAreUsedAsTheyStand) {
    // The global using_number is filled in by hand, and using_format is called with no string
    // value so that it formats this number.
    uint32_t mark = temporary_mark();
    BasicString* out = variable("");
    UsingNumber& n = using_number;
    n.negative = false;
    // "1", 254 nines and a final "5" make exactly 256 digits.
    std::string digits = "1" + std::string(254, '9') + "5";
    std::memcpy(n.digits, digits.data(), digits.size());
    n.digit_count = 256;
    // With 256 digits and scale -255 the value has one whole digit and 255 decimals, so a field
    // with 254 decimals drops the final 5. Rounding it up carries through all the nines, giving
    // "2." followed by 254 zeros.
    n.scale = -255;
    std::string format = "#." + std::string(254, '#');
    BasicString* f = string_from_text(format.data(), static_cast<int32_t>(format.size()));
    EXPECT_EQ(using_format(f, 0, out, nullptr), 0);
    EXPECT_EQ(text_of(out), "2." + std::string(254, '0'));
    release_temporaries(mark, 0);
}

}  // namespace
