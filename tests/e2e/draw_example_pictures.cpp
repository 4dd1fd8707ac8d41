// The drawing example's two pictures drawn through the runtime's operations, statement by
// statement as examples/draw/draw.bas has them: each carries the BASIC line number and is
// followed by its statement frame.

#include "e2e/draw_example_pictures.h"

#include <cstdint>

#include "program/frame.h"
#include "program/statements.h"
#include "runtime/graphics/draw_string.h"
#include "runtime/graphics/graphics.h"
#include "runtime/graphics/graphics_array.h"
#include "runtime/screen/colours.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/screen/text_screen.h"
#include "runtime/strings/math_timing.h"

namespace {

// DIM sprite%(199): the array GET and PUT use.
int16_t sprite[200];

// LINE (x1, y1)-(x2, y2), colour[, B | BF][, style]
void box(float x1, float y1, float x2, float y2, uint32_t colour, int32_t kind) {
    // Only the first corner and the colour are flagged as given, so the style argument 0 counts as
    // absent. kind picks a line, a box outline or a filled box.
    draw_line(x1, y1, x2, y2, colour, kind, 0, line_given_first | line_given_colour);
}

// A 32-bit colour from its red, green, blue and alpha parts.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return a << 24 | r << 16 | g << 8 | b; }

}  // namespace

// Each runtime call is followed by frame_after_statement with the BASIC line number of its
// statement, the sequence a translated program goes through.
void draw_mode12_scene() {
    screen_statement(12, 0, 0, screen_given_mode);                                        // 100
    frame_after_statement(100);
    // Sky rows 0–329 and ground rows 330–479 together cover the whole 640×480 page, so every later
    // drawing lands on one of these two colours.
    box(0, 0, 639, 329, 1, line_kind_filled_box);                                          // 110 sky
    frame_after_statement(110);
    box(0, 330, 639, 479, 2, line_kind_filled_box);                                        // 120 ground
    frame_after_statement(120);
    // The sun's outline and its fill both use colour 14, so the fill from the centre stops at the
    // outline.
    draw_circle(540, 90, 45, 14, 0, 0, 0, circle_given_colour);                            // 130 sun
    frame_after_statement(130);
    flood_fill(540, 90, 14, 14, fill_given_colour | fill_given_border);                    // 140
    frame_after_statement(140);
    // With start and end given, only an arc of radius 70 is drawn, outside the sun's radius of 45.
    draw_circle(540, 90, 70, 14, -0.4, -1.2, 0,                                            // 150 a ray
                circle_given_colour | circle_given_start | circle_given_end);
    frame_after_statement(150);
    draw_circle(540, 90, 70, 14, -3.5, -4.3, 0,                                            // 160 another
                circle_given_colour | circle_given_start | circle_given_end);
    frame_after_statement(160);
    box(120, 200, 300, 330, 6, line_kind_filled_box);                                      // 170 house
    frame_after_statement(170);
    // The same corners are outlined in 15 over the filled box of 170, so the outline is the last
    // thing drawn on the house edge.
    box(120, 200, 300, 330, 15, line_kind_box);                                            // 180
    frame_after_statement(180);
    // In the DRAW string, BM moves without drawing and M draws to a point. M110→210,120→310,200
    // then L200 back to 110,200 closes the roof triangle in colour 12. BM210,180 moves inside it,
    // and P4,12 paints with 4 up to the colour 12 border.
    draw_string(literal<"C12 BM110,200 M210,120 M310,200 L200 BM210,180 P4,12">());         // 190 roof
    frame_after_statement(190);
    box(150, 230, 190, 270, 11, line_kind_filled_box);                                     // 200 window
    frame_after_statement(200);
    box(230, 260, 270, 330, 8, line_kind_filled_box);                                      // 210 door
    frame_after_statement(210);
    // Only the aspect is flagged besides the colour, so 0.3 flattens the circle into the pond's
    // ellipse.
    draw_circle(440, 400, 70, 9, 0, 0, 0.3, circle_given_colour | circle_given_aspect);    // 220 pond
    frame_after_statement(220);
    // Colour 3 fills up to the colour 9 outline of the ellipse.
    flood_fill(440, 400, 3, 9, fill_given_colour | fill_given_border);                     // 230
    frame_after_statement(230);
    // The style 0xF0F0 alternates four set and four clear bits, which dashes the path.
    draw_line(270, 331, 380, 390, 7, line_kind_line, 0xF0F0,                               // 240 path
              line_given_first | line_given_colour | line_given_style);
    frame_after_statement(240);
    box(585, 250, 595, 330, 6, line_kind_filled_box);                                      // 250 tree
    frame_after_statement(250);
    draw_circle(590, 230, 30, 10, 0, 0, 0, circle_given_colour);                           // 260
    frame_after_statement(260);
    flood_fill(590, 230, 10, 10, fill_given_colour | fill_given_border);                   // 270
    frame_after_statement(270);
    place_cursor(1, 2, 0, 0, 0, cursor_given_row | cursor_given_column);                   // 280
    frame_after_statement(280);
    print_item(literal<"Mode 12: boxes, circles, fills, DRAW and a sprite">());              // 290
    frame_after_statement(290);

    // The sprite: a face, taken with GET and moved along the ground with PUT.
    draw_circle(48, 440, 8, 13, 0, 0, 0, circle_given_colour);                             // 300
    frame_after_statement(300);
    flood_fill(48, 440, 13, 13, fill_given_colour | fill_given_border);                    // 310
    frame_after_statement(310);
    plot_point(45, 438, 0, point_given_colour);                                            // 320
    frame_after_statement(320);
    plot_point(51, 438, 0, point_given_colour);                                            // 330
    frame_after_statement(330);
    draw_line(45, 443, 51, 443, 0, line_kind_line, 0, line_given_first | line_given_colour);  // 340
    frame_after_statement(340);
    // The 17×17 block is stored in sprite. sizeof sprite, 400 bytes, is the room it may use.
    graphics_get(40, 432, 56, 448, reinterpret_cast<uint8_t*>(sprite), sizeof sprite, 0, 0);  // 350
    frame_after_statement(350);
    // x runs 76, 112, … 580: 580 − 76 = 504 = 14 × 36, so there are 15 positions, and the last is
    // 580.
    for (int32_t x = 76; x <= 580; x += 36) {                                              // 360
        graphics_put(float(x), 432, reinterpret_cast<uint8_t*>(sprite), sizeof sprite, put_xor, 0, 0);  // 370
        frame_after_statement(370);
        limit_rate(40);                                                                    // 380
        frame_after_statement(380);
        graphics_put(float(x), 432, reinterpret_cast<uint8_t*>(sprite), sizeof sprite, put_xor, 0, 0);  // 390
        frame_after_statement(390);
    }                                                                                      // 400
    // After the loop has erased every copy, PSET leaves the face for good at 580, the loop's last
    // position.
    graphics_put(580, 432, reinterpret_cast<uint8_t*>(sprite), sizeof sprite, put_pset, 0, 0);  // 410
    frame_after_statement(410);
}

void draw_truecolour_scene() {
    int32_t page = image_new(640, 480, 32, true);                                          // 500
    frame_after_statement(500);
    screen_statement(page, 0, 0, screen_given_mode);                                       // 510
    frame_after_statement(510);
    clear_screen(0, rgba(16, 24, 48, 255), clear_screen_given_colour);                     // 520
    frame_after_statement(520);
    // Each of the 64 boxes is 8 pixels wide, from 64 + 8i to 71 + 8i, so together they cover x
    // 64–575. Red rises by 4 as blue falls by 4: i = 63 gives red 252 and blue 3.
    for (uint32_t i = 0; i < 64; ++i) {                                                    // 530
        box(float(64 + i * 8), 110, float(71 + i * 8), 170, rgba(i * 4, 96, 255 - i * 4, 255),  // 540
            line_kind_filled_box);
        frame_after_statement(540);
    }                                                                                      // 550
    // Three overlapping circles with white outlines. Each part of them is filled with the
    // half-transparent colour of every circle it lies in, one fill over the other, so
    // that where circles overlap their colours mix.
    const float centres[3][2] = {{250, 290}, {330, 290}, {290, 350}};
    // Each fill has alpha 128, so a fill laid over another mixes with it instead of hiding it.
    const uint32_t fills[3] = {rgba(255, 40, 40, 128), rgba(40, 255, 40, 128), rgba(60, 60, 255, 128)};
    // DATA: a point of each part and the circles it lies in (bits 1, 2, 4).
    const struct {
        float x, y;
        // Bit 1 stands for the first circle, 2 for the second and 4 for the third. For example,
        // {290, 310, 7} lies in all three and is filled three times.
        int32_t circles;
    } parts[7] = {{210, 290, 1}, {370, 290, 2}, {290, 390, 4}, {290, 250, 3}, {240, 340, 5}, {340, 340, 6}, {290, 310, 7}};
    for (int i = 0; i < 3; ++i) {
        draw_circle(centres[i][0], centres[i][1], 70, 0xFFFFFFFFu, 0, 0, 0, circle_given_colour);  // 570
        frame_after_statement(570);
    }
    for (const auto& part : parts) {                                                       // 590, 595
        for (int i = 0; i < 3; ++i) {                                                      // 600
            // A part gets one fill for each circle bit that is set, in circle order. The
            // overlapping parts therefore hold two or three layers blended together.
            if (part.circles & (1 << i)) {                                                 // 610
                flood_fill(part.x, part.y, fills[i], 0xFFFFFFFFu, fill_given_colour | fill_given_border);
                frame_after_statement(610);
            }
        }                                                                                  // 615
    }                                                                                      // 618
    // TA sets an absolute angle and R60 draws 60 pixels. Angles 0, 144, 288, 72 and 216 turn 144°
    // each time, which closes a five-pointed star.
    draw_string(literal<"BM520,330 C4294956800 TA0 R60 TA144 R60 TA288 R60 TA72 R60 TA216 R60">());  // 620 star
    frame_after_statement(620);
    // The title in a font of the system, loaded by its Windows name.
    int32_t font = load_font(string_from_zstr(title_font_file), title_font_height, nullptr, false);  // 630
    frame_after_statement(630);
    // frame_block_if gets -1 for true and 0 for false. The title block runs only when load_font
    // returned a handle above 0.
    if (frame_block_if(640, font > 0 ? -1 : 0)) {                                          // 640
        set_font(font, 0, false);                                                          // 650
        frame_after_statement(650);
        // Print mode 2 keeps the background, so the title letters are drawn over the ramp and
        // circles without a box behind them.
        set_print_mode(2, 0, false);                                                       // 660 keep the background
        frame_after_statement(660);
        print_at_pixel(64, 30, literal<"VarnoOS draws">(), 0, 0);                            // 670
        frame_after_statement(670);
        set_font(16, 0, false);                                                            // 680
        frame_after_statement(680);
        set_print_mode(1, 0, false);                                                       // 690
        frame_after_statement(690);
    }                                                                                      // 700
    // Row 12, column 9 places the caption in text cells of the current font on the 32-bit page.
    place_cursor(12, 9, 0, 0, 0, cursor_given_row | cursor_given_column);                  // 710
    frame_after_statement(710);
    print_item(literal<"A 32-bit page: blending, fills, DRAW and a loaded font">());         // 720
    frame_after_statement(720);
}
