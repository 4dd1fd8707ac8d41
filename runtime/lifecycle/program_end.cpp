#include "runtime/lifecycle/program_end.h"

#include "runtime/lifecycle/flags.h"
#include "runtime/platform/platform.h"

[[noreturn]] void park_program_thread() {
    runtime_flags.stopped_threads.fetch_or(1, std::memory_order_relaxed);
    while (!runtime_flags.exit_requested.load(std::memory_order_relaxed)) platform_sleep_ms(16);
    for (;;) platform_sleep_ms(16);
}
