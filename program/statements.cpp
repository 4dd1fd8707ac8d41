#include "program/statements.h"

#include "runtime/input/line_input.h"
#include "runtime/core/flags.h"
#include "runtime/screen/print.h"

void print_item(BasicString* item) {
    BasicString* text = string_new(0, false);
    string_assign(text, item);
    if (!error_pending()) {
        fit_text(text);
        print_text(text, 0);
        print_text(shared_empty_string, 1);
    }
    string_free(text);
}

void print_empty_line() { print_text(shared_empty_string, 1); }

namespace {

void line_input_one(BasicString* prompt, uint32_t type, void* target) {
    print_text(prompt, 0);
    input_types[1] = type;
    input_targets[1] = target;
    line_input(1, 1);
}

}  // namespace

void line_input_string(BasicString* prompt, BasicString* target) {
    line_input_one(prompt, input_type_string, target);
}

void line_input_int16(BasicString* prompt, int16_t* target) { line_input_one(prompt, 0x10, target); }
