// Sketch: drawing with the mouse on a 640 x 480 pixel page. The left button draws, the
// wheel steps through the colours, the right button clears the picture, a file dropped
// on the window has its name printed on the bottom row, and Escape ends the program.
// Translated statement by statement; the lines are drawn pixel by pixel.

#include <cstdint>

#include "program/frame.h"
#include "program/statements.h"
#include "runtime/display/mouse.h"
#include "runtime/display/window_title.h"
#include "runtime/input/keyboard.h"
#include "runtime/lifecycle/program_end.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/platform/time.h"
#include "runtime/screen/colours.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/screen/screen_lock.h"
#include "runtime/screen/text_screen.h"

namespace {

// The BASIC program's variables, kept in the single global v; the two strings start null and are
// created the first time sketch_program runs.
struct SketchVariables {
    int32_t colour = 15;  // 1 .. 15 of the mode's palette
    int32_t drawing = 0;  // the left button was down at the last event
    int32_t x = 0, y = 0, last_x = 0, last_y = 0;
    BasicString* file_name = nullptr;
    BasicString* key = nullptr;
};
SketchVariables v;

// LINE (x1, y1)-(x2, y2), colour: every pixel between the two points, both included.
void draw_line(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint32_t colour) {
    // The lock is a local, so it lasts until draw_line returns and every pixel of the line is put
    // under one hold of it.
    ScreenLock lock(screen_lock());
    const int32_t dx = x2 > x1 ? x2 - x1 : x1 - x2;
    // dy holds minus the vertical distance, so error = dx + dy weighs both axes against each
    // other.
    const int32_t dy = y2 > y1 ? y1 - y2 : y2 - y1;
    const int32_t step_x = x1 < x2 ? 1 : -1;
    const int32_t step_y = y1 < y2 ? 1 : -1;
    int32_t error = dx + dy;
    for (;;) {
        put_pixel_clipped(x1, y1, colour);
        // The end point is plotted before this test, so both ends are included and a line from a
        // point to itself puts exactly one pixel.
        if (x1 == x2 && y1 == y2) break;
        const int32_t twice = 2 * error;
        // Example (0,0)-(3,1): dx 3, dy -1, error 2; the loop puts (0,0), (1,0), (2,1), (3,1),
        // taking a y step only when twice the error is at most dx.
        if (twice >= dy) {
            error += dy;
            x1 += step_x;
        }
        if (twice <= dx) {
            error += dx;
            y1 += step_y;
        }
    }
}

// RIGHT$(text, n) of a string the program owns.
BasicString* right_part(BasicString* text, int32_t n) {
    // A text no longer than n comes back as itself; a longer one gives a new string of its last n
    // bytes, so a length of 100 with n of 79 starts at byte 21.
    if (text->length <= n) return text;
    return string_from_text(reinterpret_cast<const char*>(text->chars) + text->length - n, n);
}

void sketch_program() {
    program_prologue();
    if (!v.file_name) v.file_name = string_new(0, false);
    if (!v.key) v.key = string_new(0, false);

    set_window_title(literal<"Sketch">());                                          // 10
    frame_after_statement(10);
    screen_statement(12, 0, 0, screen_given_mode);                                // 20
    frame_after_statement(20);
    accept_dropped_files(1);                                                      // 30
    frame_after_statement(30);
    print_item(literal<"Left button draws, wheel changes colour, right clears">());  // 40
    frame_after_statement(40);

    for (;;) {                                                                    // 50 DO
        // Every queued mouse event is handled before the keyboard is looked at, so the stroke
        // follows each movement and not only the latest position.
        while (mouse_input(0, false)) {                                           // 60
            v.x = static_cast<int32_t>(mouse_x(0, false));                        // 70
            v.y = static_cast<int32_t>(mouse_y(0, false));
            frame_after_statement(70);
            if (int32_t turn = mouse_wheel(0, false)) {                           // 80
                // The sum keeps the colour in 1 .. 15 and wraps it: colour 15 with a turn of 1
                // gives 30 % 15 + 1 = 1, and colour 1 with a turn of -1 gives 14 % 15 + 1 = 15.
                v.colour = (v.colour + 14 + turn) % 15 + 1;
            }
            frame_after_statement(80);
            if (mouse_button(2, 0, false)) clear_screen(0, 0, 0);                 // 90
            frame_after_statement(90);
            if (mouse_button(1, 0, false)) {                                      // 100
                // While the button stays down, each event joins the last position to the new one,
                // so quick movements still give an unbroken stroke; a fresh press puts a single
                // point.
                if (v.drawing) {
                    draw_line(v.last_x, v.last_y, v.x, v.y, uint32_t(v.colour));  // 110
                } else {
                    draw_line(v.x, v.y, v.x, v.y, uint32_t(v.colour));            // 120
                }
            }
            frame_after_statement(120);
            // The button's state and the position are saved after every event, also with the
            // button up, so the next press starts from where the mouse is.
            v.drawing = mouse_button(1, 0, false);                                // 130
            v.last_x = v.x;
            v.last_y = v.y;
            frame_after_statement(130);
        }
        // Only the first dropped file is shown.
        if (dropped_file_count() > 0) {                                           // 140
            string_assign(v.file_name, dropped_file(0, false));                   // 150
            frame_after_statement(150);
            // Row 30 is the bottom text row; it is first filled with spaces so that a shorter name
            // leaves nothing of the one before it.
            place_cursor(30, 1, 0, 0, 0, cursor_given_row | cursor_given_column); // 160
            frame_after_statement(160);
            print_text(literal<"                                                                               ">(),
                       0);                                                        // 170
            frame_after_statement(170);
            place_cursor(30, 1, 0, 0, 0, cursor_given_row | cursor_given_column); // 180
            frame_after_statement(180);
            // A long path keeps its end, where the file name is, cut to 79 characters.
            print_text(right_part(v.file_name, 79), 0);                           // 190
            frame_after_statement(190);
        }
        string_assign(v.key, inkey());                                            // 200
        frame_after_statement(200);
        // Only Escape ends the program; any other key is read and dropped.
        if (string_equal(v.key, literal<"\x1b">())) break;                          // 210
        platform_sleep_ms(10);                                                    // 220 (the frame-rate limit)
        frame_after_statement(220);
    }                                                                             // 230 LOOP
    end_program();                                                                // 240
}

}  // namespace

int main(int argc, char** argv) {
    register_program(sketch_program);
    return runtime_start(argc, argv);
}
