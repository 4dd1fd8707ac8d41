#include "runtime/core/flags.h"

RuntimeFlags runtime_flags;

// Zero-filled from the start; aligned so that the 16-bit words shared between threads
// can be accessed atomically.
alignas(16) uint8_t conventional_memory[conventional_memory_size];

void runtime_flags_reset() {
    runtime_flags.check_pending = 0;
    runtime_flags.pending_error = 0;
    runtime_flags.suspended = 0;
    runtime_flags.stop_requested = 0;
    runtime_flags.close_requests = 0;
    runtime_flags.exit_requested = 0;
    runtime_flags.stopped_threads = 0;
    runtime_flags.display_thread_started = 0;
    runtime_flags.window_exists = 0;
    runtime_flags.framebuffer_objects = 0;
    runtime_flags.program_handles_exit = 0;
}
