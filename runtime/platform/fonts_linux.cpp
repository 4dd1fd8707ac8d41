// Finding installed fonts with fontconfig; reading font files with open(2).

#include "runtime/platform/fonts.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>

namespace {

// fontconfig's configuration, loaded once; lookups take turns.
std::mutex fontconfig_mutex;

FcConfig* configuration() {
    static FcConfig* config = [] { return FcInitLoadConfigAndFonts(); }();
    return config;
}

bool same_ignoring_case(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// The name with the Windows font folder taken off, when it starts with it.
bool strip_windows_folder(std::string& name) {
    std::string prefix(windows_font_folder);
    if (name.size() <= prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = name[i] == '\\' ? '/' : name[i];
        if (std::tolower(static_cast<unsigned char>(c)) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    name = name.substr(prefix.size());
    return true;
}

// An installed font file whose name is `file_name`.
std::string find_by_file_name(FcConfig* config, const std::string& file_name) {
    FcPattern* all = FcPatternCreate();
    // Built by hand: the runtime calls fontconfig through forwarders, which take no
    // variable argument lists.
    FcObjectSet* file_only = FcObjectSetCreate();
    if (file_only) FcObjectSetAdd(file_only, FC_FILE);
    FcFontSet* fonts = FcFontList(config, all, file_only);
    std::string found;
    for (int i = 0; fonts && i < fonts->nfont && found.empty(); ++i) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        const char* path = reinterpret_cast<const char*>(file);
        const char* slash = std::strrchr(path, '/');
        if (same_ignoring_case(file_name, slash ? slash + 1 : path)) found = path;
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(file_only);
    FcPatternDestroy(all);
    return found;
}

// The best installed font of a family, when the family itself is installed (fontconfig
// would otherwise answer with its default font).
std::string find_by_family(FcConfig* config, const std::string& name) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str()));
    if (!pattern) return {};
    std::string found;
    FcChar8* family = nullptr;
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) == FcResultMatch) {
        std::string wanted(reinterpret_cast<const char*>(family));
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(config, pattern, &result);
        if (match) {
            FcChar8* file = nullptr;
            FcChar8* match_family = nullptr;
            for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &match_family) == FcResultMatch; ++i) {
                if (same_ignoring_case(wanted, reinterpret_cast<const char*>(match_family)) &&
                    FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
                    found = reinterpret_cast<const char*>(file);
                    break;
                }
            }
            FcPatternDestroy(match);
        }
    }
    FcPatternDestroy(pattern);
    return found;
}

}  // namespace

std::string platform_find_font(const std::string& name) {
    std::string rest = name;
    bool windows = strip_windows_folder(rest);
    if (rest.empty() || rest.find('/') != std::string::npos || rest.find('\\') != std::string::npos) return {};
    std::lock_guard<std::mutex> guard(fontconfig_mutex);
    FcConfig* config = configuration();
    if (!config) return {};
    std::string found = find_by_file_name(config, rest);
    if (found.empty() && !windows) found = find_by_family(config, rest);
    return found;
}

FontFileRead platform_read_font_file(const std::string& path, int64_t limit, std::string& bytes) {
    bytes.clear();
    int fd;
    do {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return FontFileRead::cannot_open;
    struct stat info {};
    FontFileRead result = FontFileRead::cannot_read;
    if (fstat(fd, &info) != 0) {
        // nothing known about it: cannot be read
    } else if (S_ISDIR(info.st_mode)) {
        result = FontFileRead::cannot_open;
    } else if (S_ISREG(info.st_mode) && info.st_size <= limit) {
        try {
            // The size is only a hint: the file may change while it is read. One byte
            // more than the limit tells that it has grown past it.
            bytes.resize(static_cast<size_t>(info.st_size) + 1);
            size_t got = 0;
            for (;;) {
                if (got == bytes.size()) {
                    if (static_cast<int64_t>(got) > limit) break;
                    bytes.resize(std::min<size_t>(got * 2 + 4096, static_cast<size_t>(limit) + 1));
                }
                ssize_t r = read(fd, bytes.data() + got, bytes.size() - got);
                if (r < 0 && errno == EINTR) continue;
                if (r < 0) {
                    got = static_cast<size_t>(limit) + 1;  // a failed read counts as unreadable
                    break;
                }
                if (r == 0) break;
                got += static_cast<size_t>(r);
            }
            if (static_cast<int64_t>(got) <= limit) {
                bytes.resize(got);
                result = FontFileRead::read;
            }
        } catch (const std::bad_alloc&) {
            // no memory for the file: unreadable
        }
    }
    close(fd);
    if (result != FontFileRead::read) std::string().swap(bytes);
    return result;
}
