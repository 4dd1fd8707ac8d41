#pragma once
// What the window library does not report about the pointer and the window, read on a
// display connection of the runtime's own, on its own thread: raw relative mouse
// movement (from the input extension's raw motion events, which keep coming when the
// pointer stands at the screen's edge) and files dropped on the window (the drag and
// drop protocol, version 5, through a proxy window of that connection). The window
// library's connection is never touched from here.

#include <cstdint>
#include <string>
#include <vector>

// Where the watch reports, on its own thread, as the window-event hook: kind 3 with
// the raw movement (a, b), kind 4 with the handle of a drop (drop_handle), kind 5 when
// the server says part of the window lost its picture (it must be drawn again).
struct PlatformWindowInputReports {
    void (*window_event)(int32_t kind, int32_t a, int32_t b, int64_t drop_handle) = nullptr;
};

// Watches the window (an X window id) until platform_window_input_stop; a running
// watch is stopped first. False when the display cannot be opened. Raw movement is
// reported while the pointer is over the window or the window has the input focus.
bool platform_window_input_start(uint64_t window, const PlatformWindowInputReports& reports);
// Stops the watch thread and closes its connection; nothing when none runs.
void platform_window_input_stop();

// Lets the window accept dropped files, or stops it (any thread; takes effect on the
// watch's thread, also when the watch starts later).
void platform_drop_accept(bool accept);
// Whether the window announces that it accepts drops now (tests).
bool platform_drop_announced();

// Asks the window library's event loop to draw the window now rather than at its next
// timer: a synthetic Expose sent from the watch's connection (any thread; nothing while
// no watch runs). Many asks before the watch gets to them make one redraw.
void platform_window_redraw_soon();

// From now on, losing the connection to the X display (the server ended) ends the process
// through platform_exit(1) with a line on standard error, whichever connection notices.
void platform_handle_display_loss();

// ---------------------------------------------------------------- drops

// The files of a drop, kept under a handle until the drop is finished.
int64_t platform_drop_add(std::vector<std::string> paths);
// The number of files of a drop; 0 for a finished or unknown handle.
int32_t platform_drop_count(int64_t handle);
// Copies the name of file `index` with a terminating 0 into `buffer` of `size` bytes,
// at most size - 1 bytes of it, and returns the bytes copied without the 0; 0 when the
// handle or the index names no file.
int32_t platform_drop_file(int64_t handle, int32_t index, char* buffer, int32_t size);
// Releases a drop's files (an unknown handle is ignored).
void platform_drop_finish(int64_t handle);

// The local paths of a text/uri-list: lines ending in CR LF (a bare LF is taken too),
// '#' lines are comments, each file: URI percent-decoded. URIs of another scheme, of a
// host that is neither empty, "localhost" nor `host_name`, or whose path is not
// absolute or decodes to a 0 byte are left out.
std::vector<std::string> platform_uri_list_paths(const std::string& list, const std::string& host_name);
// This machine's host name ("" when it cannot be had).
std::string platform_host_name();
