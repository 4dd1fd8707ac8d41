// Code page 437 against UTF-8: the rule the clipboard, names and titles cross with.

#include <gtest/gtest.h>

#include <string>

#include "runtime/files/code_page_437.h"

namespace {

TEST(CodePage437, EveryByteGoesToUtf8AndBack) {
    for (int byte = 1; byte < 256; ++byte) {
        std::string one(1, static_cast<char>(byte));
        std::string utf8 = cp437_to_utf8(one);
        EXPECT_EQ(utf8_to_cp437(utf8), one) << "byte " << byte;
        // Bytes below 32 and 127 stay control characters; the others are their glyphs.
        if (byte < 0x20 || byte == 0x7F) {
            EXPECT_EQ(utf8, one) << "byte " << byte;
        }
    }
}

TEST(CodePage437, KnownCharactersBothWays) {
    struct Case {
        std::string cp437;
        std::string utf8;
    };
    const Case cases[] = {
        {"Hello",                    "Hello"},
        {"\x8E\x99\x9A",             "ÄÖÜ"},
        {"\x84\x94\x81\xE1",         "äöüß"},
        {"\xC9\xCD\xBB\xBA\xC8\xBC", "╔═╗║╚╝"},
        {"\xDA\xC4\xBF\xB3\xC5",     "┌─┐│┼"},
        {"\xB0\xB1\xB2\xDB",         "░▒▓█"},
        {"\x9B\x9C\x9D\x9E\x9F",     "¢£¥₧ƒ"},
        {"\xE0\xE3\xEA\xEC\xFB",     "απΩ∞√"},
        {"\xFE\xFF",                 "■\u00A0"},
        {"a\r\nb\tc",                "a\r\nb\tc"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp437_to_utf8(c.cp437), c.utf8);
        EXPECT_EQ(utf8_to_cp437(c.utf8), c.cp437);
    }
}

TEST(CodePage437, GlyphsOfControlBytesReadBackAsThoseBytes) {
    EXPECT_EQ(utf8_to_cp437("☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂"),
              std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10"
                          "\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x1D\x1E\x1F\x7F"));
    EXPECT_EQ(cp437_glyph(0x01), 0x263Au);
    EXPECT_EQ(cp437_glyph(0x7F), 0x2302u);
    EXPECT_EQ(cp437_glyph('A'), static_cast<uint32_t>('A'));
    EXPECT_EQ(cp437_glyph(0xB3), 0x2502u);
}

TEST(CodePage437, CharactersWithoutAFormAndMalformedBytesBecomeQuestionMarks) {
    struct Case {
        std::string utf8;
        std::string cp437;
    };
    const Case cases[] = {
        {"€",                  "?"},          // U+20AC: no code page 437 form
        {"x😀y",               "x?y"},        // beyond the basic plane
        {"Ā",                  "?"},          // Latin Extended-A
        {"\xC3",               "?"},          // cut short at the end
        {"\xC3" "A",           "?A"},         // cut short by an ASCII byte
        {"\xE2\x94",           "?"},          // a three-byte sequence cut short
        {"\x80\xBF",           "??"},         // lone continuation bytes
        {"\xC0\xAF",           "??"},         // overlong "/": the lead cannot start one
        {"\xE0\x80\xAF",       "?"},          // overlong in three bytes
        {"\xED\xA0\x80",       "?"},          // a surrogate
        {"\xF4\x90\x80\x80",   "?"},          // beyond U+10FFFF
        {"\xFF" "ok",          "?ok"},
    };
    for (const Case& c : cases) EXPECT_EQ(utf8_to_cp437(c.utf8), c.cp437) << c.utf8;
}

}  // namespace
