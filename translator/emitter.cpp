#include "translator/emitter.h"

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
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        }
    }
    return out + "\"";
}

namespace {

bool widens_exactly(BasicType from, BasicType to) {
    if (from == to) return true;
    int fb = type_bits(from), tb = type_bits(to);
    if (is_unsigned(to)) return is_unsigned(from) && tb >= fb;
    return is_unsigned(from) ? tb > fb : tb >= fb;
}

std::string cast(BasicType to, const std::string& code) {
    return std::string("static_cast<") + cpp_type(to) + ">(" + code + ")";
}

// A value of a numeric type written from one type as another, with the language's
// conversions: integers checked for range, floating values rounded half to even.
std::string convert_code(const std::string& code, BasicType from, BasicType to) {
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

std::string integer_literal(BasicType t, int64_t v, uint64_t u) {
    std::string type = cpp_type(t);
    if (is_unsigned(t)) return type + "(" + std::to_string(u) + "ULL)";
    if (v == INT64_MIN) return type + "(-9223372036854775807LL - 1)";
    return type + "(" + std::to_string(v) + (t == BasicType::huge ? "LL" : "") + ")";
}

// A floating literal of the type from decimal text.
std::string float_literal(BasicType t, std::string text) {
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    if (t == BasicType::single) return text + "f";
    if (t == BasicType::precise) return text + "L";
    return text;
}

std::string float_text(long double v, BasicType t) {
    char buffer[64];
    if (t == BasicType::single) std::snprintf(buffer, sizeof buffer, "%.9g", static_cast<double>(v));
    else if (t == BasicType::double_) std::snprintf(buffer, sizeof buffer, "%.17g", static_cast<double>(v));
    else std::snprintf(buffer, sizeof buffer, "%.21Lg", v);
    return buffer;
}

// The type codes of the line input and of READ.
uint32_t input_type_code(BasicType t, bool whole_line) {
    if (t == BasicType::string) return 0x40000000u | (whole_line ? 0x200u : 0u);
    if (is_floating(t)) return 0x20000000u | (t == BasicType::single ? 32u : t == BasicType::double_ ? 64u : 256u);
    return (is_unsigned(t) ? 0x10000000u : 0u) | static_cast<uint32_t>(type_bits(t));
}

std::string hex(uint32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%X", v);
    return buffer;
}

// A DATA statement's items as the runtime's data block keeps them: unquoted items
// without the blanks around them, quoted items as written.
std::string normalised_data(const std::string& raw) {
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

struct Scope {
    const Stmt* def = nullptr;       // the DEF FN, or null for the main program
    std::string mark;                // the temporary mark statements release to
    std::string hidden;              // declarations of the scope's hidden variables
    std::string hidden_strings;      // hidden string variables to make
    std::vector<int32_t> return_points;
    bool needs_return_point = false;
};

struct LoopLabel {
    StmtKind kind;
    std::string end;
};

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
    std::string data;
    std::map<std::string, int64_t> restore_positions;
    int32_t option_base = 0;

    Emitter(const Program& p, const Analysis& a, const SourceFile& f, const EmitOptions& o)
        : program(p), analysis(a), file(f), options(o) {}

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

    bool in_def() const { return scope && scope->def; }
    const std::string& mark() const { return scope->mark; }

    // ------------------------------------------------------------------ expressions

    std::string symbol_code(const Symbol& s) {
        switch (s.kind) {
        case SymbolKind::constant: return constant_code(s.value, s.type);
        case SymbolKind::function: return s.cpp + "()";
        default: return s.cpp;
        }
    }

    std::string constant_code(const ConstantValue& v, BasicType t) {
        if (t == BasicType::string) return "literal<" + cpp_string_literal(v.text) + ">()";
        ConstantValue c = v;
        if (is_integer(t)) {
            // The value fits t: only t's own form of it is made.
            long double n = !is_integer(c.type)   ? std::nearbyint(c.number)
                            : is_unsigned(c.type) ? static_cast<long double>(c.natural)
                                                  : static_cast<long double>(c.integer);
            if (is_unsigned(t)) return integer_literal(t, 0, static_cast<uint64_t>(n < 0 ? 0 : n));
            return integer_literal(t, static_cast<int64_t>(n), 0);
        }
        long double n = is_integer(c.type) ? (is_unsigned(c.type) ? static_cast<long double>(c.natural)
                                                                    : static_cast<long double>(c.integer))
                                           : c.number;
        return float_literal(t, float_text(n, t));
    }

    std::string expr(const Expr& e) {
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
        }
        return "0";
    }

    // The expression as a value of type `to`.
    std::string conv(const Expr& e, BasicType to) {
        if (e.type == to || to == BasicType::string) return expr(e);
        // A literal or constant that fits is written straight in the target type.
        ConstantValue c;
        if (is_numeric(to) && (e.kind == ExprKind::number || (e.kind == ExprKind::name && e.symbol &&
                                                              e.symbol->kind == SymbolKind::constant)) &&
            fold_constant(e, c)) {
            long double n = is_integer(c.type) ? (is_unsigned(c.type) ? static_cast<long double>(c.natural)
                                                                       : static_cast<long double>(c.integer))
                                               : c.number;
            bool fits = true;
            if (is_integer(to)) {
                long double r = std::nearbyint(n);
                long double low = to == BasicType::huge ? -9223372036854775808.0L
                                  : is_unsigned(to)     ? 0.0L
                                                        : -std::ldexp(1.0L, type_bits(to) - 1);
                long double high = is_unsigned(to) ? std::ldexp(1.0L, type_bits(to)) : std::ldexp(1.0L, type_bits(to) - 1);
                fits = r >= low && r < high;
            } else if (to == BasicType::single) {
                fits = std::fabs(n) <= 3.4028234663852886e38L;
            }
            if (fits) {
                if (is_floating(to) && e.kind == ExprKind::number && is_floating(e.number.type)) {
                    return float_literal(to, e.number.decimal);
                }
                return constant_code(c, to);
            }
        }
        return convert_code(expr(e), e.type, to);
    }

    std::string subscripts(const Expr& e) {
        std::string out;
        for (const ExprPtr& a : e.args) out += ", " + conv(*a, BasicType::long_);
        return out;
    }

    std::string element_type(const Symbol& s) { return s.type == BasicType::string ? "BasicString*" : cpp_type(s.type); }

    std::string call(const Expr& e) {
        const Symbol& s = *e.symbol;
        if (s.kind == SymbolKind::function) {
            std::string out = s.cpp + "(";
            for (size_t i = 0; i < e.args.size(); ++i) {
                out += (i ? ", " : "") + conv(*e.args[i], s.parameters[i]->type);
            }
            return out + ")";
        }
        return "array_element<" + element_type(s) + ">(" + s.cpp + subscripts(e) + ")";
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
        if (is_unsigned(a.type)) return "uint64_to_text(" + conv(a, BasicType::natural_huge) + ")";
        if (is_integer(a.type)) return "int64_to_text(" + conv(a, BasicType::huge) + ")";
        if (a.type == BasicType::single) return "single_to_text(" + expr(a) + ")";
        if (a.type == BasicType::double_) return "double_to_text(" + expr(a) + ")";
        return "long_double_to_text(" + expr(a) + ")";
    }

    std::string builtin(const Expr& e) {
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
        case Keyword::len: return "string_len(" + expr(*e.args[0]) + ")";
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
        case Keyword::timer: return "static_cast<float>(timer_seconds(0, false))";
        case Keyword::rnd:
            if (n == 1) return "rnd_next(" + arg(e, 0, BasicType::single) + ", true)";
            return "rnd_next(0, false)";
        case Keyword::csrlin: return "static_cast<int16_t>(print_row())";
        case Keyword::pos: return "static_cast<int16_t>(print_column(0))";
        case Keyword::lbound:
        case Keyword::ubound: {
            std::string fn = e.keyword == Keyword::lbound ? "array_lower_bound(" : "array_upper_bound(";
            std::string dim = n == 2 ? arg(e, 1, BasicType::long_) + ", true)" : "1, false)";
            return fn + e.args[0]->symbol->cpp + ", " + dim;
        }
        default: break;
        }
        return "0";
    }

    std::string unary(const Expr& e) {
        const Expr& a = *e.args[0];
        if (e.op == Operator::negate) {
            // A NATURAL operand is negated in the signed type that holds it.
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

    std::string binary(const Expr& e) {
        const Expr& a = *e.args[0];
        const Expr& b = *e.args[1];
        if (is_relation(e.op)) return relation(e.op, a, b);
        BasicType t = e.type;
        if (t == BasicType::string) return "string_concat(" + expr(a) + ", " + expr(b) + ")";
        std::string x = conv(a, t), y = conv(b, t);
        switch (e.op) {
        case Operator::add:
            return is_integer(t) ? "add_checked(" + x + ", " + y + ")" : "float_checked(" + cast(t, x + " + " + y) + ")";
        case Operator::subtract:
            return is_integer(t) ? "subtract_checked(" + x + ", " + y + ")" : "float_checked(" + cast(t, x + " - " + y) + ")";
        case Operator::multiply:
            return is_integer(t) ? "multiply_checked(" + x + ", " + y + ")" : "float_checked(" + cast(t, x + " * " + y) + ")";
        case Operator::divide: return "divide(" + x + ", " + y + ")";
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
        if (is_integer(e.type) && type_bits(e.type) <= 16) return cast(BasicType::long_, expr(e));
        if (e.type == BasicType::long_) return expr(e);
        return "(" + expr(e) + " != 0 ? -1 : 0)";
    }

    // True when an expression may make temporary strings.
    static bool makes_temporaries(const Expr& e) {
        if (e.kind == ExprKind::builtin || (e.kind == ExprKind::binary && e.args[0]->type == BasicType::string)) {
            return true;
        }
        if (e.kind == ExprKind::call && e.symbol && e.symbol->kind == SymbolKind::function) return true;
        for (const ExprPtr& a : e.args) {
            if (a && makes_temporaries(*a)) return true;
        }
        return false;
    }

    // True when computing the value for a variable of type `to` cannot raise an error:
    // a literal, constant or variable that the type holds as it is.
    static bool cannot_fail(const Expr& e, BasicType to) {
        bool simple = e.kind == ExprKind::number || e.kind == ExprKind::string_literal ||
                      (e.kind == ExprKind::name && e.symbol && e.symbol->kind != SymbolKind::function);
        if (!simple) return false;
        if (e.type == to || to == BasicType::string) return true;
        ConstantValue c, typed;
        if (e.kind == ExprKind::number || e.symbol->kind == SymbolKind::constant) {
            return fold_constant(e, c) && convert_constant(c, to, typed);
        }
        return (is_integer(e.type) && is_integer(to) && widens_exactly(e.type, to)) ||
               (is_integer(e.type) && is_floating(to)) || (is_floating(e.type) && is_floating(to) && to > e.type);
    }

    // ------------------------------------------------------------------ targets

    // The C++ lvalue of a target (for a string, the BasicString* variable).
    std::string target(const Expr& e) {
        const Symbol& s = *e.symbol;
        if (s.kind == SymbolKind::function) return "result";
        if (e.kind == ExprKind::call) return call(e);
        return s.cpp;
    }

    void assign(const Expr& t, const Expr& value) {
        if (t.type == BasicType::string) {
            line("string_assign(" + target(t) + ", " + expr(value) + ");");
            return;
        }
        std::string v = conv(value, t.type);
        if (cannot_fail(value, t.type)) line(target(t) + " = " + v + ";");
        else line("store(" + target(t) + ", " + v + ");");
    }

    // ------------------------------------------------------------------ frames

    void frame(const Stmt& s, bool temporaries) { frame_at(s.line, temporaries); }

    void frame_at(int32_t line_number, bool temporaries) {
        std::string n = std::to_string(line_number);
        if (!temporaries) line("frame_after_plain(" + n + ");");
        else if (in_def()) line("frame_after_statement_in(mark, " + n + ");");
        else line("frame_after_statement(" + n + ");");
    }

    // ------------------------------------------------------------------ statements

    void block(const Block& b) {
        for (const StmtPtr& s : b) statement(*s);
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

    void statement(const Stmt& s) {
        if (s.kind == StmtKind::label) {
            auto it = analysis.labels.find(s.text);
            if (it != analysis.labels.end() && it->second.used) label_line(label_name(s.text));
            return;
        }
        // Declarations that are not statements of the program's flow have no frame; DIM
        // and CONST have one, and no work of their own.
        if (s.kind == StmtKind::data || s.kind == StmtKind::deftype || s.kind == StmtKind::option_base) return;
        if (s.kind == StmtKind::def_fn) return;
        line(comment(s));
        switch (s.kind) {
        case StmtKind::assign: {
            assign(*s.target, *s.value);
            bool temps = s.target->type == BasicType::string || makes_temporaries(*s.value) || makes_temporaries(*s.target);
            return frame(s, temps);
        }
        case StmtKind::mid_assign: {
            bool count = s.args.size() == 2;
            line("string_mid_store(" + target(*s.target) + ", " + conv(*s.args[0], BasicType::long_) + ", " +
                 (count ? conv(*s.args[1], BasicType::long_) : "0") + ", " + expr(*s.value) + ", " +
                 (count ? "true" : "false") + ");");
            return frame(s, true);
        }
        case StmtKind::print: return print(s);
        case StmtKind::input:
        case StmtKind::line_input: return input(s);
        case StmtKind::cls:
            if (s.args.empty() || !s.args[0]) line("clear_screen(0, 0, 0);");
            else line("clear_screen(" + conv(*s.args[0], BasicType::long_) + ", 0, clear_screen_given_method);");
            return frame(s, false);
        case StmtKind::locate:
            return optional_call(s, "place_cursor", {"cursor_given_row", "cursor_given_column", "cursor_given_visible",
                                                     "cursor_given_start", "cursor_given_stop"}, 5);
        case StmtKind::color:
            return optional_call(s, "set_colours", {"colours_given_fore", "colours_given_back", "colours_given_border"}, 3);
        case StmtKind::width: {
            std::string columns = s.args[0] ? conv(*s.args[0], BasicType::long_) : "0";
            std::string rows = s.args.size() > 1 && s.args[1] ? conv(*s.args[1], BasicType::long_) : "0";
            std::string given = std::string(s.args[0] ? "width_given_columns" : "0") +
                                (s.args.size() > 1 && s.args[1] ? " | width_given_rows" : "");
            line("width_statement(0, " + columns + ", " + rows + ", 0, 0, " + given + ");");
            return frame(s, false);
        }
        case StmtKind::beep: line("beep_statement();"); return frame(s, false);
        case StmtKind::swap: {
            const Expr& a = *s.targets[0];
            const Expr& b = *s.targets[1];
            if (a.type == BasicType::string) line("swap_strings(" + target(a) + ", " + target(b) + ");");
            else line("std::swap(" + target(a) + ", " + target(b) + ");");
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
            frame(s, false);
            return line("goto def_end;");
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
        case StmtKind::stop: return line("end_program();");
        case StmtKind::system: return line("end_program_now();");
        case StmtKind::dim:
        case StmtKind::redim: return dim_statement(s);
        case StmtKind::erase:
            for (const ExprPtr& t : s.targets) line("array_erase(" + t->symbol->cpp + ");");
            return frame(s, false);
        case StmtKind::nothing:
        case StmtKind::const_: return frame(s, false);
        default: return;
        }
    }

    void optional_call(const Stmt& s, const char* fn, std::vector<const char*> bits, size_t count) {
        std::string args, given;
        for (size_t i = 0; i < count; ++i) {
            bool present = i < s.args.size() && s.args[i];
            args += (present ? conv(*s.args[i], BasicType::long_) : "0") + ", ";
            if (present) given += std::string(given.empty() ? "" : " | ") + bits[i];
        }
        line(std::string(fn) + "(" + args + (given.empty() ? "0" : given) + ");");
        frame(s, false);
    }

    void print(const Stmt& s) {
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

    void print_using(const Stmt& s) {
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
        bool line_input = s.kind == StmtKind::line_input;
        std::string frame_call = in_def() ? "frame_after_line_input_in(mark, " : "frame_after_line_input(";
        // The statement shapes of a prompt and one variable, as the runtime's line input
        // reads them: INPUT "prompt", variable.
        if (!line_input && s.prompt && !s.prompt_question && !s.flag && s.targets.size() == 1 &&
            s.targets[0]->kind == ExprKind::name && s.targets[0]->symbol->kind == SymbolKind::variable &&
            (s.targets[0]->type == BasicType::string || s.targets[0]->type == BasicType::integer)) {
            const Expr& t = *s.targets[0];
            if (t.type == BasicType::string) line("line_input_string(" + expr(*s.prompt) + ", " + t.symbol->cpp + ");");
            else line("line_input_int16(" + expr(*s.prompt) + ", &" + t.symbol->cpp + ");");
            return line(frame_call + std::to_string(s.line) + ");");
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
        line(frame_call + std::to_string(s.line) + ");");
    }

    void read(const Stmt& s) {
        for (const ExprPtr& tp : s.targets) {
            const Expr& t = *tp;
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
        line("default: break;");
        line("}");
    }

    void on_statement(const Stmt& s) {
        std::string choice = hidden_counter("on_choice_", BasicType::long_, s.id);
        line(choice + " = on_choice(" + conv(*s.value, BasicType::huge) + ");");
        frame(s, makes_temporaries(*s.value));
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

    std::string hidden_counter(const std::string& prefix, BasicType t, int32_t id) {
        return hidden(t, prefix + std::to_string(id));
    }

    std::string if_test(int32_t line_number, const Expr& condition_expr) {
        std::string n = std::to_string(line_number);
        if (in_def()) return "frame_block_if_in(mark, " + n + ", " + condition(condition_expr) + ")";
        return "frame_block_if(" + n + ", " + condition(condition_expr) + ")";
    }

    void if_statement(const Stmt& s) {
        for (size_t i = 0; i < s.branches.size(); ++i) {
            const Branch& b = s.branches[i];
            std::string test = if_test(b.line, *b.condition);
            if (i == 0) line("if (" + test + ") {");
            else line("} else if (" + test + ") {");
            ++depth;
            block(b.body);
            --depth;
        }
        if (s.has_else) {
            line("} else {");
            ++depth;
            block(s.else_body);
            --depth;
        }
        line("}");
    }

    std::string loop_test(int32_t line_number, const std::string& value) {
        return "frame_loop_test(" + mark() + ", " + std::to_string(line_number) + ", " + value + ")";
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
        assign(v, *s.value);
        line("store(" + limit + ", " + conv(*s.limit, t) + ");");
        std::string one = is_integer(step_type) ? std::string(cpp_type(step_type)) + "(1)" : float_literal(step_type, "1");
        line("store(" + step + ", " + (s.step ? conv(*s.step, step_type) : one) + ");");
        frame(s, makes_temporaries(*s.value) || makes_temporaries(*s.limit) || (s.step && makes_temporaries(*s.step)));
        line("if (!for_continues(" + var + ", " + limit + ", " + step + ")) goto for_end_" + id + ";");
        label_line("for_body_" + id);
        loops.push_back({StmtKind::for_, "for_end_" + id});
        block(s.body);
        loops.pop_back();
        line("// " + std::to_string(s.next_line) + ": NEXT");
        line("if (frame_test(" + std::to_string(s.next_line) + ", for_step(" + var + ", " + limit + ", " + step +
             "))) goto for_body_" + id + ";");
        label_line("for_end_" + id);
    }

    void while_statement(const Stmt& s) {
        std::string id = std::to_string(s.id);
        label_line("while_test_" + id);
        line("if (!" + loop_test(s.line, condition(*s.value)) + ") goto while_end_" + id + ";");
        loops.push_back({StmtKind::while_, "while_end_" + id});
        block(s.body);
        loops.pop_back();
        line("// " + std::to_string(s.next_line) + ": WEND");
        line("goto while_test_" + id + ";");
        label_line("while_end_" + id);
    }

    void do_statement(const Stmt& s) {
        std::string id = std::to_string(s.id);
        label_line("do_top_" + id);
        if (s.value && s.flag) {
            std::string test = loop_test(s.line, condition(*s.value));
            line("if (" + std::string(s.until ? "" : "!") + test + ") goto do_end_" + id + ";");
        } else {
            frame(s, false);
        }
        loops.push_back({StmtKind::do_, "do_end_" + id});
        block(s.body);
        loops.pop_back();
        line("// " + std::to_string(s.next_line) + ": LOOP");
        if (s.value && !s.flag) {
            std::string test = loop_test(s.next_line, condition(*s.value));
            line("if (" + std::string(s.until ? "!" : "") + test + ") goto do_top_" + id + ";");
        } else {
            line("frame_after_plain(" + std::to_string(s.next_line) + ");");
            line("goto do_top_" + id + ";");
        }
        label_line("do_end_" + id);
    }

    void select_statement(const Stmt& s) {
        const Expr& value = *s.value;
        BasicType t = value.type;
        std::string id = std::to_string(s.id);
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
        frame(s, true);
        bool first = true;
        for (const CaseBlock& c : s.cases) {
            if (c.is_else) {
                line(first ? "{" : "} else {");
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
                std::string check = loop_test(c.line, "(" + test + ") ? -1 : 0");
                line(std::string(first ? "if (" : "} else if (") + check + ") {");
            }
            first = false;
            ++depth;
            block(c.body);
            --depth;
        }
        if (!first) line("}");
    }

    void dim_statement(const Stmt& s) {
        bool any = false;
        for (const Declaration& d : s.declarations) {
            if (!d.is_array || !d.symbol) continue;
            any = true;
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
            line(std::string(s.kind == StmtKind::dim ? "array_dim(" : "array_redim(") + d.symbol->cpp + ", " + n +
                 ", lower, upper);");
            --depth;
            line("}");
        }
        (void)any;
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

    // ------------------------------------------------------------------ the program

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

    std::string function(const Stmt& s) {
        const Symbol& f = *s.symbol;
        Scope sc;
        sc.def = &s;
        sc.mark = "mark";
        Scope* outer = scope;
        scope = &sc;
        std::string saved = body;
        body.clear();
        depth = 1;

        std::string params, prologue, epilogue;
        for (size_t i = 0; i < f.parameters.size(); ++i) {
            const Symbol& p = *f.parameters[i];
            if (!params.empty()) params += ", ";
            if (p.type == BasicType::string) {
                std::string arg = "argument_" + std::to_string(i + 1);
                params += "BasicString* " + arg;
                prologue += "    BasicString* " + p.cpp + " = string_new(0, false);\n";
                prologue += "    string_assign(" + p.cpp + ", " + arg + ");\n";
                epilogue += "    string_free(" + p.cpp + ");\n";
            } else {
                params += std::string(cpp_type(p.type)) + " " + p.cpp;
            }
        }
        bool string_result = f.type == BasicType::string;
        if (string_result) prologue += "    BasicString* result = string_new(0, false);\n";
        else prologue += "    " + std::string(cpp_type(f.type)) + " result = 0;\n";
        if (s.value) {
            if (string_result) line("string_assign(result, " + expr(*s.value) + ");");
            else line("store(result, " + conv(*s.value, f.type) + ");");
        } else {
            prologue += "    uint32_t mark = temporary_mark();\n";
            block(s.body);
            label_line("def_end");
        }
        std::string code = body;
        body = saved;
        scope = outer;

        std::string out = std::string(string_result ? "BasicString*" : cpp_type(f.type)) + " " + f.cpp + "(" + params + ") {\n";
        out += prologue;
        if (sc.needs_return_point) out += "    int32_t return_point = 0;\n";
        for (size_t at = 0; at < sc.hidden.size();) {
            size_t end = sc.hidden.find('\n', at);
            out += "    " + sc.hidden.substr(at, end - at + 1);
            at = end + 1;
        }
        std::string names = sc.hidden_strings;
        for (size_t at = 0; at < names.size();) {
            size_t end = names.find(',', at);
            out += "    " + names.substr(at, end - at) + " = string_new(0, false);\n";
            at = end + 1;
        }
        out += replace_return_points(code, sc);
        for (size_t at = 0; at < names.size();) {
            size_t end = names.find(',', at);
            out += "    string_free(" + names.substr(at, end - at) + ");\n";
            at = end + 1;
        }
        out += epilogue;
        out += string_result ? "    return string_make_temporary(result);\n" : "    return result;\n";
        out += "}\n";
        return out;
    }

    void collect_functions(const Block& b, std::vector<const Stmt*>& out) {
        for (const StmtPtr& s : b) {
            if (s->kind == StmtKind::def_fn && s->symbol) out.push_back(s.get());
            for (const Branch& br : s->branches) collect_functions(br.body, out);
            collect_functions(s->else_body, out);
            if (s->kind != StmtKind::def_fn) collect_functions(s->body, out);
            for (const CaseBlock& c : s->cases) collect_functions(c.body, out);
        }
    }

    std::string run() {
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

        // Variables.
        std::string create;
        for (const Symbol* v : analysis.variables) {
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
            } else {
                out += std::string(cpp_type(v->type)) + " " + v->cpp + " = 0;\n";
            }
        }
        for (const Symbol* a : analysis.arrays) {
            std::string element = a->type == BasicType::string ? "BasicString*" : cpp_type(a->type);
            out += "BasicArray " + a->cpp + " = array_of(sizeof(" + element + "), " +
                   (a->type == BasicType::string ? "true" : "false") + ", " + std::to_string(option_base) + ");\n";
        }
        if (analysis.uses_data || !data.empty()) {
            out += "\n// The program's DATA items in program order.\n";
            out += "constexpr char program_data[] = " + cpp_string_literal(data) + ";\n";
            out += "constexpr int64_t program_data_end = sizeof program_data - 1;\n";
            out += "int64_t data_position = 0;\n";
        }

        // The main program, written first so that its hidden variables are known.
        Scope main_scope;
        main_scope.mark = "statement_mark";
        scope = &main_scope;
        body.clear();
        depth = 1;
        block(program.body);
        line("end_program();");
        std::string main_code = replace_return_points(body, main_scope);
        if (main_scope.needs_return_point) out += "int32_t return_point = 0;\n";
        out += main_scope.hidden;
        for (size_t at = 0; at < main_scope.hidden_strings.size();) {
            size_t end = main_scope.hidden_strings.find(',', at);
            create += "    " + main_scope.hidden_strings.substr(at, end - at) + " = string_new(0, false);\n";
            at = end + 1;
        }

        std::vector<const Stmt*> functions;
        collect_functions(program.body, functions);
        if (!functions.empty()) {
            out += "\n";
            for (const Stmt* f : functions) {
                const Symbol& s = *f->symbol;
                std::string params;
                for (const Symbol* p : s.parameters) {
                    params += std::string(params.empty() ? "" : ", ") + (p->type == BasicType::string ? "BasicString*" : cpp_type(p->type));
                }
                out += std::string(s.type == BasicType::string ? "BasicString*" : cpp_type(s.type)) + " " + s.cpp + "(" +
                       params + ");\n";
            }
            for (const Stmt* f : functions) out += "\n" + function(*f);
        }

        out += "\nvoid create_variables() {\n" + create + "}\n\n";
        out += "void program_body() {\n";
        out += "    program_prologue();\n    create_variables();\n    chain_handover_check();\n\n";
        out += main_code;
        out += "}\n\n";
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

}  // namespace

std::string emit_program(const Program& program, const Analysis& analysis, const SourceFile& file,
                         const EmitOptions& options) {
    Emitter e{program, analysis, file, options};
    return e.run();
}
