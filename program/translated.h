#pragma once
// What a program translated by varno includes: the statement frame and the statement
// shapes of program/, the language support of runtime/language/, the runtime's
// statements, and the process's start and end.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "program/frame.h"
#include "program/statements.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/traps.h"
#include "runtime/display/compose.h"
#include "runtime/display/mouse.h"
#include "runtime/display/renderer.h"
#include "runtime/display/window_size.h"
#include "runtime/display/window_title.h"
#include "runtime/files/clipboard.h"
#include "runtime/files/directory_listing.h"
#include "runtime/files/file_input.h"
#include "runtime/files/files.h"
#include "runtime/files/folders.h"
#include "runtime/files/host_queries.h"
#include "runtime/files/network.h"
#include "runtime/graphics/draw_string.h"
#include "runtime/graphics/graphics.h"
#include "runtime/graphics/graphics_array.h"
#include "runtime/input/console_input.h"
#include "runtime/input/keyboard.h"
#include "runtime/input/line_input.h"
#include "runtime/input/ports.h"
#include "runtime/language/arithmetic.h"
#include "runtime/language/arrays.h"
#include "runtime/language/basic_io.h"
#include "runtime/language/control.h"
#include "runtime/language/events.h"
#include "runtime/language/file_statements.h"
#include "runtime/language/graphics.h"
#include "runtime/language/host_statements.h"
#include "runtime/language/line_printer.h"
#include "runtime/language/lock_keys.h"
#include "runtime/language/memory_handles.h"
#include "runtime/language/traps.h"
#include "runtime/legacy/legacy.h"
#include "runtime/lifecycle/program_end.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/screen/colours.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/screen/print_tabs.h"
#include "runtime/screen/printer.h"
#include "runtime/screen/text_screen.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/byte_images.h"
#include "runtime/strings/data_reader.h"
#include "runtime/strings/math_timing.h"
#include "runtime/strings/number_text.h"
#include "runtime/strings/string_functions.h"

// The frame of a statement inside a DEF FN: its temporaries are released back to the
// mark the function took on entry, so that the caller's temporaries live on.
template <bool handlers = false>
inline void frame_after_statement_in(uint32_t mark, int32_t line) {
    release_temporaries(mark, 0);
    if (check_is_pending()) frame_check<handlers>(line);
}

// A block IF inside a DEF FN: as frame_block_if, releasing to the function's mark.
template <bool handlers = false>
inline bool frame_block_if_in(uint32_t mark, int32_t line, int32_t comparison) {
    if (release_temporaries(mark, comparison) == 0 && !error_pending()) return false;
    if (check_is_pending()) frame_check<handlers>(line);
    return true;
}

// A line input inside a DEF FN.
template <bool handlers = false>
inline void frame_after_line_input_in(uint32_t mark, int32_t line) {
    if (runtime_flags.exit_requested.load(std::memory_order_relaxed)) park_program_thread();
    frame_after_statement_in<handlers>(mark, line);
}

// The frame of a statement that made no temporary string.
template <bool handlers = false>
inline void frame_after_plain(int32_t line) {
    if (check_is_pending()) frame_check<handlers>(line);
}

// The frame of a loop's test: the condition's temporaries are released, a pending error
// is reported at the loop's line, and the condition's value goes on.
template <bool handlers = false>
inline bool frame_loop_test(uint32_t mark, int32_t line, int32_t value) {
    value = release_temporaries(mark, value);
    if (check_is_pending()) frame_check<handlers>(line);
    return value != 0;
}

// The frame of a NEXT: the loop's test goes on through it.
template <bool handlers = false>
inline bool frame_test(int32_t line, bool value) {
    if (check_is_pending()) frame_check<handlers>(line);
    return value;
}

// Stores a value only when computing it raised no error: a failed statement leaves the
// variable as it was. The store itself is unconditional (of the old value after an
// error), so that the compiler knows the variable's value after it and need not read
// it back from memory: only the program thread touches its variables.
template <class T>
inline void store(T& variable, T value) {
    if (error_pending()) [[unlikely]] value = variable;
    variable = value;
}
