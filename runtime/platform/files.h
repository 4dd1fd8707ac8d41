#pragma once
// File services.

#include <string>

// True when something (a file, a folder, ...) exists under the path.
bool platform_file_exists(const std::string& path);

// What a path names, links followed.
enum class PathKind {
    none,    // nothing, or it cannot be looked at
    file,    // anything that is not a folder
    folder,
};
PathKind platform_path_kind(const std::string& path);
