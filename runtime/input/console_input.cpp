/*
 * Implements the sleep statement, console key and mouse reading and the print-position queries for
 * a program whose source image may be the terminal it was started from. sleep_for clears
 * key_activity and then picks console_sleep when the console is the source image, or window_sleep
 * otherwise, which waits on the window's key activity. Console events pass through take_event into
 * the shared console_input values. A key press also leaves its release in pending_release, so
 * read_console_event reports the press and then the release on the next call, and console_key
 * consumes what was stored.
 */
#include "runtime/input/console_input.h"

#include <cmath>

#include "runtime/core/flags.h"
#include "runtime/core/process.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/console.h"
#include "runtime/screen/console_image.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/math_timing.h"

ConsoleInputState console_input;

namespace {

// Length of one poll or sleep step in milliseconds. Each wait loop checks for exit and trap work
// at least this often.
constexpr int poll_slice_ms = 9;
// After the key that ended a console sleep: time for the rest of what the key sent to
// arrive, so that the flush takes it too.
constexpr int settle_after_key_ms = 100;

// Relaxed load: the flag is only polled, and it orders no other data.
bool exit_requested() { return runtime_flags.exit_requested.load(std::memory_order_relaxed) != 0; }

// Stores an event in the console values: 1 key, 2 mouse, 0 other.
int32_t take_event(const ConsoleEvent& e) {
    // A key both records the press and queues its release. A mouse event only overwrites the last
    // position and buttons, so an unread one is replaced by the next.
    ConsoleInputState& c = console_input;
    if (e.kind == console_event_key) {
        c.console_last_key = e.scan_code;
        // The terminal reports no release: it follows the press at once.
        c.pending_release = e.scan_code;
        return 1;
    }
    if (e.kind == console_event_mouse) {
        c.console_mouse_x = e.column;
        c.console_mouse_y = e.row;
        c.console_mouse_buttons = e.buttons;
        return 2;
    }
    return 0;
}

void flush_console() {
    // Dropping the queued release together with the terminal's unread input stops a flushed key
    // from still reporting its release.
    console_input.pending_release = 0;
    platform_console_flush();
}

bool source_is_console() {
    const ImageTable& t = image_table;
    // The console is the source only while a console image exists and the source image holds its
    // handle negated. With no console image (-1) the test fails whatever the source is.
    return t.console_image != -1 && t.source_image == -t.console_image;
}

// Ends on a key, on the limit when given, on a hang-up when no limit was given, when the wait
// clock runs backwards, or on an exit request. Any input typed before the call is flushed first.
void console_sleep(int32_t seconds, bool given) {
    bool terminal = platform_console_begin();
    flush_console();
    // Without a terminal no key can come: only a limit ends the wait.
    if (!terminal && !given) return;
    double remaining = 1000.0 * seconds;
    double start = wait_clock_ms();
    for (;;) {
        double now = wait_clock_ms();
        // A clock that went backwards would make the elapsed time negative and stretch the wait,
        // so the wait ends instead.
        if (now < start) break;
        remaining -= now - start;
        start = now;
        if (given && remaining <= 0) break;
        int slice = poll_slice_ms;
        // The last slice is cut to the time left, rounded up. For example, 3.2 ms left polls for 4
        // ms, so the limit is never undershot.
        if (given && remaining < slice) slice = static_cast<int>(std::ceil(remaining));
        ConsoleEvent event;
        int got = terminal ? platform_console_read(event, slice) : 0;
        if (got < 0) {
            // The terminal hung up.
            terminal = false;
            // With a limit, the loop goes on as a plain timed sleep through the !terminal branch.
            if (!given) break;
        } else if (!terminal) {
            wait_sleep(slice);
        } else if (got == 1) {
            if (take_event(event) == 1) {
                wait_sleep(settle_after_key_ms);
                flush_console();
                break;
            }
            // A mouse or other event does not end the sleep. It is consumed with everything else
            // pending, and the wait goes on.
            flush_console();
        }
        wait_check(0);
        if (exit_requested()) break;
    }
    if (terminal) platform_console_end();
}

// Without a positive limit, it polls every slice until a key or an exit request. With one, it
// sleeps in slices and returns after the last partial slice without checking for a key again.
void window_sleep(int32_t seconds, bool given) {
    double limit = 1000.0 * seconds;
    bool timed = given && seconds > 0;
    double start = wait_clock_ms();
    for (;;) {
        wait_check(0);
        if (key_state.key_activity.load(std::memory_order_relaxed) != 0 || exit_requested()) return;
        if (!timed) {
            wait_sleep(poll_slice_ms);
            continue;
        }
        double now = wait_clock_ms();
        // For example, with a limit of 1000 and 995.4 ms elapsed, the remaining time truncates to
        // 4, so the loop sleeps 4 ms and returns.
        if (now < start || now - start >= limit) return;
        int remaining = static_cast<int>(limit - (now - start));
        if (remaining < 1) remaining = 1;
        if (remaining > poll_slice_ms) {
            wait_sleep(poll_slice_ms);
            continue;
        }
        wait_sleep(remaining);
        return;
    }
}

}  // namespace

void console_input_reset() { console_input = ConsoleInputState{}; }

void sleep_for(int32_t seconds, bool given) {
    if (error_pending()) return;
    // Cleared before waiting, so only key activity from now on ends window_sleep. Keys pressed
    // earlier do not.
    key_state.key_activity.store(0, std::memory_order_relaxed);
    if (source_is_console()) {
        console_sleep(seconds, given);
    } else {
        window_sleep(seconds, given);
    }
}

int32_t read_console_event() {
    if (error_pending()) return 0;
    ConsoleInputState& c = console_input;
    // The release queued by the last press is answered first, without touching the terminal. Each
    // console key therefore takes two calls.
    if (c.pending_release) {
        c.console_last_key = -c.pending_release;
        c.pending_release = 0;
        return 1;
    }
    if (!platform_console_begin()) return 0;
    ConsoleEvent event;
    int got = 0;
    // Polls in slices until an event (1) or a hang-up (negative), or until an exit request breaks
    // out with got still 0.
    while ((got = platform_console_read(event, poll_slice_ms)) == 0) {
        wait_check(0);
        if (exit_requested()) break;
    }
    platform_console_end();
    return got == 1 ? take_event(event) : 0;
}

int32_t console_key(int32_t mode, bool given) {
    int32_t key = console_input.console_last_key;
    console_input.console_last_key = 0;
    // For example, a release stored as -30 answers 158 in mode 0, the scan code plus 128. A press,
    // or any other mode, returns the stored value unchanged, and 0 when nothing is waiting.
    if (given && mode == 0 && key < 0) return 128 - key;
    return key;
}

int32_t print_row() {
    const ImageRecord* d = image_table.dest_record;
    if (error_pending() || !d) return 0;
    if (d->is_console) {
        int32_t row = 1, column = 1;
        platform_console_cursor(row, column);
        return row;
    }
    // A pending wrap puts the next character on the following row, but never below the region's
    // bottom. For example, cursor_row 25 with region_bottom 25 answers 25.
    if (d->wrap_pending) return d->cursor_row < d->region_bottom ? d->cursor_row + 1 : d->region_bottom;
    return d->cursor_row;
}

int32_t print_column(int32_t) {
    const ImageRecord* d = image_table.dest_record;
    if (error_pending() || !d) return 0;
    if (d->is_console) {
        // Without an answer from the terminal, the column the print engine counted.
        int32_t row = 0, column = print_state.console_column;
        platform_console_cursor(row, column);
        return column;
    }
    // A pending wrap means the next character starts a new line, at column 1.
    if (d->wrap_pending) return 1;
    return d->cursor_column;
}

void console_echo(const BasicString* text) {
    if (error_pending()) return;
    int32_t console = console_image_handle();
    if (console == -1) return;
    // The destination is saved and restored around the print, so the program's destination is
    // unchanged afterwards.
    int32_t previous = image_table.dest_image;
    dest_set(console);
    fit_text(text);
    print_text(text, 0);
    print_text(shared_empty_string, 1);
    restore_destination(previous);
}
