// Host services on Linux: /proc for the executable, std::thread, _exit.

#include "runtime/platform/host.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

std::string platform_executable_path() {
    std::string path(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) return "";
    path.resize(static_cast<size_t>(n));
    return path;
}

bool platform_start_thread(void (*body)()) {
    try {
        std::thread(body).detach();
        return true;
    } catch (...) {
        return false;
    }
}

namespace {
std::atomic<void (*)()> exit_flush{nullptr};
}  // namespace

void platform_set_exit_flush(void (*flush)()) { exit_flush.store(flush); }

[[noreturn]] void platform_exit(int code) {
    if (void (*flush)() = exit_flush.exchange(nullptr)) flush();
    // Other threads keep running until the process is gone, so no static destructor may
    // run under them: flush what was written and leave at once. Message boxes drawn by
    // child processes die with us (see the fork handler below).
    std::fflush(nullptr);
    _exit(code);
}

