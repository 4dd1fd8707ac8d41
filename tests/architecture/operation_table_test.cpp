// The table of the runtime's operations in docs/language.md against the runtime's
// headers, both ways: every function that a header declares or defines at namespace
// scope is in the table (a row with its BASIC form, or a paragraph of the runtime's own
// machinery), and every name the table writes is a function of some header.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Root of the source tree. docs/language.md and every header under runtime/ are read from it, and
// headers are keyed by their path relative to it.
const fs::path source_dir = VARNO_SOURCE_DIR;

// While the areas write their parts of the table one by one, the headers that must be in
// it whole are those below; every name written in the table is checked against all
// headers whatever this says. Once every area's part is in, this becomes true.
constexpr bool check_every_header = false;
// Prefixes matched against a header's relative path with forward slashes, so each entry covers
// every header of that folder and of any folder below it.
const char* const headers_in_the_table[] = {
    "runtime/core/",      "runtime/input/",    "runtime/language/", "runtime/legacy/",
    "runtime/lifecycle/", "runtime/platform/", "runtime/strings/",
};
// Exact relative paths taken out of the check even though their folder's prefix is listed above;
// they are tested first, so the exemption wins.
const char* const headers_of_other_areas[] = {"runtime/strings/memory_blocks.h", "runtime/strings/data_reader.h"};

// Decides only whether a header's functions must appear in the table; names written in the table
// are checked against every header regardless. Example: "runtime/strings/memory_blocks.h" gives
// false from the exemptions, "runtime/core/errors.h" gives true from its prefix, and a header
// under runtime/display/ gives false because no prefix matches.
bool must_be_in_the_table(const std::string& header) {
    if (check_every_header) return true;
    for (const char* other : headers_of_other_areas) {
        if (header == other) return false;
    }
    for (const char* prefix : headers_in_the_table) {
        if (header.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// ---------------------------------------------------------------- the headers

bool is_word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text without comments, preprocessor lines (continued lines too), and with every
// string or character literal made a single placeholder word.
std::string code_of(const std::string& text) {
    std::string out;
    size_t i = 0;
    // True while only spaces or tabs have been seen on the current line, so '#' counts as a
    // directive only at the start of a line, after any indentation.
    bool line_start = true;
    while (i < text.size()) {
        char c = text[i];
        if (line_start && (c == ' ' || c == '\t')) {
            out += c;
            ++i;
            continue;
        }
        // The directive is dropped up to its newline. A backslash also skips the character after
        // it, so a backslash-newline continues the directive, as with TWICE in the test. The
        // newline itself is left for the next pass, which copies it and sets line_start again.
        if (line_start && c == '#') {
            while (i < text.size() && text[i] != '\n') i += text[i] == '\\' && i + 1 < text.size() ? 2 : 1;
            continue;
        }
        // Any other character ends the line's start, and a newline begins the next one.
        line_start = c == '\n';
        // The line comment is dropped up to its newline but not including it, so the newline still
        // resets line_start.
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') ++i;
            continue;
        }
        // The block comment becomes one space so the tokens on either side cannot merge into one
        // word. An unterminated comment runs to the end of the text.
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            size_t end = text.find("*/", i + 2);
            i = end == std::string::npos ? text.size() : end + 2;
            out += ' ';
            continue;
        }
        // A backslash skips two characters, so an escaped quote stays inside the literal.
        // Replacing the literal with a word keeps parentheses inside it, such as "a(" or "(x)",
        // out of the scan, and turns extern "C" into extern literal, which functions_of
        // recognises.
        if (c == '"' || c == '\'') {
            ++i;
            while (i < text.size() && text[i] != c) i += text[i] == '\\' ? 2 : 1;
            ++i;
            out += " literal ";
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

// A run of letters, digits and underscores is one token, and every other non-space character is a
// token of its own. So "::" becomes two ":" tokens and ">>" two ">" tokens, which the later checks
// rely on.
std::vector<std::string> tokens_of(const std::string& code) {
    std::vector<std::string> tokens;
    for (size_t i = 0; i < code.size();) {
        if (std::isspace(static_cast<unsigned char>(code[i]))) {
            ++i;
        } else if (is_word_char(code[i])) {
            size_t start = i;
            while (i < code.size() && is_word_char(code[i])) ++i;
            tokens.push_back(code.substr(start, i - start));
        } else {
            tokens.push_back(std::string(1, code[i++]));
        }
    }
    return tokens;
}

// Needs a leading letter or underscore and refuses the listed keywords. This keeps "void" in "void
// (*p)" or "sizeof" in "sizeof(" from being taken as a function name.
bool is_identifier(const std::string& t) {
    static const std::set<std::string> not_names = {
        "void",     "bool",    "char",     "int",      "short",    "long",     "unsigned", "signed",
        "float",    "double",  "auto",     "const",    "volatile", "sizeof",   "alignof",  "alignas",
        "decltype", "noexcept", "operator", "return",  "static_assert", "__attribute__", "requires",
    };
    return !t.empty() && (std::isalpha(static_cast<unsigned char>(t[0])) || t[0] == '_') && !not_names.count(t);
}

// A declaration's tokens (at namespace scope, up to its ';' or its body) without the
// attributes, template heads and alignment before or inside it.
std::vector<std::string> without_decorations(const std::vector<std::string>& d) {
    std::vector<std::string> out;
    for (size_t i = 0; i < d.size(); ++i) {
        // Drops a [[...]] attribute with any brackets nested in it. The inner loop stops on the
        // ']' that brings the depth back to zero, and the outer ++i steps past it. A single '[',
        // as in memory[64], is kept.
        if (d[i] == "[" && i + 1 < d.size() && d[i + 1] == "[") {
            int depth = 0;
            for (; i < d.size(); ++i) {
                if (d[i] == "[") ++depth;
                if (d[i] == "]" && --depth == 0) break;
            }
            continue;
        }
        // Drops a template head. Because ">>" is two tokens, a nested closing such as "<T<int>>"
        // still counts down correctly.
        if (d[i] == "template" && i + 1 < d.size() && d[i + 1] == "<") {
            int depth = 0;
            for (++i; i < d.size(); ++i) {
                if (d[i] == "<") ++depth;
                if (d[i] == ">" && --depth == 0) break;
            }
            continue;
        }
        // Drops alignas(...) and __attribute__((...)) together with all their parentheses.
        if ((d[i] == "alignas" || d[i] == "__attribute__") && i + 1 < d.size() && d[i + 1] == "(") {
            int depth = 0;
            for (++i; i < d.size(); ++i) {
                if (d[i] == "(") ++depth;
                if (d[i] == ")" && --depth == 0) break;
            }
            continue;
        }
        out.push_back(d[i]);
    }
    return out;
}

// The name of the function a declaration declares, or "" when it declares none (a type,
// a variable, an alias, a function pointer, an operator, a member defined outside its
// class).
std::string function_declared(const std::vector<std::string>& declaration) {
    std::vector<std::string> d = without_decorations(declaration);
    if (d.empty()) return "";
    // Declarations that start with these words never declare a function here, even when they
    // contain parentheses.
    static const std::set<std::string> no_function = {"using", "typedef", "static_assert", "friend", "namespace"};
    if (no_function.count(d[0])) return "";
    // The first '(' after the decorations are gone. A declaration without one, or starting with
    // one, declares no function.
    auto paren = std::find(d.begin(), d.end(), "(");
    if (paren == d.begin() || paren == d.end()) return "";
    // An '=' before the parenthesis means an initialised variable, as in "constexpr int limit =
    // sizeof(Record)". It also refuses operator==, whose '=' tokens come before its '('.
    if (std::find(d.begin(), paren, "=") != paren) return "";
    const std::string& name = *(paren - 1);
    // The word before '(' must be a name. In "extern void (*function_pointer)(int)" that word is
    // "void", so function pointers are refused.
    if (!is_identifier(name)) return "";
    if (paren - d.begin() >= 2) {
        const std::string& before = *(paren - 2);
        // Refuses named operators such as "operator new", qualified member definitions such as
        // Record::member (the second ':' of "::"), and destructors.
        if (before == "operator" || before == ":" || before == "~") return "";
    }
    return name;
}

// Every function a header's text declares or defines at namespace scope.
std::vector<std::string> functions_of(const std::string& text) {
    std::vector<std::string> tokens = tokens_of(code_of(text));
    std::vector<std::string> found;
    std::vector<std::string> declaration;
    // Counts the namespace and extern blocks that are open. Any '}' that reaches the loop closes
    // one of them, because bodies and initialisers are skipped whole below.
    int namespaces = 0;
    // Keeps the order of first appearance and drops repeats, so a function declared and later
    // defined is listed once.
    auto record = [&](const std::string& name) {
        if (!name.empty() && std::find(found.begin(), found.end(), name) == found.end()) found.push_back(name);
    };
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        if (t == ";") {
            record(function_declared(declaration));
            declaration.clear();
        } else if (t == "}") {
            if (namespaces > 0) --namespaces;
            declaration.clear();
        } else if (t == "{") {
            std::vector<std::string> d = without_decorations(declaration);
            // A namespace, an inline namespace, or an extern "C" block (seen as extern and the
            // literal placeholder) is scanned as namespace scope. That is how inside_namespace and
            // c_linkage are found.
            bool opens_namespace = (!d.empty() && (d[0] == "namespace" || (d[0] == "inline" && d.size() > 1 &&
                                                                           d[1] == "namespace"))) ||
                                   (d.size() == 2 && d[0] == "extern" && d[1] == "literal");
            if (opens_namespace) {
                ++namespaces;
                declaration.clear();
                continue;
            }
            // A body or an initialiser: skipped whole. A function's body ends its
            // definition; after anything else the declaration goes on to its ';'.
            int depth = 0;
            for (; i < tokens.size(); ++i) {
                if (tokens[i] == "{") ++depth;
                if (tokens[i] == "}" && --depth == 0) break;
            }
            std::string name = function_declared(declaration);
            if (!name.empty()) {
                record(name);
                declaration.clear();
            } else {
                // The placeholder keeps the declaration open, so a struct, an enum or a braced
                // initialiser ends at its ';' without yielding a name, and a '(' inside the
                // skipped braces is never seen.
                declaration.push_back("{}");
            }
        } else {
            declaration.push_back(t);
        }
    }
    return found;
}

std::string read_file(const fs::path& path) {
    // Read in binary so the text is kept byte for byte. A missing docs/language.md gives text with
    // no heading, which the main test reports as the missing section.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Header (relative path) to its functions, for every header of the runtime.
std::map<std::string, std::vector<std::string>> runtime_functions() {
    // Every .h file under runtime/, at any depth. generic_string gives forward slashes on every
    // platform, so the prefixes above match, and the map keeps the report of missing functions
    // sorted by path.
    std::map<std::string, std::vector<std::string>> out;
    for (const auto& entry : fs::recursive_directory_iterator(source_dir / "runtime")) {
        if (entry.path().extension() != ".h") continue;
        std::string relative = fs::relative(entry.path(), source_dir).generic_string();
        out[relative] = functions_of(read_file(entry.path()));
    }
    return out;
}

// ---------------------------------------------------------------- the table

// The backticked words of a text that are identifiers (paths and code are left out).
std::vector<std::string> backticked_names(const std::string& text) {
    std::vector<std::string> names;
    for (size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open + 1)) {
        size_t close = text.find('`', open + 1);
        if (close == std::string::npos) break;
        std::string word = text.substr(open + 1, close - open - 1);
        // Only words made wholly of word characters and not starting with a digit count. So
        // `MID$(s, start)`, `runtime/strings/x.h` and empty pairs of backticks are left out.
        bool name = !word.empty() && !std::isdigit(static_cast<unsigned char>(word[0])) &&
                    std::all_of(word.begin(), word.end(), is_word_char);
        if (name) names.push_back(word);
        // Moving on from the closing backtick keeps it from being taken as the opening of the next
        // word.
        open = close;
    }
    return names;
}

struct TableNames {
    std::set<std::string> with_form;  // in the first cell of a row
    std::set<std::string> machinery;  // in a paragraph of the runtime's own machinery
    // Set once the exact heading of the operations section has been seen anywhere in the document.
    bool section_found = false;
};

TableNames table_names(const std::string& document) {
    TableNames out;
    std::istringstream in(document);
    std::string line;
    bool inside = false, in_machinery = false;
    const std::string machinery_start = "The runtime's own machinery";
    while (std::getline(in, line)) {
        // Any "## " heading closes the current section, and only the exact heading opens it, so a
        // machinery paragraph after the next heading is ignored. A one-hash title is not a "## "
        // line and changes nothing.
        if (line.rfind("## ", 0) == 0) {
            inside = line == "## The runtime's operations";
            out.section_found = out.section_found || inside;
            in_machinery = false;
            continue;
        }
        if (!inside) continue;
        // A blank line ends a machinery paragraph. Its later lines count until then, which is why
        // string_free on the second line is taken.
        if (line.find_first_not_of(" \t") == std::string::npos) {
            in_machinery = false;
            continue;
        }
        if (line.rfind(machinery_start, 0) == 0) in_machinery = true;
        if (in_machinery) {
            for (const std::string& n : backticked_names(line)) out.machinery.insert(n);
        } else if (line[0] == '|') {
            size_t second = line.find('|', 1);
            for (const std::string& n : backticked_names(line.substr(1, second == std::string::npos ? std::string::npos
                                                                                                        : second - 1))) {
                out.with_form.insert(n);
            }
        }
    }
    return out;
}

// ---------------------------------------------------------------- the checks

TEST(OperationTable, HeaderFunctionsAreFoundWhereverTheyStand) {
    // One case per line: macros with continued lines, members, variables, aliases, function
    // pointers, asserts, operators and an out-of-class member definition must give nothing.
    // Attributed, template, inline and constexpr functions, and those inside namespace and extern
    // blocks, must be found. Comments and literals hide parentheses.
    const std::string header = R"header(#pragma once
#define TWICE(x) \
    ((x) * 2)
#include <atomic>
struct BasicString;  // a forward declaration
namespace detail { int inside_namespace(int a); }
extern "C" { void c_linkage(); }
struct Record {
    int member(int x);          // members are not counted
    void (*hook)(int) = nullptr;
    static int helper() { return 1; }
};
enum : int { first = 1 };
using Callback = void (*)(int);
extern void (*function_pointer)(int);
extern std::atomic<bool> flag;
constexpr int limit = sizeof(Record);
constexpr unsigned long long top = (unsigned long long){1} << 40;
alignas(16) extern unsigned char memory[64];
const char* const names[] = {"a(", "b"};
static_assert(sizeof(Record) > 0, "not empty");
[[noreturn]] void ends(); /* (a comment) */
[[gnu::cold]] void cold_path();
int plain(int a, const char* b = "(x)");
std::vector<std::pair<int, int>> pairs_of(const std::string& s);
template <class T>
inline T twice(T x) { if (x) { return x + x; } return x; }
template <LiteralText text> inline constinit BasicString constant_of{nullptr};
inline bool defined_inline() { return true; }
constexpr int code_of(int e) { return e; }
bool operator==(const Record& a, const Record& b);
int Record::member(int x) { return x; }
)header";
    // Listed in order of appearance. Record::member, helper, operator== and the function pointers
    // are absent.
    std::vector<std::string> expected = {"inside_namespace", "c_linkage", "ends",        "cold_path",
                                         "plain",            "pairs_of",  "twice",       "defined_inline",
                                         "code_of"};
    EXPECT_EQ(functions_of(header), expected);
}

TEST(OperationTable, TableNamesComeFromFirstCellsAndMachineryParagraphs) {
    // Checks that rows before the section, a line starting "* ", second cells, later paragraphs
    // and machinery after the next heading contribute nothing.
    const std::string document = R"doc(# Title
| `not_in_section` | x |
## The runtime's operations
* A row `` | `operation` | BASIC form | `` in the text is no row.
| operation | BASIC form |
|---|---|
| `string_mid`, `string_left` | `MID$(s, start)` and `LEFT$` with `runtime_word` |
The runtime's own machinery in `runtime/strings/x.h`: `string_new` (made for
every variable), `string_free`.

Another paragraph `not_machinery`.
## Next section
The runtime's own machinery in `runtime/a.h`: `after_the_section`.
)doc";
    TableNames names = table_names(document);
    EXPECT_TRUE(names.section_found);
    EXPECT_EQ(names.with_form, (std::set<std::string>{"string_mid", "string_left"}));
    EXPECT_EQ(names.machinery, (std::set<std::string>{"string_new", "string_free"}));
}

TEST(OperationTable, EveryRuntimeFunctionHasItsRowAndEveryRowItsFunction) {
    TableNames names = table_names(read_file(source_dir / "docs/language.md"));
    ASSERT_TRUE(names.section_found) << "docs/language.md has no section \"## The runtime's operations\"";
    std::map<std::string, std::vector<std::string>> headers = runtime_functions();
    ASSERT_FALSE(headers.empty());

    // Gathers the functions of every header, whether or not it must be in the table, so the check
    // of unknown names covers the whole runtime.
    std::set<std::string> declared;
    std::string missing;
    for (const auto& [header, functions] : headers) {
        for (const std::string& f : functions) {
            declared.insert(f);
            bool listed = names.with_form.count(f) || names.machinery.count(f);
            // Exempt headers may leave their functions out of the table, but their functions still
            // count as declared.
            if (!listed && must_be_in_the_table(header)) missing += "  " + header + ": " + f + "\n";
        }
    }
    EXPECT_EQ(missing, "") << "functions of the runtime's headers missing from the table of docs/language.md:\n"
                           << missing;

    std::string unknown;
    // Every name the table writes, in either part, must be a function of some runtime header.
    for (const std::set<std::string>* set : {&names.with_form, &names.machinery}) {
        for (const std::string& n : *set) {
            if (!declared.count(n)) unknown += "  " + n + "\n";
        }
    }
    EXPECT_EQ(unknown, "") << "names in the table of docs/language.md that no runtime header declares:\n" << unknown;

    std::string twice;
    // A function is listed either with a BASIC form or as machinery, never in both places.
    for (const std::string& n : names.with_form) {
        if (names.machinery.count(n)) twice += "  " + n + "\n";
    }
    EXPECT_EQ(twice, "") << "functions both with a BASIC form and in a list of the runtime's own machinery:\n" << twice;
}

}  // namespace
