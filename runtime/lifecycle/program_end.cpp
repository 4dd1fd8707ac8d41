#include "runtime/lifecycle/program_end.h"

#include "runtime/files/files.h"
#include "runtime/files/printer_output.h"
#include "runtime/lifecycle/flags.h"
#include "runtime/platform/platform.h"

[[noreturn]] void park_program_thread() {
    runtime_flags.stopped_threads.fetch_or(1, std::memory_order_relaxed);
    while (!runtime_flags.exit_requested.load(std::memory_order_relaxed)) platform_sleep_ms(16);
    for (;;) platform_sleep_ms(16);
}

[[noreturn]] void run_exit_sequence() {
    runtime_flags.exit_requested.store(1, std::memory_order_relaxed);
    // A program thread between statements reaches statement_check and parks.
    runtime_flags.check_pending.store(1, std::memory_order_relaxed);
    while (runtime_flags.stopped_threads.load(std::memory_order_relaxed) != 3) platform_sleep_ms(16);
    printer_flush_if_dirty();
    close_all_files();
    platform_exit(0);
}
