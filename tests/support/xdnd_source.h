#pragma once
// A drag source for tests: it drags data of one type onto a window by the drag and drop
// protocol (version 5) and serves the selection, as a file manager does when files are
// dragged onto a window.

#include <string>

struct DragOutcome {
    bool target_found = false;    // the window announced itself (XdndAware)
    bool status_seen = false;     // the target answered a position
    bool status_accepted = false; // ... and would take the drop
    bool finished = false;        // the target sent XdndFinished
    bool finished_accepted = false;
    bool action_copy = false;     // ... naming the copy action
    std::string error;
};

// Drags `data` of `type` (e.g. "text/uri-list") onto window `target` at window pixel
// (x, y) and drops it. With drop_when_refused, the drop is sent even when the target's
// status refused it (a careless source). With a chunk size, data larger than it is
// handed over incrementally (INCR) in pieces of that size. Uses a display connection of
// its own.
DragOutcome drag_and_drop(unsigned long target, int x, int y, const std::string& type, const std::string& data,
                          bool drop_when_refused = false, int timeout_ms = 5000, size_t chunk = 0);

// A file: URI of a path, with every byte outside the unreserved set percent-escaped.
std::string file_uri(const std::string& path);
