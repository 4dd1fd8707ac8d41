// READ of DATA items: numbers into every kind of target, the errors and where they leave
// the READ position, and string items.
#include <cfloat>
#include <cstring>
#include <string>

#include "runtime/strings/data_reader.h"
#include "runtime/strings/number_token.h"
#include "string_test_support.h"

namespace {

using DataReader = StringStoreTest;

// Each type word is a bit width in the low bits, optionally combined with number_type_unsigned or
// number_type_float; a bare width such as 16 or 32 is the signed integer target.
constexpr uint32_t int16_type = 16;
constexpr uint32_t uint8_type = number_type_unsigned | 8;
constexpr uint32_t int32_type = 32;
constexpr uint32_t single_type = number_type_float | 32;
constexpr uint32_t double_type = number_type_float | 64;
constexpr uint32_t extended_type = number_type_float | 256;

// A block of DATA and its READ position.
struct Data {
    std::string text;
    // position is an offset into text that each successful read moves past the item and its comma.
    // The tests compare it after every call to see whether a failed read consumed anything.
    int64_t position = 0;
    int64_t end() const { return static_cast<int64_t>(text.size()); }
    // The read_data_number call must change position in place, since d.position moves after calls
    // that pass it this way; end() bounds the scan to the text's length.
    long double number(uint32_t type) { return read_data_number(text.c_str(), position, end(), type); }
};

TEST_F(DataReader, NumbersOneAfterAnother) {
    // Offsets in this text: "12," ends at 3, "-3.5E2," at 10, "&H1F," at 15 and "&B101," at 21,
    // which is where the fifth item, 1E400, begins.
    Data d{"12,-3.5E2,&H1F,&B101,1E400,7"};
    EXPECT_EQ(d.number(double_type), 12);
    EXPECT_EQ(d.number(double_type), -350);
    EXPECT_EQ(d.number(double_type), 31);
    EXPECT_EQ(d.number(double_type), 5);
    EXPECT_EQ(d.position, 21);
    // 1E400 is beyond the double range, so the read gives 0 and raises error 6 instead of
    // consuming the item.
    EXPECT_EQ(d.number(double_type), 0);
    EXPECT_EQ(take_error(), 6);
    EXPECT_EQ(d.position, 21);  // still at the fifth item
}

TEST_F(DataReader, ErrorsAndThePositionTheyLeave) {
    struct Case {
        const char* text;
        uint32_t type;
        int32_t error;
        long double value;
        int64_t position_after;
    } cases[] = {
        {"1 2,3", double_type, 2, 0, 0},
        {"5%,3", double_type, 0, 5, 3},
        {"5%3", double_type, 2, 0, 0},
        {",9", double_type, 0, 0, 1},
        {"", double_type, 4, 0, 0},
        {"x", double_type, 2, 0, 0},
        {"&HFFFF", int16_type, 0, -1, 6},
        {"&H8000", int16_type, 0, -32768, 6},
        {"&H7FFF", int16_type, 0, 32767, 6},
        {"&H10000", int16_type, 6, 0, 0},
        {"65535", int16_type, 6, 0, 0},
        {"-32768", int16_type, 0, -32768, 6},
        {"-32769", int16_type, 6, 0, 0},
        {"32767.5", int16_type, 6, 0, 0},
        {"32766.5", int16_type, 0, 32766, 7},
        {"2.5", int16_type, 0, 2, 3},
        {"3.5", int16_type, 0, 4, 3},
        {"-2.5", int16_type, 0, -2, 4},
        {"255", uint8_type, 0, 255, 3},
        {"256", uint8_type, 6, 0, 0},
        {"-0.4", uint8_type, 0, 0, 4},
        {"-1", uint8_type, 6, 0, 0},
        {"&HFF", uint8_type, 0, 255, 4},
        {"-2147483648", int32_type, 0, -2147483648.0L, 11},
        {"1E19", int32_type, 6, 0, 0},
        {"3.402823466E+38", single_type, 0, FLT_MAX, 15},
        {"3.402823467E+38", single_type, 6, 0, 0},
        {"-3.5E38", single_type, 6, 0, 0},
        {"0.1", single_type, 0, 0.1f, 3},
        {"0.1", double_type, 0, 0.1, 3},
        {"0.1", extended_type, 0, 0.1L, 3},
        {"1.7976931348623158E308", extended_type, 6, 0, 0},
        {"1E-400", double_type, 0, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " into type " + std::to_string(c.type));
        Data d{c.text};
        // Every row starts at position 0, so position_after is the length consumed, comma included
        // ("5%,3" gives 3).
        long double v = d.number(c.type);
        EXPECT_EQ(take_error(), c.error);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(d.position, c.position_after);
    }
    // Too many digits.
    Data d{std::string(300, '1')};
    // Three hundred ones are about 1.1E299, which fits a double, so the length itself is refused
    // here rather than the value.
    EXPECT_EQ(d.number(double_type), 0);
    EXPECT_EQ(take_error(), 6);
    EXPECT_EQ(d.position, 0);
}

TEST_F(DataReader, SixtyFourBitIntegers) {
    Data d{"9223372036854775807,-9223372036854775808,2.5,-2.5,9223372036854775808,18446744073709551615,-1,x"};
    // Both lambdas read at d.position and advance it, so consecutive calls walk the same text item
    // by item.
    auto i64 = [&] { return read_data_int64(d.text.c_str(), d.position, d.end()); };
    auto u64 = [&] { return read_data_uint64(d.text.c_str(), d.position, d.end()); };
    EXPECT_EQ(i64(), INT64_MAX);
    EXPECT_EQ(i64(), INT64_MIN);
    EXPECT_EQ(i64(), 3);   // the first dropped digit rounds away from zero
    EXPECT_EQ(i64(), -3);
    // 9223372036854775808 is one past INT64_MAX. The failed i64 read leaves the position on it, so
    // the next u64 read takes the same item as 2^63.
    int64_t at = d.position;
    EXPECT_EQ(i64(), 0);
    EXPECT_EQ(take_error(), 6);
    EXPECT_EQ(d.position, at);
    EXPECT_EQ(u64(), 9223372036854775808u);
    EXPECT_EQ(u64(), UINT64_MAX);
    EXPECT_EQ(u64(), 0u);
    EXPECT_EQ(take_error(), 6);
    // The failed u64 read of -1 consumed nothing; skipping the three characters "-1," lands on x,
    // which gives error 2.
    d.position += 3;
    EXPECT_EQ(u64(), 0u);
    EXPECT_EQ(take_error(), 2);
    // Reading with no items left raises error 4 and gives 0.
    d.position = d.end();
    EXPECT_EQ(i64(), 0);
    EXPECT_EQ(take_error(), 4);
}

TEST_F(DataReader, StringItems) {
    // Six items: plain Rent, quoted text holding a comma, a quote in the middle of an unquoted
    // item kept as is, an empty item between two commas, an empty quoted pair, and x.
    Data d{"Rent,\"Smith, J.\",ab\"c,,\"\",x"};
    // The target starts as "old", so a read that fails is seen to empty it rather than leave it
    // unchanged.
    BasicString* s = variable("old");
    const char* expected[] = {"Rent", "Smith, J.", "ab\"c", "", "", "x"};
    for (const char* e : expected) {
        read_data_string(d.text.c_str(), d.position, d.end(), s);
        EXPECT_EQ(text_of(s), e);
        EXPECT_EQ(take_error(), 0);
    }
    EXPECT_EQ(d.position, d.end());
    read_data_string(d.text.c_str(), d.position, d.end(), s);
    EXPECT_EQ(take_error(), 4);
    EXPECT_EQ(text_of(s), "");

    // Anything but a comma after the closing quote.
    Data bad{"\"abc\"x,1"};
    // Reset to "old" so the emptying by this failed read is visible again.
    string_assign(s, literal("old"));
    read_data_string(bad.text.c_str(), bad.position, bad.end(), s);
    EXPECT_EQ(take_error(), 4);
    EXPECT_EQ(text_of(s), "");
    // A quote never closed runs to the end.
    Data open{"\"a,b"};
    read_data_string(open.text.c_str(), open.position, open.end(), s);
    EXPECT_EQ(text_of(s), "a,b");
    EXPECT_EQ(open.position, open.end());

    // Strings and numbers mixed, as a READ of a name and an amount.
    Data mixed{"Rent,-450.5,Food,12"};
    long double total = 0;
    // Two name and amount pairs: -450.5 + 12 gives -438.5, and the string target keeps only the
    // last name read.
    for (int i = 0; i < 2; ++i) {
        read_data_string(mixed.text.c_str(), mixed.position, mixed.end(), s);
        total += mixed.number(double_type);
    }
    EXPECT_EQ(text_of(s), "Food");
    EXPECT_EQ(total, -438.5);
    EXPECT_EQ(take_error(), 0);
}

TEST_F(DataReader, NothingWhileAnErrorIsPending) {
    Data d{"12"};
    // With error 5 already pending, each reader gives 0 or scan_malformed, consumes nothing and
    // leaves 5 as the pending error.
    runtime_flags.pending_error = 5;
    EXPECT_EQ(d.number(double_type), 0);
    EXPECT_EQ(read_data_int64(d.text.c_str(), d.position, d.end()), 0);
    EXPECT_EQ(scan_data_number(d.text.c_str(), d.position, d.end()), scan_malformed);
    EXPECT_EQ(d.position, 0);
    EXPECT_EQ(take_error(), 5);
}

}  // namespace
