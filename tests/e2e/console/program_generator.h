#pragma once
// Random well-typed BASIC programs: every type of the language (the suffix types and the
// AS types), expressions of each, nested blocks, loops with bounded counts, GOSUBs,
// arrays with subscripts inside their bounds, string functions, DATA, INPUT and PRINT;
// SUBs and FUNCTIONs with BYVAL and by-reference parameters, locals, shared variables and
// recursion to a bounded depth; TYPEs with fixed-length string fields, record variables,
// arrays of records and records as parameters; error traps (a module handler and handlers
// of procedures) that resume after statements raising overflows, subscripts out of range
// and divisions by zero.
// The generator keeps the range of every value it writes, so that integers stay far from
// their types' limits, divisors are never 0 and subscripts are in range: a program runs
// to its end, where it prints "end of program". The same seed gives the same program.

#include <cstdint>
#include <string>

struct GeneratedProgram {
    std::string text;   // the program, each line ending with "\n"
    std::string input;  // the lines its INPUT and LINE INPUT statements read
    int line_count = 0;
};

// A program of about `lines` lines (at least about 30) from the seed.
GeneratedProgram generate_program(uint64_t seed, int lines);

// What a generated program prints last when it ran to its end.
inline constexpr const char* generated_program_end_marker = "end of program";
