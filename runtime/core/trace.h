#pragma once
// The key-to-pixel trace: with VARNO_TRACE naming a file, start-up opens it and the
// threads append one line per stage a key or a frame passes ("stage microseconds", the
// microseconds on the system's monotonic clock, so that another process can put its own
// times beside them, and a number that ties the stages of one key together: the count of
// wanted frames its echo reached, the frame number a composition published and a render
// drew). The whole-program measure reads it to break every key's time down.
// Without the variable every call costs one relaxed load.

#include <atomic>
#include <cstdint>

enum class TraceStage : int32_t {
    key_down = 0,          // the window thread recorded a key press
    key_taken,             // the line input took the key
    key_echoed,            // the line input echoed it in the page (the wanted-frame count)
    composition_started,   // the housekeeping thread began a composition (the count it saw)
    frame_composed,        // it published a composed frame (the frame's number)
    redraw_asked,          // the window-input watch asked the window to draw (the frame's number)
    render_started,        // the window thread began a render of a new frame (its number)
    frame_drawn,           // it swapped that frame onto the screen (its number)
};

extern std::atomic<bool> trace_on;

// Opens `path` for appending; false (and no trace) when it cannot be opened.
bool trace_start(const char* path);
void trace_stop();
void trace_write(TraceStage stage, int64_t value);

inline void trace_event(TraceStage stage, int64_t value = 0) {
    if (trace_on.load(std::memory_order_relaxed)) trace_write(stage, value);
}

// The stage's name as written in the trace file.
const char* trace_stage_name(TraceStage stage);
