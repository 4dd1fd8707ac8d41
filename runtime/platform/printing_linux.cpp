// Linux stand-ins for what the printer output needs: the user's documents folder,
// making folders, and handing a finished file to the print spooler.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "runtime/platform/platform.h"

namespace {

bool is_folder(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool is_executable_file(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The full path of a program found on PATH, or "".
std::string find_on_path(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return "";
    std::string list(path);
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        // An empty entry stands for the current folder.
        std::string candidate = end > start ? list.substr(start, end - start) : std::string(".");
        candidate += '/';
        candidate += name;
        if (is_executable_file(candidate)) return candidate;
        start = end + 1;
    }
    return "";
}

}  // namespace

std::string platform_documents_folder() {
    const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
    if (documents && *documents) return documents;
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home) + "/Documents";
    return "";
}

bool platform_make_folders(const std::string& path) {
    if (path.empty()) return false;
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string part = path.substr(0, slash);
        if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    if (mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) return false;
    return is_folder(path);
}

bool platform_file_exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

bool platform_print_file(const std::string& path) {
    std::string spooler = find_on_path("lp");
    if (spooler.empty()) return false;
    // Everything the children need is made before forking: between fork and exec only
    // async-signal-safe calls are allowed in a process with other threads.
    char* argv[] = {spooler.data(), const_cast<char*>("--"), const_cast<char*>(path.c_str()), nullptr};
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // The middle child starts the spooler and leaves at once, so the spooler belongs
        // to init and nobody has to wait for it to finish.
        pid_t grandchild = fork();
        if (grandchild == 0) {
            int null_file = open("/dev/null", O_RDWR);
            if (null_file >= 0) {
                dup2(null_file, 0);
                dup2(null_file, 1);
                dup2(null_file, 2);
            }
            // An absolute path: execvp runs it directly, without searching or a shell.
            execvp(argv[0], argv);
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
