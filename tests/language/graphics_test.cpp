// The pieces translated drawing and printer statements need: colour arguments by their
// bits, the bytes of an array from an element on, PMAP both ways, and LPRINT's columns.

#include <gtest/gtest.h>

#include "runtime/core/flags.h"
#include "runtime/language/arrays.h"
#include "runtime/language/graphics.h"
#include "runtime/language/line_printer.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/coordinates.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/screen/printer.h"
#include "runtime/strings/basic_string.h"

namespace {

int32_t raised() {
    int32_t e = runtime_flags.pending_error.load();
    runtime_flags_reset();
    return e;
}

TEST(LanguageGraphics, ColourArgumentsPassByTheirLow32Bits) {
    runtime_flags_reset();
    struct Case {
        int64_t value;
        uint32_t colour;
        int32_t error;
    };
    const Case cases[] = {
        {15, 15, 0},
        {-65536, 0xFFFF0000u, 0},           // &HFFFF0000 as a LONG literal
        {4294901760LL, 0xFFFF0000u, 0},     // the same from COLOURRGB, a NATURAL LONG
        {INT32_MIN, 0x80000000u, 0},
        {UINT32_MAX, 0xFFFFFFFFu, 0},
        {int64_t{UINT32_MAX} + 1, 0, 6},
        {int64_t{INT32_MIN} - 1, 0, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(colour_argument(c.value), c.colour) << c.value;
        EXPECT_EQ(raised(), c.error) << c.value;
    }
}

TEST(LanguageGraphics, ArrayBytesRunFromTheElementToTheEnd) {
    runtime_flags_reset();
    string_store_reset();
    BasicArray a = array_of(sizeof(int16_t), false, 0);
    EXPECT_EQ(array_bytes_from(a, nullptr).bytes, 0);  // not dimensioned yet
    const int32_t lower[] = {1}, upper[] = {10};
    array_dim(a, 1, lower, upper);
    ArrayBytes whole = array_bytes_from(a, nullptr);
    EXPECT_EQ(whole.at, a.data);
    EXPECT_EQ(whole.bytes, 20);
    ArrayBytes tail = array_bytes_from(a, &array_element<int16_t>(a, 4));
    EXPECT_EQ(tail.at, a.data + 6);
    EXPECT_EQ(tail.bytes, 14);
    // A subscript out of range reaches a scratch element: no bytes of the array.
    EXPECT_EQ(array_bytes_from(a, &array_element<int16_t>(a, 11)).bytes, 0);
    EXPECT_EQ(raised(), 9);
    array_release(a);
}

class OnTheScreen : public testing::Test {
protected:
    void SetUp() override {
        platform_use_headless(true);
        screen_reset_for_tests();
        runtime_flags_reset();
    }
    void TearDown() override { platform_use_headless(false); }
};

TEST_F(OnTheScreen, PmapMapsThroughTheLogicalWindowWithoutTheViewOrigin) {
    EXPECT_EQ(pmap_value(3, 0), 0);  // a text destination
    EXPECT_EQ(raised(), 5);
    screen_statement(12, 0, 0, screen_given_mode);
    EXPECT_EQ(pmap_value(7.4, 0), 7);  // no window: pixels as they are
    EXPECT_EQ(pmap_value(7.4, 2), 7.4);
    // A view port of 101 x 51 pixels at (100, 100) and a window of 0..10 by 0..5, y up.
    GraphicsState& g = image_table.dest_record->graphics;
    g.view_left = 100, g.view_top = 100, g.view_right = 200, g.view_bottom = 150;
    g.view_origin_x = 100, g.view_origin_y = 100;
    g.mapping = 1;
    window_fit(g, 640, 480, 0, 0, 10, 5, false);
    EXPECT_EQ(pmap_value(5, 0), 50);
    EXPECT_EQ(pmap_value(0, 1), 50);
    EXPECT_EQ(pmap_value(5, 1), 0);
    EXPECT_DOUBLE_EQ(pmap_value(50, 2), 5);
    EXPECT_DOUBLE_EQ(pmap_value(0, 3), 5);
    EXPECT_EQ(pmap_value(1, 4), 0);
    EXPECT_EQ(raised(), 5);
}

TEST_F(OnTheScreen, LprintCountsColumnsOnThePrinterPage) {
    printer_output_reset();
    lprint_value(string_from_text("abc", 3));
    EXPECT_EQ(printer_position(0), 4);
    lprint_next_zone();
    EXPECT_EQ(printer_position(0), 15);
    lprint_number(int64_t{-7});
    EXPECT_EQ(printer_position(0), 18);  // "-7 "
    lprint_tab(30);
    EXPECT_EQ(printer_position(0), 30);
    lprint_spaces(2);
    EXPECT_EQ(printer_position(0), 32);
    lprint_line_end();
    EXPECT_EQ(printer_position(0), 1);
    EXPECT_EQ(raised(), 0);
    printer_output_reset();
    print_engine_reset();
}

}  // namespace
