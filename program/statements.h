#pragma once
// The few statement shapes the translated program is made of, as the translator emits
// them: printing one string item with a line end, PRINT USING, a line input with a
// prompt, and the string literal.

#include <cstdint>
#include <cstring>

#include "runtime/strings/basic_string.h"

// A string literal, literal<"text">(): the program's constant descriptor over its text,
// which costs nothing to use and is never freed.
template <LiteralText text>
inline BasicString* literal() {
    return &constant_string_of<text>;
}

// PRINT item: a fresh variable receives the item, which is fitted to the line, printed,
// and followed by the line end.
void print_item(BasicString* item);
// PRINT with nothing: only the line end.
void print_empty_line();

// PRINT USING format; values: each value is appended to the statement's output string
// at the format position the previous one returned, then the output is printed with its
// line end:
//     UsingStatement u = using_start(format);
//     using_value(u, name);
//     using_value(u, amount);
//     using_print(u);
struct UsingStatement {
    BasicString* format;
    BasicString* output;
    int32_t position;
};
UsingStatement using_start(BasicString* format);
void using_value(UsingStatement& u, double value);
void using_value(UsingStatement& u, int16_t value);
void using_value(UsingStatement& u, int64_t value);
void using_value(UsingStatement& u, float value);
void using_value(UsingStatement& u, uint64_t value);
void using_value(UsingStatement& u, long double value);
void using_value(UsingStatement& u, BasicString* value);
void using_print(UsingStatement& u);
// The same when the statement ends with ";" or ",": the cursor stays after the output.
void using_print_without_line_end(UsingStatement& u);

// LINE INPUT "prompt"; variable — for a string variable.
void line_input_string(BasicString* prompt, BasicString* target);
// LINE INPUT "prompt"; variable% — for a 16-bit integer variable.
void line_input_int16(BasicString* prompt, int16_t* target);
