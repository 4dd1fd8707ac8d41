#include "runtime/files/directory_listing.h"

#include <algorithm>
#include <set>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/files/code_page_437.h"
#include "runtime/platform/folders.h"
#include "runtime/screen/image.h"
#include "runtime/screen/print.h"
#include "runtime/screen/text_screen.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/number_text.h"

namespace {

constexpr std::string_view folder_mark = "<DIR> ";
constexpr std::string_view file_mark = "      ";
static_assert(folder_mark.size() == 6 && file_mark.size() == 6, "entries are 12 + 6 characters");

// Characters an eight-plus-three name cannot hold (besides controls and blanks).
constexpr std::string_view forbidden_in_names = "\"*+,/:;<=>?[\\]|";

bool allowed_in_name(char c) {
    return static_cast<uint8_t>(c) > 0x20 && forbidden_in_names.find(c) == std::string_view::npos;
}

// A name (upper case, code page 437) that is eight-plus-three already.
bool is_eight_plus_three(const std::string& name) {
    if (name.empty() || name[0] == '.') return false;
    size_t dot = name.find('.');
    if (dot != std::string::npos && name.find('.', dot + 1) != std::string::npos) return false;
    size_t base = dot == std::string::npos ? name.size() : dot;
    size_t extension = dot == std::string::npos ? 0 : name.size() - dot - 1;
    if (base > 8 || extension > 3 || (dot != std::string::npos && extension == 0)) return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c == '.' || allowed_in_name(c); });
}

// base~n.ext for a name that is not eight-plus-three: blanks and leading dots go, the
// base loses its other dots, characters a short name cannot hold become "_", and the
// number is the lowest one no other name of the folder has taken.
std::string short_form(const std::string& name, const std::set<std::string>& taken) {
    std::string kept;
    for (char c : name) {
        if (c != ' ') kept += c;
    }
    kept.erase(0, std::min(kept.size(), kept.find_first_not_of('.')));
    size_t dot = kept.rfind('.');
    std::string base = kept.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : kept.substr(dot + 1, 3);
    base.erase(std::remove(base.begin(), base.end(), '.'), base.end());
    for (std::string* part : {&base, &extension}) {
        for (char& c : *part) {
            if (!allowed_in_name(c)) c = '_';
        }
    }
    if (base.empty()) base = "_";
    for (int n = 1;; ++n) {
        std::string number = "~" + std::to_string(n);
        std::string candidate = base.substr(0, 8 - number.size()) + number;
        if (!extension.empty()) candidate += "." + extension;
        if (!taken.count(candidate)) return candidate;
    }
}

// Where the next character will be printed on the destination.
int32_t print_column() {
    const ImageRecord* d = image_table.dest_record;
    if (!d) return 1;
    return d->is_console ? print_state.console_column : next_print_column(*d);
}

void print_line(const std::string& bytes) {
    print_bytes(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()), 1);
}

}  // namespace

bool dos_pattern_match(std::string_view pattern, std::string_view name) {
    const size_t p_size = pattern.size();
    const size_t n_size = name.size();
    const size_t last_dot = name.rfind('.');
    // known[i * (n_size + 1) + j]: 0 unknown, 1 no, 2 yes for pattern[i..] against name[j..].
    std::vector<uint8_t> known((p_size + 1) * (n_size + 1), 0);
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    auto match = [&](auto& self, size_t i, size_t j) -> bool {
        uint8_t& memo = known[i * (n_size + 1) + j];
        if (memo) return memo == 2;
        bool result;
        if (i == p_size) {
            result = j == n_size;
        } else if (pattern[i] == '*') {
            bool dot_follows = i + 1 < p_size && pattern[i + 1] == '.';
            result = self(self, i + 1, j) ||
                     (j < n_size && !(dot_follows && j == last_dot) && self(self, i, j + 1));
        } else if (pattern[i] == '?') {
            result = (j < n_size && name[j] != '.') ? self(self, i + 1, j + 1) : self(self, i + 1, j);
        } else if (pattern[i] == '.') {
            result = j < n_size ? name[j] == '.' && self(self, i + 1, j + 1) : self(self, i + 1, j);
        } else {
            result = j < n_size && upper(pattern[i]) == upper(name[j]) && self(self, i + 1, j + 1);
        }
        memo = result ? 2 : 1;
        return result;
    };
    return match(match, 0, 0);
}

std::vector<ListedName> dos_names(const std::vector<FolderEntry>& entries) {
    struct Named {
        ListedName listed;
        std::string upper;  // code page 437, upper case
        int rank;           // "." 0, ".." 1, others 2
    };
    std::vector<Named> named;
    named.reserve(entries.size());
    for (const FolderEntry& e : entries) {
        int rank = e.name == "." ? 0 : e.name == ".." ? 1 : 2;
        named.push_back({{e.name, "", e.is_folder}, ascii_upper(utf8_to_cp437(e.name)), rank});
    }
    std::sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.upper != b.upper) return a.upper < b.upper;
        return a.listed.name < b.listed.name;
    });
    // Names that are eight-plus-three already keep theirs; the short forms come after
    // them, so that none takes a name that is in use.
    std::set<std::string> taken;
    for (Named& n : named) {
        if (n.rank < 2) {
            n.listed.dos_name = n.listed.name;
        } else if (is_eight_plus_three(n.upper)) {
            n.listed.dos_name = n.upper;
            taken.insert(n.upper);
        }
    }
    std::vector<ListedName> out;
    out.reserve(named.size());
    for (Named& n : named) {
        if (n.listed.dos_name.empty()) {
            n.listed.dos_name = short_form(n.upper, taken);
            taken.insert(n.listed.dos_name);
        }
        out.push_back(std::move(n.listed));
    }
    return out;
}

std::string dos_path(const std::string& path) {
    std::string out;
    std::string parent = "/";
    size_t start = 0;
    while (start < path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        start = slash == std::string::npos ? path.size() : slash + 1;
        if (part.empty()) continue;
        std::vector<FolderEntry> entries;
        if (platform_read_folder(parent, entries) != 0) entries.clear();
        bool listed = std::any_of(entries.begin(), entries.end(), [&](const FolderEntry& e) { return e.name == part; });
        // A folder that cannot be read gives its child the short form it would have alone.
        if (!listed) entries = {FolderEntry{part, true}};
        for (const ListedName& n : dos_names(entries)) {
            if (n.name == part) out += "/" + n.dos_name;
        }
        parent += (parent.back() == '/' ? "" : "/") + part;
    }
    return out.empty() ? "/" : out;
}

std::string listing_entry(const std::string& dos_name, bool is_folder) {
    std::string entry = dos_name;
    if (entry.size() <= 11) {
        entry.resize(12, ' ');
        size_t dot = entry.find('.');
        // The extension goes to positions 9 to 12 ("AB.TXT" becomes "AB      .TXT").
        if (dot != std::string::npos && dot > 0 && dot <= 8) {
            std::string extension = entry.substr(dot, 4);
            entry = entry.substr(0, dot) + std::string(8 - dot, ' ') + extension;
        }
    }
    entry += is_folder ? folder_mark : file_mark;
    return entry;
}

void list_files(BasicString* pattern, int32_t pattern_given) {
    if (error_pending()) return;
    std::string text = "*";
    if (pattern_given) {
        text = pattern && pattern->length > 0
                   ? std::string(reinterpret_cast<const char*>(pattern->chars), static_cast<size_t>(pattern->length))
                   : std::string();
        text = text.substr(0, text.find('\0'));
        std::replace(text.begin(), text.end(), '\\', '/');
        if (!text.empty() && text.back() == '/') text += '*';
    }
    size_t slash = text.rfind('/');
    std::string folder = slash == std::string::npos ? "" : text.substr(0, slash + 1);
    std::string name_pattern = slash == std::string::npos ? text : text.substr(slash + 1);

    std::string current;
    if (!platform_current_directory(current)) {
        raise_error(ErrorCode::illegal_function_call);
        return;
    }
    print_line(utf8_to_cp437(dos_path(current)));

    std::string host_folder = cp437_to_utf8(folder);
    std::vector<FolderEntry> entries;
    std::vector<ListedName> matches;
    if (platform_read_folder(host_folder, entries) == 0) {
        for (ListedName& n : dos_names(entries)) {
            if (dos_pattern_match(name_pattern, utf8_to_cp437(n.name)) || dos_pattern_match(name_pattern, n.dos_name)) {
                matches.push_back(std::move(n));
            }
        }
    }
    if (matches.empty()) {
        raise_error(ErrorCode::file_not_found);
        return;
    }
    for (const ListedName& n : matches) {
        BasicString* entry = string_from_bytes(listing_entry(n.dos_name, n.is_folder));
        fit_text(entry);
        print_text(entry, 0);
        string_free(entry);
        if (error_pending()) return;
    }
    int64_t free_bytes = platform_free_bytes(host_folder);
    if (free_bytes < 0) free_bytes = 0;
    if (print_column() > 1) print_line("");
    print_text(string_concat(int64_to_text(free_bytes), string_from_bytes(" Bytes free")), 1);
}
