// File services on Linux.

#include "runtime/platform/files.h"

#include <sys/stat.h>

bool platform_file_exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

