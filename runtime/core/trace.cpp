/*
 * Writes the key-to-pixel trace. trace_start opens the file and raises trace_on, trace_write
 * appends timestamped lines, and trace_stop lowers the flag and closes the file. One mutex guards
 * the file pointer, so a write that races a stop finds no file and returns.
 */
#include "runtime/core/trace.h"

#include <array>
#include <cstdio>
#include <mutex>

#include "runtime/platform/time.h"

std::atomic<bool> trace_on{false};

namespace {

std::mutex trace_mutex;
std::FILE* trace_file = nullptr;

constexpr std::array<const char*, 8> stage_names = {
    "key_down", "key_taken", "key_echoed", "composition_started", "frame_composed", "redraw_asked",
    "render_started", "frame_drawn",
};
// The names are indexed by stage value, so a stage added without a name fails to compile.
static_assert(stage_names.size() == static_cast<size_t>(TraceStage::frame_drawn) + 1);

}  // namespace

const char* trace_stage_name(TraceStage stage) {
    return stage_names[static_cast<size_t>(stage)];
}

bool trace_start(const char* path) {
    std::lock_guard<std::mutex> guard(trace_mutex);
    // A restart closes the earlier file first; a failed open leaves tracing off.
    if (trace_file) std::fclose(trace_file);
    trace_file = std::fopen(path, "a");
    trace_on.store(trace_file != nullptr);
    return trace_file != nullptr;
}

void trace_stop() {
    std::lock_guard<std::mutex> guard(trace_mutex);
    trace_on.store(false);
    if (trace_file) std::fclose(trace_file);
    trace_file = nullptr;
}

void trace_write(TraceStage stage, int64_t value) {
    // The time is taken before the lock, so waiting for another thread's write does not delay the
    // stamp.
    const int64_t now = platform_monotonic_us();
    std::lock_guard<std::mutex> guard(trace_mutex);
    if (!trace_file) return;
    // Each line reaches the file at once: the reader looks while the program runs.
    std::fprintf(trace_file, "%s %lld %lld\n", trace_stage_name(stage), static_cast<long long>(now),
                 static_cast<long long>(value));
    std::fflush(trace_file);
}
