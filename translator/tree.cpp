/*
 * Builds expression nodes and renders a parsed program back as indented, BASIC-like text, one line
 * per statement. print_expr writes each operator node in prefix form inside parentheses, with
 * operands separated by spaces and omitted arguments shown as "_". TreePrinter walks blocks
 * recursively: a block statement prints its header, then its body two spaces deeper, then its
 * closing line. The text mirrors the tree's shape, such as the stored flags and the labels
 * attached to a statement, rather than the source's exact spelling.
 */
#include "translator/tree.h"

// Only the kind and position are set here; every other field keeps its default until the caller
// fills it.
ExprPtr make_expr(ExprKind kind, SourcePosition at) {
    auto e = std::make_unique<Expr>();
    e->kind = kind;
    e->at = at;
    return e;
}

// Subtract and negate both print "-", so a reader of the dump tells them apart only by the operand
// count. The return after the switch covers values that match no case.
const char* operator_text(Operator op) {
    switch (op) {
    case Operator::none: return "?";
    case Operator::add: return "+";
    case Operator::subtract: return "-";
    case Operator::multiply: return "*";
    case Operator::divide: return "/";
    // The C++ literal is a single backslash, BASIC's integer division.
    case Operator::int_divide: return "\\";
    case Operator::modulo: return "MOD";
    case Operator::power: return "^";
    case Operator::equal: return "=";
    case Operator::not_equal: return "<>";
    case Operator::less: return "<";
    case Operator::greater: return ">";
    case Operator::less_equal: return "<=";
    case Operator::greater_equal: return ">=";
    case Operator::and_: return "AND";
    case Operator::or_: return "OR";
    case Operator::xor_: return "XOR";
    case Operator::eqv: return "EQV";
    case Operator::imp: return "IMP";
    case Operator::not_: return "NOT";
    case Operator::negate: return "-";
    }
    return "?";
}

// Relies on the six relations being declared consecutively in Operator, from equal through
// greater_equal; adding or reordering enumerators in that range changes which operators count as
// relations.
bool is_relation(Operator op) { return op >= Operator::equal && op <= Operator::greater_equal; }

namespace {

// Nothing is escaped, so a quote inside s is copied as is.
std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// A suffix of 0 means none; text "A" with suffix '$' prints as "A$".
std::string name_of(const Expr& e) { return e.text + (e.suffix ? std::string(1, e.suffix) : ""); }

// Null entries print as "_", so the arguments {x, null, 3} print as "x _ 3".
std::string list(const std::vector<ExprPtr>& args) {
    std::string out;
    for (const ExprPtr& a : args) {
        if (!out.empty()) out += " ";
        out += a ? print_expr(*a) : "_";
    }
    return out;
}

struct TreePrinter {
    std::string out;

    void line(int depth, const std::string& text) {
        // Two spaces per level of depth.
        out.append(static_cast<size_t>(depth) * 2, ' ');
        out += text;
        out += "\n";
    }

    void block(const Block& b, int depth) {
        // Every statement pointer in a block is dereferenced, so a block must hold no null
        // entries.
        for (const StmtPtr& s : b) stmt(*s, depth);
    }

    // Each label gets a leading space, so callers append the result straight after a keyword, as
    // in "GOTO" + " L1".
    static std::string labels(const Stmt& s) {
        std::string out;
        for (const LabelRef& l : s.labels) out += " " + l.name;
        return out;
    }

    static std::string declarations(const Stmt& s) {
        std::string out;
        for (const Declaration& d : s.declarations) {
            out += " " + d.name + (d.suffix ? std::string(1, d.suffix) : "");
            if (d.is_array) {
                out += "(";
                for (size_t i = 0; i < d.bounds.size(); ++i) {
                    if (i) out += " ";
                    // A lower bound is optional: DIM a(1 TO 5, 9) prints as " a(1 TO 5 9)", with
                    // dimensions separated by spaces.
                    if (d.bounds[i].first) out += print_expr(*d.bounds[i].first) + " TO ";
                    out += print_expr(*d.bounds[i].second);
                }
                out += ")";
            }
            // A record type prints its record name, any other type prints its type name, and none
            // prints nothing.
            if (d.as_type == BasicType::record) out += " AS " + d.record_name;
            else if (d.as_type != BasicType::none) out += std::string(" AS ") + type_name(d.as_type);
            if (d.fixed_length) out += " * " + std::to_string(d.fixed_length);
            if (d.value) out += " = " + print_expr(*d.value);
        }
        return out;
    }

    static std::string parameters(const Stmt& s) {
        std::string out;
        for (size_t i = 0; i < s.parameters.size(); ++i) {
            const Declaration& d = s.parameters[i];
            // BYVAL comes before the name and "()" marks an array parameter, so an array passed by
            // value would print as "BYVAL a()".
            out += (i ? " " : "") + std::string(d.by_value ? "BYVAL " : "") + d.name +
                   (d.suffix ? std::string(1, d.suffix) : "") + (d.array_parameter ? "()" : "");
            if (d.as_type == BasicType::record) out += " AS " + d.record_name;
            else if (d.as_type != BasicType::none) out += std::string(" AS ") + type_name(d.as_type);
        }
        return out;
    }

    void stmt(const Stmt& s, int depth) {
        switch (s.kind) {
        // Each case returns line's void result, which ends the switch for that statement.
        case StmtKind::label: return line(depth, "LABEL " + s.text);
        case StmtKind::assign: return line(depth, "LET " + print_expr(*s.target) + " " + print_expr(*s.value));
        case StmtKind::mid_assign:
            return line(depth, "MID$ " + print_expr(*s.target) + " " + list(s.args) + " = " + print_expr(*s.value));
        case StmtKind::print: {
            // The same print kind serves PRINT and LPRINT, told apart only by the keyword; a USING
            // format prints followed by ";".
            std::string text = s.keyword == Keyword::lprint ? "LPRINT" : "PRINT";
            if (s.using_format) text += " USING " + print_expr(*s.using_format) + ";";
            for (const PrintItem& item : s.items) {
                switch (item.kind) {
                case PrintItem::value: text += " " + print_expr(*item.expr); break;
                case PrintItem::tab: text += " TAB(" + print_expr(*item.expr) + ")"; break;
                case PrintItem::spc: text += " SPC(" + print_expr(*item.expr) + ")"; break;
                case PrintItem::comma: text += " ,"; break;
                case PrintItem::semicolon: text += " ;"; break;
                }
            }
            return line(depth, text);
        }
        case StmtKind::input:
        case StmtKind::line_input: {
            std::string text = s.kind == StmtKind::input ? "INPUT" : "LINE INPUT";
            // flag adds ";" after the keyword; a prompt ends with ";" when prompt_question is set
            // and "," otherwise.
            if (s.flag) text += " ;";
            if (s.prompt) text += " " + print_expr(*s.prompt) + (s.prompt_question ? ";" : ",");
            return line(depth, text + " " + list(s.targets));
        }
        case StmtKind::cls: return line(depth, "CLS " + list(s.args));
        case StmtKind::locate: return line(depth, "LOCATE " + list(s.args));
        case StmtKind::color: return line(depth, "COLOR " + list(s.args));
        case StmtKind::width:
            // WIDTH LPRINT is told apart from WIDTH only by the keyword.
            return line(depth, std::string(s.keyword == Keyword::lprint ? "WIDTH LPRINT " : "WIDTH ") + list(s.args));
        case StmtKind::beep: return line(depth, "BEEP");
        case StmtKind::swap: return line(depth, "SWAP " + list(s.targets));
        case StmtKind::data: return line(depth, "DATA " + s.text);
        case StmtKind::read: return line(depth, "READ " + list(s.targets));
        case StmtKind::restore: return line(depth, "RESTORE" + labels(s));
        case StmtKind::randomize: return line(depth, "RANDOMIZE " + list(s.args));
        case StmtKind::sleep: return line(depth, "SLEEP " + list(s.args));
        case StmtKind::caption: return line(depth, "CAPTION " + list(s.args));
        case StmtKind::def_fn: {
            std::string text = "DEF " + print_expr(*s.target) + "(";
            for (size_t i = 0; i < s.parameters.size(); ++i) {
                const Declaration& d = s.parameters[i];
                text += (i ? " " : "") + d.name + (d.suffix ? std::string(1, d.suffix) : "");
                if (d.as_type != BasicType::none) text += std::string(" AS ") + type_name(d.as_type);
            }
            text += ")";
            // A single-line DEF FN has a value and prints on one line; otherwise the body follows
            // and the definition closes with END DEF.
            if (s.value) return line(depth, text + " = " + print_expr(*s.value));
            line(depth, text);
            block(s.body, depth + 1);
            return line(depth, "END DEF");
        }
        case StmtKind::exit_def: return line(depth, "EXIT DEF");
        case StmtKind::goto_: return line(depth, "GOTO" + labels(s));
        case StmtKind::gosub: return line(depth, "GOSUB" + labels(s));
        case StmtKind::return_: return line(depth, "RETURN" + labels(s));
        case StmtKind::on_goto: return line(depth, "ON " + print_expr(*s.value) + " GOTO" + labels(s));
        case StmtKind::on_gosub: return line(depth, "ON " + print_expr(*s.value) + " GOSUB" + labels(s));
        case StmtKind::if_: {
            for (size_t i = 0; i < s.branches.size(); ++i) {
                line(depth, std::string(i == 0 ? "IF " : "ELSEIF ") + print_expr(*s.branches[i].condition));
                block(s.branches[i].body, depth + 1);
            }
            if (s.has_else) {
                line(depth, "ELSE");
                block(s.else_body, depth + 1);
            }
            return line(depth, "END IF");
        }
        case StmtKind::for_: {
            std::string text = "FOR " + print_expr(*s.target) + " = " + print_expr(*s.value) + " TO " +
                               print_expr(*s.limit);
            if (s.step) text += " STEP " + print_expr(*s.step);
            line(depth, text);
            block(s.body, depth + 1);
            // NEXT lists the targets stored on the FOR, which can be empty.
            return line(depth, "NEXT " + list(s.targets));
        }
        case StmtKind::while_:
            line(depth, "WHILE " + print_expr(*s.value));
            block(s.body, depth + 1);
            return line(depth, "WEND");
        case StmtKind::do_: {
            // When flag is set the test prints after DO, otherwise after LOOP. Without a value
            // both lines are bare, so DO WHILE x prints "DO WHILE x", the body, then "LOOP".
            std::string test = s.value ? std::string(s.until ? " UNTIL " : " WHILE ") + print_expr(*s.value) : "";
            line(depth, "DO" + (s.flag ? test : ""));
            block(s.body, depth + 1);
            return line(depth, "LOOP" + (s.flag ? "" : test));
        }
        case StmtKind::exit_for: return line(depth, "EXIT FOR");
        case StmtKind::exit_do: return line(depth, "EXIT DO");
        case StmtKind::select: {
            line(depth, "SELECT CASE " + print_expr(*s.value));
            for (const CaseBlock& c : s.cases) {
                std::string text = "CASE";
                if (c.is_else) text += " ELSE";
                for (const CaseTest& t : c.tests) {
                    // Each test prints by kind: "IS <rel> v", "a TO b" or a plain value. CASE
                    // lines sit one level in and their bodies two levels in.
                    if (t.kind == CaseTest::is) text += std::string(" IS ") + operator_text(t.relation) + " " + print_expr(*t.first);
                    else if (t.kind == CaseTest::range) text += " " + print_expr(*t.first) + " TO " + print_expr(*t.last);
                    else text += " " + print_expr(*t.first);
                }
                line(depth + 1, text);
                block(c.body, depth + 2);
            }
            return line(depth, "END SELECT");
        }
        case StmtKind::end: return line(depth, "END");
        case StmtKind::stop: return line(depth, "STOP");
        case StmtKind::system: return line(depth, "SYSTEM");
        case StmtKind::dim: return line(depth, std::string(s.flag ? "DIM SHARED" : "DIM") + declarations(s));
        case StmtKind::redim: return line(depth, "REDIM" + declarations(s));
        case StmtKind::erase: return line(depth, "ERASE " + list(s.targets));
        case StmtKind::option_base: return line(depth, "OPTION BASE " + list(s.args));
        case StmtKind::deftype: {
            std::string text = keyword_text(s.keyword);
            // Each letter range prints as "A-Z" after the DEF keyword's own text.
            for (auto [a, b] : s.letters) text += " " + std::string(1, a) + "-" + std::string(1, b);
            return line(depth, text);
        }
        case StmtKind::const_: return line(depth, "CONST" + declarations(s));
        case StmtKind::nothing: return line(depth, "NOTHING");
        case StmtKind::sub_def:
        case StmtKind::function_def:
        case StmtKind::declare: {
            // Both FUNCTION definitions and DECLARE FUNCTION print as FUNCTION; everything else
            // here prints as SUB.
            bool function = s.kind == StmtKind::function_def || (s.kind == StmtKind::declare && s.keyword == Keyword::function);
            std::string text = std::string(s.kind == StmtKind::declare ? "DECLARE " : "") + (function ? "FUNCTION " : "SUB ") +
                               print_expr(*s.target) + "(" + parameters(s) + ")";
            if (s.as_type == BasicType::record) text += " AS " + s.record_name;
            else if (s.as_type != BasicType::none) text += std::string(" AS ") + type_name(s.as_type);
            if (s.flag) text += " STATIC";
            line(depth, text);
            // A DECLARE has no body, so it prints no END line.
            if (s.kind == StmtKind::declare) return;
            block(s.body, depth + 1);
            return line(depth, function ? "END FUNCTION" : "END SUB");
        }
        case StmtKind::call: return line(depth, "CALL " + print_expr(*s.target) + " " + list(s.args));
        case StmtKind::exit_sub: return line(depth, "EXIT SUB");
        case StmtKind::exit_function: return line(depth, "EXIT FUNCTION");
        case StmtKind::shared: return line(depth, "SHARED" + declarations(s));
        case StmtKind::static_: return line(depth, "STATIC" + declarations(s));
        case StmtKind::type_def: return line(depth, "TYPE " + s.text + declarations(s));
        // ON ERROR without a label prints as "GOTO 0".
        case StmtKind::on_error: return line(depth, "ON ERROR GOTO" + (s.labels.empty() ? std::string(" 0") : labels(s)));
        case StmtKind::resume:
            return line(depth, std::string("RESUME") + (s.keyword == Keyword::next ? " NEXT" : "") + labels(s));
        case StmtKind::error_stmt: return line(depth, "ERROR " + list(s.args));
        case StmtKind::on_event:
            return line(depth, std::string("ON ") + keyword_text(s.keyword) + "(" + list(s.args) + ") GOSUB" + labels(s));
        case StmtKind::event_switch:
            // Arguments are parenthesised only when there are any, and the switch word in text
            // follows.
            return line(depth, std::string(keyword_text(s.keyword)) + (s.args.empty() ? "" : "(" + list(s.args) + ")") +
                                   " " + s.text);
        case StmtKind::key_text: return line(depth, "KEY " + list(s.args));
        case StmtKind::runtime:
            // Any statement the runtime handles prints its keyword, its arguments and its numeric
            // flags.
            return line(depth, std::string(keyword_text(s.keyword)) + " " + list(s.args) + " flags " + std::to_string(s.flags));
        }
    }
};

}  // namespace

std::string print_expr(const Expr& e) {
    switch (e.kind) {
    // Prefers the number's text as written and falls back to its decimal form when the text is
    // empty.
    case ExprKind::number: return e.text.empty() ? e.number.decimal : e.text;
    case ExprKind::string_literal: return quoted(e.text);
    case ExprKind::name: return name_of(e);
    case ExprKind::call: return name_of(e) + "(" + list(e.args) + ")";
    case ExprKind::builtin:
        return e.args.empty() ? std::string(keyword_text(e.keyword))
                              : std::string(keyword_text(e.keyword)) + "(" + list(e.args) + ")";
    // A unary node reads only its first argument, so "-x" prints as "(- x)".
    case ExprKind::unary: return std::string("(") + operator_text(e.op) + " " + print_expr(*e.args[0]) + ")";
    case ExprKind::binary:
        return std::string("(") + operator_text(e.op) + " " + print_expr(*e.args[0]) + " " + print_expr(*e.args[1]) + ")";
    // A field access prints as the record expression, a dot and the member name.
    case ExprKind::field: return print_expr(*e.args[0]) + "." + e.text;
    }
    return "?";
}

std::string print_tree(const Program& program) {
    // The top-level body starts at depth 0, so its statements carry no indentation.
    TreePrinter p;
    p.block(program.body, 0);
    return p.out;
}
