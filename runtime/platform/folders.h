#pragma once
// Folder services: the current folder, the user's folders (home, documents, music, ...,
// the data and configuration folders, the temporary folder, the program's folder),
// making, removing and renaming folders, reading a folder's entries and the free space
// of its file system.
//
// Folder paths come back without a trailing separator. The operations that can fail
// for many reasons return 0 on success and the system's error number (errno) otherwise.

#include <cstdint>
#include <string>
#include <vector>

// The current directory; false when it cannot be read.
bool platform_current_directory(std::string& out);
// Changes the current directory; false on failure.
bool platform_change_directory(const std::string& path);
// Makes a folder and any missing parents; true when it exists afterwards.
bool platform_make_folders(const std::string& path);

// ---------------------------------------------------------------- the user's folders

// The user's home: $HOME, else the password database's entry ("" when neither is known).
std::string platform_home_folder();

// The user folders of the desktop's user-directory convention.
enum class UserFolder {
    desktop,
    documents,
    download,
    music,
    pictures,
    videos,
};
// A user folder: $XDG_<NAME>_DIR from the environment when it is set, else the entry of
// the user's user-dirs.dirs (in $XDG_CONFIG_HOME, by default ~/.config), else the
// convention's default below the home ("Desktop", "Documents", "Downloads", "Music",
// "Pictures", "Videos"). "" when no home is known. The folder need not exist.
std::string platform_user_folder(UserFolder which);
// platform_user_folder(UserFolder::documents).
std::string platform_documents_folder();
// The user's configuration folder: $XDG_CONFIG_HOME when absolute, else ~/.config.
std::string platform_config_folder();
// The user's data folder: $XDG_DATA_HOME when absolute, else ~/.local/share.
std::string platform_data_folder();
// The folder for temporary files: $TMPDIR when it names a folder, else /tmp.
std::string platform_temporary_folder();
// The folder that holds the running executable ("" when unknown).
std::string platform_program_folder();

// ---------------------------------------------------------------- folder operations

// Each returns 0 or the error number of the failure.
int platform_change_folder(const std::string& path);
int platform_make_folder(const std::string& path);
int platform_remove_folder(const std::string& path);
// Renames a file or folder; never replaces what already exists under the new name
// (EEXIST then).
int platform_rename_path(const std::string& from, const std::string& to);

// ---------------------------------------------------------------- reading folders

struct FolderEntry {
    std::string name;
    bool is_folder = false;  // a folder, or a link to one
};
// Every entry of a folder, "." and ".." included, in the order the system gives them.
// 0, or the error number when the folder cannot be read.
int platform_read_folder(const std::string& path, std::vector<FolderEntry>& out);
// Bytes available to an unprivileged user on the file system that holds path; -1 when
// it cannot be asked.
int64_t platform_free_bytes(const std::string& path);
