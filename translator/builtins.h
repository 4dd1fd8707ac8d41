#pragma once
// The built-in functions: how many arguments each takes, of which kind, and the type
// of its result. The checks use the table to type calls; the emitter to write them.

#include <cstdint>

#include "translator/keywords.h"
#include "translator/types.h"

enum class ArgKind : uint8_t {
    number,
    string,
    array,   // an array name (LBOUND, UBOUND)
    any,     // a number or a string (STRING$'s second argument, ENVIRON$)
};

// How the result type follows from the arguments.
enum class ResultRule : uint8_t {
    fixed,          // always `result`
    same,           // the type of the first argument (ABS, INT, FIX)
    floating,       // SINGLE, or DOUBLE/PRECISE for a wide argument (SIN, SQR, ...)
};

struct BuiltinInfo {
    Keyword keyword;
    int8_t min_args;
    int8_t max_args;
    ArgKind args[3];
    BasicType result;
    ResultRule rule;
};

// The entry of a built-in function, or null for a keyword that is not one.
const BuiltinInfo* find_builtin(Keyword k);

// The floating type a math function works in for an argument of type t.
BasicType floating_type_for(BasicType t);
