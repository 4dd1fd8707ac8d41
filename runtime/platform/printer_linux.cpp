// The printer on Linux: a page becomes a PNG file in the printouts folder and is handed
// to the print spooler, the `lp` command, when PATH has one.

#include "runtime/platform/host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/platform/files.h"
#include "runtime/platform/folders.h"
#include "runtime/platform/time.h"

namespace {

void put32(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, static_cast<uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

bool platform_write_png(const std::string& path, const uint32_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // Every row starts with filter type 0, then R, G, B per pixel.
    std::string raw;
    raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        for (int x = 0; x < width; ++x) {
            uint32_t v = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            raw += static_cast<char>((v >> 16) & 0xFF);
            raw += static_cast<char>((v >> 8) & 0xFF);
            raw += static_cast<char>(v & 0xFF);
        }
    }
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 9) != Z_OK) {
        return false;
    }
    packed.resize(size);
    std::string header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    std::string out = "\x89PNG\r\n\x1a\n";
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", "");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

namespace {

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

// Hands a file to the spooler; false when there is none or it could not be started.
bool print_file(const std::string& path) {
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

std::atomic<int> printout_counter{0};

// A name of date, time and counter that no file in the folder has yet.
std::string new_printout_name(const std::string& folder) {
    LocalTime now;
    int64_t seconds = platform_wall_seconds();
    if (seconds < 0 || !platform_local_time(seconds, now)) now = LocalTime{};
    for (;;) {
        char name[96];
        std::snprintf(name, sizeof name, "/printout-%04d-%02d-%02d-%02d%02d%02d-%d.png", now.year, now.month,
                      now.day, now.hour, now.minute, now.second, ++printout_counter);
        std::string path = folder + name;
        if (!platform_file_exists(path)) return path;
    }
}

}  // namespace

std::string platform_printout_folder() {
    std::string documents = platform_documents_folder();
    return documents.empty() ? "" : documents + "/VarnoOS printouts";
}

std::string platform_print_page(const uint32_t* pixels, int width, int height) {
    std::string folder = platform_printout_folder();
    if (folder.empty() || !platform_make_folders(folder)) return "";
    std::string path = new_printout_name(folder);
    if (!platform_write_png(path, pixels, width, height)) return "";
    // Without a spooler the file in the folder is the printout.
    print_file(path);
    return path;
}
