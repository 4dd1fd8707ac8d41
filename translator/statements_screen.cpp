// The screen's statements and functions: screen modes and pages, and this project's own
// procedures for images and pages, colours and palettes, fonts and printing. Each entry: the pattern of its syntax (operations.h) and
// the C++ it becomes.

#include "translator/statements_common.h"

namespace {

// SCREEN [mode] [, [colour switch] [, [active page] [, visible page]]]
void emit_screen(Emitter& e, const Stmt& s) {
    // Three values are written, the mode and the two pages, each a LONG or 0 when absent; given
    // joins the names of those written with " | ".
    std::string given, args;
    // The empty name at index 1 belongs to the colour switch, which the loop skips, so it is never
    // read.
    const char* bits[] = {"screen_given_mode", "", "screen_given_active", "screen_given_visible"};
    for (size_t i = 0; i < 4; ++i) {
        if (i == 1) continue;  // the colour switch of old colour adapters does nothing here
        // A slot counts as written only if the vector reaches it and its pointer is not null, so
        // both a shorter list and an empty middle slot read as absent.
        bool present = i < s.args.size() && s.args[i];
        // For SCREEN 12: i 0 gives the mode and a comma, i 2 gives 0 and a comma, i 3 gives 0 with
        // no comma, so the call is screen_statement(12 as LONG, 0, 0, screen_given_mode).
        args += (present ? e.conv(*s.args[i], BasicType::long_) : "0") + (i < 3 ? ", " : "");
        if (present) given += std::string(given.empty() ? "" : " | ") + bits[i];
    }
    // With nothing written, given stays empty and the flags argument becomes the literal 0.
    e.line("screen_statement(" + args + ", " + (given.empty() ? "0" : given) + ");");
    e.frame(s, false);
}

// PCOPY from, to
void emit_pcopy(Emitter& e, const Stmt& s) {
    // Both pages are converted to LONG and passed in written order, the page copied from first.
    e.line("copy_page(" + e.conv(*s.args[0], BasicType::long_) + ", " + e.conv(*s.args[1], BasicType::long_) + ");");
    e.frame(s, false);
}

// The patterns follow the syntax comments: every part of SCREEN may be left out, while PCOPY needs
// both numbers.
const StatementForm statements[] = {
    {Keyword::screen, "[n] [, [n] [, [n] [, n]]]", emit_screen},
    {Keyword::pcopy, "n, n", emit_pcopy},
};

using A = ArgKind;
using T = BasicType;
// N and S are the argument kinds listed at the end of each LIBRARY row below.
constexpr A N = A::number;
constexpr A S = A::string;
using Args = const std::vector<ExprPtr>&;

// n converts a required argument, as LONG unless a type is given; handle passes a possibly missing
// argument to optional_handle, and is called with indices beyond the written count, such as 0 for
// IMAGEWIDTH with no argument.
std::string n(Emitter& e, Args a, size_t i, T t = T::long_) { return e.conv(*a[i], t); }
std::string handle(Emitter& e, Args a, size_t i) { return optional_handle(e, a, i); }

// IMAGEWIDTH / IMAGEHEIGHT [(handle)] and the other queries of one optional handle.
std::string of_handle(Emitter& e, Args a, const char* fn) { return std::string(fn) + "(" + handle(e, a, 0) + ")"; }

// IMAGEALPHA alpha [, handle]; IMAGEALPHACOLOUR alpha, colour [, handle];
// IMAGEALPHARANGE alpha, low, high [, handle]: every pixel, the pixels of one colour, the
// pixels within a range of colours.
std::string alpha(Emitter& e, Args a, size_t colours) {
    // colours counts the colour arguments, 0, 1 or 2, so the handle sits at index colours + 1;
    // IMAGEALPHARANGE 128, lo, hi, h gives colours 2, from lo, to hi, handle h and all three given
    // bits.
    std::string from = colours >= 1 ? colour_value(e, *a[1]) : "0";
    std::string to = colours >= 2 ? colour_value(e, *a[2]) : "0";
    bool h = written(a, colours + 1);
    // Each absent value goes in as 0 with its given bit clear, so the runtime can tell a written 0
    // from a missing one.
    return "set_alpha(" + n(e, a, 0) + ", " + from + ", " + to + ", " + (h ? n(e, a, colours + 1) : "0") + ", " +
           given_bits({{colours >= 1, "alpha_given_colour"}, {colours >= 2, "alpha_given_second"},
                       {h, "alpha_given_handle"}}) +
           ")";
}

// IMAGECLEARCOLOUR colour [, handle] and IMAGENOCLEARCOLOUR [handle].
std::string clear_colour(Emitter& e, Args a, bool none) {
    // IMAGENOCLEARCOLOUR has no colour, so its handle is argument 0, the colour passed is 0 and
    // clear_given_none is set; IMAGECLEARCOLOUR keeps the colour at 0 and the handle at 1.
    size_t h = none ? 0 : 1;
    return "set_clear_colour(" + (none ? std::string("0") : colour_value(e, *a[0])) + ", " +
           (written(a, h) ? n(e, a, h) : "0") + ", " +
           given_bits({{none, "clear_given_none"}, {!none, "clear_given_colour"}, {written(a, h), "clear_given_handle"}}) +
           ")";
}

// IMAGEPRINT x, y, text$ [, handle] and IMAGEPRINTSTEP, which counts from the pen.
std::string print_at(Emitter& e, Args a, bool relative) {
    // The coordinates go in as SINGLE, the text as written and the handle only when argument 3
    // exists; relative sets at_pixel_given_relative, the one difference between IMAGEPRINT and
    // IMAGEPRINTSTEP.
    return "print_at_pixel(" + n(e, a, 0, T::single) + ", " + n(e, a, 1, T::single) + ", " + e.expr(*a[2]) + ", " +
           (written(a, 3) ? n(e, a, 3) : "0") + ", " +
           given_bits({{relative, "at_pixel_given_relative"}, {written(a, 3), "at_pixel_given_handle"}}) + ")";
}

// COLOURRED, COLOURGREEN, COLOURBLUE, COLOURALPHA (colour [, handle])
std::string channel(Emitter& e, Args a, const char* fn) {
    // The colour is read through colour_value, ahead of the optional handle at index 1.
    return std::string(fn) + "(" + colour_value(e, *a[0]) + ", " + handle(e, a, 1) + ")";
}

// Each entry: the name, FUNCTION or SUB, its type, its argument counts, its C++ and the
// kinds of its arguments.
#define LIBRARY(name, function, type, low, high, body, ...)                                   \
    {name, function, type, low, high, {__VA_ARGS__},                                          \
     [](Emitter& e, Args a) -> std::string {                                                  \
         (void)e;                                                                             \
         (void)a;                                                                             \
         return body;                                                                         \
     }}

// Some names appear twice, once as a SUB and once as a FUNCTION with other argument counts, such
// as IMAGEDESTINATION setting with one argument and reading with none; the macro casts e and a to
// void because some bodies, like images_free_all(), use neither.
const LibraryProcedure procedures[] = {
    // Images and pages.
    LIBRARY("IMAGEWIDTH", true, T::long_, 0, 1, of_handle(e, a, "image_width"), N),
    LIBRARY("IMAGEHEIGHT", true, T::long_, 0, 1, of_handle(e, a, "image_height"), N),
    LIBRARY("IMAGENEW", true, T::long_, 2, 3,
            "image_new(" + n(e, a, 0) + ", " + n(e, a, 1) + ", " + handle(e, a, 2) + ")", N, N, N),
    LIBRARY("IMAGECOPY", true, T::long_, 1, 2,
            "image_copy(" + n(e, a, 0) + ", " + handle(e, a, 1) + ")", N, N),
    LIBRARY("IMAGEFREE", false, T::none, 0, 1, "image_free(" + handle(e, a, 0) + ")", N),
    LIBRARY("IMAGEFREEALL", false, T::none, 0, 0, "images_free_all()"),
    LIBRARY("IMAGEDESTINATION", false, T::none, 1, 1, "dest_set(" + n(e, a, 0) + ")", N),
    LIBRARY("IMAGEDESTINATION", true, T::long_, 0, 0, "dest_get()"),
    LIBRARY("IMAGESOURCE", false, T::none, 1, 1, "source_set(" + n(e, a, 0) + ")", N),
    LIBRARY("IMAGESOURCE", true, T::long_, 0, 0, "source_get()"),
    LIBRARY("IMAGEVISIBLE", true, T::long_, 0, 0, "visible_get()"),
    LIBRARY("IMAGEPIXELSIZE", true, T::long_, 0, 1, of_handle(e, a, "pixel_size"), N),
    LIBRARY("IMAGEFOREGROUND", true, T::natural_long, 0, 1, of_handle(e, a, "get_fore_colour"), N),
    LIBRARY("IMAGEBACKGROUND", true, T::natural_long, 0, 1, of_handle(e, a, "get_back_colour"), N),
    LIBRARY("IMAGEBLENDON", false, T::none, 0, 1, of_handle(e, a, "enable_blending"), N),
    LIBRARY("IMAGEBLENDOFF", false, T::none, 0, 1, of_handle(e, a, "disable_blending"), N),
    LIBRARY("IMAGEBLENDING", true, T::long_, 0, 1, of_handle(e, a, "is_blending"), N),
    LIBRARY("IMAGECLEARCOLOUR", false, T::none, 1, 2, clear_colour(e, a, false), N, N),
    LIBRARY("IMAGENOCLEARCOLOUR", false, T::none, 0, 1, clear_colour(e, a, true), N),
    LIBRARY("IMAGECLEARCOLOUR", true, T::long_, 0, 1, of_handle(e, a, "get_clear_colour"), N),
    LIBRARY("IMAGEALPHA", false, T::none, 1, 2, alpha(e, a, 0), N, N),
    LIBRARY("IMAGEALPHACOLOUR", false, T::none, 2, 3, alpha(e, a, 1), N, N, N),
    LIBRARY("IMAGEALPHARANGE", false, T::none, 3, 4, alpha(e, a, 2), N, N, N, N),
    LIBRARY("IMAGEPRINTMODE", false, T::none, 1, 2,
            "set_print_mode(" + n(e, a, 0) + ", " + handle(e, a, 1) + ")", N, N),
    LIBRARY("IMAGEPRINTMODE", true, T::long_, 0, 1, of_handle(e, a, "get_print_mode"), N),
    LIBRARY("IMAGEFONT", false, T::none, 1, 2,
            "set_font(" + n(e, a, 0) + ", " + handle(e, a, 1) + ")", N, N),
    LIBRARY("IMAGEFONT", true, T::long_, 0, 1, of_handle(e, a, "get_font"), N),
    LIBRARY("IMAGEPRINT", false, T::none, 3, 4, print_at(e, a, false), N, N, S, N),
    LIBRARY("IMAGEPRINTSTEP", false, T::none, 3, 4, print_at(e, a, true), N, N, S, N),
    // Colours and palettes.
    LIBRARY("COLOURRGB", true, T::natural_long, 3, 4,
            "make_rgb(" + n(e, a, 0) + ", " + n(e, a, 1) + ", " + n(e, a, 2) + ", " + handle(e, a, 3) + ")", N, N, N, N),
    LIBRARY("COLOURRGBA", true, T::natural_long, 4, 5,
            "make_rgba(" + n(e, a, 0) + ", " + n(e, a, 1) + ", " + n(e, a, 2) + ", " + n(e, a, 3) + ", " +
                handle(e, a, 4) + ")", N, N, N, N, N),
    LIBRARY("COLOURRED", true, T::long_, 1, 2, channel(e, a, "colour_red"), N, N),
    LIBRARY("COLOURGREEN", true, T::long_, 1, 2, channel(e, a, "colour_green"), N, N),
    LIBRARY("COLOURBLUE", true, T::long_, 1, 2, channel(e, a, "colour_blue"), N, N),
    LIBRARY("COLOURALPHA", true, T::long_, 1, 2, channel(e, a, "colour_alpha"), N, N),
    LIBRARY("PALETTEENTRY", false, T::none, 2, 3,
            "set_palette_colour(" + n(e, a, 0) + ", " + colour_value(e, *a[1]) + ", " + handle(e, a, 2) + ")", N, N, N),
    LIBRARY("PALETTEENTRY", true, T::natural_long, 1, 2,
            "get_palette_colour(" + n(e, a, 0) + ", " + handle(e, a, 1) + ")", N, N),
    LIBRARY("PALETTECOPY", false, T::none, 0, 2,
            "copy_palette(" + optional_value(e, a, 0, T::long_) + ", " + optional_value(e, a, 1, T::long_) + ", " +
                given_bits({{written(a, 0), "copy_palette_given_from"}, {written(a, 1), "copy_palette_given_to"}}) +
                ")", N, N),
    // Fonts.
    LIBRARY("FONTLOAD", true, T::long_, 2, 3,
            "load_font(" + e.expr(*a[0]) + ", " + n(e, a, 1) + ", " +
                (written(a, 2) ? e.expr(*a[2]) + ", true" : std::string("nullptr, false")) + ")", S, N, S),
    LIBRARY("FONTFREE", false, T::none, 1, 1, "free_font(" + n(e, a, 0) + ")", N),
    LIBRARY("FONTCELLWIDTH", true, T::long_, 0, 1, "font_width_of(" + handle(e, a, 0) + ")", N),
    LIBRARY("FONTCELLHEIGHT", true, T::long_, 0, 1, "font_height_of(" + handle(e, a, 0) + ")", N),
    LIBRARY("FONTTEXTWIDTH", true, T::long_, 1, 2,
            "printed_width(" + e.expr(*a[0]) + ", " + handle(e, a, 1) + ")", S, N),
    // Printing.
    LIBRARY("PRINTCONTROLS", false, T::none, 1, 1, "set_control_chars(" + n(e, a, 0) + ")", N),
    LIBRARY("PRINTCONTROLS", true, T::long_, 0, 0, "get_control_chars()"),
    // The pictures of graphics GET and PUT.
    LIBRARY("PICTUREBYTES", true, T::huge, 3, 3,
            "graphics_array_bytes(" + n(e, a, 0) + ", " + n(e, a, 1) + ", " + n(e, a, 2) + ")", N, N, N),
};

#undef LIBRARY

// LPOS(n): the printer head's column.
const FunctionForm functions[] = {
    {{Keyword::lpos, 1, 1, {N}, T::long_, ResultRule::fixed},
     [](Emitter& e, const Expr& call) { return "printer_position(" + e.arg(call, 0, T::long_) + ")"; }},
};

}  // namespace

// The screen area registers its statements, the LPOS function and every procedure above together.
const OperationArea screen_operations{statements, std::size(statements), functions, std::size(functions), procedures,
                                      std::size(procedures)};
