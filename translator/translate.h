#pragma once
// The whole translation of one source file: scan, parse, check, emit.

#include <string>

#include "translator/emitter.h"
#include "translator/source.h"

struct Translation {
    bool ok = false;
    std::string cpp;          // the generated program when ok
    std::string diagnostics;  // every error, formatted, when not ok
    int error_count = 0;
};

Translation translate_source(const SourceFile& file, const EmitOptions& options);

// The name a program gets as an entry of a batch: its file name without folder and
// extension, with every character that C++ names cannot hold made "_".
std::string entry_name_of(const std::string& path);
// One C++ file holding several translated programs and a main() that runs the one named
// by the environment variable VARNO_BATCH_PROGRAM (its entry name).
Translation translate_batch(const std::vector<SourceFile>& files, bool console);
