/*
 * Checks the colour layer of the screen runtime against fixed expected values: single-pixel writes
 * with blending on and off, the blend and alpha look-up tables, masked and clipped indexed writes,
 * the RGB and RGBA builders and channel readers, image attribute and palette queries, print modes,
 * and the clear-colour and alpha statements. Every test runs on the ScreenTest fixture, makes
 * images with image_new, reaches their records through negated handles, and compares take_error
 * after the calls it expects to pass or fail.
 */
#include <cmath>

#include "runtime/screen/colours.h"
#include "runtime/screen/fonts.h"
#include "screen_fixture.h"

namespace {

using ColourTest = ScreenTest;

// Pixels are row-major and image handles are negative, so (1, 2) in a 4-wide image is element 2 *
// 4 + 1 = 9 of the record found by -handle.
uint32_t& pixel32(int32_t handle, int x, int y) {
    ImageRecord& r = image_record(-handle);
    return reinterpret_cast<uint32_t*>(r.pixels)[y * r.width + x];
}

// Each case writes over a preset pixel twice. With blending on, the result follows the colour's
// alpha: 0x80FF0000 over 0xFF0000FF gives red 0xFF / 2 = 0x7F and blue 0x7F. With blend_off set,
// the colour is stored unchanged.
TEST_F(ColourTest, BlendingWritesFollowTheAlphaRules) {
    int32_t image = image_new(4, 4, 32, true);
    dest_set(image);
    struct Case {
        uint32_t colour, pixel, blended;
    };
    const Case cases[] = {
        {0x80FF0000, 0xFF0000FF, 0xFF7F007F},  // half: halved sum
        {0x80FF0000, 0x00000000, 0x807F0000},
        {0x7F00FF00, 0x800000FF, 0xBF007F7F},
        {0x40FF8000, 0xFF102030, 0xFF4C3824},  // table look-ups
        {0x40FF8000, 0x00000000, 0x40402000},
        {0xC0123456, 0x80FEDCBA, 0xE04C5E6F},
        {0x01FFFFFF, 0xFF000000, 0xFF010101},
        {0xFE000000, 0xFFFFFFFF, 0xFF010101},
        {0x00FFFFFF, 0xFF123456, 0xFF123456},  // clear: nothing
        {0xFFABCDEF, 0x00000000, 0xFFABCDEF},  // opaque: stored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.colour << " over " << c.pixel);
        dest().blend_off = 0;
        pixel32(image, 1, 2) = c.pixel;
        put_pixel(1, 2, c.colour);
        EXPECT_EQ(pixel32(image, 1, 2), c.blended);
        dest().blend_off = 1;
        pixel32(image, 1, 2) = c.pixel;
        put_pixel(1, 2, c.colour);
        EXPECT_EQ(pixel32(image, 1, 2), c.colour);
    }
}

TEST_F(ColourTest, BlendTableHoldsTheRoundedMix) {
    // Built by the first colour that blends.
    int32_t image = image_new(4, 4, 32, true);
    dest_set(image);
    put_pixel(0, 0, 0x40FFFFFFu);
    ASSERT_TRUE(blend_table);
    // The table is indexed as a << 16 | s << 8 | d. For a = 64, s = 17 and d = 99, f ≈ 0.251, so
    // 99 * 0.749 + 17 * 0.251 ≈ 78.4 rounds to 78.
    for (int a : {1, 64, 127, 128, 200, 254}) {
        for (int s : {0, 17, 128, 255}) {
            for (int d : {0, 99, 200, 255}) {
                double f = a / 255.0;
                auto expected = static_cast<uint8_t>(std::nearbyint(d * (1.0 - f) + f * s));
                EXPECT_EQ(blend_table[a << 16 | s << 8 | d], expected) << a << " " << s << " " << d;
            }
        }
    }
    EXPECT_EQ(alpha_table[128 << 8 | 0], 128);
    EXPECT_EQ(alpha_table[64 << 8 | 64], 112);
}

TEST_F(ColourTest, IndexedWritesMaskAndClippedWritesKeepToTheViewPort) {
    screen_statement(1, 0, 0, screen_given_mode);  // 2 bits per pixel
    // 0x17 does not fit in two bits, so only 0x17 & 3 = 3 reaches the pixel byte.
    put_pixel(3, 0, 0x17);
    EXPECT_EQ(dest().pixels[3], 3);
    dest().graphics.view_left = 10;
    dest().graphics.view_right = 20;
    // With the view port at x = 10..20, only the write at x = 10 lands; 9 and 21 lie just outside,
    // and the write at y = 200 is not read back.
    put_pixel_clipped(9, 5, 2);
    put_pixel_clipped(21, 5, 2);
    put_pixel_clipped(10, 5, 2);
    put_pixel_clipped(10, 200, 2);
    EXPECT_EQ(dest().pixels[5 * 320 + 9], 0);
    EXPECT_EQ(dest().pixels[5 * 320 + 21], 0);
    EXPECT_EQ(dest().pixels[5 * 320 + 10], 2);
}

TEST_F(ColourTest, ColourFunctions) {
    screen_statement(12, 0, 0, screen_given_mode);
    int32_t direct = image_new(2, 2, 32, true);
    // Channels are clamped to 0..255: 300 becomes 0xFF and -5 becomes 0x00, and make_rgba clamps
    // alpha 999 to 0xFF.
    EXPECT_EQ(make_rgb(300, -5, 128, direct, true), 0xFFFF0080u);
    EXPECT_EQ(make_rgba(1, 2, 3, 999, direct, true), 0xFF010203u);
    EXPECT_EQ(make_rgba(1, 2, 3, 16, direct, true), 0x10010203u);
    // Without a handle, the mode 12 page is used and the nearest palette index comes back: 170,
    // 85, 0 is exactly entry 6, 0xAA5500.
    EXPECT_EQ(make_rgb(170, 85, 0, 0, false), 6u);
    EXPECT_EQ(make_rgb(0, 0, 0, 0, false), 0u);
    EXPECT_EQ(make_rgb(250, 250, 90, 0, false), 14u);  // nearest: yellow 0xFFFF55
    // Alpha 0 maps to the destination's transparent index, which reads 0 until transparent_colour
    // is set to 5.
    EXPECT_EQ(make_rgba(9, 9, 9, 0, 0, false), 0u);
    dest().transparent_colour = 5;
    EXPECT_EQ(make_rgba(9, 9, 9, 0, 0, false), 5u);

    struct Case {
        uint32_t colour;
        bool direct;
        int32_t alpha, red, green, blue;
        int32_t error;
    };
    const Case cases[] = {
        {0x11223344, true,  0x11, 0x22, 0x33, 0x44, 0},
        {         5, false,    0, 0xAA, 0x00, 0xAA, 0},  // the transparent index
        {         6, false,  255, 0xAA, 0x55, 0x00, 0},
        {        16, false,    0,    0,    0,    0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.colour);
        // Index 5 reads alpha 0 because it is the transparent index set above. Index 16 lies past
        // the mode's entries and gives error 5 with every channel 0.
        int32_t handle = c.direct ? direct : 0;
        bool given = c.direct;
        EXPECT_EQ(colour_alpha(c.colour, handle, given), c.alpha);
        EXPECT_EQ(take_error(), c.error);
        EXPECT_EQ(colour_red(c.colour, handle, given), c.red);
        EXPECT_EQ(colour_green(c.colour, handle, given), c.green);
        EXPECT_EQ(colour_blue(c.colour, handle, given), c.blue);
        take_error();
    }
    EXPECT_EQ(make_rgb(1, 1, 1, -444, true), 0u);
    EXPECT_EQ(take_error(), 258);
}

TEST_F(ColourTest, AttributeQueries) {
    int32_t direct = image_new(3, 2, 32, true);
    int32_t indexed = image_new(5, 4, 13, true);
    struct Case {
        int32_t handle;
        int32_t width, height, pixel_size, clear, blending;
    };
    const Case cases[] = {
        {      0, 80, 25, 0, -1,  0},  // page 0, text
        { direct,  3,  2, 4,  0, -1},
        {indexed,  5,  4, 1, -1,  0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        EXPECT_EQ(image_width(c.handle, true), c.width);
        EXPECT_EQ(image_height(c.handle, true), c.height);
        EXPECT_EQ(pixel_size(c.handle, true), c.pixel_size);
        EXPECT_EQ(get_clear_colour(c.handle, true), c.clear);
        EXPECT_EQ(is_blending(c.handle, true), c.blending);
    }
    EXPECT_EQ(take_error(), 0);
    // Blending toggles freely on the 32-bit image. The indexed image accepts turning it off, but
    // turning it on gives error 5.
    disable_blending(direct, true);
    EXPECT_EQ(is_blending(direct, true), 0);
    enable_blending(direct, true);
    EXPECT_EQ(is_blending(direct, true), -1);
    disable_blending(indexed, true);
    EXPECT_EQ(take_error(), 0);
    enable_blending(indexed, true);
    EXPECT_EQ(take_error(), 5);
    image_width(-8388700, true);  // no such GPU-side image
    EXPECT_EQ(take_error(), 258);

    // Entries read back with alpha 0xFF whatever is stored, as 0x00123456 shows below. Reading a
    // 32-bit image's palette and reading index 256 both give error 5.
    EXPECT_EQ(get_palette_colour(1, indexed, true), 0xFF0000AAu);
    get_palette_colour(1, direct, true);
    EXPECT_EQ(take_error(), 5);
    get_palette_colour(256, indexed, true);
    EXPECT_EQ(take_error(), 5);
    set_palette_colour(1, 0x00123456, indexed, true);
    EXPECT_EQ(image_record(-indexed).palette[1], 0x00123456u);
    EXPECT_EQ(get_palette_colour(1, indexed, true), 0xFF123456u);
    copy_palette(indexed, direct, copy_palette_given_from | copy_palette_given_to);
    EXPECT_EQ(take_error(), 5);
    copy_palette(indexed, 0, copy_palette_given_from);  // into the destination, page 0
    EXPECT_EQ(page(0).palette[1], 0x00123456u);
    EXPECT_EQ(take_error(), 0);
}

TEST_F(ColourTest, PrintModes) {
    int32_t image = image_new(8, 8, 32, true);
    struct Case {
        int32_t handle, mode;
        int32_t stored, error;
    };
    const Case cases[] = {
        {image, 2, 1, 0},
        {image, 3, 2, 0},
        {image, 7, 2, 0},  // other values change nothing
        {image, 1, 3, 0},
        {    0, 2, 3, 5},  // text: only 1
        {    0, 1, 3, 0},
    };
    // The cases share one image, so values carry over. Modes 2, 3 and 1 are stored as 1, 2 and 3,
    // mode 7 keeps the 2 before it, and the text page refuses 2 while keeping 3.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.handle << " mode " << c.mode);
        set_print_mode(c.mode, c.handle, true);
        EXPECT_EQ(take_error(), c.error);
        EXPECT_EQ(get_print_mode(c.handle, true), c.stored);
    }
}

TEST_F(ColourTest, ClearColourAndAlpha) {
    int32_t image = image_new(2, 2, 32, true);
    pixel32(image, 0, 0) = 0xFF102030;
    pixel32(image, 1, 0) = 0x80102030;
    pixel32(image, 0, 1) = 0xFF405060;
    pixel32(image, 1, 1) = 0xFFF0F0F0;
    // Matching ignores alpha: both 0xFF102030 and 0x80102030 become 0x00102030, while 0xFF405060
    // is untouched.
    set_clear_colour(0xFF102030, image, clear_given_colour | clear_given_handle);
    EXPECT_EQ(pixel32(image, 0, 0), 0x00102030u);
    EXPECT_EQ(pixel32(image, 1, 0), 0x00102030u);
    EXPECT_EQ(pixel32(image, 0, 1), 0xFF405060u);

    set_alpha(0x55, 0xFF405060, 0, image, alpha_given_colour | alpha_given_handle);
    EXPECT_EQ(pixel32(image, 0, 1), 0x55405060u);
    // With a second colour, each channel, alpha included, is checked against the range
    // 0x00000000..0x5550FFFF. 0x55405060 is inside; 0xFFF0F0F0 fails on alpha and red and is kept.
    set_alpha(0x66, 0x00000000, 0x5550FFFF, image, alpha_given_colour | alpha_given_second | alpha_given_handle);
    EXPECT_EQ(pixel32(image, 0, 0), 0x66102030u);
    EXPECT_EQ(pixel32(image, 0, 1), 0x66405060u);
    EXPECT_EQ(pixel32(image, 1, 1), 0xFFF0F0F0u);
    set_alpha(0x77, 0, 0, image, alpha_given_handle);
    EXPECT_EQ(pixel32(image, 1, 1), 0x77F0F0F0u);
    EXPECT_EQ(take_error(), 0);

    int32_t indexed = image_new(2, 2, 256, true);
    struct Case {
        int32_t handle;
        uint32_t colour;
        int32_t given;
        int32_t error, clear_after;
    };
    const Case cases[] = {
        {indexed,   9, clear_given_colour,                    0,  9},
        {indexed, 256, clear_given_colour,                    5,  9},
        {indexed,   9, clear_given_colour | clear_given_none, 5,  9},
        {indexed,   0, 0,                                     5,  9},
        {indexed,   0, clear_given_none,                      0, -1},
        {      0,   0, clear_given_none,                      0, -1},  // text page
        {      0,   3, clear_given_colour,                    5, -1},
        {  image,   0, 0,                                     5,  0},
    };
    // The cases run in order. On the 256-colour image, 256, a colour together with
    // clear_given_none, or nothing at all each give error 5 and keep the earlier 9, while
    // clear_given_none alone resets it to -1. The text page refuses a colour.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.handle << " colour " << c.colour << " given " << c.given);
        set_clear_colour(c.colour, c.handle, c.given | clear_given_handle);
        EXPECT_EQ(take_error(), c.error);
        EXPECT_EQ(get_clear_colour(c.handle, true), c.clear_after);
    }
    // An alpha above 255, or any alpha on an indexed image, gives error 5.
    set_alpha(300, 0, 0, image, alpha_given_handle);
    EXPECT_EQ(take_error(), 5);
    set_alpha(10, 0, 0, indexed, alpha_given_handle);
    EXPECT_EQ(take_error(), 5);
}

}  // namespace
