/*
 * Carries out the statement shapes of the translated program: printing one item with a line end,
 * PRINT USING that builds one output string across several calls, and a line input into one
 * variable. A line input fills slot 1 of the runtime's shared input_types and input_targets before
 * line_input reads.
 */
#include "program/statements.h"

#include "runtime/input/line_input.h"
#include "runtime/core/flags.h"
#include "runtime/screen/print.h"
#include "runtime/strings/print_using.h"

void print_item(BasicString* item) {
    // The item is copied into a fresh string, so fitting it to the line never changes the item
    // itself.
    BasicString* text = string_new(0, false);
    string_assign(text, item);
    // When an error is pending nothing is printed, but the copy is still freed.
    if (!error_pending()) {
        fit_text(text);
        print_text(text, 0);
        // The line end is printed as a separate empty text after the item.
        print_text(shared_empty_string, 1);
    }
    string_free(text);
}

void print_empty_line() { print_text(shared_empty_string, 1); }

UsingStatement using_start(BasicString* format) { return {format, string_new(0, false), 0}; }
// Each value is formatted from the position the previous value returned, and the new position is
// stored for the next value.
void using_value(UsingStatement& u, double value) { u.position = using_double(u.format, value, u.position, u.output); }
void using_value(UsingStatement& u, int16_t value) { u.position = using_int64(u.format, value, u.position, u.output); }
void using_value(UsingStatement& u, int64_t value) { u.position = using_int64(u.format, value, u.position, u.output); }
void using_value(UsingStatement& u, float value) { u.position = using_single(u.format, value, u.position, u.output); }
void using_value(UsingStatement& u, uint64_t value) { u.position = using_uint64(u.format, value, u.position, u.output); }
void using_value(UsingStatement& u, long double value) {
    u.position = using_long_double(u.format, value, u.position, u.output);
}
void using_value(UsingStatement& u, BasicString* value) {
    u.position = using_format(u.format, u.position, u.output, value);
}
// The output string is freed after printing, so the UsingStatement must not be used again.
void using_print(UsingStatement& u) {
    print_text(u.output, 1);
    string_free(u.output);
}
void using_print_without_line_end(UsingStatement& u) {
    print_text(u.output, 0);
    string_free(u.output);
}

namespace {

void line_input_one(BasicString* prompt, uint32_t type, void* target) {
    // The prompt is printed without a line end, so the typed answer follows it on the same line.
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
