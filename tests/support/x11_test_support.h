#pragma once
// Helpers for tests that drive a real X display: finding windows by title, pressing
// keys through XTest, reading window pixels.

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

// A connection of the test's own to $DISPLAY; null when no display answers.
Display* test_display();

// The title of a window (_NET_WM_NAME, else WM_NAME), "" when it has none.
std::string window_title(Display* d, Window w);

// Every window below the root whose title equals `title`, searched for up to
// timeout_ms; 0 when none appeared.
Window wait_for_window_titled(Display* d, const std::string& title, int timeout_ms);

// Gives the window the input focus and presses and releases the key named by an X
// keysym name ("Return", "Escape", "a", ...), with optional modifier keysym names held.
void press_key(Display* d, Window w, const std::string& keysym_name,
               const std::vector<std::string>& modifiers = {});

// Gives the window the input focus and holds the key down for `ms` milliseconds, long
// enough for the server's auto-repeat, then releases it.
void hold_key(Display* d, Window w, const std::string& keysym_name, int ms);

// Sleeps a little while keeping the connection's event queue drained.
void pause_ms(int ms);

// Sends the window manager's close request (WM_DELETE_WINDOW) to a window, as a
// window manager does when its close button is pressed.
void send_close_request(Display* d, Window w);

// Types text into the focused window through XTest, pressing Shift for capitals and
// shifted signs.
void type_text(Display* d, Window w, const std::string& text);
