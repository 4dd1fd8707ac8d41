#pragma once
// The C++ emitter: a checked syntax tree to the C++ of a program on the runtime. Each
// BASIC statement becomes its runtime calls under a comment with its line and text,
// followed by its statement frame.

#include <string>

#include "translator/checks.h"
#include "translator/source.h"
#include "translator/tree.h"

struct EmitOptions {
    bool console = false;     // a console program: standard input and output, no window
    std::string entry;        // non-empty: no main(); the program's entry function is
                              // varno_entry_<entry>(argc, argv), for several programs in
                              // one executable
};

std::string emit_program(const Program& program, const Analysis& analysis, const SourceFile& file,
                         const EmitOptions& options);

// A C++ string literal holding exactly these bytes.
std::string cpp_string_literal(const std::string& bytes);
