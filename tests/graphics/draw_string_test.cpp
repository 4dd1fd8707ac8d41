// The drawing mini-language: commands with the pen and pixels they leave, the number
// syntax, variables and sub-strings, and the errors.

#include <cmath>
#include <cstring>

#include "graphics_fixture.h"
#include "runtime/graphics/draw_string.h"
#include "runtime/screen/text_screen.h"

namespace {

using DrawStringTest = GraphicsTest;

// Checks the drawing mini-language. draw runs a command string through draw_string on the current
// page, and the tests compare the pen, the draw state and the lit pixels with sets built by row,
// column and joined. Other tests call read_draw_number directly through a DrawReader to check the
// number syntax. put_variable, reference and put_string place variables and string descriptors in
// conventional memory, to test commands that take numbers or sub-strings from the program's
// variables. Each test sets the pen first, since moves are relative to it.
void draw(const std::string& commands) {
    BasicString s = GraphicsTest::view(commands);
    draw_string(&s);
}

// The pixels of a run from (x1, y) to (x2, y) or from (x, y1) to (x, y2).
Points row(int32_t x1, int32_t x2, int32_t y) {
    Points out;
    // Both ends are included whichever way round they are given, so row(110, 100, 5) has 11
    // pixels.
    for (int32_t x = std::min(x1, x2); x <= std::max(x1, x2); ++x) out.insert({x, y});
    return out;
}
Points column(int32_t x, int32_t y1, int32_t y2) {
    Points out;
    for (int32_t y = std::min(y1, y2); y <= std::max(y1, y2); ++y) out.insert({x, y});
    return out;
}
Points joined(std::initializer_list<Points> parts) {
    Points out;
    // The result is a set, so pixels shared by two parts, such as the corners of a square, count
    // once.
    for (const Points& p : parts) out.insert(p.begin(), p.end());
    return out;
}

TEST_F(DrawStringTest, CommandsLeaveThePenAndPixelsOfTheTable) {
    struct Case {
        int32_t mode;
        const char* commands;
        float pen_x, pen_y;
        Points pixels;
    };
    // "S8R10" doubles the step, so 10 units become 20 pixels and the pen ends at 120. "M+5,-3;M -5
    // , +3" goes out and back, so the pen returns to 100 while the first line stays. "R2.5" keeps
    // the fraction in the pen but lights only 100 to 102.
    const Case cases[] = {
        {12, "R10D10L10U10", 100, 100,
         joined({row(100, 110, 100), column(110, 100, 110), row(100, 110, 110), column(100, 100, 110)})},
        {12, "u", 100, 99, column(100, 99, 100)},
        {12, "BM50,50", 50, 50, {}},
        {12, "NR10", 100, 100, row(100, 110, 100)},
        {12, "S8R10", 120, 100, row(100, 120, 100)},
        {12, "E3 F3", 106, 100, {{100, 100}, {101, 99}, {102, 98}, {103, 97}, {104, 98}, {105, 99}, {106, 100}}},
        {12, "G2H2", 96, 100, {{100, 100}, {99, 101}, {98, 102}, {97, 101}, {96, 100}}},
        {12, "M110,95", 110, 95, {{100, 100}, {101, 100}, {102, 99}, {103, 99}, {104, 98}, {105, 98},
                                  {106, 97}, {107, 97}, {108, 96}, {109, 96}, {110, 95}}},
        {12, "M+5,-3;M -5 , +3", 100, 100, {{100, 100}, {101, 99}, {102, 99}, {103, 98}, {104, 98}, {105, 97}}},
        {12, "A1R4", 100, 96, column(100, 96, 100)},
        {12, "TA180 R3", 97, 100, row(97, 100, 100)},
        {12, "R2.5", 102.5f, 100, row(100, 102, 100)},
        {13, "R10", 110, 100, row(100, 110, 100)},
        {13, "TA90R12", 100, 90, column(100, 90, 100)},
        {13, "U6", 100, 94, column(100, 94, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        set_mode(c.mode);
        fill_page(0);
        // Pen, angle and scale are reset for each case, since they carry over from one draw call
        // to the next.
        state().pen_x = state().pen_y = 100;
        state().draw_angle = 0;
        state().draw_scale = 1;
        draw(c.commands);
        EXPECT_EQ(take_error(), 0);
        EXPECT_NEAR(state().pen_x, c.pen_x, 1e-4);
        EXPECT_NEAR(state().pen_y, c.pen_y, 1e-4);
        EXPECT_EQ(lit(), c.pixels);
    }
}

TEST_F(DrawStringTest, ColourScaleAndAngleStay) {
    set_mode(12);
    state().pen_x = state().pen_y = 10;
    draw("C4R2");
    EXPECT_EQ(painted(4), row(10, 12, 10));
    EXPECT_EQ(dest().draw_colour, 4u);
    draw("S12TA90");
    // S12 gives a scale of 3 and S8 a scale of 2, so the number is divided by 4.
    EXPECT_DOUBLE_EQ(state().draw_scale, 3);
    EXPECT_DOUBLE_EQ(state().draw_angle, 90);
    // The next statement goes on with colour 4, scale 3 and the turn.
    draw("R1");
    // Turned 90 degrees and scaled by 3, R1 draws three pixels up from (12, 10) to (12, 7).
    EXPECT_EQ(painted(4), joined({row(10, 12, 10), column(12, 7, 10)}));
    // Clearing the screen resets angle and scale.
    clear_screen(0, 0, 0);
    EXPECT_DOUBLE_EQ(state().draw_scale, 1);
    EXPECT_DOUBLE_EQ(state().draw_angle, 0);
}

TEST_F(DrawStringTest, MalformedStringsStopAtTheFaultAndKeepThePen) {
    struct Case {
        std::string commands;
        size_t pixels;  // drawn before the fault
    };
    // The count is what came before the fault: R5 lights 6 pixels, R3 lights 4 and R2 lights 3,
    // yet the pen ends at 100 in every case.
    const Case cases[] = {
        {"C1.5", 0},   {"R5C1.5", 6}, {"U-", 0},    {"A4", 0},    {"A", 0},
        {"M10", 0},    {"M10,", 0},   {"M", 0},     {"M  ", 0},   {"R3T", 4},
        {"TB", 0},     {"S-1", 0},    {"P1", 0},    {"P1,", 0},   {"P1.5,2", 0},
        {"Q", 0},      {"R2Z", 3},    {"X", 0},     {"X\x03", 0}, {std::string("X\x04\x00\x00", 4), 0},
        {"R.", 0},     {"R-.", 0},    {"R=", 0},    {std::string("R=\x07\x00\x00", 5), 0},
    };
    set_mode(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        fill_page(0);
        state().pen_x = state().pen_y = 100;
        draw(c.commands);
        EXPECT_EQ(take_error(), 5);
        EXPECT_FLOAT_EQ(state().pen_x, 100);
        EXPECT_FLOAT_EQ(state().pen_y, 100);
        EXPECT_EQ(lit().size(), c.pixels);
    }
    // A text destination.
    set_mode(0);
    // A text page cannot be drawn on, so even "R1" raises the same error there.
    draw("R1");
    EXPECT_EQ(take_error(), 5);
}

TEST_F(DrawStringTest, NumbersThatDoNotFitAreAnOverflow) {
    // A number that overflows to infinity, or a move or pen beyond the number range, is
    // "Overflow": nothing more is drawn and the pen stays.
    const std::string nines(400, '9');
    const std::string big = "1" + std::string(39, '0');  // a double, but no pen coordinate
    // Four hundred nines overflow a double to infinity. In the last case 308 nines still fit a
    // double, but after S8 doubles the step the move leaves its range; its leading R2 is why the
    // pixels 100 to 102 may remain.
    const std::string cases[] = {
        "U" + nines, "R2M" + nines + ",0", "M0," + nines, "S" + nines, "TA" + nines, "C" + nines,
        "BM" + big + ",0", "R2BU" + std::string(308, '9') + "S8U" + std::string(308, '9'),
    };
    set_mode(12);
    for (const std::string& commands : cases) {
        SCOPED_TRACE(commands.substr(0, 12));
        fill_page(0);
        state().pen_x = state().pen_y = 100;
        state().draw_scale = 1;
        draw(commands);
        EXPECT_EQ(take_error(), 6);
        EXPECT_FLOAT_EQ(state().pen_x, 100);
        EXPECT_FLOAT_EQ(state().pen_y, 100);
        EXPECT_TRUE(lit().empty() || lit() == row(100, 102, 100));
    }
}

TEST_F(DrawStringTest, HugeMovesKeepTheirAngle) {
    // Four billion pixels right and one billion down: the slope on the page is 1/4.
    set_mode(12);
    state().pen_x = state().pen_y = 0;
    // Relative moves of four billion right and one billion down; only the 640 columns of the page
    // get pixels.
    draw("M+4000000000,1000000000");
    EXPECT_EQ(take_error(), 0);
    const Points drawn = lit();
    EXPECT_EQ(drawn.size(), 640u);
    // Each lit pixel stays within one row of x / 4.
    for (const Point& p : drawn) ASSERT_LE(std::fabs(p.second - p.first / 4.0), 1.0) << p.first << ", " << p.second;
}

TEST_F(DrawStringTest, NumbersFollowTheirSyntax) {
    struct Case {
        const char* text;
        double value;
        bool invalid, missing;
        int32_t stops_at;
    };
    // "3-" stops at 1, since a sign after digits ends the number, and "2.5.1" stops at the second
    // point, position 3. A bare sign or point is both invalid and missing. An empty text or a
    // letter is only missing, with the reader left at 0.
    const Case cases[] = {
        {"12", 12, false, false, 2},      {" 1 2 ", 12, false, false, 5},  {"1.25", 1.25, false, false, 4},
        {"-3", -3, false, false, 2},      {"+-+4", -4, false, false, 4},   {"3-", 3, false, false, 1},
        {"2.5.1", 2.5, false, false, 3},  {"-", 0, true, true, 1},         {".", 0, true, true, 1},
        {".5", 0.5, false, false, 2},     {"", 0, false, true, 0},         {"R", 0, false, true, 0},
        {"1=", 0, true, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DrawReader reader{reinterpret_cast<const uint8_t*>(c.text), int32_t(std::strlen(c.text)), 0};
        bool invalid, missing;
        double value = read_draw_number(reader, invalid, missing);
        EXPECT_DOUBLE_EQ(value, c.value);
        EXPECT_EQ(invalid, c.invalid);
        EXPECT_EQ(missing, c.missing);
        EXPECT_EQ(reader.position, c.stops_at);
    }
}

// A variable of the program in the variable area at 0x500 + offset.
template <typename T>
void put_variable(uint16_t offset, T value) {
    // Copies the value's raw bytes in host layout, so each type lands exactly as the drawing code
    // will read it.
    std::memcpy(conventional_memory + conventional_string_segment + offset, &value, sizeof value);
}

std::string reference(uint8_t type, uint16_t offset) {
    // Three bytes: the type, then the offset with its low byte first.
    return std::string{static_cast<char>(type), static_cast<char>(offset & 0xFF), static_cast<char>(offset >> 8)};
}

TEST_F(DrawStringTest, NumbersMayBeVariablesOfEveryType) {
    set_mode(12);
    struct Case {
        uint8_t type;
        void (*store)(uint16_t);
        double value;
    };
    const Case cases[] = {
        {0x01, [](uint16_t o) { put_variable<int8_t>(o, -7); }, -7},
        {0x81, [](uint16_t o) { put_variable<uint8_t>(o, 200); }, 200},
        {0x02, [](uint16_t o) { put_variable<int16_t>(o, -300); }, -300},
        {0x82, [](uint16_t o) { put_variable<uint16_t>(o, 60000); }, 60000},
        {0x14, [](uint16_t o) { put_variable<int32_t>(o, -70000); }, -70000},
        {0x94, [](uint16_t o) { put_variable<uint32_t>(o, 3000000000u); }, 3e9},
        {0x05, [](uint16_t o) { put_variable<int64_t>(o, -5000000000); }, -5e9},
        {0x85, [](uint16_t o) { put_variable<uint64_t>(o, 5000000000u); }, 5e9},
        {0x04, [](uint16_t o) { put_variable<float>(o, 2.5f); }, 2.5},
        {0x08, [](uint16_t o) { put_variable<double>(o, -0.125); }, -0.125},
        {0x06, [](uint16_t o) { put_variable<long double>(o, 12.75L); }, 12.75},
    };
    for (const Case& c : cases) {
        c.store(0x40);
        // The trailing "9" is not part of the number: after the three bytes of the reference the
        // reader stops at 4.
        std::string text = "=" + reference(c.type, 0x40) + "9";
        DrawReader reader{reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()), 0};
        bool invalid, missing;
        // Stored values keep their sign or lack of it: uint32_t 3000000000 reads back as 3e9 and
        // int8_t -7 as -7.
        EXPECT_DOUBLE_EQ(read_draw_number(reader, invalid, missing), c.value) << int(c.type);
        EXPECT_FALSE(invalid || missing);
        EXPECT_EQ(reader.position, 4);
    }
    // A variable as the length of a move.
    put_variable<int16_t>(0x10, 7);
    state().pen_x = state().pen_y = 100;
    // A type-2 reference to the 7 at 0x10 makes "R=" move 7 pixels.
    draw("R=" + reference(0x02, 0x10));
    EXPECT_FLOAT_EQ(state().pen_x, 107);
}

// A string variable: its descriptor (length, offset of the characters) at `offset`, the
// characters at `chars`.
void put_string(uint16_t offset, uint16_t chars, const std::string& text) {
    // The length comes first, then the offset of the characters, two bytes each.
    put_variable<uint16_t>(offset, static_cast<uint16_t>(text.size()));
    put_variable<uint16_t>(static_cast<uint16_t>(offset + 2), chars);
    std::memcpy(conventional_memory + conventional_string_segment + chars, text.data(), text.size());
}

TEST_F(DrawStringTest, SubStringsComeFromStringVariablesAndNestBoundedly) {
    set_mode(12);
    put_string(0x100, 0x200, "R3");
    // The string at 0x110 holds X plus a reference to the one at 0x100, so drawing it runs "R3",
    // then "D2", then the outer "L1".
    put_string(0x110, 0x300, "X" + reference(3, 0x100) + "D2");
    state().pen_x = state().pen_y = 100;
    draw("X" + reference(3, 0x110) + "L1");
    EXPECT_EQ(take_error(), 0);
    // Traced from (100, 100): R3 goes to (103, 100), D2 to (103, 102) and L1 to (102, 102).
    EXPECT_EQ(lit(), joined({row(100, 103, 100), column(103, 100, 102), row(102, 103, 102)}));
    EXPECT_FLOAT_EQ(state().pen_x, 102);
    EXPECT_FLOAT_EQ(state().pen_y, 102);
    // A string that takes itself in: "Overflow" once the nesting is too deep.
    put_string(0x120, 0x400, "X" + reference(3, 0x120));
    // The string at 0x120 runs itself, so only the nesting limit stops it.
    draw("X" + reference(3, 0x120));
    EXPECT_EQ(take_error(), 6);
    // The pen stays where the last good draw left it.
    EXPECT_FLOAT_EQ(state().pen_x, 102);
}

TEST_F(DrawStringTest, PaintFillsAtThePenWithTheBorderColour) {
    set_mode(12);
    state().pen_x = state().pen_y = 100;
    // C2 draws a 10 by 10 square border in colour 2, and BF2 moves without drawing to (102, 102)
    // inside it. P5,2 then fills with 5 up to colour 2: the 9 by 9 inside, 81 pixels.
    draw("C2R10D10L10U10BF2P5,2");
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(painted(5).size(), 81u);
    EXPECT_EQ(pixel(105, 105), 5u);
    EXPECT_EQ(dest().draw_colour, 5u);
    EXPECT_FLOAT_EQ(state().pen_x, 102);
    // The colour of later moves is the fill colour.
    draw("BM0,0R1");
    // After the paint the draw colour is 5, so R1 from (0, 0) lights (1, 0) in 5.
    EXPECT_EQ(pixel(1, 0), 5u);
}

TEST_F(DrawStringTest, WorksThroughAViewPortAndWindow) {
    set_mode(12);
    set_view(100, 100, 300, 300, 0, 0, view_given_corners);
    set_window(0, 0, 20, 20, window_given_corners | window_given_screen);
    // The view port spans 200 pixels and the window 20 units, so one unit is 10 pixels.
    state().pen_x = state().pen_y = 1;
    draw("R10");
    // The pen in pixels: 100 + 10 = 110; ten pixels right is logical 2.
    EXPECT_EQ(lit(), row(110, 120, 110));
    EXPECT_FLOAT_EQ(state().pen_x, 2);
    // An absolute move is in pixels of the image; a line is clipped to the view port.
    draw("M0,0");
    EXPECT_EQ(lit().size(), 11u + 11u);
    // Pixel 0 lies 100 pixels left of the view port's edge, which is logical -10.
    EXPECT_NEAR(state().pen_x, -10, 1e-4);
}

TEST_F(DrawStringTest, DrawsOnThirtyTwoBitImagesWithBlending) {
    truecolour(50, 50, 0xFF0000FFu);
    state().pen_x = state().pen_y = 10;
    // The colour is given as an unsigned decimal covering all 32 bits.
    draw("C" + std::to_string(0x80FF0000u) + "R3");
    EXPECT_EQ(pixel(11, 10), 0xFF7F007Fu);
    EXPECT_EQ(dest().draw_colour, 0x80FF0000u);
    // -1 becomes the colour with all 32 bits set; R1 from the pen at 13 reaches (14, 10), which
    // ends fully set.
    draw("C-1R1");
    EXPECT_EQ(pixel(14, 10), 0xFFFFFFFFu);
}

}  // namespace
