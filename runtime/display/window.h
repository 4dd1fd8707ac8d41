#pragma once
// The window: everything the runtime asks of the window library (freeglut) goes through
// here: creating the window with its GL context, the event loop, the callbacks, redraws
// and buffer swaps, size, full screen, title, visibility, the pointer. Nothing else in
// the runtime includes the window library.
//
// The callbacks only record: keys go to the handlers below (start-up connects them to
// the key translation), drawing and reshaping to the renderer.

#include <cstdint>

// Modifier bits of the character-key handler.
enum : int {
    window_modifier_shift = 1,
    window_modifier_ctrl = 2,
    window_modifier_alt = 4,
};

// Where the window's reports go; set before the window opens (window thread only).
struct WindowHandlers {
    // A character key went down or up, with the modifiers held.
    void (*character_key)(unsigned char key, int modifiers, bool down) = nullptr;
    // A special key (function, navigation, modifier) as a runtime key code.
    void (*key)(uint32_t code, bool down) = nullptr;
    // Window-event kind 2: the Pause and Break keys (a code, b 1 down, -1 or 0 up).
    void (*pause_key)(int32_t kind, int32_t a, int32_t b) = nullptr;
    // Once, in the first render, with the window's X id: the key watch starts here.
    void (*window_known)(uint64_t window) = nullptr;
};
extern WindowHandlers window_handlers;

// The runtime key code of one of the window library's special keys; 0 for the keys the
// runtime ignores (Num Lock and the keys it never reports).
uint32_t window_special_key_code(int key);

// Creates the window of width x height at the screen's top left, titled `title`, with a
// double-buffered RGBA context with depth and multisampling; loads the GL entry points
// (an alert names a failure) and records whether framebuffer objects exist. Ends the
// process with exit code 1 when the display offers no such mode or the window library
// fails.
void window_open(int argc, char** argv, const char* title, int width, int height);
// Registers every callback, in start-up order, and arms the redraw timer.
void window_register_callbacks();
// Runs the event loop for the rest of the process.
void window_run();
// Handles the events waiting now and returns (tests drive the loop with it).
void window_pump();
// Stops the window-input watch, destroys the window and shuts the window library down
// (tests).
void window_close();

void window_post_redisplay();
void window_swap_buffers();
// Whether the GL can copy a rectangle of the back buffer to the window
// (GLX_MESA_copy_sub_buffer), and the copy: GL window coordinates, origin bottom left.
bool window_can_copy_part();
void window_copy_part(int32_t x, int32_t y, int32_t width, int32_t height);
// Calls fn(value) once after ms milliseconds, on the window thread.
void window_arm_timer(int ms, void (*fn)(int), int value);
void window_reshape(int width, int height);
bool window_is_full_screen();
void window_enter_full_screen();
void window_leave_full_screen();
void window_set_title(const char* title);
// The pointer's shape over the window, a window-library cursor constant (101 hides it).
void window_set_cursor(int32_t constant);
// Moves the pointer to a pixel of the window.
void window_warp_pointer(int32_t x, int32_t y);

// The window's visibility. The program thread asks for it to be shown or hidden; the
// window thread carries the request out in its redraw timer and right after creating the
// window (so a window hidden before it exists starts hidden), because Xlib calls on the
// window library's connection from the program thread would race with the event loop.
// The hidden state itself is display_state.window_hidden, which the asker records.
void window_visibility_request(bool shown);
// Window thread: carries out the pending request. A window shown again gets a fresh
// frame and is drawn again.
void window_visibility_apply();
// The request not carried out yet: -1 none, 0 hide, 1 show (tests).
int32_t window_visibility_pending();
