#include "runtime/lifecycle/startup.h"

#include <cstring>

#include "runtime/lifecycle/errors.h"
#include "runtime/lifecycle/flags.h"
#include "runtime/lifecycle/lists.h"
#include "runtime/platform/platform.h"
#include "runtime/strings/basic_string.h"

StartupState startup;

namespace {

BasicString* new_string_from(const std::string& text, bool temporary) {
    BasicString* s = string_new(static_cast<uint32_t>(text.size()), temporary);
    if (!text.empty()) std::memcpy(s->chars, text.data(), text.size());
    return s;
}

}  // namespace

std::string command_argument_text(int32_t index) {
    if (index < 0 || index >= startup.saved_argc || !startup.saved_argv || !startup.saved_argv[index]) {
        return "";
    }
    return startup.saved_argv[index];
}

BasicString* command_argument(int32_t index, bool by_index) {
    if (!by_index) {
        const BasicString* c = startup.command_string;
        BasicString* s = string_new(c ? static_cast<uint32_t>(c->length) : 0, true);
        if (c && c->length) std::memcpy(s->chars, c->chars, static_cast<size_t>(c->length));
        return s;
    }
    return new_string_from(command_argument_text(index), true);
}

BasicString* current_directory() {
    std::string directory;
    if (!platform_current_directory(directory)) {
        // The directory could not be read: the report names an internal error.
        raise_error(51);
        return string_new(0, false);
    }
    return new_string_from(directory, false);
}

std::string join_command_line(int argc, char** argv) {
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) joined += ' ';
        joined += argv[i] ? argv[i] : "";
    }
    return joined;
}

std::string executable_folder(const std::string& path) {
    for (size_t i = path.size(); i-- > 0;) {
        char c = path[i];
        if (c == ':') return path.substr(0, i + 1);
        if (c == '/' || c == '\\') return path.substr(0, i);
    }
    return path;
}

// Waits for the wall clock to pass a whole second (at most one second), then takes the
// millisecond clock and the local time of day of that second.
void take_time_base() {
    int64_t first = platform_wall_seconds();
    int64_t second = 0;
    if (first != -1) {
        do {
            second = platform_wall_seconds();
            if (second == first) platform_sleep_ms(1);
        } while (second == first);
    }
    startup.clock_at_start = static_cast<int32_t>(elapsed_ms());
    LocalTime t;
    if (first != -1 && platform_local_time(second, t)) {
        startup.time_of_day_at_start = (t.hour * 3600 + t.minute * 60 + t.second) * 1000;
    } else {
        startup.time_of_day_at_start = 0;
    }
}
