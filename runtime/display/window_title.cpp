#include "runtime/display/window_title.h"
#include "runtime/display/window.h"


#include <cstdlib>
#include <cstring>
#include <mutex>

#include "runtime/core/flags.h"
#include "runtime/strings/basic_string.h"

namespace {

// window_title is a NUL-terminated copy owned here; the mutex keeps the window thread
// from reading a buffer that the program thread is replacing.
struct TitleState {
    std::mutex mutex;
    char* window_title = nullptr;
    bool pending = false;          // set since the window last took it
    BasicString* zero = nullptr;   // the byte 0, made on first use, kept for good
    BasicString* work = nullptr;   // the title followed by that 0
};
TitleState title_state;

}  // namespace

void set_window_title(BasicString* text) {
    if (error_pending()) return;
    TitleState& t = title_state;
    if (!t.zero) {
        t.zero = string_new(1, false);
        t.zero->chars[0] = 0;
        t.work = string_new(0, false);
    }
    string_assign(t.work, string_concat(text, t.zero));
    if (error_pending()) return;
    size_t length = static_cast<size_t>(t.work->length);
    // The new buffer is had before the old one goes; without memory the old title stays.
    char* buffer = static_cast<char*>(std::malloc(length));
    if (!buffer) return;
    std::memcpy(buffer, t.work->chars, length);
    std::lock_guard<std::mutex> guard(t.mutex);
    std::free(t.window_title);
    t.window_title = buffer;
    t.pending = true;
}

std::string window_title_for_creation() {
    TitleState& t = title_state;
    std::lock_guard<std::mutex> guard(t.mutex);
    t.pending = false;
    return t.window_title ? std::string(t.window_title) : std::string("Untitled");
}

void window_title_apply() {
    TitleState& t = title_state;
    std::lock_guard<std::mutex> guard(t.mutex);
    if (!t.pending || !t.window_title) return;
    t.pending = false;
    window_set_title(t.window_title);
}

std::string window_title_text() {
    std::lock_guard<std::mutex> guard(title_state.mutex);
    return title_state.window_title ? std::string(title_state.window_title) : std::string();
}

bool window_title_pending() {
    std::lock_guard<std::mutex> guard(title_state.mutex);
    return title_state.pending;
}

void window_title_reset() {
    TitleState& t = title_state;
    std::lock_guard<std::mutex> guard(t.mutex);
    std::free(t.window_title);
    t.window_title = nullptr;
    t.pending = false;
    // The two strings belong to the string store, which tests reset on their own.
    t.zero = nullptr;
    t.work = nullptr;
}
