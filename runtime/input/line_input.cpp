// The line input statement: start, key reading, the actions on each key, the graphics
// input cursor and the finish. The checks themselves are in line_input_check.cpp, the
// printing in line_input_screen.cpp.

#include "runtime/input/line_input.h"

#include <cstdio>
#include <cstring>

#include "runtime/core/trace.h"
#include "runtime/core/display_state.h"
#include "runtime/input/keyboard.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/platform/console.h"
#include "runtime/platform/time.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/screen/screen_lock.h"
#include "runtime/strings/basic_string.h"

LineInputState line_input_state;

void line_input_reset() {
    line_input_state = LineInputState{};
}

namespace {

// Bytes of a variable of the type: integers and the two narrower floating-point types by
// their bit size, extended precision by the storage the compiler gives it (the type code
// says 256 bits, more than a long double occupies).
uint32_t variable_bytes(uint32_t type) {
    uint32_t bits = type & input_type_size_mask;
    if ((type & input_type_float) && bits == 256) return sizeof(long double);
    return bits / 8;
}

bool type_is_valid(uint32_t type) {
    if (type & input_type_string) return true;
    uint32_t bits = type & input_type_size_mask;
    if (type & input_type_float) return bits == 32 || bits == 64 || bits == 256;
    return bits == 8 || bits == 16 || bits == 32 || bits == 64;
}

bool exit_is_requested() {
    return runtime_flags.exit_requested.load(std::memory_order_relaxed) != 0;
}

// Puts the destination and source selections back and frees the image copies. Works
// while an error is pending too, so that a call that ends early leaves nothing behind.
void restore_images() {
    LineInputState& s = line_input_state;
    ScreenLock guard(screen_lock());
    ImageTable& t = image_table;
    if (s.dest_handle) t.dest_image = -s.dest_handle;
    if (s.saved_source) t.source_image = -s.saved_source;
    refresh_selection_pointers();
    for (int32_t copy : {s.copy_before, s.copy_scratch}) {
        if (copy < -1) release_image(-copy);
    }
    s.copy_before = 0;
    s.copy_scratch = 0;
}

// Automatic display goes back off through -1, so that the next composition still shows
// the finished line. Nobody composes before the housekeeping thread runs, while the
// window is hidden (compositions return early without looking), or once the process
// winds down: then it goes straight to 0 instead of waiting for ever.
bool someone_composes() {
    return runtime_flags.display_thread_started.load(std::memory_order_relaxed) &&
           !display_state.window_hidden.load(std::memory_order_relaxed) && !exit_is_requested();
}

void restore_auto_display(int32_t saved) {
    if (saved == 1) return;
    std::atomic<int32_t>& auto_display = display_state.auto_display;
    auto_display.store(-1, std::memory_order_relaxed);
    while (auto_display.load(std::memory_order_relaxed) == -1 && someone_composes()) platform_sleep_ms(1);
    int32_t expected = -1;
    auto_display.compare_exchange_strong(expected, 0, std::memory_order_relaxed);
}

void take_back() {
    LineInputState& s = line_input_state;
    if (s.line.empty()) return;
    s.line.pop_back();
    if (!s.console) {
        s.output->redraw(reinterpret_cast<const uint8_t*>(s.line.data()), static_cast<int32_t>(s.line.size()));
    }
    check_line(s.line, s.count);
}

void append(uint8_t key) {
    LineInputState& s = line_input_state;
    s.line.push_back(static_cast<char>(key));
    // The console shows what is typed by itself.
    if (!s.console) s.output->echo(key);
    trace_event(TraceStage::key_echoed, display_state.frame_wanted.load(std::memory_order_relaxed));
    if (!check_line(s.line, s.count)) take_back();
}

// One byte of standard input for the console image: 1 and the byte, or 0 with error 62
// raised when the input has ended before anything of the line came. A line feed, a
// carriage return and the pair of both stand for one Enter, and so does the end of the
// input after the last line's characters, so that a script need not end in a line end.
int read_console_byte(uint8_t& byte) {
    LineInputState& s = line_input_state;
    for (;;) {
        int c = std::getchar();
        if (c == EOF) {
            // A terminal may send more after an end of input (Ctrl+D).
            std::clearerr(stdin);
            s.console_after_cr = false;
            if (!s.console_got_input) {
                raise_error(ErrorCode::input_past_end_of_file);
                return 0;
            }
            byte = 13;
            return 1;
        }
        const bool after_cr = s.console_after_cr;
        s.console_after_cr = c == '\r';
        if (c == '\n' && after_cr) continue;
        s.console_got_input = true;
        byte = c == '\n' || c == '\r' ? 13 : static_cast<uint8_t>(c);
        return 1;
    }
}

// A graphics input cursor blinks in half-second phases, which a wait of 50 ms follows
// closely enough; a text page's cursor blinks by itself, and the end of the process wakes
// the wait (wake_key_waiters), so there a wait ends only once a second.
constexpr int graphics_key_wait_ms = 50;
constexpr int text_key_wait_ms = 1000;

// Waits for a key that is exactly one character. False when the call must end first: the
// process is to exit, or an error became pending.
bool read_key(uint8_t& key) {
    LineInputState& s = line_input_state;
    for (;;) {
        const ImageRecord* d = image_table.dest_record;
        bool graphics = !s.console && d && !d->is_text;
        if (graphics) {
            if (input_cursor_visible_at(*d, platform_elapsed_ms())) input_cursor_draw();
            else input_cursor_remove();
        }

        int length = 0;
        uint8_t first = 0;
        const uint32_t seen = key_state.key_events.load(std::memory_order_acquire);
        if (s.console) {
            length = read_console_byte(first);
        } else {
            BasicString* k = inkey();
            length = k->length;
            if (length > 0) first = k->chars[0];
        }
        release_temporaries(s.mark, 0);

        if (exit_is_requested() || error_pending()) return false;
        if (length == 1) {
            input_cursor_remove();
            key = first;
            return true;
        }
        // Extended keys (arrows, function keys, Delete) are read and dropped at once. With
        // none waiting, the next key or the end of the process wakes the wait at once; it
        // still ends now and then to look at the graphics cursor's blinking, and no more
        // often, so that a prompt left waiting costs next to nothing. (Standard input
        // always gives a byte or the error of its end.)
        if (length == 0) wait_for_key_event(seen, graphics ? graphics_key_wait_ms : text_key_wait_ms);
    }
}

// XOR of the destination's foreground colour into a rectangle of an image's pixels.
void xor_rectangle(ImageRecord& image, int32_t x, int32_t y, int32_t width, int32_t height) {
    uint32_t colour = image.fore_colour;
    for (int32_t row = y; row < y + height; ++row) {
        size_t offset = static_cast<size_t>(row) * image.width + static_cast<size_t>(x);
        if (image.bytes_per_pixel == 1) {
            uint8_t* p = image.pixels + offset;
            for (int32_t i = 0; i < width; ++i) p[i] = static_cast<uint8_t>((p[i] ^ colour) & image.colour_mask);
        } else if (image.bytes_per_pixel == 4) {
            uint32_t* p = reinterpret_cast<uint32_t*>(image.pixels) + offset;
            for (int32_t i = 0; i < width; ++i) p[i] ^= colour;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- graphics input cursor

bool input_cursor_visible_at(const ImageRecord& image, int64_t elapsed_ms) {
    bool blinks = image.font >= 32 || image.compat_mode == 32 || image.compat_mode == 256;
    return !blinks || (elapsed_ms & 512) == 0;
}

void input_cursor_draw() {
    LineInputState& s = line_input_state;
    if (s.cursor_slot) return;
    ScreenLock guard(screen_lock());
    ImageRecord* d = image_table.dest_record;
    if (!d || d->is_text || !d->pixels) return;
    int32_t char_width = font_cell_width(d->font);
    int32_t char_height = font_cell_height(d->font);
    // A proportional font counts the column in pixels.
    int32_t x = char_width ? char_width * (d->cursor_column - 1) : d->cursor_column - 1;
    int32_t y = char_height * (d->cursor_row - 1);
    bool thin = d->font >= 32 || d->compat_mode == 32 || d->compat_mode == 256 || char_width == 0;
    int32_t width = thin ? 1 : char_width;
    int32_t height = char_height;
    // Only the part inside the image is drawn.
    if (x < 0) {
        width += x;
        x = 0;
    }
    if (y < 0) {
        height += y;
        y = 0;
    }
    if (x + width > d->width) width = d->width - x;
    if (y + height > d->height) height = d->height - y;
    if (width <= 0 || height <= 0) return;
    xor_rectangle(*d, x, y, width, height);
    s.cursor_slot = image_table.dest_image;
    s.cursor_x = x;
    s.cursor_y = y;
    s.cursor_width = width;
    s.cursor_height = height;
}

void input_cursor_remove() {
    LineInputState& s = line_input_state;
    if (!s.cursor_slot) return;
    ScreenLock guard(screen_lock());
    ImageRecord& image = image_record(s.cursor_slot);
    if (image.in_use && image.pixels) xor_rectangle(image, s.cursor_x, s.cursor_y, s.cursor_width, s.cursor_height);
    s.cursor_slot = 0;
}

// ---------------------------------------------------------------- the statement

bool line_input_start(int32_t count) {
    if (error_pending()) return false;
    if (count < 1 || count > input_variable_limit || !image_table.dest_record) {
        raise_error(ErrorCode::illegal_function_call);
        return false;
    }
    for (int32_t i = 1; i <= count; ++i) {
        if (!type_is_valid(input_types[i]) || !input_targets[i]) {
            raise_error(ErrorCode::illegal_function_call);
            return false;
        }
    }

    LineInputState& s = line_input_state;
    const LineInputOutput* output = s.output;
    const bool console_after_cr = s.console_after_cr;
    s = LineInputState{};
    s.output = output;
    s.console_after_cr = console_after_cr;
    s.count = count;
    s.mark = temporary_mark();
    s.saved_auto_display = display_state.auto_display.exchange(1, std::memory_order_relaxed);

    // The input cursor is drawn by reading and writing destination pixels: the
    // destination is the source too while the statement runs.
    s.dest_handle = dest_get();
    s.saved_source = source_get();
    source_set(s.dest_handle);
    s.console = image_table.dest_record->is_console != 0;
    if (!s.console) {
        s.copy_before = image_copy(s.dest_handle, 0, false);
        if (s.copy_before == -1) raise_error(ErrorCode::line_input_buffer_full);
        s.copy_scratch = image_copy(s.dest_handle, 0, false);
        if (s.copy_scratch == -1) raise_error(ErrorCode::line_input_copy_full);
    }
    if (error_pending()) {
        restore_images();
        restore_auto_display(s.saved_auto_display);
        return false;
    }
    {
        ScreenLock guard(screen_lock());
        ImageRecord& d = *image_table.dest_record;
        s.start_column = d.cursor_column;
        s.start_row = d.cursor_row;
        s.start_wrap_pending = d.wrap_pending;
        s.saved_cursor_visible = d.cursor_visible;
        d.cursor_visible = 1;
    }

    s.whole_line = whole_line_mode(input_types[1]);
    for (int32_t i = 1; i <= count; ++i) {
        uint32_t type = input_types[i];
        if (type & input_type_string) {
            // A fixed-length string pads the empty text with spaces.
            string_assign(static_cast<BasicString*>(input_targets[i]), string_from_text("", 0));
        } else if (!(type & input_type_keep)) {
            std::memset(input_targets[i], 0, variable_bytes(type));
        }
    }
    check_line(s.line, s.count);
    return !error_pending();
}

bool line_input_act(uint8_t key) {
    LineInputState& s = line_input_state;
    switch (key) {
    case 7:
        // The print engine sounds the bell; the line does not change.
        s.output->echo(key);
        return false;
    case 10: case 11: case 12: case 28: case 29: case 30: case 31:
        return false;
    case 9:
        s.tab_spaces_owed = 8 - static_cast<int32_t>(s.line.size() % 8);
        // Each owed space is a key of its own, checked like a typed one.
        while (s.tab_spaces_owed > 0 && !error_pending()) {
            --s.tab_spaces_owed;
            append(' ');
        }
        s.tab_spaces_owed = 0;
        return false;
    case 8:
        take_back();
        return false;
    case 13:
        return true;
    default:
        append(key);
        return false;
    }
}

void line_input_finish(uint8_t line_end) {
    LineInputState& s = line_input_state;
    input_cursor_remove();
    if (!s.console) {
        if (line_end) s.output->line_end();
    } else if (platform_console_is_terminal() && platform_console_output_is_terminal()) {
        // The terminal echoed the Enter: its cursor is at the start of a line.
        print_state.console_column = 1;
    } else if (line_end) {
        s.output->line_end();
    }
    {
        ScreenLock guard(screen_lock());
        if (s.dest_handle) image_record(-s.dest_handle).cursor_visible = s.saved_cursor_visible;
    }
    restore_images();
    restore_auto_display(s.saved_auto_display);
    release_temporaries(s.mark, 0);
    s.line.clear();
    s.line.shrink_to_fit();
}

void line_input_abandon() {
    LineInputState& s = line_input_state;
    restore_images();
    release_temporaries(s.mark, 0);
    s.line.clear();
    s.line.shrink_to_fit();
}

void line_input(int32_t count, uint8_t line_end) {
    if (!line_input_start(count)) return;
    for (;;) {
        uint8_t key = 0;
        if (!read_key(key)) {
            line_input_abandon();
            return;
        }
        trace_event(TraceStage::key_taken, key);
        if (line_input_act(key)) break;
    }
    line_input_finish(line_end);
}
