#pragma once
// Runs a program under test as a child process and watches its window: the screen it
// shows (decoded from the window's pixels), keys typed into it, its exit code.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/screen_reader.h"
#include "support/x11_test_support.h"

using ScreenRows = std::vector<std::string>;  // 25 rows, trailing spaces dropped

inline std::string describe(const ScreenRows& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) out += std::to_string(i + 1) + "|" + s[i] + "\n";
    return out;
}

// One run of the program.
class Program {
public:
    // Starts the program; `display` replaces $DISPLAY for it when given.
    Program(Display* d, const char* path, const char* display = nullptr) : d_(d) {
        pid_ = fork();
        if (pid_ == 0) {
            if (display) setenv("DISPLAY", display, 1);
            execl(path, path, static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Program() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // Finds the program's window by its title.
    bool wait_for_window(const char* title = "VarnoOS 3.0") {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end && !window_) {
            window_ = wait_for_window_titled(d_, title, 100);
        }
        return window_ != 0;
    }

    Window window() const { return window_; }

    ScreenRows screen() {
        WindowPixels pixels;
        ScreenRows rows(25);
        if (!window_ || !grab_window(d_, window_, pixels)) return rows;
        last_pixels_ = pixels;
        TextScreen text = decode_text_screen(pixels);
        for (int r = 0; r < 25; ++r) rows[static_cast<size_t>(r)] = text.row_trimmed(r);
        return rows;
    }

    // Waits until the window shows exactly `expected`; returns what it showed last.
    ScreenRows wait_for_screen(const ScreenRows& expected, int timeout_ms = 8000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        ScreenRows shown;
        do {
            shown = screen();
            if (shown == expected) return shown;
            pause_ms(30);
        } while (std::chrono::steady_clock::now() < end);
        return shown;
    }

    void type(const std::string& text) { type_text(d_, window_, text); }

    // The exit code, or -1 when the process did not end within the time.
    int wait_for_exit(int timeout_ms = 8000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!reap() && std::chrono::steady_clock::now() < end) pause_ms(20);
        return exited_ ? exit_code_ : -1;
    }

    bool still_running() { return !reap(); }
    pid_t pid() const { return pid_; }
    const WindowPixels& last_pixels() const { return last_pixels_; }

private:
    // True once the process has ended; its exit code is kept.
    bool reap() {
        if (exited_) return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        exited_ = true;
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    Display* d_;
    pid_t pid_ = -1;
    bool exited_ = false;
    int exit_code_ = -1;
    Window window_ = 0;
    WindowPixels last_pixels_;
};

