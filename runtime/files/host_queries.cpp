/*
 * Puts the host services used by the program's statements and functions in front of the platform
 * layer. Each one checks for a pending error first, converts between BASIC strings and host text
 * or paths, and answers truth values as -1 or 0. The shared HostState holds the handlers installed
 * at start-up and whether the console was hidden. The window's hidden flag lives in display_state
 * and is set before the display's handler runs.
 */
#include "runtime/files/host_queries.h"

#include <string>

#include "runtime/core/display_state.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/files/code_page_437.h"
#include "runtime/platform/console.h"
#include "runtime/platform/files.h"
#include "runtime/platform/host.h"
#include "runtime/platform/user_interface.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/number_text.h"

HostState host_state;

// Only the console flag goes back to 0; the handlers stay installed.
void host_state_reset() { host_state.console_hidden = 0; }

// ---------------------------------------------------------------- environment

int32_t env_count() {
    if (error_pending()) return 0;
    return static_cast<int32_t>(platform_environment_count());
}

BasicString* env_get(BasicString* name) {
    std::string value;
    // An unset name and a pending error both answer an empty temporary string.
    if (error_pending() || !platform_environment_get(host_text(name), value)) return string_new(0, true);
    return string_from_host(value);
}

BasicString* env_get_at(int32_t position) {
    if (error_pending()) return string_new(0, true);
    if (position < 1) {
        raise_error(ErrorCode::illegal_function_call);
        return string_new(0, true);
    }
    // ENVIRON$(1) asks the platform for its entry 0.
    return string_from_host(platform_environment_entry(position - 1));
}

void env_set(BasicString* text) {
    if (error_pending()) return;
    std::string entry = host_text(text);
    // The name ends at whichever separator comes first, so that the value of
    // "NAME=two words" keeps its blank and "NAME a=b" gives NAME the value "a=b".
    size_t separator = entry.find_first_of("= ");
    // No separator, or one at the very start as in "=x", leaves no name.
    if (separator == std::string::npos || separator == 0) {
        raise_error(ErrorCode::illegal_function_call);
        return;
    }
    std::string name = entry.substr(0, separator);
    std::string value = entry.substr(separator + 1);
    // An empty value, as in "NAME=", removes the variable instead of setting it to ""; a failure
    // of either platform call is error 5.
    bool done = value.empty() ? platform_environment_remove(name) : platform_environment_set(name, value);
    if (!done) raise_error(ErrorCode::illegal_function_call);
}

// ---------------------------------------------------------------- files and folders

int32_t file_exists(BasicString* path) {
    if (error_pending()) return 0;
    // -1 is the language's true value; a folder under the path answers 0 here.
    return platform_path_kind(host_path(path)) == PathKind::file ? -1 : 0;
}

int32_t dir_exists(BasicString* path) {
    if (error_pending()) return 0;
    return platform_path_kind(host_path(path)) == PathKind::folder ? -1 : 0;
}

// ---------------------------------------------------------------- console and window

void console_show(int32_t show) {
    if (error_pending() || !platform_console_present()) return;
    platform_console_show(show == 1);
    // Recorded so that console_title does nothing while the console is hidden.
    host_state.console_hidden = show == 1 ? 0 : 1;
}

void console_title(BasicString* text) {
    if (error_pending() || host_state.console_hidden || !platform_console_present()) return;
    platform_console_set_title(host_text(text));
}

namespace {

void record_visibility(bool shown) {
    display_state.window_hidden.store(shown ? 0 : 1);
    // The flag is stored before the handler runs, so window_hidden answers correctly even when no
    // display handler is connected.
    if (auto carry_out = host_state.handlers.window_visibility) carry_out(shown);
}

}  // namespace

void window_show() {
    if (error_pending()) return;
    record_visibility(true);
}

void window_hide() {
    if (error_pending()) return;
    record_visibility(false);
}

int32_t window_hidden() {
    if (error_pending()) return 0;
    return display_state.window_hidden.load() ? -1 : 0;
}

int32_t close_request_query() {
    if (error_pending()) return 0;
    // Handed over first, so that a request arriving now waits for the program instead of
    // ending it.
    runtime_flags.program_handles_exit.store(1);
    // exchange reads and clears the requests in one step, so a request that arrives between a read
    // and a clear cannot be lost.
    return runtime_flags.close_requests.exchange(0);
}

void show_value(int64_t value) {
    if (error_pending()) return;
    // The number is first formatted as program text and then converted to host text for the box.
    std::string text = host_text(int64_to_text(value));
    message_box(text.c_str(), "showvalue", box_system_modal);
}
