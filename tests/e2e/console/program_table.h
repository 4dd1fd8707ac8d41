#pragma once
// Tables of whole BASIC programs with what they read and what they must print. A table
// file holds cases; each starts with "=== name" and its program, then optional sections:
//     --- input        the lines the program reads from standard input
//     --- output       exactly what it writes to standard output
//     --- error        exactly what it writes to standard error
//     --- exit N       its exit code (0 when not given)
//     --- file NAME    exactly what the file NAME holds in the program's folder after the
//                      run; each line of the section is a line of the file ended by CR LF,
//                      the line end PRINT # and WRITE # write
//     --- no line end  the section before it ends without a line end
// Lines starting with "#" before the first case are comments.

#include <string>
#include <utility>
#include <vector>

struct ProgramCase {
    std::string name;    // also the program's entry name: letters, digits and "_"
    std::string file;    // the table it comes from
    int line = 0;        // where the case starts in it
    std::string program;
    std::string input;
    std::string output;
    std::string error;
    int exit_code = 0;
    std::vector<std::pair<std::string, std::string>> files;  // name, contents (lines end in "\n")
};

// The cases of a table file; a malformed table gives a case named "malformed_table"
// whose program is the reason.
std::vector<ProgramCase> read_program_table(const std::string& path);
