#pragma once
// File services.

#include <string>

// True when something (a file, a folder, ...) exists under the path.
bool platform_file_exists(const std::string& path);
