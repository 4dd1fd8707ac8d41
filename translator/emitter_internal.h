#pragma once
// The emitter's working state, shared by the files that write the C++ of statements:
// the core of the language in emitter.cpp, the runtime's statements in the files of
// their areas (statements_*.cpp).

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "translator/builtins.h"
#include "translator/checks.h"
#include "translator/emitter.h"
#include "translator/operations.h"
#include "translator/source.h"
#include "translator/tree.h"


inline bool widens_exactly(BasicType from, BasicType to) {
    if (from == to) return true;
    int fb = type_bits(from), tb = type_bits(to);
    if (is_unsigned(to)) return is_unsigned(from) && tb >= fb;
    return is_unsigned(from) ? tb > fb : tb >= fb;
}

inline std::string cast(BasicType to, const std::string& code) {
    return std::string("static_cast<") + cpp_type(to) + ">(" + code + ")";
}

// A value of a numeric type written from one type as another, with the language's
// conversions: integers checked for range, floating values rounded half to even.
inline std::string convert_code(const std::string& code, BasicType from, BasicType to) {
    if (from == to || to == BasicType::none) return code;
    if (is_integer(from) && is_integer(to)) {
        if (widens_exactly(from, to)) return cast(to, code);
        return std::string("narrow<") + cpp_type(to) + ">(" + code + ")";
    }
    if (is_integer(from)) return cast(to, code);
    if (is_integer(to)) return std::string("round_to<") + cpp_type(to) + ">(" + code + ")";
    if (to > from) return cast(to, code);
    return std::string("narrow_float<") + cpp_type(to) + ">(" + code + ")";
}

inline std::string integer_literal(BasicType t, int64_t v, uint64_t u) {
    std::string type = cpp_type(t);
    if (is_unsigned(t)) return type + "(" + std::to_string(u) + "ULL)";
    if (v == INT64_MIN) return type + "(-9223372036854775807LL - 1)";
    return type + "(" + std::to_string(v) + (t == BasicType::huge ? "LL" : "") + ")";
}

// A floating literal of the type from decimal text.
inline std::string float_literal(BasicType t, std::string text) {
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    if (t == BasicType::single) return text + "f";
    if (t == BasicType::precise) return text + "L";
    return text;
}

inline std::string float_text(long double v, BasicType t) {
    char buffer[64];
    if (t == BasicType::single) std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    else if (t == BasicType::double_) std::snprintf(buffer, sizeof buffer, "%.17g", static_cast<double>(v));
    else std::snprintf(buffer, sizeof buffer, "%.21Lg", v);
    return buffer;
}

// The type codes of the line input and of READ.
inline uint32_t input_type_code(BasicType t, bool whole_line) {
    if (t == BasicType::string) return 0x40000000u | (whole_line ? 0x200u : 0u);
    if (is_floating(t)) return 0x20000000u | (t == BasicType::single ? 32u : t == BasicType::double_ ? 64u : 256u);
    return (is_unsigned(t) ? 0x10000000u : 0u) | static_cast<uint32_t>(type_bits(t));
}

inline std::string hex(uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", v);
    return buffer;
}

// A DATA statement's items as the runtime's data block keeps them: unquoted items
// without the blanks around them, quoted items as written.
inline std::string normalised_data(const std::string& raw) {
    std::vector<std::string> items;
    size_t i = 0;
    for (;;) {
        while (i < raw.size() && (raw[i] == ' ' || raw[i] == '\t')) ++i;
        std::string item;
        if (i < raw.size() && raw[i] == '"') {
            size_t close = raw.find('"', i + 1);
            size_t end = close == std::string::npos ? raw.size() : close + 1;
            item = raw.substr(i, end - i);
            if (close == std::string::npos) item += "\"";
            i = end;
            while (i < raw.size() && raw[i] != ',') ++i;
        } else {
            size_t comma = raw.find(',', i);
            size_t end = comma == std::string::npos ? raw.size() : comma;
            item = raw.substr(i, end - i);
            while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.pop_back();
            i = end;
        }
        items.push_back(item);
        if (i >= raw.size()) break;
        ++i;  // the comma
    }
    // An empty last item must be written as "" to count.
    if (!items.empty() && items.back().empty()) items.back() = "\"\"";
    std::string out;
    for (size_t k = 0; k < items.size(); ++k) out += (k ? "," : "") + items[k];
    return out;
}


// A function being written: the module's code, a SUB, a FUNCTION or a DEF FN.
struct Scope {
    const Stmt* def = nullptr;        // the definition, or null for the module
    const Symbol* symbol = nullptr;   // its symbol
    bool procedure = false;           // a SUB or FUNCTION
    std::string mark;                 // the temporary mark statements release to
    std::string hidden;               // declarations of the scope's hidden variables
    std::string hidden_strings;       // hidden string variables to make
    std::vector<int32_t> return_points;
    bool needs_return_point = false;
    bool uses_mark = false;           // some statement releases to the mark
    bool calls_itself = false;        // a SUB or FUNCTION with a call of its own
    int32_t erl = 0;                  // the line number label passed last
    // Error traps: where RESUME and RESUME NEXT go for each statement's number, and the
    // handlers ON ERROR names here.
    std::vector<std::pair<int32_t, std::string>> retry_targets, next_targets;
    std::vector<std::string> error_labels;
};

struct LoopLabel {
    StmtKind kind;
    std::string end;
};

// The return point of a GOSUB made by an event: its RETURN leaves the module's code
// entered for the event.
constexpr int32_t event_return_point = 1 << 30;

struct Emitter {
    const Program& program;
    const Analysis& analysis;
    const SourceFile& file;
    const EmitOptions& options;
    std::string body;
    int depth = 1;
    Scope* scope = nullptr;
    std::vector<LoopLabel> loops;
    int32_t next_return_point = 1;
    int32_t next_test = 1;            // numbers of the tests inside compound statements
    int32_t next_temporary = 1;
    std::string data;
    std::map<std::string, int64_t> restore_positions;
    int32_t option_base = 0;
    bool traps = false;
    std::set<const Symbol*> recursive;  // procedures whose C++ functions are inline
    // Operands computed ahead of the rest of their list, and the C++ that names them there.
    std::map<const Expr*, std::string> held;

    Emitter(const Program& p, const Analysis& a, const SourceFile& f, const EmitOptions& o)
        : program(p), analysis(a), file(f), options(o), traps(a.uses_error_traps) {}

    void line(const std::string& text) {
        body.append(static_cast<size_t>(depth) * 4, ' ');
        body += text;
        body += "\n";
    }

    void label_line(const std::string& label) { body += label + ":;\n"; }

    std::string comment(const Stmt& s) {
        std::string text;
        if (s.text_end > s.text_begin) {
            text = file.text.substr(static_cast<size_t>(s.text_begin), static_cast<size_t>(s.text_end - s.text_begin));
        }
        std::string clean;
        for (unsigned char c : text) {
            if (c == '\r' || c == '\n') break;
            bool ok = c == '\t' || (c >= 32 && c != 127 && (c < 128 || file.utf8));
            clean.push_back(ok ? static_cast<char>(c) : '?');
        }
        while (!clean.empty() && (clean.back() == ' ' || clean.back() == '\t')) clean.pop_back();
        // A backslash at the end of a line comment would carry it onto the next line.
        if (!clean.empty() && clean.back() == '\\') clean += " (end of statement)";
        return "// " + std::to_string(s.line) + ": " + clean;
    }

    bool in_function() const { return scope && scope->def; }
    // The temporary mark the scope's statements release to; a procedure takes one only
    // when some statement of it uses it.
    const std::string& mark() {
        scope->uses_mark = true;
        return scope->mark;
    }

    // ------------------------------------------------------------------ order of evaluation

    // BASIC computes operands and arguments left to right, C++ in an order of its own. Where
    // that can show (an operand calls something that may change what another one reads), the
    // operands before the last are computed first, in order, into hidden variables of the
    // scope, and the operation takes them from there: (held_1 = a, f(held_1, b)).

    // One operand of a list: a value, or a place a SUB or FUNCTION takes by reference.
    struct Operand {
        const Expr* expr;
        bool place = false;
    };

    // The written operands of a list as values; whole arrays compute nothing and stay out.
    static std::vector<Operand> values(const std::vector<ExprPtr>& args) {
        std::vector<Operand> out;
        for (const ExprPtr& a : args) {
            if (a && !(a->symbol && a->symbol->kind == SymbolKind::array && a->args.empty())) out.push_back({a.get()});
        }
        return out;
    }

    // True when `test` holds for the expression or any expression inside it.
    template <class Test>
    static bool any_node(const Expr& e, const Test& test) {
        if (test(e)) return true;
        for (const ExprPtr& a : e.args) {
            if (a && any_node(*a, test)) return true;
        }
        return false;
    }

    // True when computing the expression runs the program's own code (a DEF FN, SUB or
    // FUNCTION), which may change any variable and do anything the runtime does.
    static bool calls_program(const Expr& e) {
        return any_node(e, [](const Expr& n) {
            return n.symbol && (n.symbol->kind == SymbolKind::function || n.symbol->kind == SymbolKind::procedure);
        });
    }

    // True when computing the expression asks the runtime for something: a built-in function
    // or a procedure of the runtime's library. With `changing`, only those that may change
    // the runtime's state (its own functions and procedures, RND's next number, INKEY$'s key),
    // which no program variable holds.
    static bool calls_runtime(const Expr& e, bool changing) {
        return any_node(e, [changing](const Expr& n) {
            if (n.symbol && n.symbol->kind == SymbolKind::library) return true;
            return n.kind == ExprKind::builtin && (!changing || n.keyword == Keyword::rnd ||
                                                   n.keyword == Keyword::inkey_str || find_function_form(n.keyword));
        });
    }

    static bool names_symbol(const Expr& e, const Symbol* s) {
        return any_node(e, [s](const Expr& n) { return n.symbol == s; });
    }

    // True when no other operand of the list can change the operand's value: literals and
    // constants, and a local variable or BYVAL parameter of the procedure being written that
    // no other operand names (so none takes it by reference).
    bool stable(const Expr& e, const std::vector<Operand>& list) const {
        if (e.kind == ExprKind::number || e.kind == ExprKind::string_literal) return true;
        if (e.kind == ExprKind::unary || e.kind == ExprKind::binary) {
            for (const ExprPtr& a : e.args) {
                if (!stable(*a, list)) return false;
            }
            return true;
        }
        if (e.kind != ExprKind::name || !e.symbol) return false;
        const Symbol& s = *e.symbol;
        if (s.kind == SymbolKind::constant) return true;
        bool local = scope && scope->def && s.scope == scope->def->id &&
                     ((s.kind == SymbolKind::variable && !s.is_static && scope->procedure) ||
                      (s.kind == SymbolKind::parameter && s.by_value));
        if (!local) return false;
        for (const Operand& o : list) {
            if (o.expr != &e && names_symbol(*o.expr, &s)) return false;
        }
        return true;
    }

    // A string operand that names a variable's characters rather than a value of its own.
    static bool string_place(const Expr& e) {
        if (e.type != BasicType::string) return false;
        if (e.kind == ExprKind::field) return true;
        return e.symbol && (e.symbol->kind == SymbolKind::variable || e.symbol->kind == SymbolKind::parameter ||
                            (e.symbol->kind == SymbolKind::array && e.kind == ExprKind::call));
    }

    // True when a place to store into names the same storage whatever runs before it is
    // used: a variable or parameter, or a field of one (no subscript to compute).
    static bool fixed_place(const Expr& e) {
        if (e.kind == ExprKind::field) return fixed_place(*e.args[0]);
        return e.kind == ExprKind::name;
    }

    // Computes the operands that must come first into hidden variables and notes what names
    // them; gives the assignments, in order (none when the order cannot matter).
    std::vector<std::string> hold_operands(const std::vector<Operand>& list) {
        size_t moving = 0, last_moving = 0;
        std::vector<bool> moves(list.size()), later_program(list.size() + 1), later_runtime(list.size() + 1);
        for (size_t i = list.size(); i-- > 0;) {
            const Expr& e = *list[i].expr;
            moves[i] = list[i].place ? !fixed_place(e) : !stable(e, list);
            later_program[i] = later_program[i + 1] || calls_program(e);
            later_runtime[i] = later_runtime[i + 1] || calls_runtime(e, true);
            if (moves[i] && !moving++) last_moving = i;
        }
        std::vector<std::string> out;
        if (moving < 2) return out;
        // A FUNCTION in a later operand may REDIM or ERASE the array of an element stored
        // into, which moves its elements: the address of an element taken before it would
        // then be freed memory. Such an element is held as its subscripts instead, and
        // every operand after it as its value, so that the operation itself computes only
        // the elements' addresses, from the held subscripts, after everything else.
        bool element_moves = false;
        for (size_t i = 0; i < list.size(); ++i) {
            element_moves = element_moves || (list[i].place && moves[i] && later_program[i + 1]);
        }
        if (element_moves) {
            for (size_t i = 0; i < list.size(); ++i) {
                if (!moves[i]) continue;
                if (!list[i].place) {
                    out.push_back(hold(list[i]));
                    continue;
                }
                for (const Expr* subscript : element_subscripts(*list[i].expr)) out.push_back(hold({subscript}));
            }
            return out;
        }
        // An operand is held when something after it may change what it reads or does: the
        // program's own code changes anything, the runtime only what asks the runtime. The
        // last operand that moves at all is computed in the operation itself, after the held
        // ones.
        for (size_t i = 0; i < list.size(); ++i) {
            if (!moves[i] || i == last_moving) continue;
            const Expr& e = *list[i].expr;
            bool asks_runtime = calls_program(e) || calls_runtime(e, false);
            if (!later_program[i + 1] && !(later_runtime[i + 1] && asks_runtime)) continue;
            out.push_back(hold(list[i]));
        }
        return out;
    }

    // Computes one operand into a hidden variable and notes that it names the operand from
    // now on; gives the assignment.
    std::string hold(const Operand& o) {
        const Expr& e = *o.expr;
        std::string name = "held_" + std::to_string(next_temporary++);
        if (e.type == BasicType::string && (o.place || !string_place(e))) {
            // A string's descriptor: the variable itself when it goes by reference, or a
            // temporary of the operand's own.
            scope->hidden += "BasicString* " + name + " = nullptr;\n";
            std::string code = name + " = " + (o.place ? target(e) : expr(e));
            held[&e] = name;
            return code;
        }
        std::string code;
        if (e.type == BasicType::string) {
            // A string variable read before something that may assign it: a copy of its
            // characters as they are now.
            hidden(BasicType::string, name);
            code = "string_assign(" + name + ", " + expr(e) + ")";
            held[&e] = name;
        } else if (o.place) {
            scope->hidden += value_type(e.type, e.record) + "* " + name + " = nullptr;\n";
            code = name + " = &(" + target(e) + ")";
            held[&e] = "(*" + name + ")";
        } else {
            scope->hidden += value_type(e.type, e.record) + " " + name + "{};\n";
            code = name + " = " + expr(e);
            held[&e] = name;
        }
        return code;
    }

    // A place the runtime reads into (from the DATA, a file) whose subscripts might read or
    // change what is read: where they call anything that can, the place is computed first,
    // on a line of its own, and named by its hidden variable until forget_held.
    void place_before_read(const Expr& t) {
        if (fixed_place(t) || (!calls_program(t) && !calls_runtime(t, true))) return;
        line(hold({&t, true}) + ";");
    }

    // The first operand of a statement that uses it in several of its C++ lines (a file
    // number), computed once and first: into a hidden variable when computing it calls
    // anything or a later part of the statement (`later`, with it as the first) may change
    // what it reads; otherwise its code as it is.
    std::string computed_once(const std::vector<Operand>& later, BasicType t) {
        const Expr& e = *later[0].expr;
        bool later_calls_program = false;
        for (size_t i = 1; i < later.size(); ++i) later_calls_program = later_calls_program || calls_program(*later[i].expr);
        if (stable(e, later) || (!later_calls_program && !calls_program(e) && !calls_runtime(e, false))) return conv(e, t);
        std::string name = "held_" + std::to_string(next_temporary++);
        scope->hidden += std::string(cpp_type(t)) + " " + name + "{};\n";
        line(name + " = " + conv(e, t) + ";");
        return name;
    }

    // The subscripts of the element a place names (through the fields of a record
    // element) that compute anything: all of them but numbers written out.
    // The array element a place names (through the fields of a record element), or null
    // when it names no element.
    static const Expr* element_of(const Expr& place) {
        const Expr* element = &place;
        while (element->kind == ExprKind::field) element = element->args[0].get();
        return element->kind == ExprKind::call ? element : nullptr;
    }

    static std::vector<const Expr*> element_subscripts(const Expr& place) {
        const Expr* element = element_of(place);
        std::vector<const Expr*> out;
        if (!element) return out;
        for (const ExprPtr& subscript : element->args) {
            if (subscript->kind != ExprKind::number) out.push_back(subscript.get());
        }
        return out;
    }

    // Ends what hold_operands and hold noted: a place's held subscripts too.
    void forget_held(const std::vector<Operand>& list) {
        for (const Operand& o : list) {
            held.erase(o.expr);
            if (!o.place) continue;
            for (const Expr* subscript : element_subscripts(*o.expr)) held.erase(subscript);
        }
    }

    // The C++ that `build` writes for an operation, with its operands computed left to
    // right where that can matter.
    template <class Build>
    std::string in_order(const std::vector<Operand>& list, Build build) {
        if (list.size() < 2) return build();
        std::vector<std::string> first = hold_operands(list);
        std::string code = build();
        forget_held(list);
        if (first.empty()) return code;
        std::string out = "(";
        for (const std::string& f : first) out += f + ", ";
        return out + code + ")";
    }

    // A statement whose operands are computed left to right where that can matter: the held
    // ones on lines of their own before the lines `write` makes.
    template <class Write>
    void statement_in_order(const std::vector<Operand>& list, Write write) {
        if (list.size() >= 2) {
            for (const std::string& f : hold_operands(list)) line(f + ";");
        }
        write();
        forget_held(list);
    }

    // ------------------------------------------------------------------ expressions

    // The C++ name of a called DEF FN, SUB or FUNCTION; noting a call of the one being
    // written.
    const std::string& callee(const Symbol& s) {
        if (scope && scope->symbol == &s) scope->calls_itself = true;
        return s.cpp;
    }

    std::string symbol_code(const Symbol& s) {
        switch (s.kind) {
        case SymbolKind::constant: return constant_code(s.value, s.type);
        case SymbolKind::function:
        case SymbolKind::procedure: return callee(s) + "()";
        case SymbolKind::library: return s.library->emit(*this, {});
        default: return s.cpp;
        }
    }

    std::string constant_code(const ConstantValue& v, BasicType t) {
        if (t == BasicType::string) return "literal<" + cpp_string_literal(v.text) + ">()";
        long double n = is_integer(v.type) ? (is_unsigned(v.type) ? static_cast<long double>(v.natural)
                                                                   : static_cast<long double>(v.integer))
                                           : v.number;
        if (is_integer(t)) {
            // The value fits t: only t's own form of it is made (the other form of a value
            // at the end of a 64-bit type would not be defined).
            long double r = std::nearbyint(n);
            if (is_unsigned(t)) return integer_literal(t, 0, static_cast<uint64_t>(r < 0 ? 0 : r));
            return integer_literal(t, static_cast<int64_t>(r), 0);
        }
        return float_literal(t, float_text(n, t));
    }

    std::string expr(const Expr& e) {
        if (!held.empty()) {
            auto it = held.find(&e);
            if (it != held.end()) return it->second;
        }
        switch (e.kind) {
        case ExprKind::number: {
            const NumberLiteral& n = e.number;
            if (is_integer(n.type)) return integer_literal(n.type, n.integer, n.natural);
            return float_literal(n.type, n.decimal);
        }
        case ExprKind::string_literal: return "literal<" + cpp_string_literal(e.text) + ">()";
        case ExprKind::name: return symbol_code(*e.symbol);
        case ExprKind::call: return call(e);
        case ExprKind::builtin: return builtin(e);
        case ExprKind::unary: return unary(e);
        case ExprKind::binary: return binary(e);
        case ExprKind::field: return field(e, false);
        }
        return "0";
    }

    // The expression as a value of type `to`.
    std::string conv(const Expr& e, BasicType to) {
        if (e.type == to || to == BasicType::string || to == BasicType::record) return expr(e);
        // A literal or constant that fits is written straight in the target type.
        ConstantValue c, typed;
        if (is_numeric(to) && (e.kind == ExprKind::number || (e.kind == ExprKind::name && e.symbol &&
                                                              e.symbol->kind == SymbolKind::constant)) &&
            fold_constant(e, c) && convert_constant(c, to, typed)) {
            if (is_floating(to) && e.kind == ExprKind::number && is_floating(e.number.type)) {
                return float_literal(to, e.number.decimal);
            }
            return constant_code(c, to);
        }
        return convert_code(expr(e), e.type, to);
    }

    std::string subscripts(const Expr& e) {
        std::string out;
        for (const ExprPtr& a : e.args) out += ", " + conv(*a, BasicType::long_);
        return out;
    }

    static std::string value_type(BasicType t, const RecordType* r) {
        if (t == BasicType::string) return "BasicString*";
        if (r) return r->cpp;
        return cpp_type(t);
    }

    static std::string element_type(const Symbol& s) { return value_type(s.type, s.record); }

    // The BasicArray of an array or of an array parameter.
    static std::string array_code(const Symbol& s) { return s.cpp; }

    std::string call(const Expr& e) {
        const Symbol& s = *e.symbol;
        if (s.kind == SymbolKind::function) {
            return in_order(values(e.args), [&] {
                std::string out = callee(s) + "(";
                for (size_t i = 0; i < e.args.size(); ++i) {
                    out += (i ? ", " : "") + conv(*e.args[i], s.parameters[i]->type);
                }
                return out + ")";
            });
        }
        if (s.kind == SymbolKind::procedure) return procedure_call(e.args, s);
        if (s.kind == SymbolKind::library) {
            return in_order(values(e.args), [&] { return s.library->emit(*this, e.args); });
        }
        return in_order(values(e.args), [&] {
            return "array_element<" + element_type(s) + ">(" + array_code(s) + subscripts(e) + ")";
        });
    }

    // A field of a record: as a value, a fixed-length string field is a view of its
    // characters (a temporary that writes through into the record).
    std::string field(const Expr& e, bool) {
        const Expr& base = *e.args[0];
        const RecordType* r = base.record;
        std::string b = target(base);
        for (const RecordField& f : r->fields) {
            if (lower_text(f.name) != lower_text(e.text)) continue;
            std::string member = b + ".f_" + cpp_member(f.name);
            if (f.type == BasicType::string) {
                return "string_over_memory(" + member + ", " + std::to_string(f.fixed_length) + ", true)";
            }
            return member;
        }
        return b;
    }

    static std::string lower_text(std::string s) {
        for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return s;
    }

    static std::string cpp_member(const std::string& name) {
        std::string out;
        for (char c : lower_text(name)) {
            if (c == '.') out += "_D";
            else out.push_back(c);
        }
        return out;
    }

    // A call of a SUB or FUNCTION: its arguments computed left to right where that can
    // matter (an argument going by reference is held as the place it names).
    std::string procedure_call(const std::vector<ExprPtr>& args, const Symbol& f) {
        std::vector<Operand> operands;
        for (size_t i = 0; i < args.size(); ++i) {
            const Expr& a = *args[i];
            const Symbol& p = *f.parameters[i];
            if (p.array_parameter) continue;
            bool place = p.type == BasicType::record || (!p.by_value && is_variable_argument(a));
            operands.push_back({&a, place});
        }
        // An array whose element goes by reference is pinned for the call, so that a
        // REDIM or ERASE of it inside leaves the element the procedure holds in place.
        std::string pins;
        for (const Operand& o : operands) {
            if (!o.place) continue;
            const Expr* element = element_of(*o.expr);
            if (element && element->symbol && element->symbol->kind == SymbolKind::array) {
                pins += "ArrayPin(" + array_code(*element->symbol) + "), ";
            }
        }
        return in_order(operands, [&] {
            std::string call = callee(f) + "(" + procedure_arguments(args, f) + ")";
            return pins.empty() ? call : "(" + pins + call + ")";
        });
    }

    // The arguments of a SUB or FUNCTION call. A variable, array element or field goes by
    // reference; any other expression (or a variable in parentheses) as a copy held in a
    // hidden variable of the caller.
    std::string procedure_arguments(const std::vector<ExprPtr>& args, const Symbol& f) {
        std::string out;
        for (size_t i = 0; i < args.size(); ++i) {
            const Expr& a = *args[i];
            const Symbol& p = *f.parameters[i];
            std::string code;
            if (p.array_parameter) {
                code = array_code(*a.symbol);
            } else if (p.type == BasicType::record) {
                code = target(a);
            } else if (p.by_value) {
                code = conv(a, p.type);
            } else if (is_variable_argument(a)) {
                code = target(a);
            } else if (p.type == BasicType::string) {
                std::string t = hidden(BasicType::string, "argument_" + std::to_string(next_temporary++));
                code = "string_assign(" + t + ", " + expr(a) + ")";
            } else {
                std::string t = hidden(p.type, "argument_" + std::to_string(next_temporary++));
                code = "(" + t + " = " + conv(a, p.type) + ", " + t + ")";
            }
            out += (i ? ", " : "") + code;
        }
        return out;
    }

    static bool is_variable_argument(const Expr& a) {
        if (a.parenthesized) return false;
        if (a.kind == ExprKind::field) return true;
        if (a.kind != ExprKind::name && a.kind != ExprKind::call) return false;
        return a.symbol && (a.symbol->kind == SymbolKind::variable || a.symbol->kind == SymbolKind::parameter ||
                            (a.symbol->kind == SymbolKind::array && a.kind == ExprKind::call && !a.args.empty()));
    }

    std::string arg(const Expr& e, size_t i, BasicType t) { return conv(*e.args[i], t); }

    // A numeric argument as the signed or unsigned 64-bit integer, for the functions
    // that have one form of each.
    std::string wide_integer(const Expr& a) {
        if (is_unsigned(a.type)) return conv(a, BasicType::natural_huge);
        if (is_floating(a.type)) return cast(BasicType::huge, conv(a, BasicType::long_));
        return conv(a, BasicType::huge);
    }

    std::string number_text_call(const Expr& a) {
        switch (a.type) {
        case BasicType::tiny: return "int8_to_text(" + expr(a) + ")";
        case BasicType::natural_tiny: return "uint8_to_text(" + expr(a) + ")";
        case BasicType::integer: return "int16_to_text(" + expr(a) + ")";
        case BasicType::natural_integer: return "uint16_to_text(" + expr(a) + ")";
        case BasicType::long_: return "int32_to_text(" + expr(a) + ")";
        case BasicType::natural_long: return "uint32_to_text(" + expr(a) + ")";
        default: break;
        }
        if (is_unsigned(a.type)) return "uint64_to_text(" + conv(a, BasicType::natural_huge) + ")";
        if (is_integer(a.type)) return "int64_to_text(" + conv(a, BasicType::huge) + ")";
        if (a.type == BasicType::single) return "single_to_text(" + expr(a) + ")";
        if (a.type == BasicType::double_) return "double_to_text(" + expr(a) + ")";
        return "long_double_to_text(" + expr(a) + ")";
    }

    std::string builtin(const Expr& e) {
        return in_order(values(e.args), [&] { return builtin_code(e); });
    }

    std::string builtin_code(const Expr& e) {
        auto n = e.args.size();
        auto a0 = [&] { return e.args[0]->type; };
        BasicType t = e.type;
        switch (e.keyword) {
        case Keyword::abs_: return "abs_value(" + expr(*e.args[0]) + ")";
        case Keyword::sgn: return "sign_of(" + expr(*e.args[0]) + ")";
        case Keyword::int_: return "floor_value(" + expr(*e.args[0]) + ")";
        case Keyword::fix: return "truncate_value(" + expr(*e.args[0]) + ")";
        case Keyword::cint:
        case Keyword::clng:
        case Keyword::csng:
        case Keyword::cdbl: return conv(*e.args[0], t);
        case Keyword::sqr: return "square_root(" + arg(e, 0, t) + ")";
        case Keyword::log: return "logarithm(" + arg(e, 0, t) + ")";
        case Keyword::exp: return "exponential(" + arg(e, 0, t) + ")";
        case Keyword::sin: return cast(t, "std::sin(" + arg(e, 0, t) + ")");
        case Keyword::cos: return cast(t, "std::cos(" + arg(e, 0, t) + ")");
        case Keyword::tan: return "float_checked(" + cast(t, "std::tan(" + arg(e, 0, t) + ")") + ")";
        case Keyword::atn: return cast(t, "std::atan(" + arg(e, 0, t) + ")");
        case Keyword::val: return "static_cast<double>(text_value(" + expr(*e.args[0]) + "))";
        case Keyword::str_str: return number_text_call(*e.args[0]);
        case Keyword::hex_str: return "hex_text(" + wide_integer(*e.args[0]) + ")";
        case Keyword::oct_str: return "octal_text(" + wide_integer(*e.args[0]) + ")";
        case Keyword::len:
            if (e.args[0]->type == BasicType::record) return "int32_t(" + e.args[0]->record->cpp + "_size)";
            return "string_len(" + expr(*e.args[0]) + ")";
        case Keyword::err: return "static_cast<int16_t>(error_code_value())";
        case Keyword::erl: return "error_line_value()";
        case Keyword::asc:
            if (n == 2) return cast(BasicType::integer, "string_asc_at(" + expr(*e.args[0]) + ", " + arg(e, 1, BasicType::long_) + ")");
            return cast(BasicType::integer, "string_asc(" + expr(*e.args[0]) + ")");
        case Keyword::chr_str: return "string_chr(" + arg(e, 0, BasicType::long_) + ")";
        case Keyword::space_str: return "string_space(" + arg(e, 0, BasicType::long_) + ")";
        case Keyword::string_str: {
            std::string code = e.args[1]->type == BasicType::string ? "string_asc(" + expr(*e.args[1]) + ")"
                                                                    : arg(e, 1, BasicType::long_);
            return "string_repeat(" + arg(e, 0, BasicType::long_) + ", " + code + ")";
        }
        case Keyword::left_str: return "string_left(" + expr(*e.args[0]) + ", " + arg(e, 1, BasicType::long_) + ")";
        case Keyword::right_str: return "string_right(" + expr(*e.args[0]) + ", " + arg(e, 1, BasicType::long_) + ")";
        case Keyword::mid_str:
            return "string_mid(" + expr(*e.args[0]) + ", " + arg(e, 1, BasicType::long_) + ", " +
                   (n == 3 ? arg(e, 2, BasicType::long_) + ", true)" : "0, false)");
        case Keyword::ltrim_str: return "string_ltrim(" + expr(*e.args[0]) + ")";
        case Keyword::rtrim_str: return "string_rtrim(" + expr(*e.args[0]) + ")";
        case Keyword::ucase_str: return "string_upper(" + expr(*e.args[0]) + ")";
        case Keyword::lcase_str: return "string_lower(" + expr(*e.args[0]) + ")";
        case Keyword::instr:
            if (n == 3) {
                return "string_instr(" + arg(e, 0, BasicType::long_) + ", " + expr(*e.args[1]) + ", " + expr(*e.args[2]) +
                       ", true)";
            }
            return "string_instr(1, " + expr(*e.args[0]) + ", " + expr(*e.args[1]) + ", false)";
        case Keyword::mki_str: return "mk_int16(" + arg(e, 0, BasicType::integer) + ")";
        case Keyword::mkl_str: return "mk_int32(" + arg(e, 0, BasicType::long_) + ")";
        case Keyword::mks_str: return "mk_single(" + arg(e, 0, BasicType::single) + ")";
        case Keyword::mkd_str: return "mk_double(" + arg(e, 0, BasicType::double_) + ")";
        case Keyword::mksmbf_str: return "mk_single_mbf(" + arg(e, 0, BasicType::single) + ")";
        case Keyword::mkdmbf_str: return "mk_double_mbf(" + arg(e, 0, BasicType::double_) + ")";
        case Keyword::cvi: return "cv_int16(" + expr(*e.args[0]) + ")";
        case Keyword::cvl: return "cv_int32(" + expr(*e.args[0]) + ")";
        case Keyword::cvs: return "cv_single(" + expr(*e.args[0]) + ")";
        case Keyword::cvd: return "cv_double(" + expr(*e.args[0]) + ")";
        case Keyword::cvsmbf: return "cv_single_mbf(" + expr(*e.args[0]) + ")";
        case Keyword::cvdmbf: return "cv_double_mbf(" + expr(*e.args[0]) + ")";
        case Keyword::date_str: return "date_text()";
        case Keyword::time_str: return "time_text()";
        case Keyword::environ_str:
            if (a0() == BasicType::string) return "env_get(" + expr(*e.args[0]) + ")";
            return "env_get_at(" + arg(e, 0, BasicType::long_) + ")";
        case Keyword::command_str:
            if (n == 1) return "command_argument(" + arg(e, 0, BasicType::long_) + ", true)";
            return "command_argument(0, false)";
        case Keyword::inkey_str: return "inkey()";
        case Keyword::timer:
            if (n == 1) return "timer_seconds(" + arg(e, 0, BasicType::double_) + ", true)";
            return "static_cast<float>(timer_seconds(0, false))";
        case Keyword::rnd:
            if (n == 1) return "rnd_next(" + arg(e, 0, BasicType::single) + ", true)";
            return "rnd_next(0, false)";
        case Keyword::csrlin: return "static_cast<int16_t>(print_row())";
        case Keyword::pos: return "static_cast<int16_t>(print_column(0))";
        case Keyword::none: break;
        case Keyword::lbound:
        case Keyword::ubound: {
            std::string fn = e.keyword == Keyword::lbound ? "array_lower_bound(" : "array_upper_bound(";
            std::string dim = n == 2 ? arg(e, 1, BasicType::long_) + ", true)" : "1, false)";
            return fn + array_code(*e.args[0]->symbol) + ", " + dim;
        }
        default: break;
        }
        if (const FunctionForm* f = find_function_form(e.keyword)) return f->emit(*this, e);
        return "0";
    }

    std::string unary(const Expr& e) {
        const Expr& a = *e.args[0];
        if (e.op == Operator::negate) {
            if (is_integer(e.type)) return "negate_checked(" + conv(a, e.type) + ")";
            return "(-" + expr(a) + ")";
        }
        return cast(e.type, "~" + conv(a, e.type));
    }

    // The type two numbers are compared in; none when both are integers (compared
    // exactly whatever their signs).
    static BasicType comparison_type(BasicType a, BasicType b) {
        if (is_integer(a) && is_integer(b)) return BasicType::none;
        BasicType f = wider(is_floating(a) ? a : BasicType::single, is_floating(b) ? b : BasicType::single);
        bool wide_integer = (is_integer(a) && type_bits(a) >= 32) || (is_integer(b) && type_bits(b) >= 32);
        if (f == BasicType::single && wide_integer) f = BasicType::double_;
        return f;
    }

    std::string relation(Operator op, const Expr& a, const Expr& b) {
        if (a.type == BasicType::string) {
            const char* fn = op == Operator::equal       ? "string_equal"
                             : op == Operator::not_equal ? "string_not_equal"
                             : op == Operator::less      ? "string_less"
                             : op == Operator::greater   ? "string_greater"
                             : op == Operator::less_equal ? "string_less_equal"
                                                          : "string_greater_equal";
            return cast(BasicType::integer, std::string(fn) + "(" + expr(a) + ", " + expr(b) + ")");
        }
        BasicType t = comparison_type(a.type, b.type);
        if (t == BasicType::none) {
            const char* fn = op == Operator::equal       ? "std::cmp_equal"
                             : op == Operator::not_equal ? "std::cmp_not_equal"
                             : op == Operator::less      ? "std::cmp_less"
                             : op == Operator::greater   ? "std::cmp_greater"
                             : op == Operator::less_equal ? "std::cmp_less_equal"
                                                          : "std::cmp_greater_equal";
            return "truth(" + std::string(fn) + "(" + expr(a) + ", " + expr(b) + "))";
        }
        return "truth(" + conv(a, t) + " " + cpp_relation(op) + " " + conv(b, t) + ")";
    }

    static const char* cpp_relation(Operator op) {
        switch (op) {
        case Operator::equal: return "==";
        case Operator::not_equal: return "!=";
        case Operator::less: return "<";
        case Operator::greater: return ">";
        case Operator::less_equal: return "<=";
        default: return ">=";
        }
    }

    // Floating +, -, * and / over numeric variables, constants and literals: a chain. A
    // value that is not finite stays so through +, - and *, and through / but as a
    // divisor (x / inf is 0). Every failure of a step, an overflow or a division by zero,
    // makes such a value. So a chain is computed without tests and tested once: its result
    // and the sum of its divisors that are not leaves (a false alarm, a sum that overflows,
    // only costs the exact pass). A chain without / fails only by overflow, which its result
    // shows; one with / computes itself again step by step when the test fails, its steps'
    // tests then raising the error the program would have met first.
    static bool chain_leaf(const Expr& a) {
        return is_numeric(a.type) &&
               (a.kind == ExprKind::number ||
                (a.kind == ExprKind::name && a.symbol &&
                 (a.symbol->kind == SymbolKind::variable || a.symbol->kind == SymbolKind::parameter ||
                  a.symbol->kind == SymbolKind::constant)));
    }

    static bool chain_operator(Operator op) {
        return op == Operator::add || op == Operator::subtract || op == Operator::multiply || op == Operator::divide;
    }

    static bool float_chain(const Expr& e) {
        if (e.kind != ExprKind::binary || !is_floating(e.type) || !chain_operator(e.op)) return false;
        // A leaf's conversion that could overflow would raise its error in the untested
        // pass, ahead of a division by zero before it.
        bool divides = chain_divides(e);
        for (const ExprPtr& a : e.args) {
            if (chain_leaf(*a)) {
                if (divides && !cannot_fail(*a, e.type)) return false;
            } else if (!(a->type == e.type && float_chain(*a))) {
                return false;
            }
        }
        return true;
    }

    // True when a chain divides by something other than a constant that is not 0.
    static bool chain_divides(const Expr& e) {
        if (e.kind != ExprKind::binary) return false;
        if (e.op == Operator::divide && !nonzero_constant(*e.args[1], e.type)) return true;
        return chain_divides(*e.args[0]) || chain_divides(*e.args[1]);
    }

    static bool nonzero_constant(const Expr& e, BasicType t) {
        ConstantValue c, typed;
        return fold_constant(e, c) && convert_constant(c, t, typed) && typed.number != 0;
    }

    std::string float_chain_code(const Expr& e) {
        static const char* const signs[] = {" + ", " - ", " * ", " / "};
        int sign = e.op == Operator::add ? 0 : e.op == Operator::subtract ? 1 : e.op == Operator::multiply ? 2 : 3;
        std::string operands[2];
        for (int i = 0; i < 2; ++i) {
            const Expr& a = *e.args[static_cast<size_t>(i)];
            operands[i] = a.kind == ExprKind::binary ? float_chain_code(a) : conv(a, e.type);
        }
        return cast(e.type, operands[0] + signs[sign] + operands[1]);
    }

    // The chain's divisors that are not leaves, as C++ to add up.
    void chain_divisors(const Expr& e, std::vector<std::string>& out) {
        if (e.kind != ExprKind::binary) return;
        if (e.op == Operator::divide && e.args[1]->kind == ExprKind::binary) out.push_back(float_chain_code(*e.args[1]));
        chain_divisors(*e.args[0], out);
        chain_divisors(*e.args[1], out);
    }

    std::string float_chain_tested(const Expr& e) {
        if (!chain_divides(e)) return "float_checked(" + float_chain_code(e) + ")";
        std::vector<std::string> divisors;
        chain_divisors(e, divisors);
        std::string code = "float_tested(" + float_chain_code(e);
        if (!divisors.empty()) {
            std::string sum;
            for (const std::string& d : divisors) sum += (sum.empty() ? "" : " + ") + d;
            code += ", " + cast(e.type, sum);
        }
        return code + ", [&] { return " + binary_steps(e) + "; })";
    }

    std::string binary(const Expr& e) {
        return in_order(values(e.args), [&] { return binary_code(e); });
    }

    std::string binary_code(const Expr& e) {
        const Expr& a = *e.args[0];
        const Expr& b = *e.args[1];
        if (is_relation(e.op)) return relation(e.op, a, b);
        BasicType t = e.type;
        if (t == BasicType::string) return "string_concat(" + expr(a) + ", " + expr(b) + ")";
        if (float_chain(e) && !quotient_cannot_fail(e)) return float_chain_tested(e);
        return binary_steps(e);
    }

    // A binary operation tested step by step (its operands in their own way).
    std::string binary_steps(const Expr& e) {
        const Expr& a = *e.args[0];
        const Expr& b = *e.args[1];
        BasicType t = e.type;
        std::string x = conv(a, t), y = conv(b, t);
        switch (e.op) {
        case Operator::add:
            return is_integer(t) ? "add_checked(" + x + ", " + y + ")" : "float_checked(" + cast(t, x + " + " + y) + ")";
        case Operator::subtract:
            return is_integer(t) ? "subtract_checked(" + x + ", " + y + ")" : "float_checked(" + cast(t, x + " - " + y) + ")";
        case Operator::multiply:
            return is_integer(t) ? "multiply_checked(" + x + ", " + y + ")" : "float_checked(" + cast(t, x + " * " + y) + ")";
        case Operator::divide: {
            // A divisor that is a constant other than 0 needs no test for zero.
            if (is_floating(t) && nonzero_constant(b, t)) {
                if (quotient_cannot_fail(e)) return cast(t, x + " / " + y);
                return "float_checked(" + cast(t, x + " / " + y) + ")";
            }
            return "divide(" + x + ", " + y + ")";
        }
        case Operator::power: return "power(" + x + ", " + y + ")";
        case Operator::int_divide: return "int_divide(" + x + ", " + y + ")";
        case Operator::modulo: return "modulo(" + x + ", " + y + ")";
        case Operator::and_: return cast(t, x + " & " + y);
        case Operator::or_: return cast(t, x + " | " + y);
        case Operator::xor_: return cast(t, x + " ^ " + y);
        case Operator::eqv: return cast(t, "~(" + x + " ^ " + y + ")");
        case Operator::imp: return cast(t, "~" + x + " | " + y);
        default: return "0";
        }
    }

    // A condition as the int32 the frames take: nonzero for true.
    std::string condition(const Expr& e) {
        if (is_integer(e.type) && type_bits(e.type) <= 16 && !is_unsigned(e.type)) return cast(BasicType::long_, expr(e));
        if (e.type == BasicType::long_) return expr(e);
        return "(" + expr(e) + " != 0 ? -1 : 0)";
    }

    // True when an expression may make temporary strings. With `calls_release`, a SUB or
    // a FUNCTION of a number or record counts for its arguments only: its statements
    // release their temporaries to its own mark, so none outlives the call (in a program
    // with error traps, an error may leave it mid-statement, so there it counts).
    static bool makes_temporaries(const Expr& e, bool calls_release = false) {
        if (e.kind == ExprKind::builtin || (e.kind == ExprKind::binary && e.args[0]->type == BasicType::string)) {
            return true;
        }
        if (e.kind == ExprKind::field && e.type == BasicType::string) return true;
        if (e.symbol && (e.symbol->kind == SymbolKind::function || e.symbol->kind == SymbolKind::procedure ||
                         e.symbol->kind == SymbolKind::library)) {
            bool releases = calls_release && e.symbol->kind == SymbolKind::procedure && e.type != BasicType::string;
            if (!releases) return true;
        }
        for (const ExprPtr& a : e.args) {
            if (a && makes_temporaries(*a, calls_release)) return true;
        }
        return false;
    }

    // makes_temporaries for this program's statements.
    bool temporaries_of(const Expr& e) const { return makes_temporaries(e, !traps); }

    // True when computing the value for a variable of type `to` cannot raise an error:
    // a literal, constant or variable that the type holds as it is.
    static bool cannot_fail(const Expr& e, BasicType to) {
        if (quotient_cannot_fail(e)) return e.type == to || (is_floating(to) && to > e.type);
        bool simple = e.kind == ExprKind::number || e.kind == ExprKind::string_literal ||
                      (e.kind == ExprKind::name && e.symbol && e.symbol->kind != SymbolKind::function &&
                       e.symbol->kind != SymbolKind::procedure && e.symbol->kind != SymbolKind::library);
        if (!simple) return false;
        if (e.type == to || to == BasicType::string) return true;
        ConstantValue c, typed;
        if (e.kind == ExprKind::number || e.symbol->kind == SymbolKind::constant) {
            return fold_constant(e, c) && convert_constant(c, to, typed);
        }
        return (is_integer(e.type) && is_integer(to) && widens_exactly(e.type, to)) ||
               (is_integer(e.type) && is_floating(to)) || (is_floating(e.type) && is_floating(to) && to > e.type);
    }

    // A floating quotient of a value its type holds as it is (a variable, a constant) by a
    // constant at least 1 in size: it is no larger than the value, so neither overflows
    // nor fails (`y = j / 6000`).
    static bool quotient_cannot_fail(const Expr& e) {
        if (e.kind != ExprKind::binary || e.op != Operator::divide || !is_floating(e.type)) return false;
        ConstantValue c, typed;
        const Expr& divisor = *e.args[1];
        if (!fold_constant(divisor, c) || !convert_constant(c, e.type, typed)) return false;
        return (typed.number >= 1 || typed.number <= -1) && cannot_fail(*e.args[0], e.type);
    }

    // True when a condition cannot raise an error: a number that cannot_fail, a comparison
    // of two of them, or AND, OR or NOT of such conditions.
    static bool condition_cannot_fail(const Expr& e) {
        if (!is_numeric(e.type)) return false;
        if (e.kind == ExprKind::unary) {
            return e.op == Operator::not_ && is_integer(e.type) && e.args[0]->type == e.type &&
                   condition_cannot_fail(*e.args[0]);
        }
        if (e.kind != ExprKind::binary) return cannot_fail(e, e.type);
        const Expr& a = *e.args[0];
        const Expr& b = *e.args[1];
        if (is_relation(e.op)) {
            BasicType t = comparison_type(a.type, b.type);
            return is_numeric(a.type) && is_numeric(b.type) && cannot_fail(a, t == BasicType::none ? a.type : t) &&
                   cannot_fail(b, t == BasicType::none ? b.type : t);
        }
        return (e.op == Operator::and_ || e.op == Operator::or_) && is_integer(e.type) && a.type == e.type &&
               b.type == e.type && condition_cannot_fail(a) && condition_cannot_fail(b);
    }

    // ------------------------------------------------------------------ targets

    // The C++ lvalue of a target (for a string, the BasicString* variable).
    std::string target(const Expr& e) {
        if (!held.empty()) {
            auto it = held.find(&e);
            if (it != held.end()) return it->second;
        }
        const Symbol* s = e.symbol;
        if (e.kind == ExprKind::field) return field(e, true);
        if (s && (s->kind == SymbolKind::function || s->kind == SymbolKind::procedure) && e.kind == ExprKind::name) {
            return "result";
        }
        if (e.kind == ExprKind::call) return call(e);
        return s->cpp;
    }

    // An assignment: the subscripts of an element stored into (or of the element a field
    // belongs to) are computed before the value.
    void assign(const Expr& t, const Expr& value) {
        if (fixed_place(t)) return assign_code(t, value);
        // A FUNCTION in the value may REDIM or ERASE the very array stored into, which
        // moves its elements: a place taken before the value would then be freed memory.
        // The subscripts are computed first, then the value, and the element is found
        // from them last.
        if (t.type != BasicType::record && calls_program(value)) {
            std::vector<Operand> parts{{&t, true}, {&value}};
            for (const Expr* subscript : element_subscripts(t)) line(hold({subscript}) + ";");
            line(hold(parts.back()) + ";");
            if (t.type == BasicType::string) line("string_assign(" + target(t) + ", " + expr(value) + ");");
            else assign_code(t, value);
            forget_held(parts);
            return;
        }
        statement_in_order({{&t, true}, {&value}}, [&] { assign_code(t, value); });
    }

    void assign_code(const Expr& t, const Expr& value) {
        // variable = SPACE$(n) fills the variable without a temporary.
        if (t.type == BasicType::string && value.kind == ExprKind::builtin && value.keyword == Keyword::space_str) {
            line("string_set_spaces(" + target(t) + ", " + arg(value, 0, BasicType::long_) + ");");
            return;
        }
        // variable = variable + more appends in place when the variable's text ends the
        // string heap; not when computing `more` may assign the variable, which is read first.
        if (t.type == BasicType::string && t.kind == ExprKind::name && value.kind == ExprKind::binary &&
            value.op == Operator::add && value.args[0]->kind == ExprKind::name && value.args[0]->symbol == t.symbol &&
            !value.args[0]->parenthesized &&
            (!calls_program(*value.args[1]) || stable(*value.args[0], values(value.args)))) {
            line("string_append(" + target(t) + ", " + expr(*value.args[1]) + ");");
            return;
        }
        if (t.type == BasicType::string) {
            line("string_assign(" + target(t) + ", " + expr(value) + ");");
            return;
        }
        if (t.type == BasicType::record) {
            line(target(t) + " = " + target(value) + ";");
            return;
        }
        std::string v = conv(value, t.type);
        if (cannot_fail(value, t.type)) line(target(t) + " = " + v + ";");
        else line("store(" + target(t) + ", " + v + ");");
    }

    // ------------------------------------------------------------------ frames

    std::string trap_switch(int32_t line_number, int32_t point) {
        return "if (check_is_pending()) switch (trap_frame(trap_scope, " + std::to_string(line_number) + ", " +
               std::to_string(scope->erl) + ")) { case trap_to_handler: trap_scope.resume_point = " +
               std::to_string(point) + "; goto error_handler; case trap_leave: goto unwind; default: break; }";
    }

    // The frame after a statement; in a program with error traps, with the labels RESUME
    // and RESUME NEXT go to.
    void frame(const Stmt& s, bool temporaries) {
        if (traps) {
            if (temporaries) line("release_temporaries(" + mark() + ", 0);");
            line(trap_switch(s.line, s.id));
            std::string next = "next_" + std::to_string(s.id);
            label_line(next);
            scope->next_targets.emplace_back(s.id, next);
            return;
        }
        std::string n = std::to_string(s.line);
        if (!temporaries) line(frame_name("frame_after_plain") + "(" + n + ");");
        else if (in_function()) line(frame_name("frame_after_statement_in") + "(" + mark() + ", " + n + ");");
        else line(frame_name("frame_after_statement") + "(" + n + ");");
    }

    // A frame's function: a program with event handlers takes the frames whose check may
    // run them (the runtime's frames otherwise tell the compiler that it runs nothing of
    // the program).
    std::string frame_name(const char* name) const {
        return analysis.event_labels.empty() ? name : std::string(name) + "<with_event_handlers>";
    }

    void retry_label(const Stmt& s) {
        if (!traps) return;
        std::string retry = "retry_" + std::to_string(s.id);
        label_line(retry);
        scope->retry_targets.emplace_back(s.id, retry);
    }

    void frame_after_input(const Stmt& s) {
        if (traps) {
            line("if (runtime_flags.exit_requested.load(std::memory_order_relaxed)) park_program_thread();");
            return frame(s, true);
        }
        std::string n = std::to_string(s.line);
        line(in_function() ? frame_name("frame_after_line_input_in") + "(" + mark() + ", " + n + ");" : frame_name("frame_after_line_input") + "(" + n + ");");
    }

    // The test of a loop or block: a condition whose frame reports at `line`; RESUME NEXT
    // after an error in it goes to `after`, past the whole statement. Gives the C++ to test.
    std::string tested(int32_t line_number, const std::string& value, bool temporaries, const std::string& after,
                       bool block_if = false) {
        if (traps) {
            int32_t point = 1000000 + next_test++;
            std::string retry = "retry_" + std::to_string(point);
            label_line(retry);
            scope->retry_targets.emplace_back(point, retry);
            scope->next_targets.emplace_back(point, after);
            std::string held = hidden(BasicType::long_, "test_" + std::to_string(point));
            line(held + " = " + value + ";");
            if (temporaries) line("release_temporaries(" + mark() + ", 0);");
            line(trap_switch(line_number, point));
            return held + " != 0";
        }
        std::string n = std::to_string(line_number);
        if (block_if) {
            if (!temporaries) return frame_name("frame_block_if_plain") + "(" + n + ", " + value + ")";
            return in_function() ? frame_name("frame_block_if_in") + "(" + mark() + ", " + n + ", " + value + ")"
                                 : frame_name("frame_block_if") + "(" + n + ", " + value + ")";
        }
        if (!temporaries) return frame_name("frame_test") + "(" + n + ", " + value + " != 0)";
        return frame_name("frame_loop_test") + "(" + mark() + ", " + n + ", " + value + ")";
    }

    // ------------------------------------------------------------------ statements

    void block(const Block& b) {
        for (const StmtPtr& s : b) statement(*s);
    }

    // A block one level deeper in the C++ text.
    void nested(const Block& b) {
        ++depth;
        block(b);
        --depth;
    }

    std::string hidden(BasicType t, const std::string& name, const char* initial = "0") {
        if (t == BasicType::string) {
            scope->hidden += "BasicString* " + name + " = nullptr;\n";
            scope->hidden_strings += name + ",";
        } else {
            scope->hidden += std::string(cpp_type(t)) + " " + name + " = " + initial + ";\n";
        }
        return name;
    }

    std::string label_name(const std::string& name) {
        std::string out = "L_";
        for (char c : name) {
            if (c == '.') out += "_D";
            else out.push_back(c);
        }
        return out;
    }

    // The handler number of a label ON ERROR names: its place among the scope's handlers.
    int32_t error_handler_number(const std::string& label) {
        auto& labels = scope->error_labels;
        for (size_t i = 0; i < labels.size(); ++i) {
            if (labels[i] == label) return static_cast<int32_t>(i + 1);
        }
        labels.push_back(label);
        return static_cast<int32_t>(labels.size());
    }

    void statement(const Stmt& s) {
        if (s.kind == StmtKind::label) {
            auto it = analysis.labels.find(s.text);
            if (it != analysis.labels.end() && it->second.used) label_line(label_name(s.text));
            if (!s.text.empty() && s.text[0] >= '0' && s.text[0] <= '9') scope->erl = std::stoi(s.text);
            return;
        }
        // Declarations that are not statements of the program's flow have no frame; DIM,
        // CONST, SHARED and STATIC have one, and no work of their own.
        switch (s.kind) {
        case StmtKind::data:
        case StmtKind::deftype:
        case StmtKind::option_base:
        case StmtKind::def_fn:
        case StmtKind::sub_def:
        case StmtKind::function_def:
        case StmtKind::declare:
        case StmtKind::type_def: return;
        default: break;
        }
        line(comment(s));
        retry_label(s);
        switch (s.kind) {
        case StmtKind::assign: {
            assign(*s.target, *s.value);
            bool temps = s.target->type == BasicType::string || temporaries_of(*s.value) || temporaries_of(*s.target);
            return frame(s, temps);
        }
        case StmtKind::mid_assign: {
            // The target's place, the start, the length, then the new characters.
            bool count = s.args.size() == 2;
            std::vector<Operand> operands{{s.target.get(), true}, {s.args[0].get()}};
            if (count) operands.push_back({s.args[1].get()});
            operands.push_back({s.value.get()});
            statement_in_order(operands, [&] {
                line("string_mid_store(" + target(*s.target) + ", " + conv(*s.args[0], BasicType::long_) + ", " +
                     (count ? conv(*s.args[1], BasicType::long_) : "0") + ", " + expr(*s.value) + ", " +
                     (count ? "true" : "false") + ");");
            });
            return frame(s, true);
        }
        case StmtKind::print: return print(s);
        case StmtKind::input:
        case StmtKind::line_input: return input(s);
        case StmtKind::cls: {
            bool method = !s.args.empty() && s.args[0], colour = s.args.size() > 1 && s.args[1];
            std::string given = std::string(method ? "clear_screen_given_method" : "") +
                                (method && colour ? " | " : "") + (colour ? "clear_screen_given_colour" : "");
            statement_in_order(values(s.args), [&] {
                line("clear_screen(" + (method ? conv(*s.args[0], BasicType::long_) : "0") + ", " +
                     (colour ? "colour_argument(" + conv(*s.args[1], BasicType::huge) + ")" : "0") + ", " +
                     (given.empty() ? "0" : given) + ");");
            });
            return frame(s, false);
        }
        case StmtKind::locate:
            return optional_call(s, "place_cursor", {"cursor_given_row", "cursor_given_column", "cursor_given_visible",
                                                     "cursor_given_start", "cursor_given_stop"}, 5);
        case StmtKind::color:
            return optional_call(s, "set_colours", {"colours_given_fore", "colours_given_back", "colours_given_border"}, 3,
                                 true);
        case StmtKind::width: {
            // Device 2 is the printer, 0 the screen; the buffer's size (counted on the
            // console only) is 0 when left out, which keeps the current one.
            auto value = [&](size_t i) { return i < s.args.size() && s.args[i] ? conv(*s.args[i], BasicType::long_) : "0"; };
            if (s.keyword == Keyword::lprint) {
                line("width_statement(2, " + value(0) + ", 0, 0, 0, width_given_columns);");
                return frame(s, false);
            }
            bool rows = s.args.size() > 1 && s.args[1];
            std::string given = std::string(s.args[0] ? "width_given_columns" : "") + (s.args[0] && rows ? " | " : "") +
                                (rows ? "width_given_rows" : "");
            statement_in_order(values(s.args), [&] {
                line("width_statement(0, " + value(0) + ", " + value(1) + ", " + value(2) + ", " + value(3) + ", " +
                     (given.empty() ? "0" : given) + ");");
            });
            return frame(s, false);
        }
        case StmtKind::beep: line("beep_statement();"); return frame(s, false);
        case StmtKind::swap: {
            // The first place's subscripts before the second's.
            const Expr& a = *s.targets[0];
            const Expr& b = *s.targets[1];
            statement_in_order({{&a, true}, {&b, true}}, [&] {
                if (a.type == BasicType::string) line("swap_strings(" + target(a) + ", " + target(b) + ");");
                else line("std::swap(" + target(a) + ", " + target(b) + ");");
            });
            return frame(s, a.type == BasicType::string);
        }
        case StmtKind::read: return read(s);
        case StmtKind::restore: {
            int64_t position = s.labels.empty() ? 0 : restore_positions[s.labels[0].name];
            line("data_position = " + std::to_string(position) + ";");
            return frame(s, false);
        }
        case StmtKind::randomize:
            if (s.args.empty() || !s.args[0]) line("rnd_seed_from(0, 0);");
            else line("rnd_seed_from(" + conv(*s.args[0], BasicType::double_) + ", rnd_seed_keep_low_byte);");
            return frame(s, true);
        case StmtKind::sleep:
            if (s.args.empty() || !s.args[0]) line("sleep_for(0, false);");
            else line("sleep_for(" + conv(*s.args[0], BasicType::long_) + ", true);");
            return frame(s, true);
        case StmtKind::caption:
            line("set_window_title(" + expr(*s.args[0]) + ");");
            return frame(s, true);
        case StmtKind::exit_def:
        case StmtKind::exit_sub:
        case StmtKind::exit_function:
            frame(s, false);
            return line("goto procedure_end;");
        case StmtKind::goto_:
            frame(s, false);
            return line("goto " + label_name(s.labels[0].name) + ";");
        case StmtKind::gosub: {
            int32_t point = next_return_point++;
            scope->return_points.push_back(point);
            line("gosub_push(" + std::to_string(point) + ");");
            frame(s, false);
            line("goto " + label_name(s.labels[0].name) + ";");
            label_line("return_" + std::to_string(point));
            return;
        }
        case StmtKind::return_: return return_statement(s);
        case StmtKind::on_goto:
        case StmtKind::on_gosub: return on_statement(s);
        case StmtKind::if_: return if_statement(s);
        case StmtKind::for_: return for_statement(s);
        case StmtKind::while_: return while_statement(s);
        case StmtKind::do_: return do_statement(s);
        case StmtKind::exit_for:
        case StmtKind::exit_do: {
            StmtKind wanted = s.kind == StmtKind::exit_for ? StmtKind::for_ : StmtKind::do_;
            frame(s, false);
            for (auto it = loops.rbegin(); it != loops.rend(); ++it) {
                if (it->kind == wanted) return line("goto " + it->end + ";");
            }
            return;
        }
        case StmtKind::select: return select_statement(s);
        case StmtKind::end:
        case StmtKind::stop:
            if (traps) {
                line("trap_program_end(trap_scope);");
                line(frame_name("frame_after_plain") + "(" + std::to_string(s.line) + ");");
            }
            return line("end_program();");
        case StmtKind::system: return line("end_program_now();");
        case StmtKind::dim:
        case StmtKind::redim: return dim_statement(s);
        case StmtKind::erase:
            for (const ExprPtr& t : s.targets) line("array_erase(" + array_code(*t->symbol) + ");");
            return frame(s, false);
        case StmtKind::nothing:
        case StmtKind::const_:
        case StmtKind::shared:
        case StmtKind::static_: return frame(s, false);
        case StmtKind::call:
            if (s.target->symbol->kind == SymbolKind::library) {
                statement_in_order(values(s.args), [&] { line(s.target->symbol->library->emit(*this, s.args) + ";"); });
            } else {
                line(procedure_call(s.args, *s.target->symbol) + ";");
            }
            {
                bool temps = traps || s.target->symbol->kind == SymbolKind::library;
                for (const ExprPtr& a : s.args) temps = temps || (a && temporaries_of(*a));
                return frame(s, temps);
            }
        case StmtKind::runtime: return statement_in_order(slot_values(s), [&] { s.form->emit(*this, s); });
        case StmtKind::on_error:
            if (s.labels.empty()) line("trap_handler_off(trap_scope);");
            else line("trap_scope.handler = " + std::to_string(error_handler_number(s.labels[0].name)) + ";");
            return frame(s, false);
        case StmtKind::resume: {
            // A RESUME outside a handler is error 20, reported at the RESUME.
            std::string resumed = hidden(BasicType::long_, "resumed_" + std::to_string(s.id));
            line(resumed + " = trap_resume(trap_scope);");
            frame(s, false);
            if (s.keyword == Keyword::next) return line("if (" + resumed + ") goto resume_next;");
            if (!s.labels.empty()) return line("if (" + resumed + ") goto " + label_name(s.labels[0].name) + ";");
            return line("if (" + resumed + ") goto resume_retry;");
        }
        case StmtKind::error_stmt:
            line("error_statement(" + conv(*s.args[0], BasicType::long_) + ");");
            return frame(s, false);
        case StmtKind::on_event: {
            int32_t handler = analysis.event_labels.at(s.labels[0].name);
            if (s.keyword == Keyword::timer) {
                line("timer_event_set(" + std::to_string(handler) + ", " + conv(*s.args[0], BasicType::double_) + ");");
            } else {
                line("key_event_set(" + conv(*s.args[0], BasicType::long_) + ", " + std::to_string(handler) + ");");
            }
            return frame(s, false);
        }
        case StmtKind::event_switch: {
            std::string state = s.text == "ON" ? "event_on" : s.text == "OFF" ? "event_off" : "event_stopped";
            if (s.keyword == Keyword::timer) line("timer_event_state(" + state + ");");
            else line("key_event_state(" + conv(*s.args[0], BasicType::long_) + ", " + state + ");");
            return frame(s, false);
        }
        case StmtKind::key_text:
            statement_in_order(values(s.args), [&] {
                line("key_text_set(" + conv(*s.args[0], BasicType::long_) + ", " + expr(*s.args[1]) + ");");
            });
            return frame(s, true);
        default: return;
        }
    }

    // The operands of a runtime statement in the order they are written: its values
    // (numbers and strings), and the places it stores into or reads from (a variable, an
    // element or field, an array's element); whole arrays compute nothing and stay out.
    static std::vector<Operand> slot_values(const Stmt& s) {
        std::vector<char> kinds = pattern_slots(s.form->pattern, s.args.size());
        std::vector<Operand> out;
        for (size_t i = 0; i < s.args.size() && i < kinds.size(); ++i) {
            if (!s.args[i]) continue;
            char k = kinds[i];
            if (k == 'n' || k == 's' || k == 'x') out.push_back({s.args[i].get()});
            else if (k == 'v' || k == '$' || (k == 'e' && !s.args[i]->args.empty())) out.push_back({s.args[i].get(), true});
        }
        return out;
    }

    // A colour of COLOR as the runtime's int32_t: a 32-bit colour held in a NATURAL LONG,
    // a HUGE or a floating value passes by its bits (colour_argument) instead of
    // overflowing LONG.
    std::string colour_long(const Expr& x) {
        if (is_integer(x.type) && !is_unsigned(x.type) && type_bits(x.type) <= 32) return conv(x, BasicType::long_);
        return "static_cast<int32_t>(colour_argument(" + conv(x, BasicType::huge) + "))";
    }

    void optional_call(const Stmt& s, const char* fn, std::vector<const char*> bits, size_t count, bool colours = false) {
        statement_in_order(values(s.args), [&] {
            std::string args, given;
            for (size_t i = 0; i < count; ++i) {
                bool present = i < s.args.size() && s.args[i];
                args += (present ? (colours ? colour_long(*s.args[i]) : conv(*s.args[i], BasicType::long_)) : "0") + ", ";
                if (present) given += std::string(given.empty() ? "" : " | ") + bits[i];
            }
            line(std::string(fn) + "(" + args + (given.empty() ? "0" : given) + ");");
        });
        frame(s, false);
    }

    void print(const Stmt& s) {
        // PRINT # and WRITE belong to the files' area.
        if (!s.args.empty() || s.keyword == Keyword::write) return emit_file_print(*this, s);
        if (s.keyword == Keyword::lprint) return lprint(s);
        if (s.using_format) return print_using(s);
        const auto& items = s.items;
        bool line_end = items.empty() || (items.back().kind != PrintItem::comma && items.back().kind != PrintItem::semicolon);
        // The statement shapes of one item and a line end.
        if (items.empty()) {
            line("print_empty_line();");
            return frame(s, false);
        }
        if (items.size() == 1 && items[0].kind == PrintItem::value) {
            const Expr& e = *items[0].expr;
            if (e.type == BasicType::string) line("print_item(" + expr(e) + ");");
            else line("print_item(string_concat(" + number_text_call(e) + ", literal<\" \">()));");
            return frame(s, true);
        }
        for (const PrintItem& item : items) {
            switch (item.kind) {
            case PrintItem::value: {
                const Expr& e = *item.expr;
                if (e.type == BasicType::string) line("print_value(" + expr(e) + ");");
                else if (is_unsigned(e.type)) line("print_number(" + conv(e, BasicType::natural_huge) + ");");
                else if (is_integer(e.type)) line("print_number(" + conv(e, BasicType::huge) + ");");
                else line("print_number(" + expr(e) + ");");
                break;
            }
            case PrintItem::tab: line("print_tab(" + conv(*item.expr, BasicType::long_) + ");"); break;
            case PrintItem::spc: line("print_spaces(" + conv(*item.expr, BasicType::long_) + ");"); break;
            case PrintItem::comma: line("print_next_zone();"); break;
            case PrintItem::semicolon: break;
            }
        }
        if (line_end) line("print_empty_line();");
        frame(s, true);
    }

    // LPRINT: the items on the printer page, TAB and SPC measured there.
    void lprint(const Stmt& s) {
        const auto& items = s.items;
        for (const PrintItem& item : items) {
            switch (item.kind) {
            case PrintItem::value: {
                const Expr& e = *item.expr;
                if (e.type == BasicType::string) line("lprint_value(" + expr(e) + ");");
                else if (is_unsigned(e.type)) line("lprint_number(" + conv(e, BasicType::natural_huge) + ");");
                else if (is_integer(e.type)) line("lprint_number(" + conv(e, BasicType::huge) + ");");
                else line("lprint_number(" + expr(e) + ");");
                break;
            }
            case PrintItem::tab: line("lprint_tab(" + conv(*item.expr, BasicType::long_) + ");"); break;
            case PrintItem::spc: line("lprint_spaces(" + conv(*item.expr, BasicType::long_) + ");"); break;
            case PrintItem::comma: line("lprint_next_zone();"); break;
            case PrintItem::semicolon: break;
            }
        }
        if (items.empty() || (items.back().kind != PrintItem::comma && items.back().kind != PrintItem::semicolon)) {
            line("lprint_line_end();");
        }
        frame(s, true);
    }

    // Opens a block with the USING format `u` of PRINT USING or PRINT # USING and formats
    // every item into it; whether the line ends after the statement.
    bool using_items(const Stmt& s) {
        line("{");
        ++depth;
        line("UsingStatement u = using_start(" + expr(*s.using_format) + ");");
        bool line_end = true;
        for (const PrintItem& item : s.items) {
            line_end = item.kind != PrintItem::comma && item.kind != PrintItem::semicolon;
            if (item.kind != PrintItem::value) continue;
            const Expr& e = *item.expr;
            std::string value;
            if (e.type == BasicType::string) value = expr(e);
            else if (is_unsigned(e.type)) value = conv(e, BasicType::natural_huge);
            else if (is_integer(e.type)) value = conv(e, BasicType::huge);
            else value = expr(e);
            line("using_value(u, " + value + ");");
        }
        return line_end;
    }

    void print_using(const Stmt& s) {
        bool line_end = using_items(s);
        line(line_end ? "using_print(u);" : "using_print_without_line_end(u);");
        --depth;
        line("}");
        frame(s, true);
    }

    std::string input_pointer(const Expr& t) {
        std::string lvalue = target(t);
        return t.type == BasicType::string ? lvalue : "&" + lvalue;
    }

    void input(const Stmt& s) {
        if (!s.args.empty()) return emit_file_input(*this, s);
        bool line_input = s.kind == StmtKind::line_input;
        // The statement shapes of a prompt and one variable, as the runtime's line input
        // reads them: INPUT "prompt", variable.
        if (!line_input && s.prompt && !s.prompt_question && !s.flag && s.targets.size() == 1 &&
            s.targets[0]->kind == ExprKind::name && s.targets[0]->symbol->kind == SymbolKind::variable &&
            (s.targets[0]->type == BasicType::string || s.targets[0]->type == BasicType::integer)) {
            const Expr& t = *s.targets[0];
            if (t.type == BasicType::string) line("line_input_string(" + expr(*s.prompt) + ", " + t.symbol->cpp + ");");
            else line("line_input_int16(" + expr(*s.prompt) + ", &" + t.symbol->cpp + ");");
            return frame_after_input(s);
        }
        for (size_t i = 0; i < s.targets.size(); ++i) {
            const Expr& t = *s.targets[i];
            std::string n = std::to_string(i + 1);
            line("input_types[" + n + "] = " + hex(input_type_code(t.type, line_input)) + ";");
            line("input_targets[" + n + "] = " + input_pointer(t) + ";");
        }
        std::string prompt;
        if (s.prompt) {
            std::string text = s.prompt->text;
            if (!line_input && s.prompt_question) text += "? ";
            prompt = "literal<" + cpp_string_literal(text) + ">()";
        } else {
            prompt = line_input ? "nullptr" : "literal<\"? \">()";
        }
        line("input_statement(" + prompt + ", " + std::to_string(s.targets.size()) + ", " + (s.flag ? "0" : "1") + ");");
        frame_after_input(s);
    }

    void read(const Stmt& s) {
        for (const ExprPtr& tp : s.targets) {
            const Expr& t = *tp;
            place_before_read(t);
            const char* args = "program_data, data_position, program_data_end";
            if (t.type == BasicType::string) {
                line(std::string("read_data_string(") + args + ", " + target(t) + ");");
            } else if (t.type == BasicType::huge) {
                line("store(" + target(t) + ", read_data_int64(" + args + "));");
            } else if (t.type == BasicType::natural_huge) {
                line("store(" + target(t) + ", read_data_uint64(" + args + "));");
            } else {
                line("store(" + target(t) + ", " +
                     cast(t.type, std::string("read_data_number(") + args + ", " + hex(input_type_code(t.type, false)) + ")") +
                     ");");
            }
            forget_held({{&t}});
        }
        frame(s, true);
    }

    void return_statement(const Stmt& s) {
        scope->needs_return_point = true;
        line("return_point = gosub_pop();");
        frame(s, false);
        if (!s.labels.empty()) {
            line("if (return_point != 0) goto " + label_name(s.labels[0].name) + ";");
            return;
        }
        line("switch (return_point) {");
        line("RETURN_POINTS");
        if (!scope->def && !analysis.event_labels.empty()) line("case " + std::to_string(event_return_point) + ": return;");
        line("default: break;");
        line("}");
    }

    void on_statement(const Stmt& s) {
        std::string choice = hidden(BasicType::long_, "on_choice_" + std::to_string(s.id));
        line(choice + " = on_choice(" + conv(*s.value, BasicType::huge) + ");");
        frame(s, temporaries_of(*s.value));
        int32_t point = 0;
        if (s.kind == StmtKind::on_gosub) {
            point = next_return_point++;
            scope->return_points.push_back(point);
        }
        line("switch (" + choice + ") {");
        for (size_t i = 0; i < s.labels.size(); ++i) {
            std::string go = "goto " + label_name(s.labels[i].name) + ";";
            if (point) go = "gosub_push(" + std::to_string(point) + "); " + go;
            line("case " + std::to_string(i + 1) + ": " + go);
        }
        line("default: break;");
        line("}");
        if (point) label_line("return_" + std::to_string(point));
    }

    void if_statement(const Stmt& s) {
        std::string after = "if_end_" + std::to_string(s.id);
        if (!traps) {
            for (size_t i = 0; i < s.branches.size(); ++i) {
                const Branch& b = s.branches[i];
                // A test that cannot fail has no error to enter its block for: only the
                // block's entry is checked.
                std::string test = condition_cannot_fail(*b.condition)
                                       ? frame_name("frame_block_if_cannot_fail") + "(" + std::to_string(b.line) + ", " +
                                             condition(*b.condition) + ")"
                                       : tested(b.line, condition(*b.condition), temporaries_of(*b.condition), after, true);
                line(std::string(i == 0 ? "if (" : "} else if (") + test + ") {");
                nested(b.body);
            }
            if (s.has_else) {
                line("} else {");
                nested(s.else_body);
            }
            line("}");
            return;
        }
        // With error traps each test has its frame before it: ELSEIF nests in ELSE.
        size_t opened = 0;
        for (size_t i = 0; i < s.branches.size(); ++i) {
            const Branch& b = s.branches[i];
            if (i > 0) {
                line("} else {");
                ++depth;
                ++opened;
            }
            std::string test = tested(b.line, condition(*b.condition), temporaries_of(*b.condition), after);
            line("if (" + test + ") {");
            nested(b.body);
        }
        if (s.has_else) {
            line("} else {");
            nested(s.else_body);
        }
        line("}");
        for (size_t i = 0; i < opened; ++i) {
            --depth;
            line("}");
        }
        label_line(after);
    }

    void for_statement(const Stmt& s) {
        const Expr& v = *s.target;
        BasicType t = v.type;
        std::string id = std::to_string(s.id);
        std::string var = target(v);
        // The step of a NATURAL variable may be negative: it is kept as a HUGE. A loop
        // entered by a GOTO from outside has a step of 1 and a limit of 0.
        BasicType step_type = is_unsigned(t) ? BasicType::huge : t;
        std::string limit = hidden(t, "for_limit_" + id);
        std::string step = hidden(step_type, "for_step_" + id, "1");
        std::string end = "for_end_" + id;
        assign(v, *s.value);
        line("store(" + limit + ", " + conv(*s.limit, t) + ");");
        std::string one = is_integer(step_type) ? std::string(cpp_type(step_type)) + "(1)" : float_literal(step_type, "1");
        line("store(" + step + ", " + (s.step ? conv(*s.step, step_type) : one) + ");");
        bool temps = temporaries_of(*s.value) || temporaries_of(*s.limit) || (s.step && temporaries_of(*s.step));
        if (traps) {
            if (temps) line("release_temporaries(" + mark() + ", 0);");
            line(trap_switch(s.line, s.id));
            scope->next_targets.emplace_back(s.id, end);
        } else {
            frame(s, temps);
        }
        line("if (!for_continues(" + var + ", " + limit + ", " + step + ")) goto " + end + ";");
        label_line("for_body_" + id);
        loops.push_back({StmtKind::for_, end});
        block(s.body);
        loops.pop_back();
        line("// " + std::to_string(s.next_line) + ": NEXT");
        std::string stepped = "for_step(" + var + ", " + limit + ", " + step + ")";
        if (traps) {
            std::string test = tested(s.next_line, stepped + " ? -1 : 0", false, end);
            line("if (" + test + ") goto for_body_" + id + ";");
        } else {
            line("if (" + frame_name("frame_test") + "(" + std::to_string(s.next_line) + ", " + stepped + ")) goto for_body_" + id + ";");
        }
        label_line(end);
    }

    void while_statement(const Stmt& s) {
        std::string id = std::to_string(s.id);
        std::string end = "while_end_" + id;
        label_line("while_test_" + id);
        line("if (!(" + tested(s.line, condition(*s.value), temporaries_of(*s.value), end) + ")) goto " + end + ";");
        loops.push_back({StmtKind::while_, end});
        block(s.body);
        loops.pop_back();
        line("// " + std::to_string(s.next_line) + ": WEND");
        line("goto while_test_" + id + ";");
        label_line(end);
    }

    void do_statement(const Stmt& s) {
        std::string id = std::to_string(s.id);
        std::string end = "do_end_" + id;
        label_line("do_top_" + id);
        if (s.value && s.flag) {
            std::string test = tested(s.line, condition(*s.value), temporaries_of(*s.value), end);
            line("if (" + std::string(s.until ? "" : "!") + "(" + test + ")) goto " + end + ";");
        } else {
            frame(s, false);
        }
        loops.push_back({StmtKind::do_, end});
        block(s.body);
        loops.pop_back();
        line("// " + std::to_string(s.next_line) + ": LOOP");
        if (s.value && !s.flag) {
            std::string test = tested(s.next_line, condition(*s.value), temporaries_of(*s.value), end);
            line("if (" + std::string(s.until ? "!" : "") + "(" + test + ")) goto do_top_" + id + ";");
        } else {
            line(frame_name("frame_after_plain") + "(" + std::to_string(s.next_line) + ");");
            line("goto do_top_" + id + ";");
        }
        label_line(end);
    }

    void select_statement(const Stmt& s) {
        const Expr& value = *s.value;
        BasicType t = value.type;
        std::string id = std::to_string(s.id);
        std::string after = "select_end_" + id;
        std::string hold = hidden(t, "select_" + id);
        Expr held;
        held.kind = ExprKind::name;
        held.type = t;
        Symbol held_symbol;
        held_symbol.kind = SymbolKind::variable;
        held_symbol.cpp = hold;
        held_symbol.type = t;
        held.symbol = &held_symbol;
        if (t == BasicType::string) line("string_assign(" + hold + ", " + expr(value) + ");");
        else line("store(" + hold + ", " + expr(value) + ");");
        if (traps) {
            line("release_temporaries(" + mark() + ", 0);");
            line(trap_switch(s.line, s.id));
            scope->next_targets.emplace_back(s.id, after);
        } else {
            frame(s, true);
        }
        size_t opened = 0;
        bool first = true;
        for (const CaseBlock& c : s.cases) {
            if (c.is_else) {
                if (first) {
                    line("{");
                } else {
                    line("} else {");
                }
            } else {
                std::string test;
                for (const CaseTest& ct : c.tests) {
                    std::string one;
                    if (ct.kind == CaseTest::range) {
                        one = "(" + relation(Operator::greater_equal, held, *ct.first) + " && " +
                              relation(Operator::less_equal, held, *ct.last) + ")";
                    } else {
                        one = relation(ct.kind == CaseTest::is ? ct.relation : Operator::equal, held, *ct.first);
                    }
                    test += (test.empty() ? "" : " || ") + one;
                }
                if (traps) {
                    if (!first) {
                        line("} else {");
                        ++depth;
                        ++opened;
                    }
                    line("if (" + tested(c.line, "(" + test + ") ? -1 : 0", true, after) + ") {");
                } else {
                    std::string check = tested(c.line, "(" + test + ") ? -1 : 0", true, after);
                    line(std::string(first ? "if (" : "} else if (") + check + ") {");
                }
            }
            first = false;
            nested(c.body);
        }
        if (!first) line("}");
        for (size_t i = 0; i < opened; ++i) {
            --depth;
            line("}");
        }
        if (traps) label_line(after);
    }

    void dim_statement(const Stmt& s) {
        for (const Declaration& d : s.declarations) {
            if (!d.is_array || !d.symbol) continue;
            // The bounds in the order written: each dimension's lower bound, then its upper.
            std::vector<Operand> bounds;
            for (const auto& [lo, up] : d.bounds) {
                if (lo) bounds.push_back({lo.get()});
                bounds.push_back({up.get()});
            }
            statement_in_order(bounds, [&] {
                std::string lower, upper;
                for (const auto& [lo, up] : d.bounds) {
                    lower += (lower.empty() ? "" : ", ") + (lo ? conv(*lo, BasicType::long_) : std::to_string(option_base));
                    upper += (upper.empty() ? "" : ", ") + conv(*up, BasicType::long_);
                }
                std::string n = std::to_string(d.bounds.size());
                line("{");
                ++depth;
                line("const int32_t lower[] = {" + lower + "};");
                line("const int32_t upper[] = {" + upper + "};");
                line(std::string(s.kind == StmtKind::dim ? "array_dim(" : "array_redim(") + array_code(*d.symbol) + ", " +
                     n + ", lower, upper);");
                --depth;
                line("}");
            });
        }
        frame(s, false);
    }

    // ------------------------------------------------------------------ data

    void collect_data(const Block& b, std::vector<std::string>& pending) {
        for (const StmtPtr& s : b) collect_data(*s, pending);
    }

    void collect_data(const Stmt& s, std::vector<std::string>& pending) {
        if (s.kind == StmtKind::label) {
            pending.push_back(s.text);
            return;
        }
        if (s.kind == StmtKind::option_base) option_base = static_cast<int32_t>(s.args[0]->number.integer);
        if (s.kind == StmtKind::data) {
            if (!data.empty()) data += ",";
            for (const std::string& l : pending) restore_positions[l] = static_cast<int64_t>(data.size());
            pending.clear();
            data += normalised_data(s.text);
            return;
        }
        for (const Branch& b : s.branches) collect_data(b.body, pending);
        collect_data(s.else_body, pending);
        collect_data(s.body, pending);
        for (const CaseBlock& c : s.cases) collect_data(c.body, pending);
    }

    // ------------------------------------------------------------------ functions

    static std::string replace_return_points(std::string code, const Scope& sc) {
        std::string cases;
        for (int32_t p : sc.return_points) {
            std::string n = std::to_string(p);
            cases += "case " + n + ": goto return_" + n + "; ";
        }
        for (size_t at; (at = code.find("RETURN_POINTS")) != std::string::npos;) {
            size_t start = code.rfind('\n', at) + 1;
            std::string indent = code.substr(start, at - start);
            code.replace(start, at + 13 - start, cases.empty() ? indent + "// no GOSUB here" : indent + cases);
        }
        return code;
    }

    static std::string indented(const std::string& lines) {
        std::string out;
        for (size_t at = 0; at < lines.size();) {
            size_t end = lines.find('\n', at);
            out += "    " + lines.substr(at, end - at + 1);
            at = end + 1;
        }
        return out;
    }

    static std::vector<std::string> names_of(const std::string& list) {
        std::vector<std::string> names;
        for (size_t at = 0; at < list.size();) {
            size_t end = list.find(',', at);
            names.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return names;
    }

    // The end of a function with error traps: the jump to the handler ON ERROR chose,
    // the jumps of RESUME and RESUME NEXT, and (with `leave`) the way out for an error
    // a caller takes.
    std::string trap_tail(const Scope& sc, const std::string& leave) {
        std::string out = "error_handler:;\n    switch (trap_scope.handler) {\n";
        for (size_t i = 0; i < sc.error_labels.size(); ++i) {
            out += "    case " + std::to_string(i + 1) + ": goto " + label_name(sc.error_labels[i]) + ";\n";
        }
        out += "    default: break;\n    }\n    goto unwind;\n";
        out += "resume_retry:;\n    switch (trap_scope.resume_point) {\n";
        for (const auto& [point, label] : sc.retry_targets) out += "    case " + std::to_string(point) + ": goto " + label + ";\n";
        out += "    default: break;\n    }\n    goto unwind;\n";
        out += "resume_next:;\n    switch (trap_scope.resume_point) {\n";
        for (const auto& [point, label] : sc.next_targets) out += "    case " + std::to_string(point) + ": goto " + label + ";\n";
        out += "    default: break;\n    }\n";
        out += "unwind:;\n" + leave;
        return out;
    }

    // A procedure's own variables: declared on entry, strings made and freed, arrays
    // released at the end.
    void locals_of(int32_t id, std::string& declare, std::string& cleanup) {
        for (const Symbol* v : analysis.variables) {
            if (v->scope != id || v->is_static) continue;
            if (v->type == BasicType::string) {
                if (v->fixed_length) {
                    std::string n = std::to_string(v->fixed_length);
                    declare += "    uint8_t " + v->cpp + "_chars[" + n + "];\n";
                    declare += "    std::memset(" + v->cpp + "_chars, ' ', " + n + ");\n";
                    declare += "    BasicString* " + v->cpp + " = string_over_memory(" + v->cpp + "_chars, " + n + ", false);\n";
                } else {
                    declare += "    BasicString* " + v->cpp + " = string_new(0, false);\n";
                }
                cleanup += "    string_free(" + v->cpp + ");\n";
            } else if (v->type == BasicType::record) {
                declare += "    " + v->record->cpp + " " + v->cpp + "{};\n";
            } else {
                declare += "    " + std::string(cpp_type(v->type)) + " " + v->cpp + " = 0;\n";
            }
        }
        for (const Symbol* a : analysis.arrays) {
            if (a->scope != id || a->is_static) continue;
            declare += "    BasicArray " + a->cpp + " = " + array_maker(*a) + ";\n";
            cleanup += "    array_release(" + a->cpp + ");\n";
        }
    }

    std::string array_maker(const Symbol& a) {
        if (a.type == BasicType::string) return "array_of(sizeof(BasicString*), true, " + std::to_string(option_base) + ")";
        if (a.record) {
            return "array_of(sizeof(" + a.record->cpp + "), false, " + std::to_string(option_base) + ", &" +
                   a.record->cpp + "_prototype)";
        }
        return "array_of(sizeof(" + std::string(cpp_type(a.type)) + "), false, " + std::to_string(option_base) + ")";
    }

    std::string parameter_declaration(const Symbol& p, size_t index, std::string& prologue, std::string& epilogue) {
        if (p.array_parameter) return "BasicArray& " + p.cpp;
        if (p.type == BasicType::record) return p.record->cpp + (p.by_value ? " " : "& ") + p.cpp;
        if (p.type == BasicType::string) {
            if (!p.by_value) return "BasicString* " + p.cpp;
            std::string argument = "argument_" + std::to_string(index + 1);
            prologue += "    BasicString* " + p.cpp + " = string_new(0, false);\n";
            prologue += "    string_assign(" + p.cpp + ", " + argument + ");\n";
            epilogue += "    string_free(" + p.cpp + ");\n";
            return "BasicString* " + argument;
        }
        return std::string(cpp_type(p.type)) + (p.by_value ? " " : "& ") + p.cpp;
    }

    std::string result_type(const Symbol& f) {
        if (f.kind == SymbolKind::procedure && !f.is_function) return "void";
        return value_type(f.type, f.record);
    }

    // The signature, inline for a procedure that calls itself (known once it is written).
    std::string declaration(const Symbol& f) { return (recursive.count(&f) ? "inline " : "") + signature(f); }

    std::string signature(const Symbol& f) {
        std::string params;
        std::string unused_prologue, unused_epilogue;
        for (size_t i = 0; i < f.parameters.size(); ++i) {
            std::string p = parameter_declaration(*f.parameters[i], i, unused_prologue, unused_epilogue);
            params += (i ? ", " : "") + p;
        }
        return result_type(f) + " " + f.cpp + "(" + params + ")";
    }

    // A DEF FN, SUB or FUNCTION as a C++ function.
    std::string function(const Stmt& s) {
        const Symbol& f = *s.symbol;
        bool procedure = s.kind == StmtKind::sub_def || s.kind == StmtKind::function_def;
        Scope sc;
        sc.def = &s;
        sc.symbol = &f;
        sc.procedure = procedure;
        sc.mark = "mark";
        Scope* outer = scope;
        scope = &sc;
        std::string saved = body;
        body.clear();
        depth = 1;

        std::string prologue, epilogue;
        for (size_t i = 0; i < f.parameters.size(); ++i) parameter_declaration(*f.parameters[i], i, prologue, epilogue);
        std::string locals, cleanup;
        if (procedure) locals_of(s.id, locals, cleanup);
        bool has_result = f.kind == SymbolKind::function || f.is_function;
        bool string_result = has_result && f.type == BasicType::string;
        if (string_result) prologue += "    BasicString* result = string_new(0, false);\n";
        else if (has_result && f.type == BasicType::record) prologue += "    " + f.record->cpp + " result{};\n";
        else if (has_result) prologue += "    " + std::string(cpp_type(f.type)) + " result = 0;\n";
        if (traps) prologue += "    TrapScope trap_scope;\n    trap_scope_enter(trap_scope);\n";
        if (s.value) {
            if (string_result) line("string_assign(result, " + expr(*s.value) + ");");
            else line("store(result, " + conv(*s.value, f.type) + ");");
            if (traps) line(trap_switch(s.line, s.id));
        } else {
            block(s.body);
            if (sc.uses_mark) prologue += "    uint32_t mark = temporary_mark();\n";
        }
        label_line("procedure_end");
        std::string code = body;
        body = saved;
        scope = outer;

        // The C++ compiler unrolls a recursion into itself only for a function declared
        // inline: a procedure that calls itself is, which saves most of its calls.
        if (sc.calls_itself) recursive.insert(&f);
        std::string out = declaration(f) + " {\n" + prologue + locals;
        if (sc.needs_return_point) out += "    int32_t return_point = 0;\n";
        out += indented(sc.hidden);
        std::vector<std::string> strings = names_of(sc.hidden_strings);
        for (const std::string& n : strings) out += "    " + n + " = string_new(0, false);\n";
        out += replace_return_points(code, sc);
        std::string finish;
        for (const std::string& n : strings) finish += "    string_free(" + n + ");\n";
        finish += cleanup + epilogue;
        if (traps) finish += "    trap_scope_leave(trap_scope);\n";
        if (string_result) finish += "    return string_make_temporary(result);\n";
        else if (has_result) finish += "    return result;\n";
        else finish += "    return;\n";
        if (traps) {
            out += "    goto function_exit;\n";
            out += trap_tail(sc, "");
            out += "function_exit:;\n";
        }
        out += finish + "}\n";
        return out;
    }

    void collect_functions(const Block& b, std::vector<const Stmt*>& out) {
        for (const StmtPtr& s : b) {
            if ((s->kind == StmtKind::def_fn || s->kind == StmtKind::sub_def || s->kind == StmtKind::function_def) &&
                s->symbol) {
                out.push_back(s.get());
            }
            for (const Branch& br : s->branches) collect_functions(br.body, out);
            collect_functions(s->else_body, out);
            if (s->kind == StmtKind::if_ || s->kind == StmtKind::for_ || s->kind == StmtKind::while_ ||
                s->kind == StmtKind::do_) {
                collect_functions(s->body, out);
            }
            for (const CaseBlock& c : s->cases) collect_functions(c.body, out);
        }
    }

    // ------------------------------------------------------------------ records

    std::string record_types() {
        std::string out;
        for (const RecordType* r : analysis.record_order) {
            out += "struct " + r->cpp + " {\n";
            for (const RecordField& f : r->fields) {
                std::string member = "f_" + cpp_member(f.name);
                if (f.type == BasicType::string) {
                    std::string spaces;
                    for (int32_t i = 0; i < f.fixed_length; ++i) spaces += i ? ", ' '" : "' '";
                    out += "    uint8_t " + member + "[" + std::to_string(f.fixed_length) + "] = {" + spaces + "};\n";
                } else if (f.record) {
                    out += "    " + f.record->cpp + " " + member + ";\n";
                } else {
                    out += "    " + std::string(cpp_type(f.type)) + " " + member + " = 0;\n";
                }
            }
            out += "};\n";
            out += "constexpr int32_t " + r->cpp + "_size = " + std::to_string(r->size) + ";\n";
            out += "const " + r->cpp + " " + r->cpp + "_prototype{};\n\n";
        }
        return out;
    }

    // ------------------------------------------------------------------ parameters by value

    // True when a procedure's statements write nothing but its own locals, its result
    // and its BYVAL parameters, and call only procedures in `contained`.
    static bool writes_own_only(const Expr& t, const Symbol& p) {
        if (t.kind != ExprKind::name || !t.symbol) return false;
        const Symbol& s = *t.symbol;
        if (&s == &p) return true;
        if (s.kind == SymbolKind::variable) return s.scope == p.definition->id && !s.is_static;
        if (s.kind == SymbolKind::parameter && s.by_value) {
            for (const Symbol* q : p.parameters) {
                if (q == &s) return true;
            }
        }
        return false;
    }

    static bool reads_contained(const Expr* e, const std::set<const Symbol*>& contained) {
        if (!e) return true;
        if (e->symbol) {
            SymbolKind k = e->symbol->kind;
            if (k == SymbolKind::function || k == SymbolKind::library) return false;
            if (k == SymbolKind::procedure && !contained.count(e->symbol)) return false;
        }
        for (const ExprPtr& a : e->args) {
            if (!reads_contained(a.get(), contained)) return false;
        }
        return true;
    }

    static bool block_contained(const Block& b, const Symbol& p, const std::set<const Symbol*>& contained) {
        for (const StmtPtr& sp : b) {
            const Stmt& s = *sp;
            switch (s.kind) {
            case StmtKind::nothing:
            case StmtKind::label:
            case StmtKind::goto_:
            case StmtKind::exit_for:
            case StmtKind::exit_do:
            case StmtKind::exit_sub:
            case StmtKind::exit_function: break;
            case StmtKind::assign:
                if (!writes_own_only(*s.target, p) || !reads_contained(s.value.get(), contained)) return false;
                break;
            case StmtKind::call:
                if (!reads_contained(s.target.get(), contained)) return false;
                for (const ExprPtr& a : s.args) {
                    if (!reads_contained(a.get(), contained)) return false;
                }
                break;
            case StmtKind::if_:
                for (const Branch& br : s.branches) {
                    if (!reads_contained(br.condition.get(), contained) || !block_contained(br.body, p, contained)) {
                        return false;
                    }
                }
                if (!block_contained(s.else_body, p, contained)) return false;
                break;
            case StmtKind::for_:
                if (!writes_own_only(*s.target, p) || !reads_contained(s.value.get(), contained) ||
                    !reads_contained(s.limit.get(), contained) || !reads_contained(s.step.get(), contained) ||
                    !block_contained(s.body, p, contained)) {
                    return false;
                }
                break;
            case StmtKind::while_:
            case StmtKind::do_:
                if (!reads_contained(s.value.get(), contained) || !block_contained(s.body, p, contained)) return false;
                break;
            default: return false;
            }
        }
        return true;
    }

    // A SUB or FUNCTION that writes only its own locals and result, and calls only such
    // procedures, cannot see a by-reference argument change while it runs, in a program
    // without error or event traps (whose handlers could change it): its numeric
    // parameters are passed by value, in registers, with no copy made for an expression.
    void pass_unwritten_parameters_by_value() {
        if (traps || !analysis.event_labels.empty()) return;
        std::set<const Symbol*> contained;
        for (const Symbol* p : analysis.procedures) {
            if (p->definition) contained.insert(p);
        }
        for (bool changed = true; changed;) {
            changed = false;
            for (auto it = contained.begin(); it != contained.end();) {
                if (block_contained((*it)->definition->body, **it, contained)) {
                    ++it;
                } else {
                    it = contained.erase(it);
                    changed = true;
                }
            }
        }
        for (const Symbol* p : contained) {
            for (Symbol* q : p->parameters) {
                if (!q->array_parameter && q->type != BasicType::string && q->type != BasicType::record) q->by_value = true;
            }
        }
    }

    // ------------------------------------------------------------------ the program

    // The line of the program's last statement, where running past the end is reported.
    int32_t last_line() const {
        int32_t last = 1;
        for (const StmtPtr& s : program.body) {
            if (s->kind != StmtKind::sub_def && s->kind != StmtKind::function_def) last = s->kind == StmtKind::label ? last : s->line;
        }
        return last;
    }

    std::string run() {
        pass_unwritten_parameters_by_value();
        std::vector<std::string> pending;
        collect_data(program.body, pending);
        for (const std::string& l : pending) restore_positions[l] = static_cast<int64_t>(data.size());

        std::string name = file.name;
        size_t slash = name.find_last_of('/');
        std::string base = slash == std::string::npos ? name : name.substr(slash + 1);

        std::string out;
        out += "// Translated by varno from " + base + ": edit the BASIC source, not this file.\n";
        out += "#include \"program/translated.h\"\n\n";
        bool entry = !options.entry.empty();
        out += entry ? "namespace varno_program_" + options.entry + " {\n\n" : "namespace {\n\n";
        out += record_types();

        // The module's variables, and the static variables of procedures.
        std::string create;
        for (const Symbol* v : analysis.variables) {
            if (v->scope != 0 && !v->is_static) continue;
            if (v->type == BasicType::string) {
                out += "BasicString* " + v->cpp + " = nullptr;\n";
                if (v->fixed_length) {
                    std::string n = std::to_string(v->fixed_length);
                    out += "uint8_t " + v->cpp + "_chars[" + n + "];\n";
                    create += "    std::memset(" + v->cpp + "_chars, ' ', " + n + ");\n";
                    create += "    " + v->cpp + " = string_over_memory(" + v->cpp + "_chars, " + n + ", false);\n";
                } else {
                    create += "    if (!" + v->cpp + ") " + v->cpp + " = string_new(0, false);\n";
                }
            } else if (v->type == BasicType::record) {
                out += v->record->cpp + " " + v->cpp + ";\n";
            } else {
                out += std::string(cpp_type(v->type)) + " " + v->cpp + " = 0;\n";
            }
        }
        for (const Symbol* a : analysis.arrays) {
            if (a->scope != 0 && !a->is_static) continue;
            out += "BasicArray " + a->cpp + " = " + array_maker(*a) + ";\n";
        }
        if (analysis.uses_data || !data.empty()) {
            out += "\n// The program's DATA items in program order.\n";
            out += "constexpr char program_data[] = " + cpp_string_literal(data) + ";\n";
            out += "constexpr int64_t program_data_end = sizeof program_data - 1;\n";
            out += "int64_t data_position = 0;\n";
        }
        if (traps) out += "TrapScope module_trap_scope;\n";

        // The module's code, written first so that its hidden variables are known.
        Scope module_scope;
        module_scope.mark = "statement_mark";
        scope = &module_scope;
        body.clear();
        depth = 1;
        block(program.body);
        if (traps) {
            line("trap_program_end(trap_scope);");
            line(frame_name("frame_after_plain") + "(" + std::to_string(last_line()) + ");");
        }
        line("end_program();");
        std::string module_code = replace_return_points(body, module_scope);
        if (module_scope.needs_return_point) out += "int32_t return_point = 0;\n";
        out += module_scope.hidden;
        for (const std::string& n : names_of(module_scope.hidden_strings)) {
            create += "    " + n + " = string_new(0, false);\n";
        }

        std::vector<const Stmt*> functions;
        collect_functions(program.body, functions);
        if (!functions.empty()) {
            std::string definitions;
            for (const Stmt* f : functions) definitions += "\n" + function(*f);
            out += "\n";
            for (const Stmt* f : functions) out += declaration(*f->symbol) + ";\n";
            out += definitions;
        }

        out += "\nvoid create_variables() {\n" + create + "}\n\n";
        bool events = !analysis.event_labels.empty();
        out += "void module_code(int32_t entry) {\n";
        if (traps) out += "    TrapScope& trap_scope = module_trap_scope;\n";
        if (events) {
            out += "    switch (entry) {\n";
            for (const auto& [label, number] : analysis.event_labels) {
                out += "    case " + std::to_string(number) + ": goto " + label_name(label) + ";\n";
            }
            out += "    default: break;\n    }\n";
        } else {
            out += "    (void)entry;\n";
        }
        out += module_code;
        if (traps) {
            // An error no scope above the module takes is not left to anyone: a handler
            // always exists when the module is asked to leave.
            out += trap_tail(module_scope, "    end_program();\n");
        }
        out += "}\n\n";
        if (events) {
            // Each event's handler runs the module's code from the GOSUB's label; the
            // RETURN of its subroutine leaves it again.
            std::vector<std::string> handlers(analysis.event_labels.size() + 1, "nullptr");
            for (const auto& [label, number] : analysis.event_labels) {
                std::string n = std::to_string(number);
                out += "void event_" + n + "(int64_t) {\n    gosub_push(" + std::to_string(event_return_point) +
                       ");\n    module_code(" + n + ");\n}\n";
                handlers[static_cast<size_t>(number)] = "event_" + n;
            }
            out += "const TrapHandler event_handlers[] = {";
            for (size_t i = 0; i < handlers.size(); ++i) out += (i ? ", " : "") + handlers[i];
            out += "};\n\n";
        }
        out += "void program_body() {\n";
        out += "    program_prologue();\n    create_variables();\n    chain_handover_check();\n";
        if (events) {
            out += "    register_trap_handlers(event_handlers, " + std::to_string(analysis.event_labels.size() + 1) + ");\n";
        }
        if (traps) out += "    trap_scope_enter(module_trap_scope);\n";
        out += "    module_code(0);\n}\n\n";
        if (entry) {
            out += "int entry(int argc, char** argv) {\n";
        } else {
            out += "}  // namespace\n\nint main(int argc, char** argv) {\n";
        }
        out += "    register_program(program_body);\n";
        if (options.console) {
            out += "    register_program_source(" + cpp_string_literal(base) + ");\n";
            out += "    return runtime_start_console(argc, argv);\n";
        } else {
            out += "    return runtime_start(argc, argv);\n";
        }
        out += "}\n";
        if (entry) out += "\n}  // namespace varno_program_" + options.entry + "\n";
        return out;
    }
};

