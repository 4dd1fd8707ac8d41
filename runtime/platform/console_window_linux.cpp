// The terminal's window on Linux: /dev/tty, the controlling terminal, written with the
// xterm control sequences for the title and the window's state.

#include "runtime/platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace {

struct TerminalWindow {
    std::mutex mutex;
    bool opened = false;  // the controlling terminal was looked for
    int terminal = -1;    // its descriptor, -1 when the process has none
    int test_terminal = -1;
};
TerminalWindow console;

// The terminal's descriptor, -1 without one (mutex held).
int terminal_locked() {
    if (console.test_terminal >= 0) return console.test_terminal;
    if (!console.opened) {
        console.opened = true;
        int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 && !isatty(fd)) {
            close(fd);
            fd = -1;
        }
        console.terminal = fd;
    }
    return console.terminal;
}

void write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// C0 controls, DEL and the C1 controls (U+0080..U+009F, two bytes in UTF-8).
std::string without_controls(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) continue;
        if (c == 0xC2 && i + 1 < text.size()) {
            unsigned char next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                ++i;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return out;
}

}  // namespace

bool platform_console_present() {
    std::lock_guard<std::mutex> guard(console.mutex);
    return terminal_locked() >= 0;
}

void platform_console_set_title(const std::string& title) {
    std::lock_guard<std::mutex> guard(console.mutex);
    int fd = terminal_locked();
    if (fd < 0) return;
    // OSC 0: the window's title and its icon's name, ended by BEL.
    write_all(fd, "\x1b]0;" + without_controls(title) + "\x07");
}

void platform_console_show(bool show) {
    std::lock_guard<std::mutex> guard(console.mutex);
    int fd = terminal_locked();
    if (fd < 0) return;
    // The window manipulation sequence: 1 de-iconifies, 2 iconifies.
    write_all(fd, show ? "\x1b[1t" : "\x1b[2t");
}

void platform_console_use(int fd) {
    std::lock_guard<std::mutex> guard(console.mutex);
    console.test_terminal = fd;
}
