// Graphics GET and PUT: the array layouts, the combining actions, clipping and errors.

#include "graphics_fixture.h"
#include "runtime/graphics/graphics_array.h"

namespace {

using ArrayTest = GraphicsTest;

using Bytes = std::vector<uint8_t>;

Bytes get(float x1, float y1, float x2, float y2, size_t size, uint32_t fill = 0, int32_t flags = 0) {
    Bytes a(size, 0xEE);
    graphics_get(x1, y1, x2, y2, a.data(), int64_t(a.size()), fill, flags);
    return a;
}

void put(float x, float y, const Bytes& a, int32_t action, uint32_t transparent = 0, int32_t flags = 0) {
    graphics_put(x, y, a.data(), int64_t(a.size()), action, transparent, flags);
}

// Random pixels of the destination's depth.
void random_page(std::mt19937& random) {
    const ImageRecord& d = *image_table.dest_record;
    for (int32_t y = 0; y < d.height; ++y) {
        for (int32_t x = 0; x < d.width; ++x) {
            uint32_t v = static_cast<uint32_t>(random());
            GraphicsTest::set_pixel(x, y, d.bytes_per_pixel == 4 ? v : v & d.colour_mask);
        }
    }
}

TEST_F(ArrayTest, OneBitRowsCarryTheirPixelsFromTheTopBit) {
    set_mode(2);
    for (int32_t x : {0, 2, 9}) set_pixel(100 + x, 11, 1);
    Bytes a = get(100, 10, 109, 12, 10);
    ASSERT_EQ(take_error(), 0);
    EXPECT_EQ(a, (Bytes{10, 0, 3, 0, 0x00, 0x00, 0xA0, 0x40, 0x00, 0x00}));
    // One byte short: an error and nothing written.
    Bytes b = get(100, 10, 109, 12, 9);
    EXPECT_EQ(take_error(), 5);
    EXPECT_EQ(b, Bytes(9, 0xEE));
}

TEST_F(ArrayTest, TheHeaderAndSizeFollowTheDepth) {
    struct Case {
        int32_t mode;
        int32_t w, h;
        uint16_t width_field;
        size_t bytes;
    };
    const Case cases[] = {
        {1, 5, 2, 10, 4 + 2 * 2},   // two bits: the field counts bits
        {12, 8, 1, 8, 4 + 4},       // four planes of one byte
        {12, 9, 2, 9, 4 + 4 * 2 * 2},
        {13, 3, 2, 24, 4 + 6},      // eight bits: the field counts bits too
        {32, 3, 2, 3, 4 + 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        if (c.mode == 32) {
            truecolour(20, 20);
        } else {
            set_mode(c.mode);
        }
        EXPECT_EQ(graphics_array_bytes(dest().bits_per_pixel, c.w, c.h), int64_t(c.bytes));
        Bytes a = get(1, 1, float(c.w), float(c.h), c.bytes);
        ASSERT_EQ(take_error(), 0);
        EXPECT_EQ(a[0] | a[1] << 8, c.width_field);
        EXPECT_EQ(a[2] | a[3] << 8, c.h);
        get(1, 1, float(c.w), float(c.h), c.bytes - 1);
        EXPECT_EQ(take_error(), 5);
    }
}

TEST_F(ArrayTest, PlanesHoldOneBitOfEachPixel) {
    set_mode(12);
    const uint32_t colours[8] = {1, 2, 4, 8, 15, 0, 5, 10};
    for (int32_t x = 0; x < 8; ++x) set_pixel(x, 0, colours[x]);
    Bytes a = get(0, 0, 7, 0, 8);
    // Plane p: bit 7 - x set when colour x has bit p.
    EXPECT_EQ(a, (Bytes{8, 0, 1, 0, 0x8A, 0x49, 0x2A, 0x19}));
}

TEST_F(ArrayTest, OutsideTheImageIsAnErrorUnlessAllowedThenFill) {
    set_mode(12);
    fill_page(3);
    get(-2, 0, 5, 0, 64);
    EXPECT_EQ(take_error(), 5);
    Bytes a = get(-2, 0, 5, 0, 64, 0x1F9, get_given_outside);
    ASSERT_EQ(take_error(), 0);
    // Pixels -2 and -1 take the fill cut to four bits (9), the rest are 3.
    EXPECT_EQ(a[4], 0xFF);  // plane 0: 9 and 3 both have bit 0
    EXPECT_EQ(a[5], 0x3F);  // plane 1: only the 3s
    EXPECT_EQ(a[6], 0x00);  // plane 2: none
    EXPECT_EQ(a[7], 0xC0);  // plane 3: only the 9s
}

TEST_F(ArrayTest, GetThenPsetRestoresEveryDepthExactly) {
    std::mt19937 random(9);
    for (int32_t mode : {2, 11, 1, 10, 7, 9, 12, 13, 256, 32}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        if (mode == 32) {
            truecolour(120, 90);
        } else if (mode == 256) {
            dest_set(image_new(120, 90, 256, true));
            source_set(dest_get());
        } else {
            set_mode(mode);
        }
        random_page(random);
        std::vector<uint32_t> original = page_pixels();
        for (int32_t w : {1, 7, 8, 9, 17}) {
            const int32_t h = 3;
            Bytes a = get(10, 20, float(10 + w - 1), float(20 + h - 1), 4096);
            ASSERT_EQ(take_error(), 0);
            // Drawn elsewhere and read back, it is the same rectangle.
            put(50, 40, a, put_pset);
            ASSERT_EQ(take_error(), 0);
            for (int32_t y = 0; y < h; ++y) {
                for (int32_t x = 0; x < w; ++x) {
                    ASSERT_EQ(pixel(50 + x, 40 + y), original[size_t(20 + y) * dest().width + 10 + x]) << x << ", " << y;
                }
            }
            // XOR twice leaves the page as it was.
            std::vector<uint32_t> before = page_pixels();
            put(3, 60, a, put_xor);
            put(3, 60, a, put_xor_too);
            ASSERT_EQ(page_pixels(), before);
        }
    }
}

TEST_F(ArrayTest, ActionsCombineEachPixel) {
    set_mode(13);
    struct Case {
        int32_t action;
        uint32_t expected;  // of pixel 0x3C under value 0xA5
    };
    const Case cases[] = {
        {put_xor, 0x3C ^ 0xA5}, {put_pset, 0xA5},        {put_preset, 0x5A},
        {put_and, 0x3C & 0xA5}, {put_or, 0x3C | 0xA5},   {put_xor_too, 0x3C ^ 0xA5},
    };
    const Bytes a{8, 0, 1, 0, 0xA5};
    for (const Case& c : cases) {
        set_pixel(5, 5, 0x3C);
        put(5, 5, a, c.action);
        EXPECT_EQ(pixel(5, 5), c.expected) << c.action;
    }
    put(5, 5, a, 6);
    EXPECT_EQ(take_error(), 5);

    set_mode(12);
    put(1, 1, Bytes{1, 0, 1, 0, 0x80, 0x00, 0x00, 0x80}, put_preset);  // colour 9
    EXPECT_EQ(pixel(1, 1), 0x6u);
}

TEST_F(ArrayTest, TransparentValuesLeaveThePageAlone) {
    set_mode(13);
    fill_page(7);
    put(0, 0, Bytes{24, 0, 1, 0, 0, 3, 0}, put_pset, 0, put_given_transparent);
    EXPECT_EQ(pixel(0, 0), 7u);
    EXPECT_EQ(pixel(1, 0), 3u);
    EXPECT_EQ(pixel(2, 0), 7u);
    // The transparent colour is cut to the depth.
    put(0, 0, Bytes{24, 0, 1, 0, 3, 3, 3}, put_pset, 0x103, put_given_transparent);
    EXPECT_EQ(pixel(0, 0), 7u);
}

TEST_F(ArrayTest, PicturesReachingOutsideAreRefusedOrClipped) {
    set_mode(13);
    Bytes a{16, 0, 2, 0, 1, 2, 3, 4};
    put(319, 0, a, put_pset);
    EXPECT_EQ(take_error(), 5);
    put(-1, 199, a, put_pset, 0, put_given_outside);
    ASSERT_EQ(take_error(), 0);
    EXPECT_EQ(lit(), (Points{{0, 199}}));
    EXPECT_EQ(pixel(0, 199), 2u);
    // Errors of the header and the size.
    put(0, 0, Bytes{12, 0, 1, 0, 1, 2, 3, 4}, put_pset);  // not a multiple of 8
    EXPECT_EQ(take_error(), 5);
    put(0, 0, Bytes{16, 0, 2, 0, 1, 2, 3}, put_pset);  // a byte short
    EXPECT_EQ(take_error(), 5);
    put(0, 0, Bytes{16, 0, 2}, put_pset);
    EXPECT_EQ(take_error(), 5);
    set_mode(1);
    put(0, 0, Bytes{3, 0, 1, 0, 0xFF}, put_pset);  // odd at two bits
    EXPECT_EQ(take_error(), 5);
    EXPECT_TRUE(lit().empty());
}

TEST_F(ArrayTest, StepPointsFollowThePen) {
    set_mode(13);
    fill_page(0);
    set_pixel(12, 12, 9);
    plot_point(10, 10, 0, point_given_colour);
    // GET (2, 2)-STEP(0, 0): one pixel at pen + (2, 2).
    Bytes a = get(2, 2, 0, 0, 5, 0, get_given_first_step | get_given_second_step);
    ASSERT_EQ(take_error(), 0);
    EXPECT_EQ(a, (Bytes{8, 0, 1, 0, 9}));
    EXPECT_FLOAT_EQ(state().pen_x, 12);
    put(1, 1, a, put_pset, 0, put_given_step);
    EXPECT_EQ(pixel(13, 13), 9u);
    EXPECT_FLOAT_EQ(state().pen_x, 13);
}

}  // namespace
