#include "runtime/platform/x11_side_connection.h"

#include "runtime/platform/host.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace {

// The open side connections, for the error handler: any thread may raise an error.
constexpr int most_connections = 4;
std::atomic<Display*> side_displays[most_connections];
XErrorHandler previous_error_handler = nullptr;
std::once_flag handler_installed;

int side_error_handler(Display* d, XErrorEvent* e) {
    for (const auto& side : side_displays) {
        if (side.load() == d) return 0;
    }
    return previous_error_handler ? previous_error_handler(d, e) : 0;
}

// The display server went away (it ended, or the session did). Xlib's own handler would
// leave through exit(), whose static destructors run under the program's live threads
// and abort the process; the runtime leaves as it always does, with what was written
// in its files.
int display_lost_handler(Display*) {
    static const char text[] = "The connection to the X display was lost.\n";
    [[maybe_unused]] ssize_t written = write(2, text, sizeof text - 1);
    platform_exit(1);
}

void install_handlers() {
    std::call_once(handler_installed, [] {
        previous_error_handler = XSetErrorHandler(side_error_handler);
        XSetIOErrorHandler(display_lost_handler);
    });
}

}  // namespace

void platform_handle_display_loss() { install_handlers(); }

bool side_connection_open(SideConnection& c) {
    install_handlers();
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    if (pipe(c.wake) != 0) {
        XCloseDisplay(d);
        c.wake[0] = c.wake[1] = -1;
        return false;
    }
    for (auto& side : side_displays) {
        Display* free_slot = nullptr;
        if (side.compare_exchange_strong(free_slot, d)) break;
    }
    c.display = d;
    return true;
}

void side_connection_close(SideConnection& c) {
    if (c.display) {
        for (auto& side : side_displays) {
            Display* mine = c.display;
            side.compare_exchange_strong(mine, nullptr);
        }
        XCloseDisplay(c.display);
    }
    c.display = nullptr;
    for (int& fd : c.wake) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
}

void side_connection_wake(const SideConnection& c, char command) {
    // One byte always fits into the pipe the thread keeps emptying.
    [[maybe_unused]] ssize_t written = write(c.wake[1], &command, 1);
}

char side_connection_wait(const SideConnection& c, int timeout_ms) {
    pollfd fds[2] = {{ConnectionNumber(c.display), POLLIN, 0}, {c.wake[0], POLLIN, 0}};
    char command = 0;
    if (poll(fds, 2, timeout_ms) > 0 && (fds[1].revents & POLLIN)) {
        if (read(c.wake[0], &command, 1) != 1) command = 0;
    }
    return command;
}
