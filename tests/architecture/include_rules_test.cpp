// The folders of the runtime include each other only downward, as the table in
// docs/architecture.md lays down: this test reads every source file and checks its
// #include lines against that table, so a new include that breaks it fails here.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path source_dir = VARNO_SOURCE_DIR;

// Which runtime folders the files of each folder may include (their own folder always).
// Read from the table in docs/architecture.md, between its two markers.
std::map<std::string, std::set<std::string>> allowed_includes() {
    std::ifstream doc(source_dir / "docs/architecture.md");
    std::map<std::string, std::set<std::string>> table;
    bool inside = false;
    std::string line;
    const std::regex row(R"(^\|\s*`([a-z_/]+)/`\s*\|\s*([^|]*)\|)");
    while (std::getline(doc, line)) {
        if (line.find("<!-- include table -->") != std::string::npos) inside = true;
        if (line.find("<!-- end of include table -->") != std::string::npos) break;
        std::smatch m;
        if (!inside || !std::regex_search(line, m, row)) continue;
        std::set<std::string>& allowed = table[m[1]];
        allowed.insert(m[1]);
        const std::string list = m[2];
        const std::regex word(R"(`([a-z_/]+)/`)");
        for (auto it = std::sregex_iterator(list.begin(), list.end(), word); it != std::sregex_iterator(); ++it) {
            allowed.insert((*it)[1]);
        }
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

std::vector<Include> project_includes(const std::string& top) {
    std::vector<Include> out;
    if (!fs::exists(source_dir / top)) return out;
    const std::regex include(R"(^\s*#\s*include\s*"(runtime/([a-z_]+)/|(program)/))");
    for (const auto& entry : fs::recursive_directory_iterator(source_dir / top)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(entry.path());
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            out.push_back({fs::relative(entry.path(), source_dir), number, m[2].matched ? m[2].str() : m[3].str()});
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
    for (const char* top : {"runtime", "program", "examples", "tests"}) {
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

// The window library is used behind runtime/display/window.* only.
TEST(IncludeRules, OnlyTheWindowIncludesTheWindowLibrary) {
    const std::regex glut(R"(^\s*#\s*include\s*<GL/(free)?glut\.h>)");
    for (const auto& entry : fs::recursive_directory_iterator(source_dir / "runtime")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, glut)) continue;
            EXPECT_EQ(entry.path().parent_path().filename(), "display") << entry.path();
            EXPECT_EQ(entry.path().stem(), "window") << entry.path();
        }
    }
}

}  // namespace
