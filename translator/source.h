#pragma once
// A source file as the translator reads it, and the errors found in it. Every stage
// reports into one Diagnostics and goes on; the driver prints them all at the end as
//     FILE:LINE:COLUMN: error: MESSAGE
//     the source line
//          ^

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct SourcePosition {
    int32_t line = 0;    // 1-based
    int32_t column = 0;  // 1-based, in characters
    int32_t offset = 0;  // byte offset of the position in the source text
};

struct SourceFile {
    std::string name;              // as given on the command line
    std::string text;              // the bytes of the file, line ends included
    std::vector<int32_t> line_starts;  // byte offset of each line's first character
    bool utf8 = true;              // the whole file is valid UTF-8
};

// Reads the bytes into a SourceFile: the line table and the encoding. A file that is
// valid UTF-8 is read as UTF-8 (string literals are turned into code page 437); any
// other file is taken as code page 437 bytes as they are.
SourceFile make_source(std::string name, std::string text);
// The text of line n (1-based) without its line end.
std::string_view source_line(const SourceFile& file, int32_t line);

struct Diagnostic {
    SourcePosition at;
    std::string message;
};

struct Diagnostics {
    std::vector<Diagnostic> errors;
    void error(SourcePosition at, std::string message) { errors.push_back({at, std::move(message)}); }
    bool any() const { return !errors.empty(); }
};

// One error as the user sees it: the located message, the source line, the caret.
std::string format_diagnostic(const SourceFile& file, const Diagnostic& d);
// Every error, sorted by position, each once.
std::string format_diagnostics(const SourceFile& file, const Diagnostics& diagnostics);

// True when the bytes are well-formed UTF-8.
bool valid_utf8(std::string_view bytes);
// Code page 437 bytes of a UTF-8 text: every character with a code page 437 form becomes
// its byte (bytes 1-31 and 127 also stand for the screen's glyphs), any other becomes "?".
std::string utf8_to_cp437(std::string_view text);
