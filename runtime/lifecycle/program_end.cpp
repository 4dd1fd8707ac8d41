#include "runtime/lifecycle/program_end.h"

#include "runtime/display/compose.h"
#include "runtime/core/display_state.h"
#include "runtime/files/files.h"
#include "runtime/screen/printer.h"
#include "runtime/core/flags.h"
#include "runtime/core/process.h"
#include "runtime/input/keyboard.h"
#include "runtime/platform/time.h"
#include "runtime/platform/host.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/screen/text_screen.h"
#include "runtime/strings/basic_string.h"

[[noreturn]] void run_exit_sequence() {
    runtime_flags.exit_requested.store(1, std::memory_order_relaxed);
    // A program thread between statements reaches statement_check and parks.
    runtime_flags.check_pending.store(1, std::memory_order_relaxed);
    // A line input waiting for a key looks at the request as soon as it wakes.
    wake_key_waiters();
    while (runtime_flags.stopped_threads.load(std::memory_order_acquire) != 3) platform_sleep_ms(16);
    printer_flush_if_dirty();
    close_all_files();
    platform_exit(process_state.exit_code.load(std::memory_order_relaxed));
}

namespace {

// True when inkey() returned a key; its string is released with the mark.
bool key_was_waiting(uint32_t mark) {
    return release_temporaries(mark, string_not_equal(inkey(), shared_empty_string)) != 0;
}

}  // namespace

[[noreturn]] void end_program_now() {
    if (console_program()) end_program();
    close_all_files();
    runtime_flags.stop_requested.store(1, std::memory_order_relaxed);
    park_program_thread();
}

[[noreturn]] void end_program() {
    if (console_program()) {
        // Nobody is in front of a window to press a key: the program's output is all
        // there is, and the process ends now. The timer thread, which touches nothing
        // of this, ends with it.
        printer_flush_if_dirty();
        close_all_files();
        // 0, or the exit code of the program a CHAIN handed over to.
        platform_exit(process_state.exit_code.load(std::memory_order_relaxed));
    }
    close_all_files();
    // From now on a close request ends the program at once.
    runtime_flags.program_handles_exit.store(0, std::memory_order_relaxed);

    dest_set(visible_get());
    const ImageRecord* page = image_table.dest_record;
    int32_t rows = page ? text_rows(*page) : 25;
    // The prompt goes on the bottom row: a one-row region whose line end blanks it.
    set_print_region(rows, rows, 3);
    print_text(shared_empty_string, 1);
    static const char prompt[] = "Press any key to continue";
    print_bytes(reinterpret_cast<const uint8_t*>(prompt), sizeof prompt - 1, 0);

    // Keys typed before the prompt appeared do not count: the prompt is shown first
    // (even when the program had switched automatic display off), so that a key pressed
    // while it was still on its way to the window is dropped too.
    display_state.auto_display.store(1, std::memory_order_relaxed);
    wait_for_fresh_frame();
    uint32_t mark = temporary_mark();
    while (key_was_waiting(mark)) platform_sleep_ms(0);

    for (;;) {
        platform_sleep_ms(100);
        if (runtime_flags.exit_requested.load(std::memory_order_relaxed)) park_program_thread();
        if (key_was_waiting(mark)) break;
    }
    runtime_flags.stop_requested.store(1, std::memory_order_relaxed);
    park_program_thread();
}
