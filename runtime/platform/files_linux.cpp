// File services on Linux.

#include "runtime/platform/files.h"

#include <sys/stat.h>

bool platform_file_exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

PathKind platform_path_kind(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return PathKind::none;
    return S_ISDIR(info.st_mode) ? PathKind::folder : PathKind::file;
}
