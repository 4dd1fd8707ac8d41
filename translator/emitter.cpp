/*
 * Writes C++ source text: it turns bytes into a C++ string literal, and it hands a checked program
 * to an Emitter whose run produces the whole translated file.
 */
#include "translator/emitter.h"

#include "translator/emitter_internal.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "translator/builtins.h"

std::string cpp_string_literal(const std::string& bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c == '?') {
            // Never the start of a trigraph.
            out += "\\?";
        } else if (c >= 32 && c < 127) {
            out.push_back(static_cast<char>(c));
        } else {
            char octal[8];
            // Always three digits: an octal escape ends after three, so byte 7 followed by '1'
            // becomes \0071 and the digit is not taken into the escape.
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        }
    }
    return out + "\"";
}


std::string emit_program(const Program& program, const Analysis& analysis, const SourceFile& file,
                         const EmitOptions& options) {
    // The Emitter keeps references to its arguments, so it lives only for this call.
    Emitter e{program, analysis, file, options};
    return e.run();
}
