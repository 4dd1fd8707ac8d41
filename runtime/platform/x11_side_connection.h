#pragma once
// A display connection of the runtime's own for a watch thread of the platform's X11
// services (the key watch, the window-input watch): the connection and a pipe that
// wakes the thread. Errors on such connections are dropped: the window a watch looks at
// may go at any moment, which is no fault of the program; errors on every other
// connection go to the handler that was there before.

#include <X11/Xlib.h>

struct SideConnection {
    Display* display = nullptr;
    int wake[2] = {-1, -1};
};

// Opens the connection and the pipe; false, with nothing left open, when either fails.
bool side_connection_open(SideConnection& c);
// Closes both (nothing for a closed connection).
void side_connection_close(SideConnection& c);
// Writes one byte to the wake pipe.
void side_connection_wake(const SideConnection& c, char command);
// Waits up to timeout_ms (-1: without a limit) for the connection or the pipe: the byte
// read from the pipe, or 0 when none came.
char side_connection_wait(const SideConnection& c, int timeout_ms);
