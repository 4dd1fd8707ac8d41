#include "runtime/language/host_statements.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/process.h"
#include "runtime/files/code_page_437.h"
#include "runtime/files/directory_listing.h"
#include "runtime/files/files.h"
#include "runtime/files/host_queries.h"
#include "runtime/files/network.h"
#include "runtime/files/screen_state.h"
#include "runtime/platform/files.h"
#include "runtime/platform/folders.h"
#include "runtime/platform/host.h"
#include "runtime/platform/processes.h"
#include "runtime/platform/time.h"
#include "runtime/strings/basic_string.h"

namespace {

void raise_start_error(int error) {
    if (error == ENOENT || error == ENOTDIR) return raise_error(ErrorCode::file_not_found);
    if (error == EACCES || error == EPERM) return raise_error(ErrorCode::permission_denied);
    raise_error(ErrorCode::illegal_function_call);
}

// Waits for a process the program started, polling as every wait of the program thread
// does; its exit code, or 0 when the process ends first.
int wait_for(int64_t process) {
    int code = 0;
    for (;;) {
        int ended = platform_process_ended(process, code);
        if (ended != 0) return ended > 0 ? code : 0;
        if (runtime_flags.exit_requested.load(std::memory_order_relaxed)) return 0;
        platform_sleep_ms(10);
        wait_check(0);
    }
}

// A name for the hand-over file that no file of the current folder has.
std::string free_handover_name() {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    uint64_t seed = static_cast<uint64_t>(platform_monotonic_us());
    for (int attempt = 0; attempt < 46656; ++attempt) {
        uint64_t n = (seed + static_cast<uint64_t>(attempt)) % 46656;
        std::string name = "chain";
        for (int i = 0; i < 3; ++i) {
            name += letters[n % 36];
            n /= 36;
        }
        name += ".tmp";
        if (platform_path_kind(name) == PathKind::none) return name;
    }
    return "";
}

// Writes the hand-over file; false (with the error raised, the file gone) on failure.
bool write_handover(const std::string& name, const std::string& folder) {
    int32_t number = file_free_number();
    BasicString* file_name = string_from_text(name.data(), static_cast<int32_t>(name.size()));
    file_open(file_name, file_mode_binary, file_access_none, file_lock_none, number, 0, false);
    string_free(file_name);
    handover_write(number, folder);
    bool written = !error_pending();
    int32_t pending = runtime_flags.pending_error.exchange(0);
    file_close(number, true);
    if (!written || error_pending()) {
        runtime_flags.pending_error.store(0);
        platform_delete_file(name);
        if (!pending) pending = static_cast<int32_t>(ErrorCode::path_file_access_error);
    }
    if (pending) raise_error(static_cast<ErrorCode>(pending));
    return !error_pending();
}

// The program's folder variable for the started program, kept and put back after.
struct FolderForChild {
    bool had = false;
    std::string old;
    explicit FolderForChild(const std::string& folder) {
        had = platform_environment_get("VARNO_PROGRAM_FOLDER", old);
        platform_environment_set("VARNO_PROGRAM_FOLDER", folder);
    }
    ~FolderForChild() {
        if (had) platform_environment_set("VARNO_PROGRAM_FOLDER", old);
        else platform_environment_remove("VARNO_PROGRAM_FOLDER");
    }
};

}  // namespace

void shell_statement(const BasicString* command, bool command_given) {
    if (error_pending()) return;
    flush_all_files();
    std::vector<std::string> argv;
    if (command_given) argv = {platform_command_shell(), "-c", host_text(command)};
    else argv = {platform_user_shell()};
    int error = 0;
    int64_t process = platform_process_start(argv, error);
    if (process < 0) return raise_start_error(error);
    wait_for(process);
}

bool chain_statement(const BasicString* program) {
    if (error_pending()) return false;
    std::string path = host_path(program);
    if (path.empty()) {
        raise_error(ErrorCode::bad_file_name);
        return false;
    }
    // A bare name is first a file of the current folder, as the old systems looked for it.
    if (path.find('/') == std::string::npos && platform_path_kind(path) == PathKind::file) path = "./" + path;
    file_close(0, false);
    std::string folder;
    if (error_pending() || !platform_current_directory(folder)) {
        if (!error_pending()) raise_error(ErrorCode::path_not_found);
        return false;
    }
    std::string name = free_handover_name();
    if (name.empty()) {
        raise_error(ErrorCode::path_file_access_error);
        return false;
    }
    if (!write_handover(name, folder)) return false;
    int error = 0;
    int64_t process;
    {
        // The program starts in this folder, where the hand-over file waits for it.
        FolderForChild child_folder(folder);
        process = platform_process_start({path, std::string(handover_tag) + name}, error);
    }
    if (process < 0) {
        platform_delete_file(name);
        raise_start_error(error);
        return false;
    }
    window_hide();
    process_state.exit_code.store(wait_for(process), std::memory_order_relaxed);
    return true;
}

int32_t file_name_matches(const BasicString* pattern, const BasicString* name) {
    if (error_pending()) return 0;
    std::string_view p(reinterpret_cast<const char*>(pattern->chars), static_cast<size_t>(pattern->length));
    std::string_view n(reinterpret_cast<const char*>(name->chars), static_cast<size_t>(name->length));
    return dos_pattern_match(p, n) ? -1 : 0;
}

BasicString* file_short_path(const BasicString* path) {
    if (error_pending()) return string_new(0, true);
    std::string host = host_path(path);
    // The short form is made folder by folder from the root: a relative path starts at
    // the current folder.
    std::string folder;
    if (!host.empty() && host[0] != '/' && platform_current_directory(folder)) host = folder + "/" + host;
    return string_from_host(dos_path(host));
}

BasicString* network_public_address() {
    if (error_pending()) return string_new(0, true);
    return string_from_host(public_address());
}
