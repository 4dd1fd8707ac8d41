// The files of drops, kept under handles until they are finished, and the decoding of
// a URI list into local paths.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

#include "runtime/platform/window_input.h"

namespace {

// Each drop's paths stay here under a handle from platform_drop_add until platform_drop_finish
// erases them; the mutex guards both the map and the counter across threads.
struct DropStore {
    std::mutex mutex;
    std::map<int64_t, std::vector<std::string>> drops;
    // Handles start at 1 and only grow, so a finished handle is never reused.
    int64_t next_handle = 1;
};
DropStore drop_store;

// A hex digit's value, or -1 for any other character, so callers can check both digits of an
// escape before decoding it.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Lengths are compared first, then each pair of bytes is compared after tolower.
bool same_ignoring_case(const std::string& a, const std::string& b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The path of one file: URI, or false when it names no local file.
bool file_uri_path(const std::string& uri, const std::string& host_name, std::string& path) {
    const std::string scheme = "file:";
    if (uri.size() < scheme.size() || !same_ignoring_case(uri.substr(0, scheme.size()), scheme)) return false;
    std::string rest = uri.substr(scheme.size());
    if (rest.rfind("//", 0) == 0) {
        size_t slash = rest.find('/', 2);
        if (slash == std::string::npos) return false;
        std::string host = rest.substr(2, slash - 2);
        if (!host.empty() && !same_ignoring_case(host, "localhost") && !same_ignoring_case(host, host_name)) {
            return false;
        }
        rest = rest.substr(slash);
    }
    // Only an absolute path is accepted, so "file:tmp/a" is rejected.
    if (rest.empty() || rest[0] != '/') return false;
    // A query or fragment is no part of a file's name (a literal '#' or '?' arrives
    // escaped).
    rest = rest.substr(0, rest.find_first_of("?#"));
    path.clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        // An escape is decoded only when two hex digits follow it: "%20" becomes a space, while
        // "%zz" stays as three literal bytes.
        if (c == '%' && i + 2 < rest.size() && hex_value(rest[i + 1]) >= 0 && hex_value(rest[i + 2]) >= 0) {
            c = static_cast<char>(hex_value(rest[i + 1]) * 16 + hex_value(rest[i + 2]));
            i += 2;
        }
        // A NUL byte, decoded or literal, rejects the whole URI, since a path ends at NUL.
        if (c == '\0') return false;
        path += c;
    }
    return true;
}

}  // namespace

int64_t platform_drop_add(std::vector<std::string> paths) {
    std::lock_guard<std::mutex> guard(drop_store.mutex);
    int64_t handle = drop_store.next_handle++;
    drop_store.drops[handle] = std::move(paths);
    return handle;
}

int32_t platform_drop_count(int64_t handle) {
    std::lock_guard<std::mutex> guard(drop_store.mutex);
    auto found = drop_store.drops.find(handle);
    return found == drop_store.drops.end() ? 0 : static_cast<int32_t>(found->second.size());
}

// At most size - 1 bytes are copied, then a NUL is written. For example, "/tmp/abc" with size 5
// gives "/tmp" and returns 4.
int32_t platform_drop_file(int64_t handle, int32_t index, char* buffer, int32_t size) {
    std::lock_guard<std::mutex> guard(drop_store.mutex);
    auto found = drop_store.drops.find(handle);
    if (found == drop_store.drops.end() || index < 0 || size < 1 ||
        static_cast<size_t>(index) >= found->second.size()) {
        return 0;
    }
    const std::string& name = found->second[static_cast<size_t>(index)];
    size_t length = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
    return static_cast<int32_t>(length);
}

void platform_drop_finish(int64_t handle) {
    std::lock_guard<std::mutex> guard(drop_store.mutex);
    drop_store.drops.erase(handle);
}

std::vector<std::string> platform_uri_list_paths(const std::string& list, const std::string& host_name) {
    std::vector<std::string> paths;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find('\n', start);
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::string path;
        if (file_uri_path(line, host_name, path)) paths.push_back(path);
    }
    return paths;
}

std::string platform_host_name() {
    char name[256] = {};
    // The buffer is zero-filled and one byte is held back, so the name stays terminated even when
    // it is cut short.
    if (gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}
