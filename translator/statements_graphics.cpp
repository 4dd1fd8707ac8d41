// The drawing statements and functions: points, lines and boxes, circles and arcs, fills,
// the drawing mini-language, view ports and logical windows, the print region, the
// palette, graphics GET and PUT, POINT, PMAP and SCREEN as a function. Each entry: the
// pattern of its syntax (operations.h) and the C++ it becomes.

#include <cstring>

#include "translator/statements_common.h"

namespace {

bool bit(const Stmt& s, int n) { return (s.flags >> n & 1u) != 0; }

std::string single(Emitter& e, const Stmt& s, size_t i) { return e.conv(*s.args[i], BasicType::single); }

// PSET / PRESET [STEP] (x, y) [, colour]
void emit_point(Emitter& e, const Stmt& s, const char* fn) {
    e.line(std::string(fn) + "(" + single(e, s, 0) + ", " + single(e, s, 1) + ", " + optional_colour(e, s.args, 2) +
           ", " + given_bits({{bit(s, 0), "point_given_step"}, {written(s.args, 2), "point_given_colour"}}) + ");");
    e.frame(s, any_temporaries(s.args));
}

void emit_pset(Emitter& e, const Stmt& s) { emit_point(e, s, "plot_point"); }
void emit_preset(Emitter& e, const Stmt& s) { emit_point(e, s, "plot_point_background"); }

// LINE [[STEP] (x1, y1)] - [STEP] (x2, y2) [, [colour] [, [B | BF] [, style]]]
// Bits: 0 the first point, 1 its STEP, 2 the second point's STEP, 7 BF, 8 B.
void emit_line(Emitter& e, const Stmt& s) {
    bool first = bit(s, 0);
    const char* kind = bit(s, 7) ? "line_kind_filled_box" : bit(s, 8) ? "line_kind_box" : "line_kind_line";
    std::string given = given_bits({{first, "line_given_first"},
                                    {first && bit(s, 1), "line_given_first_step"},
                                    {bit(s, 2), "line_given_second_step"},
                                    {written(s.args, 4), "line_given_colour"},
                                    {written(s.args, 5), "line_given_style"}});
    e.line("draw_line(" + (first ? single(e, s, 0) : "0.0f") + ", " + (first ? single(e, s, 1) : "0.0f") + ", " +
           single(e, s, 2) + ", " + single(e, s, 3) + ", " + optional_colour(e, s.args, 4) + ", " + kind + ", " +
           optional_value(e, s.args, 5, BasicType::long_) + ", " + given + ");");
    e.frame(s, any_temporaries(s.args));
}

// CIRCLE [STEP] (x, y), radius [, [colour] [, [start] [, [end] [, aspect]]]]
void emit_circle(Emitter& e, const Stmt& s) {
    auto d = [&](size_t i) { return optional_value(e, s.args, i, BasicType::double_); };
    std::string given = given_bits({{bit(s, 0), "circle_given_step"},
                                    {written(s.args, 3), "circle_given_colour"},
                                    {written(s.args, 4), "circle_given_start"},
                                    {written(s.args, 5), "circle_given_end"},
                                    {written(s.args, 6), "circle_given_aspect"}});
    e.line("draw_circle(" + d(0) + ", " + d(1) + ", " + d(2) + ", " + optional_colour(e, s.args, 3) + ", " + d(4) +
           ", " + d(5) + ", " + d(6) + ", " + given + ");");
    e.frame(s, any_temporaries(s.args));
}

// PAINT [STEP] (x, y) [, [colour or tile$] [, [border] [, background$]]]
// The background string of the classic tile fill is read and has no effect: the
// runtime's tile fill stops at the border colour alone.
void emit_paint(Emitter& e, const Stmt& s) {
    bool tile = written(s.args, 2) && s.args[2]->type == BasicType::string;
    std::string xy = single(e, s, 0) + ", " + single(e, s, 1) + ", ";
    if (tile) {
        e.line("tile_fill(" + xy + e.expr(*s.args[2]) + ", " + optional_colour(e, s.args, 3) + ", " +
               given_bits({{bit(s, 0), "tile_given_step"}, {true, "tile_given_tile"},
                           {written(s.args, 3), "tile_given_border"}}) +
               ");");
    } else {
        e.line("flood_fill(" + xy + optional_colour(e, s.args, 2) + ", " + optional_colour(e, s.args, 3) + ", " +
               given_bits({{bit(s, 0), "fill_given_step"}, {written(s.args, 2), "fill_given_colour"},
                           {written(s.args, 3), "fill_given_border"}}) +
               ");");
    }
    e.frame(s, any_temporaries(s.args));
}

// DRAW commands$
void emit_draw(Emitter& e, const Stmt& s) {
    e.line("draw_string(" + e.expr(*s.args[0]) + ");");
    e.frame(s, true);
}

// VIEW PRINT [top TO bottom], or VIEW [[SCREEN] (x1, y1)-(x2, y2) [, [fill] [, border]]]
// Bits: 0 PRINT, 2 its rows, 3 the corners, 4 SCREEN.
void emit_view(Emitter& e, const Stmt& s) {
    if (bit(s, 0)) {
        bool rows = bit(s, 2);
        e.line("set_print_region(" + optional_value(e, s.args, 0, BasicType::long_) + ", " +
               optional_value(e, s.args, 1, BasicType::long_) + ", " + (rows ? "1" : "0") + ");");
        return e.frame(s, any_temporaries(s.args));
    }
    auto i = [&](size_t k) { return optional_value(e, s.args, k, BasicType::long_); };
    std::string given = given_bits({{bit(s, 3), "view_given_corners"},
                                    {bit(s, 4), "view_given_screen"},
                                    {written(s.args, 6), "view_given_fill"},
                                    {written(s.args, 7), "view_given_border"}});
    e.line("set_view(" + i(2) + ", " + i(3) + ", " + i(4) + ", " + i(5) + ", " + optional_colour(e, s.args, 6) + ", " +
           optional_colour(e, s.args, 7) + ", " + given + ");");
    e.frame(s, any_temporaries(s.args));
}

// WINDOW [[SCREEN] (x1, y1)-(x2, y2)]
void emit_window(Emitter& e, const Stmt& s) {
    auto f = [&](size_t k) { return optional_value(e, s.args, k, BasicType::single, "0.0f"); };
    e.line("set_window(" + f(0) + ", " + f(1) + ", " + f(2) + ", " + f(3) + ", " +
           given_bits({{bit(s, 0), "window_given_corners"}, {bit(s, 1), "window_given_screen"}}) + ");");
    e.frame(s, any_temporaries(s.args));
}

// PALETTE [attribute, colour]
void emit_palette(Emitter& e, const Stmt& s) {
    bool both = bit(s, 0);
    e.line("set_palette_entry(" + optional_value(e, s.args, 0, BasicType::long_) + ", " +
           optional_value(e, s.args, 1, BasicType::long_) + ", " +
           given_bits({{both, "palette_given_attribute"}, {both, "palette_given_colour"}}) + ");");
    e.frame(s, any_temporaries(s.args));
}

// Where a piece of syntax starts inside a statement's pattern: the slots and flag bits
// taken before it, so that its own slots and bits are found wherever the piece stands
// (graphics GET and PUT are alternatives of the file statements' patterns).
struct PieceStart {
    size_t slot = 0;
    int bit = 0;
};

PieceStart piece_start(const char* pattern, const char* piece) {
    PieceStart at;
    const char* found = std::strstr(pattern, piece);
    if (!found) return at;
    for (const char* p = pattern; p < found; ++p) {
        if (*p == 'n' || *p == 's' || *p == 'x' || *p == 'v' || *p == 'a' || *p == 'e') ++at.slot;
        if (*p == '[') ++at.bit;
        if (*p == '{') {
            int nesting = 0;
            for (const char* q = p;; ++q) {
                if (*q == '[' || *q == '{') ++nesting;
                else if (*q == ']' || *q == '}') {
                    if (--nesting == 0) break;
                } else if (*q == '|' && nesting == 1) {
                    ++at.bit;
                }
            }
            ++at.bit;
        }
    }
    return at;
}

// The bytes of the array a GET or PUT names, from its element (or its start) on.
std::string array_view(Emitter& e, const Expr& a) {
    std::string element = a.args.empty() ? "nullptr" : "&" + e.expr(a);
    return "array_bytes_from(" + Emitter::array_code(*a.symbol) + ", " + element + ")";
}

// The interim forms of GET and PUT, graphics only, until the file statements' forms take
// both kinds.
void emit_get(Emitter& e, const Stmt& s) { emit_graphics_get(e, s); }
void emit_put(Emitter& e, const Stmt& s) { emit_graphics_put(e, s); }

const StatementForm statements[] = {
    {Keyword::pset, "[STEP] ( n , n ) [, n]", emit_pset},
    {Keyword::preset, "[STEP] ( n , n ) [, n]", emit_preset},
    {Keyword::line, "[[STEP] ( n , n )] - [STEP] ( n , n ) [, [n] [, [{@BF | @B}] [, n]]]", emit_line},
    {Keyword::circle, "[STEP] ( n , n ) , n [, [n] [, [n] [, [n] [, n]]]]", emit_circle},
    {Keyword::paint, "[STEP] ( n , n ) [, [x] [, [n] [, s]]]", emit_paint},
    {Keyword::draw, "s", emit_draw},
    {Keyword::view, "{PRINT [n TO n] | [[SCREEN] ( n , n ) - ( n , n ) [, [n] [, n]]]}", emit_view},
    {Keyword::window, "[[SCREEN] ( n , n ) - ( n , n )]", emit_window},
    {Keyword::palette, "[n , n]", emit_palette},
};

const StatementForm interim_get_put[] = {
    {Keyword::get, GRAPHICS_GET_PATTERN, emit_get},
    {Keyword::put, GRAPHICS_PUT_PATTERN, emit_put},
};

using A = ArgKind;
using T = BasicType;
using R = ResultRule;
constexpr A N = A::number;

// POINT(x, y): the colour at a point of the source image; POINT(n): the pen.
std::string emit_point_function(Emitter& e, const Expr& call) {
    if (call.args.size() == 1) return "point_query(" + e.arg(call, 0, T::double_) + ")";
    return "point_colour(" + e.arg(call, 0, T::single) + ", " + e.arg(call, 1, T::single) + ")";
}

// PMAP(value, n)
std::string emit_pmap(Emitter& e, const Expr& call) {
    return "static_cast<float>(pmap_value(" + e.arg(call, 0, T::double_) + ", " + e.arg(call, 1, T::long_) + "))";
}

// SCREEN(row, column [, colour flag])
std::string emit_screen_function(Emitter& e, const Expr& call) {
    std::string flag = call.args.size() == 3 ? e.arg(call, 2, T::long_) + ", true" : "0, false";
    return "screen_read(" + e.arg(call, 0, T::long_) + ", " + e.arg(call, 1, T::long_) + ", " + flag + ")";
}

const FunctionForm functions[] = {
    {{Keyword::point, 1, 2, {N, N}, T::double_, R::fixed}, emit_point_function},
    {{Keyword::pmap, 2, 2, {N, N}, T::single, R::fixed}, emit_pmap},
    {{Keyword::screen, 2, 3, {N, N, N}, T::natural_long, R::fixed}, emit_screen_function},
};

}  // namespace

// GET [STEP] (x1, y1) - [STEP] (x2, y2), array [, fill]
// Piece bits: 0 the first STEP, 1 the second STEP, 2 the fill colour.
void emit_graphics_get(Emitter& e, const Stmt& s) {
    PieceStart at = piece_start(s.form->pattern, GRAPHICS_GET_PATTERN);
    auto slot = [&](size_t k) -> const Expr& { return *s.args[at.slot + k]; };
    auto b = [&](int k) { return bit(s, at.bit + k); };
    bool fill = written(s.args, at.slot + 5);
    e.line("{");
    e.depth++;
    e.line("ArrayBytes view = " + array_view(e, slot(4)) + ";");
    e.line("graphics_get(" + e.conv(slot(0), T::single) + ", " + e.conv(slot(1), T::single) + ", " +
           e.conv(slot(2), T::single) + ", " + e.conv(slot(3), T::single) + ", view.at, view.bytes, " +
           (fill ? colour_value(e, slot(5)) : "0") + ", " +
           given_bits({{b(0), "get_given_first_step"}, {b(1), "get_given_second_step"}, {fill, "get_given_outside"}}) +
           ");");
    e.depth--;
    e.line("}");
    e.frame(s, any_temporaries(s.args));
}

// PUT [STEP] (x, y), array [, [PSET | PRESET | AND | OR | XOR] [, [transparent] [, PARTIAL]]]
// Piece bits: 0 STEP, 3 to 7 the actions, 10 PARTIAL.
void emit_graphics_put(Emitter& e, const Stmt& s) {
    PieceStart at = piece_start(s.form->pattern, GRAPHICS_PUT_PATTERN);
    auto slot = [&](size_t k) -> const Expr& { return *s.args[at.slot + k]; };
    auto b = [&](int k) { return bit(s, at.bit + k); };
    const char* action = b(3) ? "put_pset" : b(4) ? "put_preset" : b(5) ? "put_and" : b(6) ? "put_or" : "put_xor";
    bool transparent = written(s.args, at.slot + 3);
    e.line("{");
    e.depth++;
    e.line("ArrayBytes view = " + array_view(e, slot(2)) + ";");
    e.line("graphics_put(" + e.conv(slot(0), T::single) + ", " + e.conv(slot(1), T::single) +
           ", view.at, view.bytes, " + action + ", " + (transparent ? colour_value(e, slot(3)) : "0") + ", " +
           given_bits({{b(0), "put_given_step"}, {b(10), "put_given_outside"}, {transparent, "put_given_transparent"}}) +
           ");");
    e.depth--;
    e.line("}");
    e.frame(s, any_temporaries(s.args));
}

const OperationArea graphics_operations{statements, std::size(statements), functions, std::size(functions), nullptr, 0};
const OperationArea interim_get_put_operations{interim_get_put, std::size(interim_get_put), nullptr, 0, nullptr, 0};
