#pragma once
// Folder services: the current folder, the user's documents folder, making folders.

#include <string>

// The current directory; false when it cannot be read.
bool platform_current_directory(std::string& out);
// Changes the current directory; false on failure.
bool platform_change_directory(const std::string& path);
// The user's folder for documents: $XDG_DOCUMENTS_DIR when set, else ~/Documents
// ("" when neither is known).
std::string platform_documents_folder();
// Makes a folder and any missing parents; true when it exists afterwards.
bool platform_make_folders(const std::string& path);
