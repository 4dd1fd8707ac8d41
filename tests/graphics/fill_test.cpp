// Flood fill with a colour and with tiles.

#include "graphics_fixture.h"

namespace {

using FillTest = GraphicsTest;

// Random specks of `border` over a page of `background`, about one pixel in `one_in`.
void speckle(std::mt19937& random, uint32_t background, uint32_t border, int one_in) {
    // The distribution yields 0 with a chance of one in `one_in`; for example, `one_in` 3 draws
    // from 0 to 2, so about a third of the pixels become `border`. `one_in` must be at least 1, or
    // the range is empty.
    std::uniform_int_distribution<int> chance(0, one_in - 1);
    // Pixels are stored directly through `set_pixel` into the destination record, so the page is
    // built without any drawing call that could move the pen or change the draw colour.
    const ImageRecord& d = *image_table.dest_record;
    for (int32_t y = 0; y < d.height; ++y) {
        for (int32_t x = 0; x < d.width; ++x) GraphicsTest::set_pixel(x, y, chance(random) == 0 ? border : background);
    }
}

// Each of the four cases runs six rounds on a fresh page. The round sets how dense the specks are
// and whether a view port at (7, 5)-(80, 60) is in force, and the real fill is compared pixel by
// pixel with the breadth-first reference.
TEST_F(FillTest, FillsExactlyTheRegionABreadthFirstSearchFinds) {
    std::mt19937 random(5);
    struct Case {
        bool deep;
        uint32_t background, border, fill;
    };
    // Two cases use mode 13 pages and two use 90 by 70 images of 32 bits. The last case has a
    // translucent fill, so every pixel in the region is expected to be blended exactly once with
    // its old value.
    const Case cases[] = {
        {false, 0, 4, 9},
        {false, 3, 4, 4},                         // the fill colour is the border colour
        {true, 0xFF000000u, 0xFFFFFFFFu, 0xFF00FF00u},
        {true, 0xFF0000FFu, 0xFFFFFFFFu, 0x80FF0000u},  // blended, each pixel once
    };
    for (const Case& c : cases) {
        for (int round = 0; round < 6; ++round) {
            SCOPED_TRACE(testing::Message() << (c.deep ? "32-bit" : "indexed") << " round " << round);
            if (c.deep) {
                truecolour(90, 70);
            } else {
                set_mode(13);
            }
            // `2 + round % 3` gives densities of one in 2, 3, 4, 2, 3 and 4 across the six rounds.
            speckle(random, c.background, c.border, 2 + round % 3);
            if (round % 2) {
                set_view(7, 5, 80, 60, 0, 0, view_given_corners | view_given_screen);
            } else {
                set_view(0, 0, 0, 0, 0, 0, 0);
            }
            // This snapshot is taken before the fill because each expected pixel depends on its
            // old value: unchanged outside the region, and blended with it in the deep cases.
            std::vector<uint32_t> before = page_pixels();
            const PixelBox box = drawing_box(dest());
            // The start point is uniform over the drawing box. It can land on a border speck, in
            // which case `reference_fill` returns an empty region and the page must come out
            // unchanged.
            int32_t x = box.left + int32_t(random() % uint32_t(box.right - box.left + 1));
            int32_t y = box.top + int32_t(random() % uint32_t(box.bottom - box.top + 1));
            // The reference must be computed before the real fill. In the case where the fill
            // colour equals the border colour, the filled pixels become border and would change
            // what a later search finds.
            Points region = reference_fill(x, y, c.border, box);
            flood_fill(float(x), float(y), c.fill, c.border, fill_given_colour | fill_given_border);
            ASSERT_EQ(take_error(), 0);
            const int32_t width = dest().width;
            for (int32_t py = 0; py < dest().height; ++py) {
                for (int32_t px = 0; px < width; ++px) {
                    uint32_t old = before[size_t(py) * width + px];
                    uint32_t expected = old;
                    // A pixel visited twice by the fill would be blended twice and differ from
                    // `blend_colour(old, c.fill)`, so this comparison also catches repeated
                    // visits.
                    if (region.count({px, py})) expected = c.deep ? blend_colour(old, c.fill) : c.fill;
                    ASSERT_EQ(pixel(px, py), expected) << px << ", " << py;
                }
            }
        }
    }
}

TEST_F(FillTest, NeverLeaksThroughAOnePixelBorder) {
    set_mode(12);
    draw_circle(320, 240, 150, 4, 0, 0, 0, circle_given_colour);
    draw_line(100, 100, 200, 300, 4, line_kind_line, 0, line_given_first | line_given_colour);
    flood_fill(320, 240, 2, 4, fill_given_colour | fill_given_border);
    EXPECT_EQ(pixel(0, 0), 0u);
    EXPECT_EQ(pixel(320, 240 - 149), 2u);
    // Every pixel must be colour 0, 2 or 4, so the fill painted nothing but its own colour and the
    // outlines stay intact.
    EXPECT_EQ(painted(0).size() + painted(2).size() + painted(4).size(), size_t(640 * 480));
    for (const Point& p : painted(2)) {
        // Every pixel of colour 2 lies within the circle's radius of 150 plus one, so the fill
        // never escaped through the one-pixel outline or the crossing line.
        ASSERT_LT(std::hypot(p.first - 320, p.second - 240), 151) << p.first << ", " << p.second;
    }
}

TEST_F(FillTest, FillsASpiralToItsEnd) {
    set_mode(13);
    // A square spiral of border walls two pixels apart, its corridor one pixel wide.
    int32_t left = 0, top = 0, right = 199, bottom = 199;
    int32_t x = left, y = top;
    plot_point(float(x), float(y), 4, point_given_colour);
    // Without `line_given_first`, each line starts at the pen, so the four calls of a pass trace
    // one connected wall. The last side stops two pixels below the previous top, and the square
    // then shrinks by 2 on every side, leaving a corridor one pixel wide. The loop ends once the
    // inner square is 2 or fewer pixels across.
    while (right - left > 2 && bottom - top > 2) {
        draw_line(0, 0, float(right), float(top), 4, line_kind_line, 0, line_given_colour);
        draw_line(0, 0, float(right), float(bottom), 4, line_kind_line, 0, line_given_colour);
        draw_line(0, 0, float(left), float(bottom), 4, line_kind_line, 0, line_given_colour);
        top += 2;
        draw_line(0, 0, float(left), float(top), 4, line_kind_line, 0, line_given_colour);
        left += 2, right -= 2, bottom -= 2;
    }
    // Requiring more than 9000 corridor pixels shows that the spiral is long and winding, not a
    // small pocket.
    Points corridor = reference_fill(1, 1, 4, PixelBox{0, 0, 199, 199});
    ASSERT_GT(corridor.size(), 9000u);
    // The view port is set to the same 200 by 200 square that the reference search was limited to.
    set_view(0, 0, 199, 199, 0, 0, view_given_corners);
    flood_fill(1, 1, 9, 4, fill_given_colour | fill_given_border);
    EXPECT_EQ(painted(9), corridor);
}

TEST_F(FillTest, StopsAtTheViewPortAndStartsOnlyInsideIt) {
    set_mode(13);
    set_view(10, 10, 20, 20, 0, 0, view_given_corners | view_given_screen);
    // The page holds no colour 4, so the fill covers the whole view port of 11 by 11 pixels and
    // nothing outside it.
    flood_fill(15, 15, 7, 4, fill_given_colour | fill_given_border);
    Points box;
    for (int32_t y = 10; y <= 20; ++y) {
        for (int32_t x = 10; x <= 20; ++x) box.insert({x, y});
    }
    EXPECT_EQ(lit(), box);
    EXPECT_EQ(dest().draw_colour, 7u);
    // Starting on the border colour does nothing.
    flood_fill(15, 15, 2, 7, fill_given_colour | fill_given_border);
    EXPECT_EQ(lit(), box);
    EXPECT_TRUE(painted(2).empty());
    // Starting outside the view port does nothing but move the pen.
    fill_page(0);
    // The point (5, 5) lies outside the view port of (10, 10)-(20, 20).
    flood_fill(5, 5, 7, 4, fill_given_colour | fill_given_border);
    EXPECT_TRUE(lit().empty());
    EXPECT_FLOAT_EQ(state().pen_x, 5);
}

TEST_F(FillTest, AFillOfAPageBeyondAnyFixedFrontierCompletes) {
    truecolour(1024, 768);
    flood_fill(0, 0, 0xFF336699u, 0xFFFFFFFFu, fill_given_colour | fill_given_border);
    EXPECT_EQ(painted(0xFF336699u).size(), size_t(1024 * 768));
    // Each fill takes a fresh stamp of the visited map; when the stamps run out the map is
    // cleared and they start again.
    set_view(0, 0, 9, 9, 0, 0, view_given_corners);
    // No white pixels exist, so each of the 300 fills covers all 100 pixels. The last call has i =
    // 299, which is odd, so the final colour is 0xFF000001 on all 100.
    for (int i = 0; i < 300; ++i) {
        flood_fill(0, 0, i % 2 ? 0xFF000001u : 0xFF000002u, 0xFFFFFFFFu, fill_given_colour | fill_given_border);
    }
    EXPECT_EQ(painted(0xFF000001u).size(), 100u);
    set_view(0, 0, 0, 0, 0, 0, 0);
    // After the view port is reset, a fill of the whole page must still reach every pixel. Marks
    // left over from the 300 earlier fills must not be mistaken for pixels already visited in this
    // one.
    flood_fill(500, 500, 0xFF000003u, 0xFFFFFFFFu, fill_given_colour | fill_given_border);
    EXPECT_EQ(painted(0xFF000003u).size(), size_t(1024 * 768));
}

TEST_F(FillTest, TilesFollowTheColourDepth) {
    struct Case {
        int32_t mode;
        std::string tile;
        int32_t width, height;
        std::vector<uint32_t> first_row;
    };
    // Each case gives the mode, the tile string, the tile width and height that are expected to be
    // derived from it, and the expected colours of the tile's first row.
    const Case cases[] = {
        {2, "\xA5\x0F", 8, 2, {1, 0, 1, 0, 0, 1, 0, 1}},
        {11, "\xF0", 8, 1, {1, 1, 1, 1, 0, 0, 0, 0}},
        {1, "\x1B\xFF", 4, 2, {0, 1, 2, 3}},
        {13, "\x05\x07\x09", 1, 3, {5}},
        // Bit plane p of a row is byte 4r + p: colour bit p of column c is bit 7 - c.
        {12, std::string("\x80\x40\x20\x10\x01", 5), 8, 2, {1, 2, 4, 8, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        set_mode(c.mode);
        BasicString tile = view(c.tile);
        // Border 15 does not occur on the fresh page, so the tile covers the whole page.
        tile_fill(0, 0, &tile, 15, tile_given_tile | tile_given_border);
        ASSERT_EQ(take_error(), 0);
        const GraphicsWorkspace& w = graphics_workspace;
        EXPECT_EQ(w.tile_width, c.width);
        EXPECT_EQ(w.tile_height, c.height);
        for (int32_t column = 0; column < c.width; ++column) {
            EXPECT_EQ(w.tile[0][column], c.first_row[size_t(column)]) << column;
            // The page repeats the tile across and down.
            EXPECT_EQ(pixel(column + c.width * 3, c.height * 2), c.first_row[size_t(column)] & dest().colour_mask);
        }
    }
    // Mode 12: the second row's planes: only byte 4 (plane 0 of row 1) is set, bit 0.
    EXPECT_EQ(pixel(7, 1), 1u);
    // Mode 12 is still the active mode from the last case, so pixel (1, 0) is the second entry of
    // that case's first row.
    EXPECT_EQ(pixel(1, 0), 2u);
}

TEST_F(FillTest, TilesStopAtTheBorderAndAtSixtyFourRows) {
    set_mode(13);
    // A vertical line of colour 9 at x = 50 splits the page, and colour 9 is also the border
    // passed to `tile_fill`.
    draw_line(50, 0, 50, 199, 9, line_kind_line, 0, line_given_first | line_given_colour);
    std::string tall(100, '\x02');
    tall[64] = '\x03';
    BasicString tile = view(tall);
    tile_fill(0, 0, &tile, 9, tile_given_tile | tile_given_border);
    EXPECT_EQ(graphics_workspace.tile_height, 64);
    // The tile is 100 rows of 2 with a 3 at row 64. The tile height is capped at 64, so the 3 is
    // never used, and all 50 by 200 pixels left of the wall are 2.
    EXPECT_EQ(painted(2).size(), size_t(50 * 200));
    EXPECT_EQ(pixel(51, 0), 0u);
    BasicString empty{};
    // An empty tile is refused with error code 5, and so is a null tile with no flags.
    tile_fill(0, 0, &empty, 9, tile_given_tile);
    EXPECT_EQ(take_error(), 5);
    tile_fill(0, 0, nullptr, 9, 0);
    EXPECT_EQ(take_error(), 5);
}

TEST_F(FillTest, ThirtyTwoBitTilesAreOneColourARow) {
    truecolour(16, 8, 0xFF000000u);
    const char bytes[] = {'\x11', '\x22', '\x33', '\xFF', '\x44', '\x55', '\x66', '\xFF'};
    const std::string text(bytes, 8);
    BasicString tile = view(text);
    // The 8 bytes form two rows of one 32-bit colour each, read low byte first; for example, 11 22
    // 33 FF becomes 0xFF332211.
    flood_fill(3, 3, 0, 0xFFFFFFFFu, fill_given_tile | fill_given_border, &tile);
    ASSERT_EQ(take_error(), 0);
    EXPECT_EQ(pixel(5, 0), 0xFF332211u);
    EXPECT_EQ(pixel(9, 1), 0xFF665544u);
    // Row 6 is even, so with a tile height of 2 it repeats the first row's colour.
    EXPECT_EQ(pixel(0, 6), 0xFF332211u);
}

}  // namespace
