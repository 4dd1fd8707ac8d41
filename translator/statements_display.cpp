// This project's own procedures for the display and the window: the frame-rate limit and
// the display's refresh, automatic display and display on request, the order of the
// window's layers, the window's size and visibility, the mouse and its pointer, and files
// dropped on the window. Each entry: the name it is called by and the C++ it becomes.

#include "translator/statements_common.h"

namespace {

using A = ArgKind;
using T = BasicType;
constexpr A N = A::number;
constexpr A S = A::string;
using Args = const std::vector<ExprPtr>&;

std::string n(Emitter& e, Args a, size_t i, T t = T::long_) { return e.conv(*a[i], t); }

// A mouse queue that may be left out (the program's first queue then).
std::string queue(Emitter& e, Args a, size_t i) { return optional_handle(e, a, i); }

// Each entry: the name, FUNCTION or SUB, its type, its argument counts, its C++ and the
// kinds of its arguments.
#define LIBRARY(name, function, type, low, high, body, ...)                                   \
    {name, function, type, low, high, {__VA_ARGS__},                                          \
     [](Emitter& e, Args a) -> std::string {                                                  \
         (void)e;                                                                             \
         (void)a;                                                                             \
         return body;                                                                         \
     }}

const LibraryProcedure procedures[] = {
    // Pacing and the display.
    LIBRARY("RATELIMIT", false, T::none, 1, 1, "limit_rate(" + n(e, a, 0, T::double_) + ")", N),
    LIBRARY("DISPLAYRATE", false, T::none, 1, 1,
            "set_display_rate(" + n(e, a, 0, T::double_) + ", display_rate_fixed)", N),
    LIBRARY("DISPLAYRATEAUTO", false, T::none, 0, 0, "set_display_rate(0, display_rate_automatic)"),
    LIBRARY("DISPLAYNOW", false, T::none, 0, 0, "display_on_request()"),
    LIBRARY("DISPLAYAUTO", false, T::none, 0, 0, "display_auto_on()"),
    LIBRARY("DISPLAYLAYERS", false, T::none, 1, 4,
            "set_layer_order(" + optional_value(e, a, 0, T::long_) + ", " + optional_value(e, a, 1, T::long_) + ", " +
                optional_value(e, a, 2, T::long_) + ", " + optional_value(e, a, 3, T::long_) + ")",
            N, N, N, N),
    // The window's size.
    LIBRARY("WINDOWSIZING", false, T::none, 2, 2, "set_resize(" + n(e, a, 0) + ", " + n(e, a, 1) + ")", N, N),
    LIBRARY("WINDOWCHANGEDSIZE", true, T::long_, 0, 0, "window_resized()"),
    LIBRARY("WINDOWWIDTH", true, T::long_, 0, 0, "resize_width()"),
    LIBRARY("WINDOWHEIGHT", true, T::long_, 0, 0, "resize_height()"),
    LIBRARY("WINDOWPICTUREWIDTH", true, T::long_, 0, 0, "scaled_width()"),
    LIBRARY("WINDOWPICTUREHEIGHT", true, T::long_, 0, 0, "scaled_height()"),
    // The window's visibility (operations of the host services).
    LIBRARY("WINDOWSHOW", false, T::none, 0, 0, "window_show()"),
    LIBRARY("WINDOWHIDE", false, T::none, 0, 0, "window_hide()"),
    LIBRARY("WINDOWHIDDEN", true, T::long_, 0, 0, "window_hidden()"),
    // The mouse and its pointer.
    LIBRARY("POINTEREVENT", true, T::long_, 0, 1, "mouse_input(" + queue(e, a, 0) + ")", N),
    LIBRARY("POINTERX", true, T::single, 0, 1, "mouse_x(" + queue(e, a, 0) + ")", N),
    LIBRARY("POINTERY", true, T::single, 0, 1, "mouse_y(" + queue(e, a, 0) + ")", N),
    LIBRARY("POINTERBUTTON", true, T::long_, 1, 2, "mouse_button(" + n(e, a, 0) + ", " + queue(e, a, 1) + ")", N, N),
    LIBRARY("POINTERWHEEL", true, T::long_, 0, 1, "mouse_wheel(" + queue(e, a, 0) + ")", N),
    LIBRARY("POINTERRAWX", true, T::single, 0, 1, "mouse_movement_x(" + queue(e, a, 0) + ")", N),
    LIBRARY("POINTERRAWY", true, T::single, 0, 1, "mouse_movement_y(" + queue(e, a, 0) + ")", N),
    LIBRARY("POINTERPLACE", false, T::none, 2, 2,
            "mouse_move(" + n(e, a, 0, T::double_) + ", " + n(e, a, 1, T::double_) + ")", N, N),
    LIBRARY("POINTERQUEUENEW", true, T::long_, 0, 0, "open_mouse_queue()"),
    LIBRARY("POINTERQUEUEPASS", false, T::none, 1, 1, "pass_mouse_event(" + n(e, a, 0) + ")", N),
    LIBRARY("POINTERQUEUECLOSE", false, T::none, 1, 1, "close_mouse_queue(" + n(e, a, 0) + ")", N),
    LIBRARY("POINTERSHOW", false, T::none, 0, 1,
            "mouse_show(" + (written(a, 0) ? e.expr(*a[0]) + ", true" : std::string("nullptr, false")) + ")", S),
    LIBRARY("POINTERHIDE", false, T::none, 0, 0, "mouse_hide()"),
    // Files dropped on the window.
    LIBRARY("DROPACCEPT", false, T::none, 1, 1, "accept_dropped_files(" + n(e, a, 0) + ")", N),
    LIBRARY("DROPACCEPTING", true, T::long_, 0, 0, "accepting_dropped_files()"),
    LIBRARY("DROPCOUNT", true, T::long_, 0, 0, "dropped_file_count()"),
    LIBRARY("DROPFILE$", true, T::string, 0, 1, "dropped_file(" + optional_handle(e, a, 0) + ")", N),
    LIBRARY("DROPDONE", false, T::none, 0, 0, "finish_drop()"),
};

#undef LIBRARY

}  // namespace

const OperationArea display_operations{nullptr, 0, nullptr, 0, procedures, std::size(procedures)};
