// The folders of the runtime include each other only downward, as the table in
// docs/architecture.md lays down: this test reads every source file and checks its
// #include lines against that table, so a new include that breaks it fails here.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path source_dir = VARNO_SOURCE_DIR;

// Which runtime folders the files of each folder may include (their own folder always).
// Read from the table in docs/architecture.md, between its two markers.
// The folder names written as `name/` in a piece of text, in order.
std::vector<std::string> folder_names(const std::string& text) {
    std::vector<std::string> names;
    for (size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open + 1)) {
        size_t close = text.find('`', open + 1);
        if (close == std::string::npos) break;
        std::string word = text.substr(open + 1, close - open - 1);
        if (word.size() > 1 && word.back() == '/') names.push_back(word.substr(0, word.size() - 1));
        open = close;
    }
    return names;
}

std::map<std::string, std::set<std::string>> allowed_includes() {
    std::ifstream doc(source_dir / "docs/architecture.md");
    std::map<std::string, std::set<std::string>> table;
    bool inside = false;
    std::string line;
    while (std::getline(doc, line)) {
        if (line.find("<!-- include table -->") != std::string::npos) inside = true;
        if (line.find("<!-- end of include table -->") != std::string::npos) break;
        // A row: | `folder/` | `other/`, `another/` |
        if (!inside || line.rfind("| `", 0) != 0) continue;
        size_t second_bar = line.find('|', 1);
        if (second_bar == std::string::npos) continue;
        std::vector<std::string> folder = folder_names(line.substr(0, second_bar));
        if (folder.size() != 1) continue;
        std::set<std::string>& allowed = table[folder[0]];
        allowed.insert(folder[0]);
        for (const std::string& other : folder_names(line.substr(second_bar))) allowed.insert(other);
    }
    return table;
}

// The folder a path belongs to for the rules: runtime/<name> is <name>; program/,
// examples/ and tests/<name> are themselves.
std::string folder_of(const fs::path& relative) {
    auto it = relative.begin();
    std::string top = it->string();
    if (top == "runtime" || top == "tests") {
        ++it;
        return top == "runtime" ? it->string() : "tests/" + it->string();
    }
    return top;
}

struct Include {
    fs::path file;
    int line;
    std::string folder;  // the runtime folder included, or program
};

// The runtime folder (or "program") that an #include line names, "" for other lines.
std::string included_folder(const std::string& line) {
    size_t hash = line.find_first_not_of(" \t");
    if (hash == std::string::npos || line[hash] != '#') return "";
    size_t word = line.find_first_not_of(" \t", hash + 1);
    if (word == std::string::npos || line.compare(word, 7, "include") != 0) return "";
    size_t quote = line.find_first_not_of(" \t", word + 7);
    if (quote == std::string::npos || line[quote] != '"') return "";
    const std::string path = line.substr(quote + 1, line.find('"', quote + 1) - quote - 1);
    if (path.rfind("program/", 0) == 0) return "program";
    if (path.rfind("runtime/", 0) != 0) return "";
    size_t slash = path.find('/', 8);
    return slash == std::string::npos ? "" : path.substr(8, slash - 8);
}

std::vector<Include> project_includes(const std::string& top) {
    std::vector<Include> out;
    if (!fs::exists(source_dir / top)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(source_dir / top)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(entry.path());
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            const std::string folder = included_folder(line);
            if (!folder.empty()) out.push_back({fs::relative(entry.path(), source_dir), number, folder});
        }
    }
    return out;
}

TEST(IncludeRules, TheTableNamesEveryRuntimeFolder) {
    auto table = allowed_includes();
    for (const auto& entry : fs::directory_iterator(source_dir / "runtime")) {
        if (entry.is_directory()) {
            EXPECT_TRUE(table.count(entry.path().filename().string())) << entry.path();
        }
    }
    EXPECT_TRUE(table.count("program"));
}

TEST(IncludeRules, EveryIncludeFollowsTheTable) {
    auto table = allowed_includes();
    ASSERT_FALSE(table.empty()) << "no include table in docs/architecture.md";
    for (const char* top : {"runtime", "program", "translator", "examples", "tests"}) {
        for (const Include& inc : project_includes(top)) {
            std::string folder = folder_of(inc.file);
            // A test folder follows the rules of the folder it tests; whole-program tests,
            // benchmarks and shared test helpers may use the whole runtime.
            if (folder.rfind("tests/", 0) == 0) folder = folder.substr(6);
            if (folder == "e2e" || folder == "support" || folder == "architecture") folder = "program";
            if (folder == "examples") folder = "program";
            ASSERT_TRUE(table.count(folder)) << inc.file << ": folder " << folder << " is not in the table";
            EXPECT_TRUE(table[folder].count(inc.folder))
                << inc.file.string() << ":" << inc.line << " includes " << inc.folder << "/, which " << folder
                << "/ may not";
        }
    }
}

// The table itself has no circle between folders: a folder never reaches itself again
// by following what it may include.
TEST(IncludeRules, NoCircleBetweenFolders) {
    auto table = allowed_includes();
    std::function<bool(const std::string&, const std::string&, std::set<std::string>&)> reaches =
        [&](const std::string& from, const std::string& target, std::set<std::string>& seen) {
            for (const std::string& next : table[from]) {
                if (next == from) continue;
                if (next == target) return true;
                if (seen.insert(next).second && reaches(next, target, seen)) return true;
            }
            return false;
        };
    for (const auto& [folder, allowed] : table) {
        std::set<std::string> seen;
        EXPECT_FALSE(reaches(folder, folder, seen)) << folder << "/ reaches itself";
    }
}

// The window library is used behind runtime/display/window.* only (the platform's
// forwarders that load it on the first call name its functions too).
TEST(IncludeRules, OnlyTheWindowIncludesTheWindowLibrary) {
    for (const auto& entry : fs::recursive_directory_iterator(source_dir / "runtime")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            if (line.find("<GL/freeglut.h>") == std::string::npos && line.find("<GL/glut.h>") == std::string::npos) {
                continue;
            }
            if (entry.path().filename() == "deferred_gl_calls.cpp") continue;
            EXPECT_EQ(entry.path().parent_path().filename(), "display") << entry.path();
            EXPECT_EQ(entry.path().stem(), "window") << entry.path();
        }
    }
}

}  // namespace
