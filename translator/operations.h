#pragma once
// The runtime's statements and functions beyond the language core, each area of the
// runtime (graphics, files, ...) in a file of its own (statements_AREA.cpp) with a table
// of what it adds. Three kinds:
//
// * Statements of the language family with a syntax of their own (PSET, LINE, OPEN),
//   written as a pattern that the parser and the checks follow:
//     n  a number      s  a string      x  a number or a string
//     v  a variable, array element or field (something to store into)
//     a  a whole array, written name or name()
//     e  a numeric array, or an element of one where its data starts: name, name() or
//        name(subscripts)
//     #  an optional '#' (before a file number)
//     ( ) , - ; = *  that punctuation
//     WORD   that reserved word       @WORD  that plain word ("B", "BF")
//     [ ... ]  an optional part       { A | B | ... }  one of the parts
//   Every n, s, x, v, a and e fills the next slot of Stmt::args (null when left out); every
//   optional part and every choice takes the next bit of Stmt::flags, in the order they
//   stand in the pattern, set when the part was written.
// * Functions of the language family (POINT, EOF, PEEK, ...): reserved words with an
//   argument list, like the core's built-in functions.
// * This project's own statements and functions for what the runtime adds (images,
//   fonts, the clipboard, ...): not reserved words but a library of procedures, called
//   like a program's own SUB and FUNCTION (a program's own procedure of the same name
//   wins).

#include <cstdint>
#include <string>
#include <vector>

#include "translator/builtins.h"
#include "translator/keywords.h"
#include "translator/tree.h"

struct Emitter;

struct StatementForm {
    Keyword keyword;
    const char* pattern;
    void (*emit)(Emitter& e, const Stmt& s);
};

struct FunctionForm {
    BuiltinInfo info;
    std::string (*emit)(Emitter& e, const Expr& call);
};

constexpr int library_argument_limit = 8;

struct LibraryProcedure {
    const char* name;     // as called, in capitals, with its suffix ("CLIPBOARD$")
    bool function;        // FUNCTION (a value) or SUB (a statement)
    BasicType result;     // a FUNCTION's type
    int8_t min_args;
    int8_t max_args;
    ArgKind args[library_argument_limit];
    // The C++ of a call; for a SUB the whole statement without its ";".
    std::string (*emit)(Emitter& e, const std::vector<ExprPtr>& args);
};

// The statement, function or library procedure of that keyword or name, or null.
const StatementForm* find_statement_form(Keyword k);
const FunctionForm* find_function_form(Keyword k);
const LibraryProcedure* find_library_procedure(const std::string& name_with_suffix);
// A name may stand for a SUB that sets something and a FUNCTION that reads it: the one of
// the kind asked for, else the other.
const LibraryProcedure* find_library_procedure(const std::string& name_with_suffix, bool function);

// The kinds of a pattern's slots, in order ('n', 's', 'x', 'v', 'a').
std::vector<char> pattern_slots(const char* pattern);

// Every statement form, function form and library procedure (for the reference's table
// and its test).
std::vector<const StatementForm*> all_statement_forms();
std::vector<const FunctionForm*> all_function_forms();
std::vector<const LibraryProcedure*> all_library_procedures();

// The tables of each area, in its own file.
struct OperationArea {
    const StatementForm* statements;
    size_t statement_count;
    const FunctionForm* functions;
    size_t function_count;
    const LibraryProcedure* procedures;
    size_t procedure_count;
};
extern const OperationArea screen_operations;
extern const OperationArea graphics_operations;
extern const OperationArea display_operations;

// Graphics GET and PUT share their keywords with the file statements' GET and PUT (record
// I/O): the file statements' form of each keyword holds one of these pieces as an
// alternative and, when it was the one written, calls the emit function below, which
// finds its slots and bits wherever the piece stands in the form's pattern.
//   GET [STEP] (x1, y1) - [STEP] (x2, y2), array [, fill]
//   PUT [STEP] (x, y), array [, [PSET | PRESET | AND | OR | XOR] [, [transparent] [, PARTIAL]]]
#define GRAPHICS_GET_PATTERN "[STEP] ( n , n ) - [STEP] ( n , n ) , e [, n]"
#define GRAPHICS_PUT_PATTERN "[STEP] ( n , n ) , e [, [{PSET | PRESET | AND | OR | XOR}] [, [n] [, @PARTIAL]]]"
void emit_graphics_get(Emitter& e, const Stmt& s);
void emit_graphics_put(Emitter& e, const Stmt& s);
// GET and PUT of graphics alone, until the file statements' forms of both keywords take
// the graphics pieces in: last among the areas, so that those forms win once they exist.
extern const OperationArea interim_get_put_operations;
extern const OperationArea system_operations;

// Why a reserved word of the language family is not translated, for its error message;
// null for a word without a reason of its own ("not available in this version").
const char* unavailable_reason(Keyword k);
