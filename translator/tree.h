#pragma once
// The syntax tree: plain structs made by the parser and annotated by the checks (types
// of expressions, the symbols that names stand for). Statements of a block are kept in
// order; labels and line numbers are statements of their own, so that a GOTO may jump
// into the middle of any block as the language allows.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "translator/keywords.h"
#include "translator/scanner.h"
#include "translator/source.h"
#include "translator/types.h"

struct Symbol;
struct StatementForm;

enum class ExprKind : uint8_t {
    number,
    string_literal,
    name,     // a variable, a constant or a function without arguments
    call,     // name(arguments): an array element or a function call
    builtin,  // a built-in function
    unary,
    binary,
    field,    // args[0].field of a record
};

enum class Operator : uint8_t {
    none,
    add,
    subtract,
    multiply,
    divide,
    int_divide,
    modulo,
    power,
    equal,
    not_equal,
    less,
    greater,
    less_equal,
    greater_equal,
    and_,
    or_,
    xor_,
    eqv,
    imp,
    not_,
    negate,
};
const char* operator_text(Operator op);
bool is_relation(Operator op);

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

struct Expr {
    ExprKind kind = ExprKind::number;
    SourcePosition at;
    BasicType type = BasicType::none;  // the checks fill it in
    NumberLiteral number;
    std::string text;  // string literal bytes, or the name
    char suffix = 0;
    Keyword keyword = Keyword::none;  // builtin
    Operator op = Operator::none;
    std::vector<ExprPtr> args;  // operands, arguments or subscripts
    bool missing = false;       // an argument left out ("LOCATE , 5")
    bool parenthesized = false; // written in parentheses: a copy even where a variable could be passed
    Symbol* symbol = nullptr;   // what the name stands for (checks)
    const RecordType* record = nullptr;  // the record type of a record value (checks)
    int32_t height = 1;         // levels of operators and calls from here down (the parser bounds it)
};

ExprPtr make_expr(ExprKind kind, SourcePosition at);

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

enum class StmtKind : uint8_t {
    label,        // a line number or name: that ends with ':'
    assign,       // [LET] target = value
    mid_assign,   // MID$(target, start[, count]) = value
    print,
    input,
    line_input,
    cls,
    locate,
    color,
    width,
    beep,
    swap,
    data,
    read,
    restore,
    randomize,
    sleep,
    caption,
    def_fn,       // single-line or block DEF FN
    exit_def,
    goto_,
    gosub,
    return_,
    on_goto,
    on_gosub,
    if_,          // IF with THEN and ELSE branches, block or single-line
    for_,
    while_,
    do_,
    exit_for,
    exit_do,
    select,
    end,
    stop,
    system,
    dim,
    redim,
    erase,
    option_base,
    deftype,
    const_,
    nothing,      // a statement with a frame and no work of its own (a DIM made at start)
    sub_def,      // SUB ... END SUB
    function_def, // FUNCTION ... END FUNCTION
    declare,      // DECLARE SUB / FUNCTION
    call,         // CALL name(args), or name args
    exit_sub,
    exit_function,
    shared,       // SHARED names, inside a procedure
    static_,      // STATIC names, inside a procedure
    type_def,     // TYPE ... END TYPE (fields in declarations)
    on_error,     // ON ERROR GOTO label, or GOTO 0 (no label)
    resume,       // RESUME, RESUME NEXT (keyword next), RESUME label
    error_stmt,   // ERROR n
    on_event,     // ON TIMER(n) GOSUB label, ON KEY(n) GOSUB label (keyword timer or key)
    event_switch, // TIMER ON|OFF|STOP, KEY(n) ON|OFF|STOP (text: "ON", "OFF" or "STOP")
    key_text,     // KEY n, text
    runtime,      // a statement of the runtime's with a syntax of its own (form, args, flags)
};

// One item of a PRINT statement.
struct PrintItem {
    enum Kind : uint8_t { value, tab, spc, comma, semicolon } kind = value;
    ExprPtr expr;
    SourcePosition at;
};

// One variable of DIM or REDIM.
struct Declaration {
    std::string name;
    char suffix = 0;
    SourcePosition at;
    bool is_array = false;
    std::vector<std::pair<ExprPtr, ExprPtr>> bounds;  // lower (may be null) TO upper
    BasicType as_type = BasicType::none;              // from an AS clause
    std::string record_name;                          // AS a TYPE's name
    int32_t fixed_length = 0;                         // AS STRING * n
    bool by_value = false;                            // BYVAL parameter
    bool array_parameter = false;                     // a() parameter
    ExprPtr value;                                    // CONST value
    Symbol* symbol = nullptr;
};

// A branch of a block IF: ELSEIF condition, or the first IF.
struct Branch {
    ExprPtr condition;
    Block body;
    int32_t line = 0;
    SourcePosition at;
};

// One test of a CASE: a value, a range "a TO b", or "IS relation value".
struct CaseTest {
    enum Kind : uint8_t { value, range, is } kind = value;
    Operator relation = Operator::equal;
    ExprPtr first, last;
};

struct CaseBlock {
    bool is_else = false;
    std::vector<CaseTest> tests;
    Block body;
    int32_t line = 0;
    SourcePosition at;
};

// A target of GOTO, GOSUB, RESTORE, THEN or ELSE: a line number or a label name.
struct LabelRef {
    std::string name;  // "100", or the label name in lower case
    SourcePosition at;
};

struct Stmt {
    StmtKind kind = StmtKind::nothing;
    SourcePosition at;
    int32_t line = 0;          // the source line the statement frame reports
    int32_t text_begin = 0;    // byte offsets of the statement's text, for the comment
    int32_t text_end = 0;
    int32_t id = 0;            // unique number for generated labels

    std::string text;          // label name, DATA items
    Keyword keyword = Keyword::none;  // the variant: DEFINT..., EXIT kind, ...
    std::vector<ExprPtr> args; // operands; a missing optional operand is null
    ExprPtr target;            // assignment target, FOR variable, DEF FN name
    ExprPtr value;             // assigned value, FOR start, condition of a loop
    ExprPtr limit, step;       // FOR
    std::vector<ExprPtr> targets;  // INPUT, READ, SWAP, NEXT variables, ERASE arrays
    std::vector<PrintItem> items;  // PRINT
    ExprPtr using_format;          // PRINT USING
    bool flag = false;             // INPUT ; (no line end) / single-line IF / DO test at top
    bool until = false;            // DO ... UNTIL
    bool prompt_question = true;   // INPUT "prompt"; adds "? "
    ExprPtr prompt;

    std::vector<Branch> branches;  // IF: the IF and each ELSEIF
    Block else_body;
    bool has_else = false;
    Block body;                    // loop and DEF FN bodies
    std::vector<CaseBlock> cases;
    std::vector<LabelRef> labels;  // GOTO, GOSUB, ON ... GOTO targets, RESTORE
    std::vector<Declaration> declarations;      // DIM, REDIM, CONST
    std::vector<std::pair<char, char>> letters;  // DEFtype ranges
    std::vector<Declaration> parameters;        // DEF FN parameters
    Symbol* symbol = nullptr;                    // DEF FN, SUB, FUNCTION
    int32_t next_line = 0;         // FOR: the line of its NEXT; procedures: of their END
    SourcePosition next_at;
    BasicType as_type = BasicType::none;  // FUNCTION ... AS type
    std::string record_name;              // FUNCTION ... AS a TYPE
    const StatementForm* form = nullptr;  // runtime: its syntax and C++
    uint32_t flags = 0;                   // runtime: which optional parts were written
};

struct Program {
    Block body;
};

// The tree as indented text, one statement per line: what the parser tests compare.
std::string print_tree(const Program& program);
std::string print_expr(const Expr& e);
