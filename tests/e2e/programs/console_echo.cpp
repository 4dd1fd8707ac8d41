// A console program: it reads a name and a number from standard input and prints them
// back on standard output. A number that is no character code (300, say) ends it with
// error 5 at line 80. Translated statement by statement from echo.bas:
//
//   10 CLS
//   20 COLOR 14
//   30 PRINT "Console echo"
//   40 LINE INPUT "Name? "; name$
//   50 LINE INPUT "Number? "; number%
//   60 PRINT "Hello, " + name$
//   70 PRINT "Number:" + STR$(number%)
//   80 PRINT "Character: " + CHR$(number%)
//   90 END

#include <cstdint>

#include "program/frame.h"
#include "program/statements.h"
#include "runtime/lifecycle/program_end.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/screen/text_screen.h"
#include "runtime/strings/number_text.h"
#include "runtime/strings/string_functions.h"

namespace {

struct Variables {
    BasicString* name;
    int16_t number;
};
Variables v;

void create_variables() {
    if (!v.name) v.name = string_new(0, false);
}

void echo_program() {
    program_prologue();
    create_variables();
    chain_handover_check();

    clear_screen(0, 0, 0);                                                          // 10
    frame_after_clear(10);
    set_colours(14, 0, 0, colours_given_fore);                                      // 20
    frame_after_statement(20);
    print_item(literal<"Console echo">());                                          // 30
    frame_after_statement(30);
    line_input_string(literal<"Name? ">(), v.name);                                 // 40
    frame_after_line_input(40);
    line_input_int16(literal<"Number? ">(), &v.number);                             // 50
    frame_after_line_input(50);
    print_item(string_concat(literal<"Hello, ">(), v.name));                        // 60
    frame_after_statement(60);
    print_item(string_concat(literal<"Number:">(), int16_to_text(v.number)));       // 70
    frame_after_statement(70);
    print_item(string_concat(literal<"Character: ">(), string_chr(v.number)));      // 80
    frame_after_statement(80);

    end_program();                                                                  // 90
}

}  // namespace

int main(int argc, char** argv) {
    register_program(echo_program);
    register_program_source("echo.bas");
    return runtime_start_console(argc, argv);
}
