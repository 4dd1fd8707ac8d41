/*
 * Reads a table file line by line into cases. A "=== " line opens a case and makes its program the
 * current section. A "--- " line switches the current section, sets the exit code, or trims the
 * last line end. Every other line is appended with "\n" to the current section. Lines before the
 * first case are dropped, and an unreadable file or unknown section yields only a
 * "malformed_table" case.
 */
#include "program_table.h"

#include <fstream>

std::vector<ProgramCase> read_program_table(const std::string& path) {
    std::vector<ProgramCase> cases;
    std::ifstream in(path);
    if (!in) return {{"malformed_table", path, 0, "cannot read " + path, "", "", "", 0}};
    std::string line;
    // Points into cases.back(), or into a file entry of it. It is set again after every push_back
    // and emplace_back, because growing a vector can move what it held.
    std::string* section = nullptr;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("=== ", 0) == 0) {
            ProgramCase c;
            c.name = line.substr(4);
            c.file = path;
            c.line = number;
            cases.push_back(c);
            section = &cases.back().program;
            continue;
        }
        if (cases.empty()) continue;
        ProgramCase& c = cases.back();
        if (line.rfind("--- ", 0) == 0) {
            std::string what = line.substr(4);
            if (what == "input") section = &c.input;
            else if (what == "output") section = &c.output;
            else if (what == "error") section = &c.error;
            else if (what == "no line end") {
                if (section && !section->empty() && section->back() == '\n') section->pop_back();
                section = nullptr;
            } else if (what.rfind("file ", 0) == 0) {
                c.files.emplace_back(what.substr(5), "");
                section = &c.files.back().second;
            } else if (what.rfind("exit ", 0) == 0) {
                c.exit_code = std::stoi(what.substr(5));
                section = nullptr;
            } else {
                return {{"malformed_table", path, number, "unknown section '" + what + "'", "", "", "", 0}};
            }
            continue;
        }
        if (section) *section += line + "\n";
    }
    return cases;
}
