// Byte images of numbers: the bytes each make operation writes, reading them back, strings
// too short to read, and the old floating formats.
#include <cfloat>
#include <cmath>
#include <random>
#include <string>

#include "runtime/strings/byte_images.h"
#include "string_test_support.h"

namespace {

using ByteImages = StringStoreTest;

// Each int is narrowed to one char, so 0xFE becomes the byte 0xFE.
std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

// The length is passed explicitly so embedded zero bytes are kept.
BasicString* text(const std::string& s) { return string_from_text(s.data(), static_cast<int32_t>(s.size())); }

TEST_F(ByteImages, IntegersAndIeeeValuesAreLittleEndianBytes) {
    // Strings made after the mark are freed by release_temporaries at the end.
    uint32_t mark = temporary_mark();
    EXPECT_EQ(text_of(mk_int8(-2)), bytes({0xFE}));
    EXPECT_EQ(text_of(mk_uint8(200)), bytes({200}));
    EXPECT_EQ(text_of(mk_int16(-2)), bytes({0xFE, 0xFF}));
    EXPECT_EQ(text_of(mk_uint16(0x1234)), bytes({0x34, 0x12}));
    EXPECT_EQ(text_of(mk_int32(0x01020304)), bytes({4, 3, 2, 1}));
    EXPECT_EQ(text_of(mk_uint32(0xFFFFFFFE)), bytes({0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(text_of(mk_int64(-1)), std::string(8, '\xFF'));
    EXPECT_EQ(text_of(mk_uint64(0x0102030405060708)), bytes({8, 7, 6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(text_of(mk_offset(1)), bytes({1, 0, 0, 0, 0, 0, 0, 0}));
    // 1.0f is 0x3F800000 in IEEE single format, stored low byte first as 00 00 80 3F.
    EXPECT_EQ(text_of(mk_single(1.0f)), bytes({0, 0, 0x80, 0x3F}));
    EXPECT_EQ(text_of(mk_double(-2.0)), bytes({0, 0, 0, 0, 0, 0, 0, 0xC0}));

    EXPECT_EQ(cv_int8(text(bytes({0xFE}))), -2);
    EXPECT_EQ(cv_uint8(text(bytes({0xFE}))), 254);
    EXPECT_EQ(cv_int16(text(bytes({0xFE, 0xFF, 0x55}))), -2);  // longer strings are fine
    EXPECT_EQ(cv_uint16(text(bytes({0xFE, 0xFF}))), 65534);
    EXPECT_EQ(cv_int32(text(bytes({4, 3, 2, 1}))), 0x01020304);
    EXPECT_EQ(cv_uint32(text(bytes({0xFE, 0xFF, 0xFF, 0xFF}))), 0xFFFFFFFEu);
    EXPECT_EQ(cv_int64(text(std::string(8, '\xFF'))), -1);
    EXPECT_EQ(cv_uint64(text(bytes({8, 7, 6, 5, 4, 3, 2, 1}))), 0x0102030405060708u);
    // Eight 0xFF bytes read unsigned give all 64 bits set.
    EXPECT_EQ(cv_uoffset(text(std::string(8, '\xFF'))), ~uint64_t{0});
    EXPECT_EQ(cv_single(mk_single(-0.375f)), -0.375f);
    EXPECT_EQ(cv_double(mk_double(1e300)), 1e300);

    // Extended: the ten bytes of the 80-bit value, then 22 zeros.
    BasicString* e = mk_extended(-1.5L);
    ASSERT_EQ(e->length, 32);
    EXPECT_EQ(text_of(e).substr(10), std::string(22, '\0'));
    // Bytes 8 and 9 hold sign and exponent: -1.5 has sign 1 and exponent 0x3FFF, so 0xBFFF, stored
    // low byte first as FF BF.
    EXPECT_EQ(text_of(e).substr(8, 2), bytes({0xFF, 0xBF}));
    EXPECT_EQ(cv_extended(e), -1.5L);
    EXPECT_EQ(take_error(), 0);
    release_temporaries(mark, 0);
}

TEST_F(ByteImages, StringsTooShortRaiseFiveAndGiveZero) {
    uint32_t mark = temporary_mark();
    BasicString* one = literal("A");
    // A two-byte read of a one-byte string gives 0 and error 5.
    EXPECT_EQ(cv_int16(one), 0);
    EXPECT_EQ(take_error(), 5);
    EXPECT_EQ(cv_int8(literal("")), 0);
    EXPECT_EQ(take_error(), 5);
    EXPECT_EQ(cv_single(literal("ABC")), 0);
    EXPECT_EQ(take_error(), 5);
    EXPECT_EQ(cv_int64(literal("1234567")), 0);
    EXPECT_EQ(take_error(), 5);
    // Thirty-one bytes are one short of the 32 the extended image takes.
    EXPECT_EQ(cv_extended(text(std::string(31, '\x01'))), 0);
    EXPECT_EQ(take_error(), 5);
    EXPECT_EQ(cv_single_mbf(literal("ABC")), 0);
    EXPECT_EQ(take_error(), 5);
    release_temporaries(mark, 0);
}

TEST_F(ByteImages, BitFields) {
    uint32_t mark = temporary_mark();
    struct Field {
        int64_t value;
        int32_t n;
        std::string image;
        int64_t as_signed;
        uint64_t as_unsigned;
    } cases[] = {
        {-1, 12, bytes({0xFF, 0x0F}), -1, 4095},
        {0x7FF, 12, bytes({0xFF, 0x07}), 2047, 2047},
        {0x800, 12, bytes({0x00, 0x08}), -2048, 2048},
        {5, 1, bytes({1}), -1, 1},
        {0x1FF, 8, bytes({0xFF}), -1, 255},
        {-1, 64, std::string(8, '\xFF'), -1, ~uint64_t{0}},
        {0x123456789, 33, bytes({0x89, 0x67, 0x45, 0x23, 0x01}), 0x123456789 - (int64_t{1} << 33), 0x123456789},
    };
    // The image keeps the low n bits in as many bytes as they need. For 0x800 in 12 bits, bit 11
    // is set, so the bytes are 00 08, signed -2048 and unsigned 2048; 5 in 1 bit keeps only bit 0,
    // which is -1 signed.
    for (const Field& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " in " + std::to_string(c.n));
        BasicString* s = mk_bits(c.value, c.n);
        EXPECT_EQ(text_of(s), c.image);
        EXPECT_EQ(text_of(mk_ubits(static_cast<uint64_t>(c.value), c.n)), c.image);
        EXPECT_EQ(cv_bits(s, c.n), c.as_signed);
        EXPECT_EQ(cv_ubits(s, c.n), c.as_unsigned);
    }
    // Widths 0, -3 and 65 lie outside 1 to 64; making gives an empty string and reading gives 0,
    // each with error 5.
    for (int32_t bad : {0, -3, 65}) {
        EXPECT_EQ(text_of(mk_bits(1, bad)), "");
        EXPECT_EQ(take_error(), 5);
        EXPECT_EQ(cv_ubits(literal("ABCDEFGHI"), bad), 0u);
        EXPECT_EQ(take_error(), 5);
    }
    EXPECT_EQ(cv_bits(literal("A"), 9), 0);  // two bytes needed
    EXPECT_EQ(take_error(), 5);
    release_temporaries(mark, 0);
}

TEST_F(ByteImages, OldFloatingFormats) {
    uint32_t mark = temporary_mark();
    struct Single {
        float value;
        std::string image;
    } singles[] = {
        {1.0f, bytes({0, 0, 0, 0x81})},
        {-1.0f, bytes({0, 0, 0x80, 0x81})},
        {0.5f, bytes({0, 0, 0, 0x80})},
        {10.0f, bytes({0, 0, 0x20, 0x84})},
        {0.0f, bytes({0, 0, 0, 0})},
        {-0.0f, bytes({0, 0, 0, 0})},
        {std::ldexp(1.0f, 126), bytes({0, 0, 0, 0xFF})},
        {std::ldexp(1.0f, -128), bytes({0, 0, 0, 0x01})},   // below the normal singles
        {std::ldexp(3.0f, -129), bytes({0, 0, 0x40, 0x01})},
        {std::ldexp(1.0f, -129), bytes({0, 0, 0, 0})},      // too small: zero
    };
    for (const Single& c : singles) {
        SCOPED_TRACE(c.value);
        BasicString* s = mk_single_mbf(c.value);
        EXPECT_EQ(text_of(s), c.image);
        float back = cv_single_mbf(s);
        // Images that come out all zero read back as 0, so -0 and the too-small value are compared
        // with 0.
        EXPECT_EQ(back, c.image == bytes({0, 0, 0, 0}) ? 0.0f : c.value);
    }
    struct Double {
        double value;
        std::string image;
    } doubles[] = {
        {1.0, bytes({0, 0, 0, 0, 0, 0, 0, 0x81})},
        {-10.0, bytes({0, 0, 0, 0, 0, 0, 0xA0, 0x84})},
        {0.0, std::string(8, '\0')},
        {1.0 + std::ldexp(1.0, -52), bytes({8, 0, 0, 0, 0, 0, 0, 0x81})},
        {std::ldexp(1.5, 126), bytes({0, 0, 0, 0, 0, 0, 0x40, 0xFF})},
        {std::ldexp(1.5, -129), std::string(8, '\0')},  // exponent 0 stands for zero
    };
    for (const Double& c : doubles) {
        SCOPED_TRACE(c.value);
        BasicString* s = mk_double_mbf(c.value);
        EXPECT_EQ(text_of(s), c.image);
        // All-zero images stand for zero, so their values are not read back.
        if (c.image != std::string(8, '\0')) {
            EXPECT_EQ(cv_double_mbf(s), c.value);
        }
    }
    EXPECT_EQ(take_error(), 0);

    // Past the range, infinite or not a number: error 5 and an empty string.
    for (float bad : {std::ldexp(1.0f, 127), FLT_MAX, INFINITY, -INFINITY, NAN}) {
        EXPECT_EQ(text_of(mk_single_mbf(bad)), "");
        EXPECT_EQ(take_error(), 5);
    }
    // For doubles, 2^-130 and smaller give error 5, unlike the single 2^-129 that became zero.
    for (double bad : {std::ldexp(1.0, 127), 1e300, std::ldexp(1.0, -130), 5e-324, double(INFINITY), double(NAN)}) {
        EXPECT_EQ(text_of(mk_double_mbf(bad)), "");
        EXPECT_EQ(take_error(), 5);
    }
    // Digits a double cannot hold.
    EXPECT_EQ(cv_double_mbf(text(bytes({1, 0, 0, 0, 0, 0, 0, 0x81}))), 0);
    EXPECT_EQ(take_error(), 5);
    // Exponent byte 0 reads as zero whatever the other bytes hold, with no error.
    EXPECT_EQ(cv_double_mbf(text(bytes({0xFF, 0xFF, 0, 0, 0, 0, 0, 0}))), 0);  // exponent 0
    EXPECT_EQ(take_error(), 0);
    release_temporaries(mark, 0);
}

TEST_F(ByteImages, OldFloatingFormatsKeepEveryValueInTheirRange) {
    // The fixed seed makes the 20000 draws the same on every run.
    std::mt19937_64 random(5);
    for (int i = 0; i < 20000; ++i) {
        uint32_t mark = temporary_mark();
        // A random 23-bit fraction scaled by 2^e, with e from -127 to 126.
        float f = std::ldexp(1.0f + static_cast<float>(random() % (1 << 23)) / 8388608.0f,
                             static_cast<int>(random() % 254) - 127);
        if (random() & 1) f = -f;
        ASSERT_EQ(cv_single_mbf(mk_single_mbf(f)), f) << f;
        // For doubles, a 52-bit fraction with e from -128 to 126.
        double d = std::ldexp(1.0 + static_cast<double>(random() % (uint64_t{1} << 52)) / 4503599627370496.0,
                              static_cast<int>(random() % 255) - 128);
        ASSERT_EQ(cv_double_mbf(mk_double_mbf(d)), d) << d;
        // Freeing each round keeps 20000 rounds of temporaries from piling up.
        release_temporaries(mark, 0);
    }
    EXPECT_EQ(take_error(), 0);
}

}  // namespace
