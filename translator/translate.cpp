/*
 * Turns one source file into C++ by scanning, parsing, checking and emitting in turn, with all
 * stages writing into one Diagnostics object. Emission runs only when that object holds nothing.
 * The batch form gives each file an entry name taken from its file name and refuses duplicate
 * names. It then concatenates the programs and appends a main() that picks one of them at run
 * time. If any file fails, the batch returns the combined diagnostics with no C++ at all.
 */
#include "translator/translate.h"

#include <set>

#include "translator/checks.h"
#include "translator/parser.h"
#include "translator/scanner.h"

Translation translate_source(const SourceFile& file, const EmitOptions& options) {
    Translation t;
    Diagnostics diagnostics;
    std::vector<Token> tokens = scan(file, diagnostics);
    Program program = parse(file, tokens, diagnostics);
    Analysis analysis;
    // The checks run even after syntax errors, so that one run reports every error.
    check_program(program, analysis, diagnostics);
    if (diagnostics.any()) {
        t.diagnostics = format_diagnostics(file, diagnostics);
        // error_count counts only the errors list, although any recorded diagnostic stops
        // emission.
        t.error_count = static_cast<int>(diagnostics.errors.size());
        return t;
    }
    t.cpp = emit_program(program, analysis, file, options);
    t.ok = true;
    return t;
}

std::string entry_name_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    // The test dot > 0 keeps a name that starts with a dot whole, so ".bas" stays ".bas" and then
    // becomes "_bas".
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    // Each byte outside ASCII letters and digits becomes '_', so "dir/my-game.v1.bas" gives
    // "my-game.v1" and then "my_game_v1".
    for (char& c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!ok) c = '_';
    }
    // The name is empty only for a path ending in '/'.
    return name.empty() ? "program" : name;
}

Translation translate_batch(const std::vector<SourceFile>& files, bool console) {
    Translation all;
    all.ok = true;
    std::string entries;
    std::set<std::string> names;
    for (const SourceFile& f : files) {
        EmitOptions options;
        options.console = console;
        options.entry = entry_name_of(f.name);
        // A file whose entry name is already taken is reported and skipped without being
        // translated, and the earlier file keeps the name.
        if (!names.insert(options.entry).second) {
            all.ok = false;
            all.diagnostics += f.name + ": error: another program of the batch has the entry name " + options.entry + "\n";
            ++all.error_count;
            continue;
        }
        Translation t = translate_source(f, options);
        if (!t.ok) {
            all.ok = false;
            all.diagnostics += t.diagnostics;
            all.error_count += t.error_count;
            continue;
        }
        all.cpp += t.cpp + "\n";
        // Only files that translated add a row to the table of the generated main().
        entries += "        {\"" + options.entry + "\", varno_program_" + options.entry + "::entry},\n";
    }
    if (!all.ok) {
        // The C++ of programs that did translate is dropped, so a failed batch never carries
        // partial output.
        all.cpp.clear();
        return all;
    }
    all.cpp += "#include <cstdio>\n#include <cstdlib>\n#include <cstring>\n\n";
    all.cpp += "int main(int argc, char** argv) {\n";
    all.cpp += "    struct Entry { const char* name; int (*run)(int, char**); };\n";
    all.cpp += "    static const Entry entries[] = {\n" + entries + "    };\n";
    all.cpp += "    const char* wanted = std::getenv(\"VARNO_BATCH_PROGRAM\");\n";
    all.cpp += "    for (const Entry& e : entries) {\n";
    // An unset variable matches no entry, so main() falls through to the message and exit code 2.
    all.cpp += "        if (wanted && std::strcmp(wanted, e.name) == 0) return e.run(argc, argv);\n";
    all.cpp += "    }\n";
    all.cpp += "    std::fprintf(stderr, \"no program named by VARNO_BATCH_PROGRAM\\n\");\n";
    all.cpp += "    return 2;\n";
    all.cpp += "}\n";
    return all;
}
