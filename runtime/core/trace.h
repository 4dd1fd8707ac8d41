#pragma once
// The key-to-pixel trace: with VARNO_TRACE naming a file, start-up opens it and the
// threads append one line per stage a key or a frame passes ("stage microseconds", the
// microseconds on the system's monotonic clock, so that another process can put its own
// times beside them). The whole-program measure reads it to break a key's time down.
// Without the variable every call costs one relaxed load.

#include <atomic>
#include <cstdint>

enum class TraceStage : int32_t {
    key_down = 0,    // the window thread recorded a key press
    key_taken,       // the line input took the key
    key_echoed,      // the line input echoed it in the page
    frame_composed,  // the housekeeping thread published a composed frame
    frame_drawn,     // the window thread swapped a drawn frame onto the screen
};

extern std::atomic<bool> trace_on;

// Opens `path` for appending; false (and no trace) when it cannot be opened.
bool trace_start(const char* path);
void trace_stop();
void trace_write(TraceStage stage);

inline void trace_event(TraceStage stage) {
    if (trace_on.load(std::memory_order_relaxed)) trace_write(stage);
}

// The stage's name as written in the trace file.
const char* trace_stage_name(TraceStage stage);
