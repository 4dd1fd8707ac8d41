#include "translator/checks.h"

#include <cmath>
#include <limits>
#include <set>

#include "translator/builtins.h"

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
}

std::string written_name(const std::string& name, char suffix) {
    return suffix ? name + suffix : name;
}

// The C++ form of a BASIC name: lower case, with "." as "_D" (a capital never stands in
// a lowered name, so no two names meet).
std::string cpp_name_of(const std::string& name) {
    std::string out;
    for (char c : lower(name)) {
        if (c == '.') out += "_D";
        else out.push_back(c);
    }
    return out;
}

// The signed type that holds every value of an unsigned one (NATURAL HUGE has none; HUGE
// stands in for it).
BasicType signed_holding(BasicType t) {
    switch (t) {
    case BasicType::natural_tiny: return BasicType::integer;
    case BasicType::natural_integer: return BasicType::long_;
    case BasicType::natural_long:
    case BasicType::natural_huge: return BasicType::huge;
    default: return t;
    }
}

// The type of an operation on two numbers: the wider of the two; a signed and an
// unsigned integer meet in a signed type that holds both.
BasicType arithmetic_type(BasicType a, BasicType b) {
    if (is_integer(a) && is_integer(b) && is_unsigned(a) != is_unsigned(b)) {
        return wider(signed_holding(a), signed_holding(b));
    }
    return wider(a, b);
}

// "a" or "an" before a type's name.
std::string a_type(BasicType t) {
    std::string name = type_name(t);
    return (name[0] == 'I' ? "an " : "a ") + name;
}

// The integer type that \, MOD and the logical operators work in for an operand.
BasicType integer_operand_type(BasicType t) {
    switch (t) {
    case BasicType::tiny:
    case BasicType::natural_tiny:
    case BasicType::integer: return BasicType::integer;
    case BasicType::natural_integer:
    case BasicType::long_: return BasicType::long_;
    case BasicType::natural_long:
    case BasicType::huge:
    case BasicType::natural_huge: return BasicType::huge;
    default: return BasicType::long_;  // floating operands are rounded to LONG
    }
}

// The type of a / b: SINGLE, or DOUBLE when an operand is DOUBLE or a 32- or 64-bit
// integer, PRECISE when one is PRECISE.
BasicType division_type(BasicType a, BasicType b) { return wider(floating_type_for(a), floating_type_for(b)); }

struct LoopEntry {
    StmtKind kind;
};

struct Checker {
    Analysis& analysis;
    Diagnostics& diagnostics;
    BasicType letter_type[26];
    std::map<std::string, BasicType> declared_scalars;  // DIM x AS type
    std::map<std::string, int32_t> declared_lengths;    // DIM x AS STRING * n
    std::map<std::string, BasicType> declared_arrays;
    std::map<std::string, Symbol*> variables;           // lower name | tag
    std::map<std::string, Symbol*> arrays;
    std::map<std::string, Symbol*> constants;           // lower name
    std::map<std::string, Symbol*> functions;           // lower name | tag
    std::set<std::string> bare_names_used;              // lower names used without a suffix
    std::set<std::string> defined_later;                // lower names of every DEF FN
    Stmt* current_def = nullptr;
    std::vector<StmtKind> loops;
    bool arrays_seen = false;
    bool option_base_seen = false;

    Checker(Analysis& a, Diagnostics& d) : analysis(a), diagnostics(d) {
        for (BasicType& t : letter_type) t = BasicType::single;
    }

    void error(SourcePosition at, const std::string& message) { diagnostics.error(at, message); }

    BasicType default_type(const std::string& name) const {
        char c = name.empty() ? 'a' : name[0];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return (c >= 'A' && c <= 'Z') ? letter_type[c - 'A'] : BasicType::single;
    }

    Symbol* new_symbol(SymbolKind kind, const std::string& name, BasicType type) {
        analysis.symbols.push_back({});
        Symbol* s = &analysis.symbols.back();
        s->kind = kind;
        s->name = name;
        s->type = type;
        return s;
    }

    static std::string key(const std::string& name, BasicType type) {
        return lower(name) + "|" + type_tag(type);
    }

    // ------------------------------------------------------------------ labels

    void collect_labels(Block& block, int32_t scope) {
        for (StmtPtr& s : block) collect_labels(*s, scope);
    }

    void collect_labels(Stmt& s, int32_t scope) {
        if (s.kind == StmtKind::label) {
            auto [it, fresh] = analysis.labels.try_emplace(s.text, LabelInfo{&s, scope, false});
            if (!fresh) error(s.at, "duplicate label " + s.text);
            return;
        }
        if (s.kind == StmtKind::def_fn) scope = s.id;
        for (Branch& b : s.branches) collect_labels(b.body, scope);
        collect_labels(s.else_body, scope);
        collect_labels(s.body, scope);
        for (CaseBlock& c : s.cases) collect_labels(c.body, scope);
    }

    void check_label(LabelRef& ref) {
        auto it = analysis.labels.find(ref.name);
        if (it == analysis.labels.end()) {
            error(ref.at, "label " + ref.name + " is not defined");
            return;
        }
        int32_t scope = current_def ? current_def->id : 0;
        if (it->second.scope != scope) {
            error(ref.at, "label " + ref.name + " is " + (scope ? "outside this DEF FN" : "inside a DEF FN"));
            return;
        }
        it->second.used = true;
    }

    // ------------------------------------------------------------------ names

    BasicType name_type(const std::string& name, char suffix, bool array) {
        if (suffix) return suffix_type(suffix);
        const auto& declared = array ? declared_arrays : declared_scalars;
        auto it = declared.find(lower(name));
        if (it != declared.end()) return it->second;
        return default_type(name);
    }

    Symbol* parameter(const std::string& name, char suffix) {
        if (!current_def) return nullptr;
        for (Symbol* p : current_def->symbol->parameters) {
            if (lower(p->name.substr(0, p->name.size() - (type_suffix(p->type) && p->name.back() == type_suffix(p->type) ? 1 : 0))) != lower(name)) continue;
            if (suffix && suffix_type(suffix) != p->type) continue;
            return p;
        }
        return nullptr;
    }

    bool is_fn_name(const std::string& name) const { return name.size() > 2 && lower(name.substr(0, 2)) == "fn"; }

    Symbol* find_function(const std::string& name, char suffix) {
        auto it = functions.find(key(name, name_type(name, suffix, false)));
        return it == functions.end() ? nullptr : it->second;
    }

    // A name of a DEF FN used above its definition.
    bool used_before_def(const Expr& e) {
        if (!is_fn_name(e.text) || !defined_later.count(lower(e.text))) return false;
        error(e.at, written_name(e.text, e.suffix) + " is used before its DEF FN");
        return true;
    }

    void collect_defs(const Block& b) {
        for (const StmtPtr& s : b) {
            if (s->kind == StmtKind::def_fn && s->target) defined_later.insert(lower(s->target->text));
            for (const Branch& br : s->branches) collect_defs(br.body);
            collect_defs(s->else_body);
            collect_defs(s->body);
            for (const CaseBlock& c : s->cases) collect_defs(c.body);
        }
    }

    Symbol* variable(const std::string& name, char suffix, SourcePosition at) {
        BasicType type = name_type(name, suffix, false);
        std::string k = key(name, type);
        auto it = variables.find(k);
        if (it != variables.end()) return it->second;
        auto declared = declared_scalars.find(lower(name));
        if (suffix && declared != declared_scalars.end() && declared->second != type) {
            error(at, name + " is declared AS " + type_name(declared->second) + "; " + written_name(name, suffix) +
                          " cannot name another variable");
        }
        Symbol* s = new_symbol(SymbolKind::variable, written_name(name, suffix), type);
        s->cpp = "v_" + cpp_name_of(name) + "_" + type_tag(type);
        auto length = declared_lengths.find(lower(name));
        if (!suffix && length != declared_lengths.end() && type == BasicType::string) s->fixed_length = length->second;
        variables[k] = s;
        analysis.variables.push_back(s);
        if (!suffix) bare_names_used.insert(lower(name));
        return s;
    }

    Symbol* array(const std::string& name, char suffix, int32_t dimensions, SourcePosition at, bool declaring) {
        BasicType type = name_type(name, suffix, true);
        std::string k = key(name, type);
        auto it = arrays.find(k);
        if (it != arrays.end()) {
            Symbol* s = it->second;
            if (dimensions >= 0 && s->dimensions != dimensions) {
                error(at, "array " + written_name(name, suffix) + " has " + std::to_string(s->dimensions) +
                              " dimension" + (s->dimensions == 1 ? "" : "s") + ", not " + std::to_string(dimensions));
            }
            return s;
        }
        if (dimensions < 0) return nullptr;
        (void)declaring;
        Symbol* s = new_symbol(SymbolKind::array, written_name(name, suffix), type);
        s->cpp = "a_" + cpp_name_of(name) + "_" + type_tag(type);
        s->dimensions = dimensions;
        arrays[k] = s;
        analysis.arrays.push_back(s);
        arrays_seen = true;
        return s;
    }

    // ------------------------------------------------------------------ expressions

    bool numeric(Expr& e, const char* what) {
        BasicType t = check_expr(e);
        if (t == BasicType::none) return false;
        if (!is_numeric(t)) {
            error(e.at, std::string("type mismatch: ") + what + " must be a number, not a string");
            return false;
        }
        return true;
    }

    bool string(Expr& e, const char* what) {
        BasicType t = check_expr(e);
        if (t == BasicType::none) return false;
        if (t != BasicType::string) {
            error(e.at, std::string("type mismatch: ") + what + " must be a string, not a number");
            return false;
        }
        return true;
    }

    BasicType check_expr(Expr& e) {
        e.type = expr_type(e);
        return e.type;
    }

    BasicType expr_type(Expr& e) {
        switch (e.kind) {
        case ExprKind::number: return e.number.type;
        case ExprKind::string_literal: return BasicType::string;
        case ExprKind::name: return name_expr(e);
        case ExprKind::call: return call_expr(e);
        case ExprKind::builtin: return builtin_expr(e);
        case ExprKind::unary: return unary_expr(e);
        case ExprKind::binary: return binary_expr(e);
        }
        return BasicType::none;
    }

    BasicType name_expr(Expr& e) {
        if (Symbol* p = parameter(e.text, e.suffix)) {
            e.symbol = p;
            return p->type;
        }
        auto c = constants.find(lower(e.text));
        if (c != constants.end()) {
            Symbol* s = c->second;
            if (e.suffix && suffix_type(e.suffix) != s->type &&
                !(is_numeric(s->type) && is_numeric(suffix_type(e.suffix)))) {
                error(e.at, "constant " + s->name + " is not a " + type_name(suffix_type(e.suffix)));
                return BasicType::none;
            }
            e.symbol = s;
            return s->type;
        }
        if (is_fn_name(e.text)) {
            if (Symbol* f = find_function(e.text, e.suffix)) {
                e.symbol = f;
                if (!f->parameters.empty()) {
                    error(e.at, "function " + f->name + " takes " + std::to_string(f->parameters.size()) +
                                    " argument" + (f->parameters.size() == 1 ? "" : "s"));
                }
                return f->type;
            }
            if (used_before_def(e)) return BasicType::none;
        }
        Symbol* v = variable(e.text, e.suffix, e.at);
        e.symbol = v;
        return v->type;
    }

    BasicType call_expr(Expr& e) {
        if (is_fn_name(e.text)) {
            if (Symbol* f = find_function(e.text, e.suffix)) {
                e.symbol = f;
                check_arguments(e, *f);
                return f->type;
            }
            if (used_before_def(e)) {
                for (ExprPtr& a : e.args) check_expr(*a);
                return BasicType::none;
            }
        }
        if (constants.count(lower(e.text)) && !e.suffix) {
            error(e.at, "constant " + e.text + " cannot have subscripts");
            return BasicType::none;
        }
        for (ExprPtr& a : e.args) numeric(*a, "a subscript");
        if (e.args.empty()) {
            Symbol* s = array(e.text, e.suffix, -1, e.at, false);
            if (!s) error(e.at, "array " + written_name(e.text, e.suffix) + " is not defined");
            e.symbol = s;
            return s ? s->type : BasicType::none;
        }
        Symbol* s = array(e.text, e.suffix, static_cast<int32_t>(e.args.size()), e.at, false);
        e.symbol = s;
        return s->type;
    }

    void check_arguments(Expr& e, const Symbol& f) {
        if (e.args.size() != f.parameters.size()) {
            error(e.at, "function " + f.name + " takes " + std::to_string(f.parameters.size()) + " argument" +
                            (f.parameters.size() == 1 ? "" : "s") + ", not " + std::to_string(e.args.size()));
            for (ExprPtr& a : e.args) check_expr(*a);
            return;
        }
        for (size_t i = 0; i < e.args.size(); ++i) {
            BasicType t = check_expr(*e.args[i]);
            if (t == BasicType::none) continue;
            if ((t == BasicType::string) != (f.parameters[i]->type == BasicType::string)) {
                error(e.args[i]->at, "type mismatch: argument " + std::to_string(i + 1) + " of " + f.name + " must be " +
                                         (f.parameters[i]->type == BasicType::string ? "a string" : "a number"));
            }
        }
    }

    BasicType builtin_expr(Expr& e) {
        const BuiltinInfo* b = find_builtin(e.keyword);
        if (!b) {
            error(e.at, std::string(keyword_text(e.keyword)) + " is not available in this version of the translator");
            return BasicType::none;
        }
        int n = static_cast<int>(e.args.size());
        if (n < b->min_args || n > b->max_args) {
            std::string count = b->min_args == b->max_args ? std::to_string(b->min_args)
                                                            : std::to_string(b->min_args) + " to " + std::to_string(b->max_args);
            error(e.at, std::string(keyword_text(e.keyword)) + " takes " + count + " argument" +
                            (b->max_args == 1 ? "" : "s") + ", not " + std::to_string(n));
            for (ExprPtr& a : e.args) check_expr(*a);
            return b->result == BasicType::none ? BasicType::single : b->result;
        }
        // INSTR's first argument is the start position when three are given.
        std::vector<ArgKind> kinds(b->args, b->args + b->max_args);
        if (e.keyword == Keyword::instr) {
            kinds = n == 3 ? std::vector<ArgKind>{ArgKind::number, ArgKind::string, ArgKind::string}
                           : std::vector<ArgKind>{ArgKind::string, ArgKind::string};
        }
        bool ok = true;
        for (int i = 0; i < n; ++i) {
            Expr& a = *e.args[static_cast<size_t>(i)];
            switch (kinds[static_cast<size_t>(i)]) {
            case ArgKind::number: ok = numeric(a, "the argument") && ok; break;
            case ArgKind::string: ok = string(a, "the argument") && ok; break;
            case ArgKind::any: ok = check_expr(a) != BasicType::none && ok; break;
            case ArgKind::array: {
                if (a.kind != ExprKind::name && !(a.kind == ExprKind::call && a.args.empty())) {
                    error(a.at, std::string(keyword_text(e.keyword)) + " needs an array name");
                    ok = false;
                    break;
                }
                Symbol* s = array(a.text, a.suffix, -1, a.at, false);
                if (!s) {
                    error(a.at, "array " + written_name(a.text, a.suffix) + " is not defined");
                    ok = false;
                }
                a.kind = ExprKind::call;
                a.symbol = s;
                a.type = s ? s->type : BasicType::none;
                break;
            }
            }
        }
        switch (b->rule) {
        case ResultRule::fixed: return b->result;
        case ResultRule::same: return ok ? e.args[0]->type : BasicType::single;
        case ResultRule::floating: return ok ? floating_type_for(e.args[0]->type) : BasicType::single;
        }
        return b->result;
    }

    BasicType unary_expr(Expr& e) {
        if (!numeric(*e.args[0], e.op == Operator::not_ ? "the operand of NOT" : "the operand of '-'")) {
            return BasicType::none;
        }
        BasicType t = e.args[0]->type;
        return e.op == Operator::not_ ? integer_operand_type(t) : signed_holding(t);
    }

    BasicType binary_expr(Expr& e) {
        BasicType a = check_expr(*e.args[0]);
        BasicType b = check_expr(*e.args[1]);
        if (a == BasicType::none || b == BasicType::none) return BasicType::none;
        bool sa = a == BasicType::string, sb = b == BasicType::string;
        if (e.op == Operator::add || is_relation(e.op)) {
            if (sa != sb) {
                error(e.at, std::string("type mismatch: ") + operator_text(e.op) + " of a string and a number");
                return BasicType::none;
            }
            if (is_relation(e.op)) return BasicType::integer;
            return sa ? BasicType::string : arithmetic_type(a, b);
        }
        if (sa || sb) {
            error(e.at, std::string("type mismatch: ") + operator_text(e.op) + " needs numbers, not strings");
            return BasicType::none;
        }
        switch (e.op) {
        case Operator::subtract:
        case Operator::multiply: return arithmetic_type(a, b);
        case Operator::divide: return division_type(a, b);
        case Operator::power: return division_type(a, b);
        case Operator::int_divide:
        case Operator::modulo:
        case Operator::and_:
        case Operator::or_:
        case Operator::xor_:
        case Operator::eqv:
        case Operator::imp: return wider(integer_operand_type(a), integer_operand_type(b));
        default: return BasicType::none;
        }
    }

    // ------------------------------------------------------------------ targets

    // A variable or array element that a statement stores into.
    bool check_target(Expr& e) {
        if (e.kind == ExprKind::name) {
            if (current_def && is_fn_name(e.text) && current_def->symbol &&
                lower(e.text) == lower(current_def->target->text) &&
                name_type(e.text, e.suffix, false) == current_def->symbol->type) {
                // FNname = value inside its block DEF sets the result.
                e.symbol = current_def->symbol;
                e.type = current_def->symbol->type;
                return true;
            }
            if (!parameter(e.text, e.suffix) && constants.count(lower(e.text))) {
                error(e.at, "cannot assign to constant " + e.text);
                return false;
            }
            if (is_fn_name(e.text) && find_function(e.text, e.suffix)) {
                error(e.at, "cannot assign to function " + written_name(e.text, e.suffix) + " outside its DEF");
                return false;
            }
        } else if (e.kind == ExprKind::call && is_fn_name(e.text) && find_function(e.text, e.suffix)) {
            error(e.at, "cannot assign to function " + written_name(e.text, e.suffix));
            return false;
        } else if (e.kind == ExprKind::call && e.args.empty()) {
            error(e.at, "an array element needs its subscripts");
            return false;
        }
        return check_expr(e) != BasicType::none;
    }

    void check_assignment(Expr& target, Expr& value, SourcePosition at) {
        bool target_ok = check_target(target);
        BasicType v = check_expr(value);
        if (!target_ok || v == BasicType::none) return;
        if ((target.type == BasicType::string) != (v == BasicType::string)) {
            error(at, std::string("type mismatch: cannot assign a ") + (v == BasicType::string ? "string" : "number") +
                          " to " + (target.type == BasicType::string ? "a string" : "a numeric") + " variable");
        }
    }

    // ------------------------------------------------------------------ statements

    void check_block(Block& block) {
        for (StmtPtr& s : block) check_stmt(*s);
    }

    void optional_numbers(Stmt& s) {
        for (ExprPtr& a : s.args) {
            if (a) numeric(*a, "the argument");
        }
    }

    bool inside(StmtKind loop) const {
        for (StmtKind k : loops) {
            if (k == loop) return true;
        }
        return false;
    }

    void check_stmt(Stmt& s) {
        switch (s.kind) {
        case StmtKind::label: return;
        case StmtKind::assign: return check_assignment(*s.target, *s.value, s.value->at);
        case StmtKind::mid_assign:
            if (check_target(*s.target) && s.target->type != BasicType::string) {
                error(s.target->at, "type mismatch: MID$ needs a string variable");
            }
            optional_numbers(s);
            string(*s.value, "the value");
            return;
        case StmtKind::print:
            if (s.using_format) string(*s.using_format, "the USING format");
            for (PrintItem& item : s.items) {
                if (!item.expr) continue;
                if (item.kind == PrintItem::value) check_expr(*item.expr);
                else numeric(*item.expr, item.kind == PrintItem::tab ? "TAB's column" : "SPC's count");
            }
            return;
        case StmtKind::input:
        case StmtKind::line_input:
            for (ExprPtr& t : s.targets) {
                if (check_target(*t) && s.kind == StmtKind::line_input && t->type != BasicType::string) {
                    error(t->at, "type mismatch: LINE INPUT needs a string variable");
                }
            }
            return;
        case StmtKind::read:
            analysis.uses_data = true;
            for (ExprPtr& t : s.targets) check_target(*t);
            return;
        case StmtKind::cls:
        case StmtKind::locate:
        case StmtKind::color:
        case StmtKind::width:
        case StmtKind::randomize:
        case StmtKind::sleep: return optional_numbers(s);
        case StmtKind::beep: return;
        case StmtKind::swap: {
            bool a = check_target(*s.targets[0]);
            bool b = check_target(*s.targets[1]);
            if (a && b && s.targets[0]->type != s.targets[1]->type) {
                error(s.targets[1]->at, "type mismatch: SWAP of " + a_type(s.targets[0]->type) + " and " +
                                            a_type(s.targets[1]->type));
            }
            return;
        }
        case StmtKind::data: analysis.uses_data = true; return;
        case StmtKind::restore:
            analysis.uses_data = true;
            for (LabelRef& l : s.labels) check_label(l);
            return;
        case StmtKind::caption: string(*s.args[0], "the caption"); return;
        case StmtKind::def_fn: return check_def(s);
        case StmtKind::exit_def:
            if (!current_def || !current_def->flag) error(s.at, "EXIT DEF outside a block DEF FN");
            return;
        case StmtKind::goto_:
            for (LabelRef& l : s.labels) check_label(l);
            return;
        case StmtKind::gosub:
        case StmtKind::return_:
            analysis.uses_gosub = true;
            for (LabelRef& l : s.labels) check_label(l);
            return;
        case StmtKind::on_goto:
        case StmtKind::on_gosub:
            if (s.kind == StmtKind::on_gosub) analysis.uses_gosub = true;
            numeric(*s.value, "the ON value");
            for (LabelRef& l : s.labels) check_label(l);
            return;
        case StmtKind::if_:
            for (Branch& b : s.branches) {
                numeric(*b.condition, "the condition");
                check_block(b.body);
            }
            check_block(s.else_body);
            return;
        case StmtKind::for_: return check_for(s);
        case StmtKind::while_:
            numeric(*s.value, "the condition");
            loops.push_back(StmtKind::while_);
            check_block(s.body);
            loops.pop_back();
            return;
        case StmtKind::do_:
            if (s.value && s.flag) numeric(*s.value, "the condition");
            loops.push_back(StmtKind::do_);
            check_block(s.body);
            loops.pop_back();
            if (s.value && !s.flag) numeric(*s.value, "the condition");
            return;
        case StmtKind::exit_for:
            if (!inside(StmtKind::for_)) error(s.at, "EXIT FOR outside a FOR loop");
            return;
        case StmtKind::exit_do:
            if (!inside(StmtKind::do_)) error(s.at, "EXIT DO outside a DO loop");
            return;
        case StmtKind::select: return check_select(s);
        case StmtKind::end:
        case StmtKind::stop:
        case StmtKind::system:
        case StmtKind::nothing: return;
        case StmtKind::dim:
        case StmtKind::redim: return check_dim(s);
        case StmtKind::erase:
            for (ExprPtr& t : s.targets) {
                Symbol* a = array(t->text, t->suffix, -1, t->at, false);
                if (!a) error(t->at, "array " + written_name(t->text, t->suffix) + " is not defined");
                t->symbol = a;
                t->type = a ? a->type : BasicType::none;
            }
            return;
        case StmtKind::option_base:
            if (arrays_seen) error(s.at, "OPTION BASE must come before the first array");
            if (option_base_seen) error(s.at, "OPTION BASE is already set");
            option_base_seen = true;
            return;
        case StmtKind::deftype: {
            BasicType t = s.keyword == Keyword::defint   ? BasicType::integer
                          : s.keyword == Keyword::deflng ? BasicType::long_
                          : s.keyword == Keyword::defsng ? BasicType::single
                          : s.keyword == Keyword::defdbl ? BasicType::double_
                                                         : BasicType::string;
            for (auto [from, to] : s.letters) {
                for (char c = from; c <= to; ++c) letter_type[c - 'A'] = t;
            }
            return;
        }
        case StmtKind::const_: return check_const(s);
        }
    }

    void check_for(Stmt& s) {
        Expr& v = *s.target;
        if (check_target(v) && !is_numeric(v.type)) error(v.at, "type mismatch: the FOR variable must be numeric");
        numeric(*s.value, "the start value");
        numeric(*s.limit, "the limit");
        if (s.step) numeric(*s.step, "the step");
        loops.push_back(StmtKind::for_);
        check_block(s.body);
        loops.pop_back();
        if (!s.targets.empty()) {
            Expr& n = *s.targets[0];
            check_target(n);
            if (n.symbol && v.symbol && n.symbol != v.symbol) {
                error(n.at, "NEXT " + written_name(n.text, n.suffix) + " does not match FOR " + written_name(v.text, v.suffix));
            }
        }
    }

    void check_select(Stmt& s) {
        BasicType t = check_expr(*s.value);
        for (CaseBlock& c : s.cases) {
            for (CaseTest& test : c.tests) {
                for (Expr* e : {test.first.get(), test.last.get()}) {
                    if (!e) continue;
                    BasicType u = check_expr(*e);
                    if (t != BasicType::none && u != BasicType::none && (t == BasicType::string) != (u == BasicType::string)) {
                        error(e->at, std::string("type mismatch: CASE ") + (u == BasicType::string ? "string" : "number") +
                                         " for a SELECT CASE " + (t == BasicType::string ? "string" : "number"));
                    }
                }
            }
            check_block(c.body);
        }
    }

    void check_dim(Stmt& s) {
        for (Declaration& d : s.declarations) {
            std::string name = lower(d.name);
            if (d.as_type != BasicType::none) {
                auto& declared = d.is_array ? declared_arrays : declared_scalars;
                auto it = declared.find(name);
                if (it != declared.end() && it->second != d.as_type) {
                    error(d.at, "duplicate definition of " + d.name);
                    continue;
                }
                if (!d.is_array && bare_names_used.count(name) && it == declared.end()) {
                    error(d.at, d.name + " is used before its DIM ... AS");
                    continue;
                }
                declared[name] = d.as_type;
                if (!d.is_array && d.fixed_length) declared_lengths[name] = d.fixed_length;
            }
            if (!d.is_array) {
                if (s.kind == StmtKind::redim) {
                    error(d.at, "REDIM needs an array");
                    continue;
                }
                d.symbol = variable(d.name, d.suffix, d.at);
                continue;
            }
            if (d.fixed_length) {
                error(d.at, "arrays of fixed-length strings are not available in this version of the translator");
            }
            for (auto& [lower_bound, upper_bound] : d.bounds) {
                if (lower_bound) numeric(*lower_bound, "the lower bound");
                numeric(*upper_bound, "the upper bound");
            }
            d.symbol = array(d.name, d.suffix, static_cast<int32_t>(d.bounds.size()), d.at, true);
        }
    }

    void check_const(Stmt& s) {
        for (Declaration& d : s.declarations) {
            std::string name = lower(d.name);
            BasicType t = check_expr(*d.value);
            if (t == BasicType::none) continue;
            ConstantValue value;
            std::string why;
            if (!fold_constant(*d.value, value, &why)) {
                error(d.value->at, why.empty() ? "the value of CONST " + d.name + " is not a constant expression"
                                               : why + " in the value of CONST " + d.name);
                continue;
            }
            if (constants.count(name) || variables.count(key(d.name, name_type(d.name, d.suffix, false)))) {
                error(d.at, "duplicate definition of " + d.name);
                continue;
            }
            BasicType type = d.suffix ? suffix_type(d.suffix) : value.type;
            if ((type == BasicType::string) != (value.type == BasicType::string)) {
                error(d.value->at, "type mismatch: CONST " + written_name(d.name, d.suffix) + " = a " +
                                       (value.type == BasicType::string ? "string" : "number"));
                continue;
            }
            if (type != value.type && is_numeric(type)) {
                ConstantValue typed;
                if (!convert_constant(value, type, typed)) {
                    error(d.value->at, "the value of CONST " + written_name(d.name, d.suffix) + " does not fit " +
                                           a_type(type).substr(a_type(type).find(' ') + 1));
                    continue;
                }
                value = typed;
            }
            Symbol* c = new_symbol(SymbolKind::constant, written_name(d.name, d.suffix), type);
            c->value = value;
            c->cpp = "c_" + cpp_name_of(d.name);
            d.symbol = c;
            constants[name] = c;
        }
    }

    // The DEF FN's symbol and parameters are made when the checks reach it, so that a
    // function is known from its definition on.
    void check_def(Stmt& s) {
        Expr& n = *s.target;
        if (current_def) {
            error(s.at, "DEF FN cannot stand inside another DEF FN");
            return;
        }
        BasicType type = name_type(n.text, n.suffix, false);
        std::string k = key(n.text, type);
        if (functions.count(k)) {
            error(n.at, "duplicate definition of " + written_name(n.text, n.suffix));
            return;
        }
        Symbol* f = new_symbol(SymbolKind::function, written_name(n.text, n.suffix), type);
        f->cpp = "fn_" + cpp_name_of(n.text.substr(2)) + "_" + type_tag(type);
        f->definition = &s;
        for (Declaration& d : s.parameters) {
            BasicType pt = d.as_type != BasicType::none ? d.as_type : d.suffix ? suffix_type(d.suffix) : default_type(d.name);
            Symbol* p = new_symbol(SymbolKind::parameter, written_name(d.name, d.suffix ? d.suffix : type_suffix(pt)), pt);
            if (!d.suffix && type_suffix(pt) == 0) p->name = d.name;
            p->cpp = "p_" + cpp_name_of(d.name) + "_" + type_tag(pt);
            p->scope = s.id;
            for (Symbol* other : f->parameters) {
                if (other->cpp == p->cpp) error(d.at, "duplicate parameter " + d.name);
            }
            d.symbol = p;
            f->parameters.push_back(p);
        }
        s.symbol = f;
        n.symbol = f;
        n.type = type;
        functions[k] = f;
        analysis.functions.push_back(f);
        current_def = &s;
        if (s.value) {
            BasicType v = check_expr(*s.value);
            if (v != BasicType::none && (v == BasicType::string) != (type == BasicType::string)) {
                error(s.value->at, "type mismatch: " + f->name + " returns a " + (type == BasicType::string ? "string" : "number"));
            }
        } else {
            std::vector<StmtKind> outer_loops;
            outer_loops.swap(loops);
            check_block(s.body);
            loops.swap(outer_loops);
        }
        current_def = nullptr;
    }
};

// ---------------------------------------------------------------------- constants

long double round_half_even(long double x) { return std::nearbyint(x); }

bool fits(BasicType t, long double v) {
    switch (t) {
    case BasicType::tiny: return v >= -128 && v <= 127;
    case BasicType::natural_tiny: return v >= 0 && v <= 255;
    case BasicType::integer: return v >= -32768 && v <= 32767;
    case BasicType::natural_integer: return v >= 0 && v <= 65535;
    case BasicType::long_: return v >= -2147483648.0L && v <= 2147483647.0L;
    case BasicType::natural_long: return v >= 0 && v <= 4294967295.0L;
    case BasicType::huge: return v >= -9223372036854775808.0L && v <= 9223372036854775807.0L;
    case BasicType::natural_huge: return v >= 0 && v <= 18446744073709551615.0L;
    case BasicType::single: return std::fabs(v) <= std::numeric_limits<float>::max();
    case BasicType::double_: return std::fabs(v) <= std::numeric_limits<double>::max();
    case BasicType::precise: return std::isfinite(v);
    default: return false;
    }
}

// Gives a folded number its type: integers rounded, floats to their precision.
bool make_number(BasicType t, long double v, ConstantValue& out) {
    if (is_integer(t)) v = round_half_even(v);
    if (!fits(t, v)) return false;
    out.type = t;
    if (t == BasicType::single) v = static_cast<float>(v);
    else if (t == BasicType::double_) v = static_cast<double>(v);
    out.number = v;
    if (is_integer(t)) {
        if (is_unsigned(t)) out.natural = static_cast<uint64_t>(v);
        else out.integer = static_cast<int64_t>(v);
    }
    return true;
}

// An operand of \, MOD or a logical operator as the whole number of the operation's
// integer type that it works on: rounded half to even; false when it does not fit.
bool whole_operand(BasicType t, long double v, int64_t& out) {
    long double r = round_half_even(v);
    if (!fits(t, r)) return false;
    out = static_cast<int64_t>(r);
    return true;
}

long double number_of(const ConstantValue& c) {
    if (is_integer(c.type)) return is_unsigned(c.type) ? static_cast<long double>(c.natural) : static_cast<long double>(c.integer);
    return c.number;
}

}  // namespace

bool convert_constant(const ConstantValue& value, BasicType type, ConstantValue& out) {
    return make_number(type, number_of(value), out);
}

bool fold_constant(const Expr& e, ConstantValue& value, std::string* why) {
    // Arithmetic that fails is said so; anything else is not constant.
    auto failed = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    switch (e.kind) {
    case ExprKind::number: {
        const NumberLiteral& n = e.number;
        if (is_integer(n.type)) return make_number(n.type, is_unsigned(n.type) ? n.natural : n.integer, value);
        return make_number(n.type, std::strtold(n.decimal.c_str(), nullptr), value);
    }
    case ExprKind::string_literal:
        value.type = BasicType::string;
        value.text = e.text;
        return true;
    case ExprKind::name:
        if (e.symbol && e.symbol->kind == SymbolKind::constant) {
            value = e.symbol->value;
            return true;
        }
        return false;
    case ExprKind::unary: {
        ConstantValue a;
        if (!fold_constant(*e.args[0], a, why) || !is_numeric(a.type)) return false;
        long double x = number_of(a);
        if (e.op == Operator::negate) return make_number(e.type, -x, value) || failed("overflow");
        int64_t bits;
        if (!whole_operand(e.type, x, bits)) return failed("overflow");
        return make_number(e.type, static_cast<long double>(~bits), value) || failed("overflow");
    }
    case ExprKind::binary: {
        ConstantValue a, b;
        if (!fold_constant(*e.args[0], a, why) || !fold_constant(*e.args[1], b, why)) return false;
        if (a.type == BasicType::string || b.type == BasicType::string) {
            if (a.type != b.type) return false;
            if (e.op == Operator::add) {
                value.type = BasicType::string;
                value.text = a.text + b.text;
                return true;
            }
            int c = a.text.compare(b.text);
            bool r = false;
            switch (e.op) {
            case Operator::equal: r = c == 0; break;
            case Operator::not_equal: r = c != 0; break;
            case Operator::less: r = c < 0; break;
            case Operator::greater: r = c > 0; break;
            case Operator::less_equal: r = c <= 0; break;
            case Operator::greater_equal: r = c >= 0; break;
            default: return false;
            }
            return make_number(BasicType::integer, r ? -1 : 0, value);
        }
        long double x = number_of(a), y = number_of(b);
        auto number = [&](BasicType t, long double v) { return make_number(t, v, value) || failed("overflow"); };
        switch (e.op) {
        case Operator::int_divide:
        case Operator::modulo:
        case Operator::and_:
        case Operator::or_:
        case Operator::xor_:
        case Operator::eqv:
        case Operator::imp: {
            int64_t i, j;
            if (!whole_operand(e.type, x, i) || !whole_operand(e.type, y, j)) return failed("overflow");
            switch (e.op) {
            case Operator::int_divide:
                if (j == 0) return failed("division by zero");
                // The one quotient that leaves 64 bits: the lowest HUGE by -1.
                return j == -1 ? number(e.type, -static_cast<long double>(i)) : number(e.type, static_cast<long double>(i / j));
            case Operator::modulo:
                if (j == 0) return failed("division by zero");
                return number(e.type, j == -1 ? 0 : static_cast<long double>(i % j));
            case Operator::and_: return number(e.type, static_cast<long double>(i & j));
            case Operator::or_: return number(e.type, static_cast<long double>(i | j));
            case Operator::xor_: return number(e.type, static_cast<long double>(i ^ j));
            case Operator::eqv: return number(e.type, static_cast<long double>(~(i ^ j)));
            default: return number(e.type, static_cast<long double>(~i | j));
            }
        }
        case Operator::add: return number(e.type, x + y);
        case Operator::subtract: return number(e.type, x - y);
        case Operator::multiply: return number(e.type, x * y);
        case Operator::divide: return y == 0 ? failed("division by zero") : number(e.type, x / y);
        case Operator::power:
            if (x == 0 && y < 0) return failed("division by zero");
            if (x < 0 && std::nearbyint(y) != y) return failed("an illegal function call");
            return number(e.type, std::pow(x, y));
        case Operator::equal: return number(BasicType::integer, x == y ? -1 : 0);
        case Operator::not_equal: return number(BasicType::integer, x != y ? -1 : 0);
        case Operator::less: return number(BasicType::integer, x < y ? -1 : 0);
        case Operator::greater: return number(BasicType::integer, x > y ? -1 : 0);
        case Operator::less_equal: return number(BasicType::integer, x <= y ? -1 : 0);
        case Operator::greater_equal: return number(BasicType::integer, x >= y ? -1 : 0);
        default: return false;
        }
    }
    default: return false;
    }
}

bool check_program(Program& program, Analysis& analysis, Diagnostics& diagnostics) {
    size_t before = diagnostics.errors.size();
    Checker checker(analysis, diagnostics);
    checker.collect_labels(program.body, 0);
    checker.collect_defs(program.body);
    checker.check_block(program.body);
    return diagnostics.errors.size() == before;
}
