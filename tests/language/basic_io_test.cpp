// Number texts of STR$, HEX$ and OCT$, and SWAP of strings.

#include <gtest/gtest.h>

#include <string>

#include "runtime/core/flags.h"
#include "runtime/language/basic_io.h"
#include "runtime/strings/basic_string.h"

namespace {

// Copies exactly length bytes from chars, so the text needs no terminator and may hold zero bytes.
std::string text(const BasicString* s) { return std::string(reinterpret_cast<const char*>(s->chars), s->length); }

class BasicIo : public testing::Test {
protected:
    void SetUp() override {
        runtime_flags_reset();
        string_store_reset();
    }
};

// The expected digit counts grow with the value: -1 gives four digits, -32769 eight and INT64_MIN
// sixteen. number_text puts a space before a non-negative number.
TEST_F(BasicIo, HexAndOctalOfTheValuesBits) {
    EXPECT_EQ(text(hex_text(int64_t{255})), "FF");
    EXPECT_EQ(text(hex_text(int64_t{-1})), "FFFF");
    EXPECT_EQ(text(hex_text(int64_t{-32769})), "FFFF7FFF");
    EXPECT_EQ(text(hex_text(int64_t{INT64_MIN})), "8000000000000000");
    EXPECT_EQ(text(hex_text(uint64_t{UINT64_MAX})), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(text(octal_text(int64_t{8})), "10");
    EXPECT_EQ(text(octal_text(int64_t{-1})), "177777");
    EXPECT_EQ(text(number_text(int64_t{7})), " 7");
    EXPECT_EQ(text(number_text(-2.5f)), "-2.5");
}

// After the swap each pointer reads the other's former text, so the swap exchanges contents and
// neither variable is replaced.
TEST_F(BasicIo, SwapOfStringsKeepsEachVariable) {
    BasicString* a = string_new(0, false);
    BasicString* b = string_new(0, false);
    string_assign(a, string_from_zstr("first"));
    string_assign(b, string_from_zstr("second one"));
    swap_strings(a, b);
    EXPECT_EQ(text(a), "second one");
    EXPECT_EQ(text(b), "first");
}

}  // namespace
