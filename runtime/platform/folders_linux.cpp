// Folder services on Linux: the user folders of the XDG conventions, the POSIX folder
// calls, readdir and statvfs.

#include "runtime/platform/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "runtime/platform/host.h"

namespace {

// stat follows links, so a link to a folder counts as a folder. Any failure of stat, such as a
// missing path or a denied search, gives false.
bool is_folder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An environment variable that holds an absolute path ("" otherwise).
std::string absolute_from_environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset, empty or relative value all come back as "", so the callers fall back to their
    // defaults. For example, HOME="home/a" is ignored.
    return value && value[0] == '/' ? std::string(value) : std::string();
}

// Trailing separators go, except the one that is the root.
std::string without_trailing_separators(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // "/" stays "/", while "/home/a//" becomes "/home/a".
    return path;
}

// One row ties a UserFolder to its user-dirs.dirs key and its default folder name.
struct UserFolderName {
    UserFolder which;
    const char* key;       // the variable of user-dirs.dirs
    const char* fallback;  // the convention's default below the home
};

constexpr UserFolderName user_folder_names[] = {
    {UserFolder::desktop,   "XDG_DESKTOP_DIR",   "Desktop"},
    {UserFolder::documents, "XDG_DOCUMENTS_DIR", "Documents"},
    {UserFolder::download,  "XDG_DOWNLOAD_DIR",  "Downloads"},
    {UserFolder::music,     "XDG_MUSIC_DIR",     "Music"},
    {UserFolder::pictures,  "XDG_PICTURES_DIR",  "Pictures"},
    {UserFolder::videos,    "XDG_VIDEOS_DIR",    "Videos"},
};
// Only the count is checked. platform_user_folder searches rows by `which`, so their order does
// not matter.
static_assert(std::size(user_folder_names) == 6, "one row per UserFolder");

// The value of `key` in a user-dirs.dirs file: lines of the form
//   XDG_DOCUMENTS_DIR="$HOME/Documents"
// whose value is "$HOME" followed by a path, or an absolute path, in double quotes with
// backslash escapes. "" when the file has no usable line for the key; the last one wins.
std::string user_dirs_entry(const std::string& file, const std::string& key, const std::string& home) {
    // A file that cannot be opened leaves the stream failed, so the loop never runs and "" comes
    // back.
    std::ifstream in(file);
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        size_t p = line.find_first_not_of(" \t");
        // Only a key at the start of the line passes. A longer key such as XDG_DOCUMENTS_DIR_X
        // fails the '=' test below.
        if (p == std::string::npos || line.compare(p, key.size(), key) != 0) continue;
        p = line.find_first_not_of(" \t", p + key.size());
        if (p == std::string::npos || line[p] != '=') continue;
        p = line.find_first_not_of(" \t", p + 1);
        if (p == std::string::npos || line[p] != '"') continue;
        ++p;
        std::string value;
        // When the opening quote ends the line, p equals the size. compare then finds no match,
        // and the test below skips the line.
        bool relative = line.compare(p, 5, "$HOME") == 0;
        if (relative) {
            p += 5;
        } else if (p >= line.size() || line[p] != '/') {
            continue;
        }
        bool closed = false;
        for (; p < line.size(); ++p) {
            char c = line[p];
            // A backslash takes the next character literally, so \" puts a quote into the value
            // without closing it.
            if (c == '\\' && p + 1 < line.size()) {
                value += line[++p];
            } else if (c == '"') {
                closed = true;
                break;
            } else {
                value += c;
            }
        }
        // A line without a closing quote is skipped, and an earlier match stays in `found`.
        if (!closed) continue;
        if (relative) {
            // "$HOMEfoo" is rejected, while "$HOME" alone gives the home itself. With home
            // /home/a, "$HOME/Documents" becomes /home/a/Documents.
            if (home.empty() || (!value.empty() && value[0] != '/')) continue;
            value = home + value;
        }
        // Each usable line overwrites `found`, which makes the last one win.
        found = without_trailing_separators(value);
    }
    return found;
}

}  // namespace

bool platform_current_directory(std::string& out) {
    std::string buffer(4096, '\0');
    while (!getcwd(buffer.data(), buffer.size())) {
        // The buffer doubles on ERANGE: 4096, 8192, ... up to 2 MiB. The attempt at 2 MiB is the
        // last one, because its size exceeds 1 << 20.
        if (errno != ERANGE || buffer.size() > (1u << 20)) return false;
        buffer.resize(buffer.size() * 2);
    }
    // getcwd leaves NULs after the path, so the string is cut at the first one.
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    out = buffer;
    return true;
}

bool platform_change_directory(const std::string& path) { return chdir(path.c_str()) == 0; }

bool platform_make_folders(const std::string& path) {
    if (path.empty()) return false;
    // The search starts at 1, so the root "/" is never made. For "/a/b/c", "/a" and then "/a/b"
    // are made in order, and EEXIST from parts already there is accepted.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
    // EEXIST may come from a file of the same name, so the result is checked to be a folder.
    return is_folder(path);
}

// ---------------------------------------------------------------- the user's folders

std::string platform_home_folder() {
    std::string home = absolute_from_environment("HOME");
    if (!home.empty()) return without_trailing_separators(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when there is no limit, and 16384 bytes are used then.
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd entry {};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result || !result->pw_dir ||
        result->pw_dir[0] != '/') {
        return "";
    }
    return without_trailing_separators(result->pw_dir);
}

std::string platform_config_folder() {
    std::string config = absolute_from_environment("XDG_CONFIG_HOME");
    if (!config.empty()) return without_trailing_separators(config);
    std::string home = platform_home_folder();
    return home.empty() ? "" : home + "/.config";
}

std::string platform_data_folder() {
    std::string data = absolute_from_environment("XDG_DATA_HOME");
    if (!data.empty()) return without_trailing_separators(data);
    std::string home = platform_home_folder();
    return home.empty() ? "" : home + "/.local/share";
}

std::string platform_user_folder(UserFolder which) {
    const UserFolderName* name = nullptr;
    for (const UserFolderName& n : user_folder_names) {
        // No break is needed: each UserFolder has exactly one row.
        if (n.which == which) name = &n;
    }
    if (!name) return "";
    std::string from_environment = absolute_from_environment(name->key);
    if (!from_environment.empty()) return without_trailing_separators(from_environment);
    std::string home = platform_home_folder();
    if (home.empty()) return "";
    std::string config = platform_config_folder();
    // The file is read anew on every call. It is looked for in the configuration folder, which may
    // come from XDG_CONFIG_HOME.
    std::string entry = user_dirs_entry(config + "/user-dirs.dirs", name->key, home);
    return entry.empty() ? home + "/" + name->fallback : entry;
}

std::string platform_documents_folder() { return platform_user_folder(UserFolder::documents); }

std::string platform_temporary_folder() {
    std::string temporary = absolute_from_environment("TMPDIR");
    // A TMPDIR that does not name an existing folder is ignored.
    if (!temporary.empty() && is_folder(temporary)) return without_trailing_separators(temporary);
    return "/tmp";
}

std::string platform_program_folder() {
    std::string executable = platform_executable_path();
    // For "/usr/bin/app" this gives "/usr/bin", and for "/app" it gives "/". A path without a
    // slash, including "", gives "".
    size_t slash = executable.rfind('/');
    if (slash == std::string::npos) return "";
    return slash == 0 ? "/" : executable.substr(0, slash);
}

// ---------------------------------------------------------------- folder operations

int platform_change_folder(const std::string& path) { return chdir(path.c_str()) == 0 ? 0 : errno; }

// The process umask narrows 0777.
int platform_make_folder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

int platform_remove_folder(const std::string& path) { return rmdir(path.c_str()) == 0 ? 0 : errno; }

int platform_rename_path(const std::string& from, const std::string& to) {
    // RENAME_NOREPLACE makes the existence check and the rename one step, which fails with EEXIST.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    int error = errno;
    // File systems that cannot rename without replacing say EINVAL (or the kernel ENOSYS):
    // then the new name is looked at first. The look and the rename are two steps, so a
    // name made in between by someone else can still be replaced there.
    if (error != EINVAL && error != ENOSYS) return error;
    struct stat info {};
    // lstat does not follow links, so a dangling link under the new name still counts as existing.
    if (lstat(to.c_str(), &info) == 0) return EEXIST;
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// ---------------------------------------------------------------- reading folders

int platform_read_folder(const std::string& path, std::vector<FolderEntry>& out) {
    out.clear();
    // The deleter closes the folder on every return. An empty path reads the current folder.
    std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(path.empty() ? "." : path.c_str()), closedir);
    if (!folder) return errno;
    // "docs" becomes "docs/", "/" stays "/", and "" stays "", so entry names resolve against the
    // current folder.
    const std::string prefix = path.empty() ? "" : (path.back() == '/' ? path : path + "/");
    for (;;) {
        // readdir returns null both at the end and on failure, so only a changed errno tells them
        // apart.
        errno = 0;
        dirent* entry = readdir(folder.get());
        if (!entry) {
            if (errno != 0) return errno;
            break;
        }
        FolderEntry e;
        e.name = entry->d_name;
        // Some file systems report DT_UNKNOWN, and links must be followed. Both are settled by
        // stat on the full path, and any other type is not a folder.
        if (entry->d_type == DT_DIR) {
            e.is_folder = true;
        } else if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            e.is_folder = is_folder(prefix + e.name);
        }
        out.push_back(std::move(e));
    }
    return 0;
}

int64_t platform_free_bytes(const std::string& path) {
    struct statvfs info {};
    if (statvfs(path.empty() ? "." : path.c_str(), &info) != 0) return -1;
    // f_bavail counts blocks free to unprivileged users, in units of f_frsize. For example, 1000
    // blocks of 4096 bytes give 4096000.
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}
