#pragma once
// An X display for tests that need one: the one in DISPLAY, or a private Xvfb started
// on the first free display number and ended when the test program exits.

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace test_x {

inline pid_t xvfb_pid = 0;

inline void end_xvfb() {
    if (xvfb_pid > 0) {
        kill(xvfb_pid, SIGTERM);
        waitpid(xvfb_pid, nullptr, 0);
        xvfb_pid = 0;
    }
}

inline bool display_answers() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    XCloseDisplay(d);
    return true;
}

// True when DISPLAY names a display that answers, starting Xvfb when it is unset.
inline bool ensure_display() {
    static int ready = -1;
    if (ready >= 0) return ready == 1;
    ready = 0;
    const char* given = std::getenv("DISPLAY");
    if (given && *given) {
        ready = display_answers() ? 1 : 0;
        return ready == 1;
    }
    for (int n = 70; n < 100 && !ready; ++n) {
        std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (access(lock.c_str(), F_OK) == 0 || access(socket.c_str(), F_OK) == 0) continue;
        std::string name = std::string(":").append(std::to_string(n));
        pid_t pid = fork();
        if (pid < 0) return false;
        if (pid == 0) {
            std::freopen("/dev/null", "w", stderr);
            execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        xvfb_pid = pid;
        std::atexit(end_xvfb);
        setenv("DISPLAY", name.c_str(), 1);
        for (int tries = 0; tries < 100; ++tries) {
            if (waitpid(pid, nullptr, WNOHANG) == pid) {  // it ended: try the next number
                xvfb_pid = 0;
                break;
            }
            if (display_answers()) {
                ready = 1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (!ready) {
            end_xvfb();
            unsetenv("DISPLAY");
        }
    }
    return ready == 1;
}

}  // namespace test_x
