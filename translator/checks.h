#pragma once
// The checks: every name is resolved to what it stands for (a variable, an array, a
// constant, a DEF FN function), every expression gets its type, and every label, block
// and type rule of the language is verified. Errors go to the diagnostics; the tree is
// annotated in place for the emitter.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "translator/source.h"
#include "translator/tree.h"

// The value of a constant expression.
struct ConstantValue {
    BasicType type = BasicType::none;
    long double number = 0;  // every numeric value, exactly for the floating types
    int64_t integer = 0;     // signed integer types
    uint64_t natural = 0;    // unsigned integer types
    std::string text;        // strings
};

enum class SymbolKind : uint8_t {
    variable,
    array,
    constant,
    function,   // DEF FN
    parameter,  // a parameter of a DEF FN, SUB or FUNCTION
    procedure,  // SUB or FUNCTION
    library,    // a procedure of the runtime's library
};

struct LibraryProcedure;

struct Symbol {
    SymbolKind kind = SymbolKind::variable;
    std::string name;      // as first written, with its suffix
    std::string cpp;       // the name in the generated program
    BasicType type = BasicType::none;
    int32_t fixed_length = 0;  // STRING * n
    int32_t dimensions = 0;    // arrays: the number of subscripts
    ConstantValue value;       // constants
    Stmt* definition = nullptr;            // functions and procedures
    std::vector<Symbol*> parameters;       // functions and procedures
    int32_t scope = 0;                     // the procedure or DEF FN that holds it, 0 for the module
    const RecordType* record = nullptr;    // the TYPE of a record
    std::string bare;                      // parameters: the name without suffix, lower case
    bool declared_as = false;              // parameters: typed by an AS clause
    bool by_value = false;                 // parameters: BYVAL (DEF FN parameters always)
    bool array_parameter = false;          // parameters: a()
    bool is_static = false;                // a procedure's variable that keeps its value between calls
    bool is_function = false;              // procedures: FUNCTION rather than SUB
    const LibraryProcedure* library = nullptr;  // library procedures
};

// Where each label stands: its statement and the DEF FN it is in (0 for the main
// program), and the labels that are jumped to.
struct LabelInfo {
    Stmt* statement = nullptr;
    int32_t scope = 0;
    bool used = false;
};

struct Analysis {
    std::deque<Symbol> symbols;          // owns every symbol
    std::vector<Symbol*> variables;      // scalars, in order of first appearance
    std::vector<Symbol*> arrays;
    std::vector<Symbol*> functions;      // DEF FN
    std::vector<Symbol*> procedures;     // SUB and FUNCTION, in order of first mention
    std::deque<RecordType> records;      // owns every TYPE
    std::vector<const RecordType*> record_order;  // TYPEs in the order they are defined
    std::map<std::string, LabelInfo> labels;
    std::map<std::string, int32_t> event_labels;  // ON ... GOSUB labels and their handler numbers
    bool uses_gosub = false;
    bool uses_data = false;
    bool uses_error_traps = false;
};

// Checks the program; true when no error was found.
bool check_program(Program& program, Analysis& analysis, Diagnostics& diagnostics);

// The constant value of an expression made only of literals, constants and operators;
// false when it is not constant, or when its arithmetic fails (then `why` says how:
// "overflow", "division by zero").
bool fold_constant(const Expr& e, ConstantValue& value, std::string* why = nullptr);
// A numeric constant as a value of another numeric type; false when it does not fit.
bool convert_constant(const ConstantValue& value, BasicType type, ConstantValue& out);
