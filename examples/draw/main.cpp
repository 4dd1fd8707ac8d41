// The drawing example: a picture in mode 12, then, after a key, one on a 32-bit page.

#include "examples/draw/draw_scenes.h"
#include "program/frame.h"
#include "program/statements.h"
#include "runtime/display/window_title.h"
#include "runtime/input/keyboard.h"
#include "runtime/lifecycle/program_end.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/platform/time.h"
#include "runtime/strings/basic_string.h"

namespace {

// Each statement is followed by frame_after_statement with the number of the BASIC line it came
// from.
void draw_program() {
    program_prologue();
    set_window_title(literal<"Drawing">());                                                  // 10
    frame_after_statement(10);
    draw_mode12_scene();                                                                   // 20
    frame_after_statement(20);
    // DO: LOOP WHILE INKEY$ = ""
    while (string_equal(inkey(), shared_empty_string)) {                                   // 30
        frame_after_statement(30);
        platform_sleep_ms(10);
    }
    frame_after_statement(30);
    draw_truecolour_scene();                                                               // 40
    frame_after_statement(40);
    end_program();                                                                         // 50
}

}  // namespace

int main(int argc, char** argv) {
    register_program(draw_program);
    return runtime_start(argc, argv);
}
