// The graphics forms of GET and PUT, whose statement forms belong to the files' area
// (statements_files.cpp): the rectangle of pixels copied into a numeric array, and drawn
// back from one. The definitions are weak: the graphics area's own, where it has them,
// take their place.

#include "translator/emitter_internal.h"

namespace {

// The array's elements from its first one, and their bytes.
void array_view(Emitter& e, const Expr& array, const std::string& name) {
    const Symbol& a = *array.symbol;
    e.line("int64_t " + name + "_bytes = 0;");
    e.line("uint8_t* " + name + " = array_storage(" + a.cpp + ", " + std::to_string(a.dimensions) + ", " + name +
           "_bytes);");
}

}  // namespace

// GET [STEP] (x1, y1) - [STEP] (x2, y2), array: slots 0-3 the corners, 4 the array; flag
// bits 2 and 3 the STEPs.
__attribute__((weak)) void emit_graphics_get(Emitter& e, const Stmt& s) {
    std::string flags;
    if ((s.flags >> 2) & 1u) flags = "get_given_first_step";
    if ((s.flags >> 3) & 1u) flags += std::string(flags.empty() ? "" : " | ") + "get_given_second_step";
    e.line("{");
    ++e.depth;
    array_view(e, *s.args[4], "picture");
    e.line("graphics_get(" + e.conv(*s.args[0], BasicType::single) + ", " + e.conv(*s.args[1], BasicType::single) + ", " +
           e.conv(*s.args[2], BasicType::single) + ", " + e.conv(*s.args[3], BasicType::single) +
           ", picture, picture_bytes, 0, " + (flags.empty() ? "0" : flags) + ");");
    --e.depth;
    e.line("}");
    e.frame(s, true);
}

// PUT [STEP] (x, y), array [, action]: slots 0-1 the corner, 2 the array; flag bit 2
// STEP, bits 4-8 the action written (PSET, PRESET, AND, OR, XOR); XOR without one.
__attribute__((weak)) void emit_graphics_put(Emitter& e, const Stmt& s) {
    const char* actions[] = {"put_pset", "put_preset", "put_and", "put_or", "put_xor"};
    std::string action = "put_xor";
    for (int i = 0; i < 5; ++i) {
        if ((s.flags >> (4 + i)) & 1u) action = actions[i];
    }
    e.line("{");
    ++e.depth;
    array_view(e, *s.args[2], "picture");
    e.line("graphics_put(" + e.conv(*s.args[0], BasicType::single) + ", " + e.conv(*s.args[1], BasicType::single) +
           ", picture, picture_bytes, " + action + ", 0, " + ((s.flags >> 2) & 1u ? "put_given_step" : "0") + ");");
    --e.depth;
    e.line("}");
    e.frame(s, true);
}
