#pragma once
// The mouse: the window callbacks that record every change in the mouse event queue
// and the mouse device's snapshots, the program's functions that step through a queue
// and read positions (mapped back from window pixels to frame pixels or text cells),
// buttons, the wheel and raw movement, the pointer's shape and position, and the files
// dropped on the window.
//
// The callbacks run on the window thread (raw movement and drops arrive on the
// window-input watch's thread); the program functions on the program thread. Changes
// of the pointer that need the window library are handed to the window thread, which
// makes them before its next render (mouse_apply_requests).

#include <atomic>
#include <cstdint>
#include <mutex>

#include "runtime/core/mouse_queue.h"
#include "runtime/display/placement.h"

struct BasicString;

// Pointer-shape constants of the window library (freeglut's cursor numbers).
enum : int32_t {
    pointer_left_arrow = 1,
    pointer_info = 2,
    pointer_help = 4,
    pointer_cycle = 5,
    pointer_wait = 7,
    pointer_text = 8,
    pointer_crosshair = 9,
    pointer_up_down = 10,
    pointer_left_right = 11,
    pointer_top_left_corner = 16,
    pointer_top_right_corner = 17,
    pointer_none = 101,
};

// Where the renderer last drew the frame, for mapping pointer positions back.
struct PointerMapping {
    Placement placement;
    int32_t frame_width = 640;  // the frame last rendered
    int32_t frame_height = 400;
};

struct MouseState {
    std::atomic<int32_t> pointer_style{pointer_left_arrow};
    // Requests for the window thread: a cursor constant, and a pointer position packed
    // as x << 32 | y; -1 when none waits.
    std::atomic<int32_t> cursor_request{-1};
    std::atomic<int64_t> warp_request{-1};

    std::mutex mapping_lock;  // the renderer writes, the program reads
    PointerMapping mapping;

    // Dropped files: written by the watch thread (a drop) and the program thread.
    std::mutex drop_lock;
    int32_t drop_accepting = 0;  // -1 while the window accepts files
    int64_t dropped_handle = 0;
    int32_t dropped_count = 0;
    int32_t drop_index = -1;  // the file last returned
};
extern MouseState mouse_state;

// Tests: everything as at start (the queues themselves belong to the record lists).
void mouse_reset();

// The longest dropped-file name returned, in bytes: the name buffer holds 260 bytes
// with its terminating 0.
constexpr int32_t dropped_name_buffer = 260;

// ---------------------------------------------------------------- window thread

// freeglut's mouse callback: button 0 left, 1 middle, 2 right; state 0 down, 1 up.
void mouse_button_changed(int button, int state, int x, int y);
// The motion and passive-motion callbacks.
void mouse_moved(int x, int y);
// The wheel callback: direction above 0 turned away from the user.
void mouse_wheel_turned(int wheel, int direction, int x, int y);
// Window event kind 3: raw relative movement.
void mouse_raw_moved(int32_t dx, int32_t dy);
// Window event kind 4: files were dropped; any earlier drop still held is finished.
void mouse_files_dropped(int64_t handle);

// The renderer tells where it drew the frame (every render).
void mouse_publish_mapping(const Placement& placement, int32_t frame_width, int32_t frame_height);
// Makes the pointer changes the program asked for (window thread, before a render).
void mouse_apply_requests();

// ---------------------------------------------------------------- program thread

// A queue that is not given is mouse_read_queue; a given one must exist (error 258,
// result 0).
int32_t mouse_input(int32_t queue, bool given);
float mouse_x(int32_t queue, bool given);
float mouse_y(int32_t queue, bool given);
// n 1 left, 2 right, 3 middle; n <= 0 is error 5.
int32_t mouse_button(int32_t n, int32_t queue, bool given);
int32_t mouse_wheel(int32_t queue, bool given);
float mouse_movement_x(int32_t queue, bool given);
float mouse_movement_y(int32_t queue, bool given);
// A text cell (0.5 .. columns + 0.5) or a pixel of the visible page; error 5 outside.
void mouse_move(double x, double y);

int32_t open_mouse_queue();
void pass_mouse_event(int32_t queue);
void close_mouse_queue(int32_t queue);

// The newest event of the current queue (the one the callbacks append to, read or not),
// with its position mapped as mouse_x and mouse_y map theirs: what the mouse driver's
// function 3 reports. x and y are 1-based cells on a text page, pixels otherwise.
MouseEvent mouse_newest_event(float& x, float& y);

// A window pixel as the pixel of the frame last rendered under it (clamped to that
// frame): the mapping the mouse driver's interrupt uses.
void mouse_window_to_frame(int32_t window_x, int32_t window_y, int32_t* frame_x, int32_t* frame_y);

// The pointer shown, in the named style when one is given ("DEFAULT", "LINK", "TEXT",
// "CROSSHAIR", "VERTICAL", "HORIZONTAL", "TOPLEFT_BOTTOMRIGHT", "TOPRIGHT_BOTTOMLEFT",
// "WAIT", "HELP", "CYCLE", "MOVE", in any case); an unknown name is error 5. Also the
// mouse driver's show and hide.
void mouse_show(const BasicString* style, bool given);
void mouse_hide();
// The window-library constant of a style name, 0 for an unknown one.
int32_t pointer_style_constant(const BasicString* style);

// how 0 or 1: the window accepts dropped files; 2: it stops.
void accept_dropped_files(int32_t how);
int32_t accepting_dropped_files();
int32_t dropped_file_count();
// The next dropped file's name (or file n, 1-based), "" when there is none.
BasicString* dropped_file(int32_t n, bool given);
void finish_drop();
