#pragma once
// The window title. The program thread sets it; the window thread hands it to the
// window library (before its next render), because Xlib calls on the window library's
// connection from a second thread would race with its event loop.

#include <string>

struct BasicString;

// The title statement: the text up to its first 0 byte becomes the title.
void set_window_title(BasicString* text);

// The title to create the window with: the one set so far, or "Untitled". Clears the
// pending hand-over, since the new window already carries it (window thread).
std::string window_title_for_creation();

// Passes a title set since the last call to the window library (window thread, with
// the window current).
void window_title_apply();

// The title set so far ("" when none), and whether it still waits for the window (tests).
std::string window_title_text();
bool window_title_pending();

// Forgets the title (tests).
void window_title_reset();
