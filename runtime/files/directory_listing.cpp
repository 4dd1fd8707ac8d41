#include "runtime/files/directory_listing.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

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

// The next number to try for each start of a short form: "LONGNA~" with ".TXT" goes
// on from the number after the last one given or found taken, so that a folder of many
// names of one start is numbered in time proportional to its size. Every number below
// a start's entry is taken for good (the taken names only grow).
using ShortFormNumbers = std::unordered_map<std::string, int64_t>;

// base~n.ext for a name that is not eight-plus-three (or whose eight-plus-three form
// another name of the folder holds): blanks and leading dots go, the base loses its
// other dots, characters a short name cannot hold become "_", and the number is the
// lowest one no other name of the folder has taken.
std::string short_form(const std::string& name, const std::unordered_set<std::string>& taken,
                       ShortFormNumbers& numbers) {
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
    const std::string tail = extension.empty() ? "" : "." + extension;
    // Numbers of one digit count share a start: the base cut to leave room for "~n".
    int64_t lowest = 1;
    for (size_t digits = 1;; ++digits, lowest *= 10) {
        std::string start = base.substr(0, 7 - std::min<size_t>(digits, 7)) + "~";
        int64_t& next = numbers[start + tail + "/" + std::to_string(digits)];
        next = std::max(next, lowest);
        // Past 18 digits the count cannot grow; no folder holds that many names.
        const int64_t past = digits >= 18 ? INT64_MAX : lowest * 10;
        while (next < past) {
            std::string candidate = start + std::to_string(next++) + tail;
            if (!taken.count(candidate)) return candidate;
        }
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

namespace {

// One place of a pattern. A run of stars is one star; it may take the name's last dot
// unless a dot follows a lone star.
struct PatternStep {
    char c;                    // '*', '?', '.' or a letter (upper case)
    bool spares_last_dot = false;  // a star: not over the name's last dot
};

char upper_letter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::vector<PatternStep> pattern_steps(std::string_view pattern) {
    std::vector<PatternStep> steps;
    steps.reserve(pattern.size());
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c != '*') {
            steps.push_back({upper_letter(c)});
            continue;
        }
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == '*') ++run;
        // In a run, the stars before the last one can take the dot the last one spares.
        bool dot_follows = i + run < pattern.size() && pattern[i + run] == '.';
        steps.push_back({'*', run == 1 && dot_follows});
        i += run - 1;
    }
    return steps;
}

}  // namespace

namespace {

// A pattern made ready once for the names of a whole folder.
struct PatternMatcher {
    std::vector<PatternStep> steps;
    std::vector<uint8_t> reached, next;  // for each place of the pattern
};

PatternMatcher pattern_matcher(std::string_view pattern) {
    PatternMatcher m;
    m.steps = pattern_steps(pattern);
    m.reached.resize(m.steps.size() + 1);
    m.next.resize(m.steps.size() + 1);
    return m;
}

// The pattern as a set of places reached so far, taken through the name one character at
// a time: time pattern x name, memory pattern, no recursion however long either is.
bool name_matches(PatternMatcher& m, std::string_view name) {
    const std::vector<PatternStep>& steps = m.steps;
    const size_t p_size = steps.size();
    const size_t last_dot = name.rfind('.');
    std::fill(m.reached.begin(), m.reached.end(), 0);
    m.reached[0] = 1;
    for (size_t j = 0;; ++j) {
        const bool at_end = j == name.size();
        // The places reached without taking a character: past a star; past a "?" at a dot
        // or the end (it matches nothing there); past a "." at the end.
        for (size_t i = 0; i < p_size; ++i) {
            if (!m.reached[i]) continue;
            char c = steps[i].c;
            if (c == '*' || (c == '?' && (at_end || name[j] == '.')) || (c == '.' && at_end)) m.reached[i + 1] = 1;
        }
        if (at_end) return m.reached[p_size] != 0;
        // Taking name[j].
        const char ch = upper_letter(name[j]);
        bool any = false;
        std::fill(m.next.begin(), m.next.end(), 0);
        for (size_t i = 0; i < p_size; ++i) {
            if (!m.reached[i]) continue;
            const PatternStep& step = steps[i];
            if (step.c == '*') {
                if (step.spares_last_dot && j == last_dot) continue;
                m.next[i] = 1;
                any = true;
            } else if (step.c == '?' ? ch != '.' : step.c == ch) {
                m.next[i + 1] = 1;
                any = true;
            }
        }
        if (!any) return false;
        m.reached.swap(m.next);
    }
}

}  // namespace

bool dos_pattern_match(std::string_view pattern, std::string_view name) {
    PatternMatcher m = pattern_matcher(pattern);
    return name_matches(m, name);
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
    // Names that are eight-plus-three already keep theirs, the first of each in listing
    // order (notes.txt and NOTES.TXT are one such name); the short forms come after them,
    // so that none takes a name that is in use.
    std::unordered_set<std::string> taken;
    taken.reserve(named.size() * 2);
    for (Named& n : named) {
        if (n.rank < 2) {
            n.listed.dos_name = n.listed.name;
        } else if (is_eight_plus_three(n.upper) && taken.insert(n.upper).second) {
            n.listed.dos_name = n.upper;
        }
    }
    ShortFormNumbers numbers;
    std::vector<ListedName> out;
    out.reserve(named.size());
    for (Named& n : named) {
        if (n.listed.dos_name.empty()) {
            n.listed.dos_name = short_form(n.upper, taken, numbers);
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
        PatternMatcher pattern_of_names = pattern_matcher(name_pattern);
        for (ListedName& n : dos_names(entries)) {
            if (name_matches(pattern_of_names, utf8_to_cp437(n.name)) || name_matches(pattern_of_names, n.dos_name)) {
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
