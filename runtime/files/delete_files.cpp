// The file-deletion statement: every file (not folder) a pattern matches.

#include <algorithm>
#include <string>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/files/code_page_437.h"
#include "runtime/files/files.h"
#include "runtime/platform/files.h"
#include "runtime/strings/basic_string.h"

// Splits at the last slash, after turning backslashes into slashes: "a\b\*.TXT" gives folder
// "a/b/" and names "*.TXT", while a pattern with no slash searches with an empty folder.
int32_t delete_files_named(const std::string& pattern) {
    if (error_pending()) return 0;
    std::string text = pattern;
    std::replace(text.begin(), text.end(), '\\', '/');
    size_t slash = text.find_last_of('/');
    std::string folder = slash == std::string::npos ? "" : text.substr(0, slash + 1);
    std::string names_pattern = slash == std::string::npos ? text : text.substr(slash + 1);
    std::vector<std::string> names;
    // A failed search and a search that matches nothing both raise file-not-found before anything
    // is deleted.
    if (platform_match_files(folder, names_pattern, names) != HostError::none || names.empty()) {
        raise_error(ErrorCode::file_not_found);
        return 0;
    }
    int32_t deleted = 0;
    for (const std::string& name : names) {
        // The first failure stops the loop, so files deleted before it stay deleted and are
        // counted. Refusals by the host map to file-already-open, and any other error maps to
        // file-not-found.
        HostError error = platform_delete_file(folder + name);
        if (error == HostError::none) {
            ++deleted;
            continue;
        }
        bool refused = error == HostError::access_denied || error == HostError::sharing_violation ||
                       error == HostError::lock_violation;
        raise_error(refused ? ErrorCode::file_already_open : ErrorCode::file_not_found);
        return deleted;
    }
    return deleted;
}

int32_t delete_files(const BasicString* pattern) { return delete_files_named(host_path(pattern)); }
