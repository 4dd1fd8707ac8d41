// The chain hand-over at start: a program started by another program of this runtime
// with the hand-over suffix on its command line continues in that program's folder,
// with its screen.

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "program/frame.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/process.h"
#include "runtime/files/files.h"
#include "runtime/files/screen_state.h"
#include "runtime/lifecycle/startup.h"
#include "runtime/platform/folders.h"
#include "runtime/strings/basic_string.h"

namespace {

constexpr size_t suffix_length = 32;

// The hand-over file's name from the suffix, or "" when the command line has none. The
// three characters of the name that vary must be letters, digits, '_' or '-': the name
// is opened and then deleted, and a name that could reach another folder or match other
// files as a pattern is not a hand-over.
std::string handover_name(const std::string& command) {
    size_t n = command.size();
    if (n < suffix_length || command.compare(n - 4, 4, ".tmp") != 0) return "";
    std::string expected = std::string(handover_tag) + "chain";
    if (command.compare(n - suffix_length, expected.size(), expected) != 0) return "";
    std::string name = command.substr(n - 12);
    for (size_t i = 5; i < 8; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (!std::isalnum(c) && c != '_' && c != '-') return "";
    }
    return name;
}

std::vector<uint8_t> read_whole_file(int32_t number) {
    std::vector<uint8_t> bytes;
    int64_t size = file_lof(number);
    // A hand-over file is a screen or a few of them; anything far larger is not one.
    if (error_pending() || size <= 0 || size > (int64_t{1} << 30)) return bytes;
    bytes.resize(static_cast<size_t>(size));
    file_get(number, 1, bytes.data(), size, true);
    return bytes;
}

}  // namespace

void chain_handover_check() {
    BasicString* command_string = startup.command_string;
    if (!command_string || command_string->length < static_cast<int32_t>(suffix_length)) return;
    std::string command(reinterpret_cast<const char*>(command_string->chars), static_cast<size_t>(command_string->length));
    std::string name = handover_name(command);
    if (name.empty()) return;

    int32_t number = file_free_number();
    BasicString* file_name = string_from_text(name.data(), static_cast<int32_t>(name.size()));
    file_open(file_name, file_mode_binary, file_access_none, file_lock_none, number, 0, false);
    string_free(file_name);
    std::vector<uint8_t> bytes = read_whole_file(number);
    HandOver handover;
    bool usable = !error_pending() && handover_split(bytes.data(), bytes.size(), handover);
    // The screen first: a file that is not a whole hand-over leaves a clean start. A
    // console program's screen is its terminal, which it shares with the program before
    // it already: it takes over the folder alone.
    if (usable && !console_program()) usable = screen_state_restore(handover.screen, handover.screen_size);
    file_close(number, true);
    if (!error_pending()) delete_files_named(name);
    if (usable && !handover.folder.empty()) platform_change_directory(handover.folder);

    // The program sees only its own arguments.
    size_t keep = command.size() - suffix_length;
    if (keep > 0) --keep;
    uint32_t mark = temporary_mark();
    // The assignment ignores a pending error; the command string is shortened regardless.
    int32_t pending = runtime_flags.pending_error.exchange(0);
    string_assign(command_string, string_from_text(command.data(), static_cast<int32_t>(keep)));
    runtime_flags.pending_error.store(pending);
    release_temporaries(mark, 0);
}
