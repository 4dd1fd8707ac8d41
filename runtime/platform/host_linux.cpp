// Host services on Linux: /proc for the executable, std::thread, _exit, the C library's
// environment (environ, getenv, setenv, unsetenv), madvise and malloc_trim for memory handed back.

#include "runtime/platform/host.h"

#include "runtime/platform/console.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

void platform_zero_memory(uint8_t* data, size_t size) {
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t end = start + size;
    const uintptr_t first_whole = (start + page - 1) & ~(page - 1);
    const uintptr_t last_whole = end & ~(page - 1);
    // Private anonymous pages given up with MADV_DONTNEED read as zeros afterwards.
    if (first_whole < last_whole &&
        madvise(reinterpret_cast<void*>(first_whole), last_whole - first_whole, MADV_DONTNEED) == 0) {
        std::memset(data, 0, first_whole - start);
        std::memset(reinterpret_cast<void*>(last_whole), 0, end - last_whole);
        return;
    }
    std::memset(data, 0, size);
}

void platform_release_free_memory() { malloc_trim(0); }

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
    // A terminal the console had in raw mode is given back as it was found.
    platform_console_restore();
    _exit(code);
}


// ---------------------------------------------------------------- environment

int64_t platform_environment_count() {
    int64_t count = 0;
    if (environ) {
        while (environ[count]) ++count;
    }
    return count;
}

std::string platform_environment_entry(int64_t index) {
    if (index < 0 || index >= platform_environment_count()) return "";
    return environ[index];
}

bool platform_environment_get(const std::string& name, std::string& value) {
    const char* found = std::getenv(name.c_str());
    if (!found) return false;
    value = found;
    return true;
}

namespace {

bool acceptable_name(const std::string& name) {
    return !name.empty() && name.find('=') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

bool platform_environment_set(const std::string& name, const std::string& value) {
    if (!acceptable_name(name)) return false;
    return setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool platform_environment_remove(const std::string& name) {
    if (!acceptable_name(name)) return false;
    return unsetenv(name.c_str()) == 0;
}
