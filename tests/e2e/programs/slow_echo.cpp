// A program whose window redraws on its timer only once a second: it sets that rate,
// reads a line with an echo, prints it back and ends. What it types shows only as soon as
// a finished frame wakes the window, not at the timer's next tick.

#include "program/frame.h"
#include "program/statements.h"
#include "runtime/lifecycle/program_end.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/math_timing.h"

namespace {

void slow_echo_program() {
    program_prologue();
    BasicString* line = string_new(0, false);
    set_display_rate(1, display_rate_fixed);
    frame_after_statement(1);
    line_input_string(literal<"Type: ">(), line);
    frame_after_statement(2);
    print_item(line);
    frame_after_statement(3);
    end_program();
}

}  // namespace

int main(int argc, char** argv) {
    register_program(slow_echo_program);
    return runtime_start(argc, argv);
}
