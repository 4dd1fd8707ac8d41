// Line input's output through the print engine: the echo of a typed key, the redraw of
// the accepted line after a key was taken back, and the line end after Enter.

#include "runtime/input/line_input.h"

#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/screen/screen_lock.h"
#include "runtime/strings/basic_string.h"

namespace {

// Every byte value once, so that one character can be printed from a view that outlives
// the statement without copying it.
struct ByteTable {
    char bytes[256];
    constexpr ByteTable() : bytes() {
        for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
    }
};
constexpr ByteTable byte_table;

BasicString* one_character(uint8_t c) {
    return string_from_text(&byte_table.bytes[c], 1);
}

void screen_echo(uint8_t key) {
    print_text(one_character(key), 0);
}

// The destination goes back to how it was before the first key (the first copy), then
// shows the line printed again from the start position. Printing happens on the second
// copy and is copied over in one go, so that the screen never shows the line half drawn.
void screen_redraw(const uint8_t* line, int32_t length) {
    const LineInputState& s = line_input_state;
    copy_page(s.copy_before, s.copy_scratch);
    dest_set(s.copy_scratch);
    {
        ScreenLock guard(screen_lock());
        ImageRecord& scratch = image_record(-s.copy_scratch);
        scratch.cursor_column = s.start_column;
        scratch.cursor_row = s.start_row;
        scratch.wrap_pending = s.start_wrap_pending;
    }
    for (int32_t i = 0; i < length; ++i) print_text(one_character(line[i]), 0);
    dest_set(s.dest_handle);
    copy_page(s.copy_scratch, s.dest_handle);
    ScreenLock guard(screen_lock());
    const ImageRecord& scratch = image_record(-s.copy_scratch);
    ImageRecord& dest = image_record(-s.dest_handle);
    dest.cursor_column = scratch.cursor_column;
    dest.cursor_row = scratch.cursor_row;
    dest.wrap_pending = scratch.wrap_pending;
}

void screen_line_end() {
    print_text(shared_empty_string, 1);
}

}  // namespace

const LineInputOutput line_input_screen_output = {screen_echo, screen_redraw, screen_line_end};
