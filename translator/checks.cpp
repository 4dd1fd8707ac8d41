/*
 * Type-checks a parsed program and resolves every name to a Symbol stored in the Analysis, in two
 * passes over the tree. declare_everything first gathers what may be used before it is reached:
 * labels, DEF FN names, TYPE layouts, SUB and FUNCTION headers and module-wide shared names.
 * check_block then walks the statements in order, typing each expression in place (type, symbol,
 * record) and making variables, arrays, constants and DEF FN symbols as they appear. Checker holds
 * the state both passes share: the DEFtype letter table, the module scope, the scope of the
 * procedure being checked and a stack of open loops. fold_constant evaluates CONST values the
 * checks have typed, and check_program reports success when no new error was added.
 */
#include "translator/checks.h"

#include <cmath>
#include <limits>
#include <set>

#include "translator/builtins.h"
#include "translator/operations.h"

namespace {

// Lowers only ASCII A to Z and keeps every other byte, so names compare without regard to ASCII
// case.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
}

// A suffix of 0 means none was written: ("a", '$') gives "a$", and ("a", 0) gives "a".
std::string written_name(const std::string& name, char suffix) {
    return suffix ? name + suffix : name;
}

// The C++ form of a BASIC name: lower case, with "." as "_D" (a capital never stands in
// a lowered name, so no two names meet).
std::string cpp_name_of(const std::string& name) {
    // Example: "A.B" becomes "a_Db".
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
    // Example: a NATURAL INTEGER holds 0 to 65535, which INTEGER cannot, so it maps to LONG.
    // NATURAL LONG and NATURAL HUGE both map to HUGE.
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
    // Only integers of mixed signedness take the first branch. NATURAL INTEGER with INTEGER
    // becomes the wider of LONG and INTEGER. Two integers of the same signedness, or any float, go
    // straight to wider.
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
    // The results are all signed, so an unsigned operand moves to the signed type that holds it.
    // NATURAL TINY works as INTEGER, NATURAL INTEGER as LONG, and NATURAL LONG and NATURAL HUGE as
    // HUGE.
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


// The names of the module or of one procedure: what was declared there and the symbols
// made there.
struct NameScope {
    Stmt* procedure = nullptr;  // null for the module
    int32_t id = 0;             // the procedure's statement id, 0 for the module
    bool all_static = false;    // SUB ... STATIC: every local keeps its value
    std::map<std::string, BasicType> declared_scalars;  // DIM x AS type
    std::map<std::string, BasicType> declared_arrays;
    std::map<std::string, int32_t> declared_lengths;    // DIM x AS STRING * n
    // The TYPE of a name declared AS a record. It is kept apart from the declared type so that
    // declare_as can compare both. A name with no entry reads as no record.
    std::map<std::string, const RecordType*> scalar_records, array_records;
    // Keyed by key(): the lower name, "|", then the type tag or the lowered TYPE name. So a% and
    // a$ are two separate variables.
    std::map<std::string, Symbol*> variables;  // lower name | tag
    std::map<std::string, Symbol*> arrays;
    std::map<std::string, Symbol*> constants;  // lower name
    // Filled by variable() for names written without a suffix. check_dim uses it to refuse a DIM
    // ... AS that comes after such a use.
    std::set<std::string> bare_names_used;     // lower names used without a suffix
    std::set<std::string> shared;              // SHARED here: lower name, "()" after an array's
    std::set<std::string> statics;             // STATIC here: lower name, "()" after an array's
};

// The state of both passes over one program. Its scopes and tables hold pointers to symbols and
// records stored in the Analysis it fills.
struct Checker {
    Analysis& analysis;
    Diagnostics& diagnostics;
    // The default type of a name by its first letter, index 0 for A through 25 for Z. DEFtype
    // statements change entries, and every entry starts at SINGLE in each pass.
    BasicType letter_type[26];
    NameScope module;
    // Points at the NameScope that check_procedure keeps on its stack while a SUB or FUNCTION body
    // is checked. It is null in the module.
    NameScope* procedure_scope = nullptr;
    std::set<std::string> module_shared;                // DIM SHARED / COMMON SHARED
    std::map<std::string, Symbol*> functions;           // DEF FN: lower name | tag
    std::map<std::string, Symbol*> procedures;          // SUB and FUNCTION: lower name
    std::map<std::string, RecordType*> records;         // lower name
    // Every DEF FN name in the program, lowered, gathered in the first pass. It tells a use above
    // the definition apart from an unknown name.
    std::set<std::string> defined_later;                // lower names of every DEF FN
    std::map<std::string, Symbol*> library_symbols;     // library procedures used
    // The DEF FN statement whose value or body is being checked. While it is set, its parameters
    // and result name resolve before other names.
    Stmt* current_def = nullptr;
    // The kinds of the loops enclosing the current statement, innermost last. EXIT FOR and EXIT DO
    // search it.
    std::vector<StmtKind> loops;
    // Set once any array symbol is made, so a later OPTION BASE can be refused.
    bool arrays_seen = false;
    bool option_base_seen = false;

    Checker(Analysis& a, Diagnostics& d) : analysis(a), diagnostics(d) { reset_letters(); }

    void reset_letters() {
        for (BasicType& t : letter_type) t = BasicType::single;
    }

    void error(SourcePosition at, const std::string& message) { diagnostics.error(at, message); }

    NameScope& current() { return procedure_scope ? *procedure_scope : module; }
    // The scope a label must belong to from here: a DEF FN's id first, then the procedure's, else
    // 0 for the module. These are the same ids collect_labels recorded.
    int32_t scope_id() const { return current_def ? current_def->id : procedure_scope ? procedure_scope->id : 0; }

    // Only the first character counts, and a lower-case letter is raised. An empty name reads as
    // A. A name starting with anything other than a letter is SINGLE.
    BasicType default_type(const std::string& name) const {
        char c = name.empty() ? 'a' : name[0];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return (c >= 'A' && c <= 'Z') ? letter_type[c - 'A'] : BasicType::single;
    }

    // Appends a blank Symbol to the analysis and fills the fields every kind has. Callers set the
    // rest.
    Symbol* new_symbol(SymbolKind kind, const std::string& name, BasicType type) {
        analysis.symbols.push_back({});
        Symbol* s = &analysis.symbols.back();
        s->kind = kind;
        s->name = name;
        s->type = type;
        return s;
    }

    // Example: "Total" with a record named Point gives "total|point". Without a record the type's
    // tag follows the bar, so one name under two types makes two keys.
    static std::string key(const std::string& name, BasicType type, const RecordType* record = nullptr) {
        return lower(name) + "|" + (record ? lower(record->name) : type_tag(type));
    }

    // Any keyword other than DEFINT, DEFLNG, DEFSNG and DEFDBL is taken as DEFSTR.
    void apply_deftype(const Stmt& s) {
        BasicType t = s.keyword == Keyword::defint   ? BasicType::integer
                      : s.keyword == Keyword::deflng ? BasicType::long_
                      : s.keyword == Keyword::defsng ? BasicType::single
                      : s.keyword == Keyword::defdbl ? BasicType::double_
                                                     : BasicType::string;
        // Each pair is an inclusive range of capital letters. A single letter arrives as a range
        // of one, X to X.
        for (auto [from, to] : s.letters) {
            for (char c = from; c <= to; ++c) letter_type[c - 'A'] = t;
        }
    }

    // ------------------------------------------------------------------ the first pass

    // What the whole program may use before it is reached: labels, DEF FN names, record
    // types, SUB and FUNCTION headers, and the module's shared variables. DEFtype
    // statements are followed as they come, then forgotten for the second pass.
    void declare_everything(Program& program) {
        // Labels are gathered first so that a GOTO may jump forward. DEF FN names are gathered so
        // that a use above the definition gets its own message.
        collect_labels(program.body, 0);
        collect_defs(program.body);
        // Headers are read only from the module's top level. Nested blocks are searched only for
        // DIM SHARED.
        for (StmtPtr& s : program.body) {
            switch (s->kind) {
            // DEFtype is applied in order here, so a procedure header's default types use the
            // letters in force at that point.
            case StmtKind::deftype: apply_deftype(*s); break;
            case StmtKind::type_def: define_record(*s); break;
            case StmtKind::sub_def:
            case StmtKind::function_def:
            case StmtKind::declare: declare_procedure(*s); break;
            case StmtKind::dim:
                if (s->flag) declare_shared(*s);
                break;
            default: declare_shared_in_blocks(*s); break;
            }
        }
        // A DECLARE promises a definition; without one the call would have nothing to
        // reach.
        for (StmtPtr& s : program.body) {
            if (s->kind == StmtKind::declare && s->symbol && !s->symbol->definition) {
                error(s->target->at, std::string(s->symbol->is_function ? "FUNCTION " : "SUB ") + s->target->text +
                                         " is declared but not defined");
            }
        }
        // The second pass applies each DEFtype again as check_stmt reaches it, so the letters
        // start over here.
        reset_letters();
    }

    // A DIM SHARED in a block of the module (IF, a loop, SELECT CASE) shares its names
    // with every procedure as one outside blocks does.
    void declare_shared_in_blocks(Stmt& s) {
        // A DEF FN body is skipped, so a DIM SHARED inside it does not count as the module's.
        if (s.kind == StmtKind::def_fn) return;
        auto walk = [&](Block& block) {
            for (StmtPtr& inner : block) {
                if (inner->kind == StmtKind::dim && inner->flag) declare_shared(*inner);
                else declare_shared_in_blocks(*inner);
            }
        };
        // Every kind of nested block is walked: IF branches, ELSE, loop bodies and CASE bodies.
        for (Branch& b : s.branches) walk(b.body);
        walk(s.else_body);
        walk(s.body);
        for (CaseBlock& c : s.cases) walk(c.body);
    }

    // An array is recorded with "()" after its name, so a scalar and an array of the same name are
    // shared separately.
    void declare_shared(Stmt& s) {
        for (Declaration& d : s.declarations) {
            std::string name = lower(d.name);
            module_shared.insert(d.is_array ? name + "()" : name);
            declare_as(module, d);
        }
    }

    // Records DIM x AS type in a scope; false when it contradicts an earlier one (a TYPE
    // that does not exist is reported here and contradicts nothing).
    bool declare_as(NameScope& sc, const Declaration& d) {
        // Without AS there is nothing to record or contradict.
        if (d.as_type == BasicType::none) return true;
        std::string name = lower(d.name);
        const RecordType* record = d.as_type == BasicType::record ? find_record(d.record_name, d.at) : nullptr;
        // find_record has already reported the missing TYPE. Returning true avoids a second,
        // duplicate-definition message.
        if (d.as_type == BasicType::record && !record) return true;
        auto& declared = d.is_array ? sc.declared_arrays : sc.declared_scalars;
        auto& records_of = d.is_array ? sc.array_records : sc.scalar_records;
        auto it = declared.find(name);
        // A contradiction is the same name already declared with another type or another record
        // type. Repeating the same declaration is accepted. Here operator[] adds a null record
        // entry for a name that has none, and null compares as no record.
        if (it != declared.end() && (it->second != d.as_type || records_of[name] != record)) return false;
        declared[name] = d.as_type;
        if (record) records_of[name] = record;
        // Only scalars get a fixed length.
        if (!d.is_array && d.fixed_length) sc.declared_lengths[name] = d.fixed_length;
        return true;
    }

    RecordType* find_record(const std::string& name, SourcePosition at) {
        auto it = records.find(lower(name));
        if (it != records.end()) return it->second;
        error(at, "TYPE " + name + " is not defined");
        return nullptr;
    }

    // Lays out a TYPE, each field's offset being the running size. For TYPE Item with name AS
    // STRING * 8 and at AS Point, name sits at 0 and at sits at 8, and Item's size is 8 plus
    // Point's size. A field of record type must name a TYPE defined above it, because the first
    // pass fills records in program order.
    void define_record(Stmt& s) {
        if (records.count(lower(s.text))) {
            error(s.at, "duplicate definition of TYPE " + s.text);
            return;
        }
        analysis.records.push_back({});
        RecordType& r = analysis.records.back();
        r.name = s.text;
        r.cpp = "rec_" + cpp_name_of(s.text);
        // Field names are unique within a TYPE, ignoring case. A duplicate is reported and left
        // out.
        std::set<std::string> names;
        for (Declaration& d : s.declarations) {
            if (!names.insert(lower(d.name)).second) {
                error(d.at, "duplicate field " + d.name + " in TYPE " + s.text);
                continue;
            }
            RecordField f;
            f.name = d.name;
            f.type = d.as_type;
            f.fixed_length = d.fixed_length;
            f.offset = r.size;
            if (d.as_type == BasicType::record) {
                f.record = find_record(d.record_name, d.at);
                // A missing nested TYPE has been reported by find_record. The field is dropped and
                // takes no room.
                if (!f.record) continue;
                r.size += f.record->size;
            } else if (d.as_type == BasicType::string) {
                if (!d.fixed_length) {
                    error(d.at, "a field of a TYPE has a fixed length: write STRING * n");
                    continue;
                }
                r.size += d.fixed_length;
            } else {
                // PRECISE takes 10 bytes, and other numeric types take their bit width divided by
                // 8, so a 32-bit type takes 4.
                r.size += d.as_type == BasicType::precise ? 10 : type_bits(d.as_type) / 8;
            }
            r.fields.push_back(f);
        }
        // The TYPE is registered only after its fields, so it cannot contain itself.
        records[lower(s.text)] = &r;
        analysis.record_order.push_back(&r);
    }

    // The symbol of a SUB or FUNCTION from its header; a DECLARE and the definition must
    // agree.
    void declare_procedure(Stmt& s) {
        // A DECLARE states through its keyword whether it declares a FUNCTION or a SUB.
        bool function = s.kind == StmtKind::function_def || (s.kind == StmtKind::declare && s.keyword == Keyword::function);
        const Expr& n = *s.target;
        std::string name = lower(n.text);
        Symbol* f = new_symbol(SymbolKind::procedure, written_name(n.text, n.suffix), BasicType::none);
        f->is_function = function;
        if (function) {
            if (s.as_type == BasicType::record) {
                f->record = find_record(s.record_name, n.at);
                f->type = BasicType::record;
            } else {
                // A FUNCTION's type comes from AS, else from its suffix, else from its first
                // letter under the DEFtype statements seen so far in the first pass.
                f->type = s.as_type != BasicType::none ? s.as_type : n.suffix ? suffix_type(n.suffix) : default_type(n.text);
            }
        }
        f->cpp = (function ? "function_" : "sub_") + cpp_name_of(n.text);
        for (Declaration& d : s.parameters) {
            // Parameters take their type in the same order: AS, then suffix, then first letter.
            BasicType pt = d.as_type != BasicType::none ? d.as_type : d.suffix ? suffix_type(d.suffix) : default_type(d.name);
            Symbol* p = new_symbol(SymbolKind::parameter, written_name(d.name, d.suffix), pt);
            p->bare = lower(d.name);
            p->declared_as = d.as_type != BasicType::none;
            p->by_value = d.by_value;
            p->array_parameter = d.array_parameter;
            p->fixed_length = d.fixed_length;
            if (pt == BasicType::record) p->record = find_record(d.record_name, d.at);
            // A parameter x of type SINGLE gets "p_x_" plus SINGLE's tag. An array parameter b
            // gets "p_b_array_" plus the tag. A record parameter uses the lowered TYPE name in
            // place of the tag.
            p->cpp = "p_" + cpp_name_of(d.name) + (d.array_parameter ? "_array_" : "_") +
                     (p->record ? lower(p->record->name) : std::string(type_tag(pt)));
            p->scope = s.id;
            d.symbol = p;
            f->parameters.push_back(p);
        }
        // The first header seen for a name becomes the procedure's symbol, whether it is a DECLARE
        // or a definition.
        auto it = procedures.find(name);
        if (it == procedures.end()) {
            // A DECLARE leaves definition null, so the check after the first loop finds any
            // DECLARE that was never defined.
            if (s.kind != StmtKind::declare) f->definition = &s;
            s.symbol = f;
            procedures[name] = f;
            analysis.procedures.push_back(f);
            return;
        }
        Symbol* known = it->second;
        // A mismatch is reported against whichever header came first. The newer header's symbol is
        // not registered; only its parameters may be kept below.
        if (!same_signature(*known, *f)) {
            error(n.at, std::string(function ? "FUNCTION " : "SUB ") + n.text + " does not agree with its " +
                            (known->definition ? "definition" : "DECLARE"));
        }
        // A repeated DECLARE, or one that comes after the definition, just points at the known
        // symbol.
        if (s.kind == StmtKind::declare) {
            s.symbol = known;
            return;
        }
        // A second definition keeps a null symbol, so check_procedure skips its body.
        if (known->definition) {
            error(n.at, "duplicate definition of " + std::string(function ? "FUNCTION " : "SUB ") + n.text);
            return;
        }
        // The definition's own parameters are the ones its body refers to.
        known->definition = &s;
        known->parameters = f->parameters;
        s.symbol = known;
    }

    // Parameter names may differ. Their count and order, types, record types, array form and BYVAL
    // must agree.
    static bool same_signature(const Symbol& a, const Symbol& b) {
        if (a.is_function != b.is_function || a.type != b.type || a.record != b.record) return false;
        if (a.parameters.size() != b.parameters.size()) return false;
        for (size_t i = 0; i < a.parameters.size(); ++i) {
            const Symbol& p = *a.parameters[i];
            const Symbol& q = *b.parameters[i];
            if (p.type != q.type || p.record != q.record || p.array_parameter != q.array_parameter ||
                p.by_value != q.by_value) {
                return false;
            }
        }
        return true;
    }

    // ------------------------------------------------------------------ labels

    void collect_labels(Block& block, int32_t scope) {
        for (StmtPtr& s : block) collect_labels(*s, scope);
    }

    // A label's scope is the id of the innermost DEF FN, SUB or FUNCTION around it, or 0 in the
    // module. When a name repeats, only the first label is kept.
    void collect_labels(Stmt& s, int32_t scope) {
        if (s.kind == StmtKind::label) {
            auto [it, fresh] = analysis.labels.try_emplace(s.text, LabelInfo{&s, scope, false});
            if (!fresh) error(s.at, "duplicate label " + s.text);
            return;
        }
        if (s.kind == StmtKind::def_fn || s.kind == StmtKind::sub_def || s.kind == StmtKind::function_def) scope = s.id;
        for (Branch& b : s.branches) collect_labels(b.body, scope);
        collect_labels(s.else_body, scope);
        collect_labels(s.body, scope);
        for (CaseBlock& c : s.cases) collect_labels(c.body, scope);
    }

    // A label is found only in the current scope, or in the module when module_only is set, so
    // GOTO cannot jump into or out of a procedure or DEF FN. A label that is found is marked used.
    bool check_label(LabelRef& ref, bool module_only = false) {
        auto it = analysis.labels.find(ref.name);
        if (it == analysis.labels.end()) {
            error(ref.at, "label " + ref.name + " is not defined");
            return false;
        }
        int32_t scope = module_only ? 0 : scope_id();
        if (it->second.scope != scope) {
            const char* where = scope == 0 ? "inside a procedure or DEF FN" : "outside this procedure or DEF FN";
            error(ref.at, "label " + ref.name + " is " + where);
            return false;
        }
        it->second.used = true;
        return true;
    }

    // ------------------------------------------------------------------ names

    bool shared_here(const std::string& name, bool is_array) const {
        // The module sees its own names directly, so only a procedure can have shared names.
        if (!procedure_scope) return false;
        std::string k = is_array ? name + "()" : name;
        return procedure_scope->shared.count(k) || module_shared.count(k);
    }

    // The scope a variable or array of this name lives in, seen from here.
    NameScope& home_of(const std::string& name, bool is_array) {
        // A shared name resolves in the module's scope, so the procedure and the module make and
        // find one symbol.
        return shared_here(lower(name), is_array) ? module : current();
    }

    // A suffix decides alone. Otherwise a DIM ... AS in the name's home scope decides, else the
    // letter default.
    BasicType name_type(const std::string& name, char suffix, bool is_array) {
        if (suffix) return suffix_type(suffix);
        NameScope& sc = home_of(name, is_array);
        const auto& declared = is_array ? sc.declared_arrays : sc.declared_scalars;
        auto it = declared.find(lower(name));
        if (it != declared.end()) return it->second;
        return default_type(name);
    }

    const RecordType* name_record(const std::string& name, bool is_array) {
        NameScope& sc = home_of(name, is_array);
        const auto& records_of = is_array ? sc.array_records : sc.scalar_records;
        auto it = records_of.find(lower(name));
        return it == records_of.end() ? nullptr : it->second;
    }

    // A DEF FN's parameters come before the enclosing procedure's. Outside both there are none.
    const std::vector<Symbol*>* parameters_here() const {
        if (current_def && current_def->symbol) return &current_def->symbol->parameters;
        if (procedure_scope && procedure_scope->procedure->symbol) return &procedure_scope->procedure->symbol->parameters;
        return nullptr;
    }

    // A parameter of the DEF FN or procedure being checked that the name stands for.
    Symbol* parameter(const std::string& name, char suffix, bool is_array) {
        // A parameter matches when its bare name and array form agree and the written form fits
        // its type. With a suffix, the suffix's type must be the parameter's type. Without one, a
        // parameter declared AS matches any bare use; otherwise the letter default must give its
        // type. So inside SUB s(a$), a bare a refers to the parameter only when names starting
        // with A default to STRING.
        const std::vector<Symbol*>* params = parameters_here();
        if (!params) return nullptr;
        std::string bare = lower(name);
        for (Symbol* p : *params) {
            if (p->bare != bare || p->array_parameter != is_array) continue;
            if (suffix ? suffix_type(suffix) == p->type : (p->declared_as || default_type(name) == p->type)) return p;
        }
        return nullptr;
    }

    // A procedure's constants hide the module's. Variables are not consulted here.
    Symbol* constant(const std::string& name) {
        if (procedure_scope) {
            auto it = procedure_scope->constants.find(lower(name));
            if (it != procedure_scope->constants.end()) return it->second;
        }
        auto it = module.constants.find(lower(name));
        return it == module.constants.end() ? nullptr : it->second;
    }

    // The name must start with FN in any case and have at least three characters: FNx qualifies
    // and FN alone does not.
    bool is_fn_name(const std::string& name) const { return name.size() > 2 && lower(name.substr(0, 2)) == "fn"; }

    // DEF FN names are keyed by name and type, so FNa% and FNa$ are two separate functions.
    Symbol* find_function(const std::string& name, char suffix) {
        auto it = functions.find(key(name, name_type(name, suffix, false)));
        return it == functions.end() ? nullptr : it->second;
    }

    // A FUNCTION (or, with `subs`, a SUB) of this name; a FUNCTION written with another
    // suffix than its type is reported.
    Symbol* find_procedure(const std::string& name, char suffix, SourcePosition at, bool subs) {
        auto it = procedures.find(lower(name));
        if (it == procedures.end()) return nullptr;
        Symbol* f = it->second;
        if (!f->is_function && !subs) return nullptr;
        if (suffix && f->is_function && suffix_type(suffix) != f->type) {
            error(at, "FUNCTION " + f->name + " is not " + a_type(suffix_type(suffix)));
        }
        return f;
    }

    // A name of a DEF FN used above its definition.
    bool used_before_def(const Expr& e) {
        // Only the name of a DEF FN that check_def has not reached yet gets this message. An FN
        // name defined nowhere falls through to the other lookups.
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

    // Finds or makes a scalar variable in its home scope. The first use makes it, since no
    // declaration is required.
    Symbol* variable(const std::string& name, char suffix, SourcePosition at) {
        BasicType type = name_type(name, suffix, false);
        const RecordType* record = suffix ? nullptr : name_record(name, false);
        NameScope& sc = home_of(name, false);
        std::string k = key(name, type, record);
        auto it = sc.variables.find(k);
        if (it != sc.variables.end()) return it->second;
        auto declared = sc.declared_scalars.find(lower(name));
        // Example: after DIM x AS INTEGER, a use of x$ is reported, because x already names the
        // INTEGER. The symbol is still made so that checking goes on.
        if (suffix && declared != sc.declared_scalars.end() && declared->second != type) {
            error(at, name + " is declared AS " + (declared->second == BasicType::record ? sc.scalar_records[lower(name)]->name
                                                                                        : std::string(type_name(declared->second))) +
                          "; " + written_name(name, suffix) + " cannot name another variable");
        }
        Symbol* s = new_symbol(SymbolKind::variable, written_name(name, suffix), type);
        s->record = record;
        s->scope = sc.id;
        // Variables are static only inside procedures: SUB ... STATIC makes every local static,
        // and a STATIC statement makes the names it lists static.
        s->is_static = sc.id != 0 && (sc.all_static || sc.statics.count(lower(name)));
        s->cpp = "v_" + cpp_name_of(name) + "_" + (record ? lower(record->name) : std::string(type_tag(type)));
        // Example: a static variable of the procedure with id 7 gets "static_7_" in front of its
        // name, so the statics of two procedures stay distinct.
        if (s->is_static) s->cpp = "static_" + std::to_string(sc.id) + "_" + s->cpp;
        auto length = sc.declared_lengths.find(lower(name));
        // A fixed length applies only to a bare name whose type is STRING, as set by DIM x AS
        // STRING * n.
        if (!suffix && length != sc.declared_lengths.end() && type == BasicType::string) s->fixed_length = length->second;
        sc.variables[k] = s;
        analysis.variables.push_back(s);
        if (!suffix) sc.bare_names_used.insert(lower(name));
        return s;
    }

    // Finds or makes an array. A negative dimension count only looks up, giving null for an
    // unknown array. A real count makes the array on first use. A count that differs from the
    // known one is reported, but the known symbol is returned.
    Symbol* array(const std::string& name, char suffix, int32_t dimensions, SourcePosition at) {
        if (Symbol* p = parameter(name, suffix, true)) return p;
        BasicType type = name_type(name, suffix, true);
        const RecordType* record = suffix ? nullptr : name_record(name, true);
        NameScope& sc = home_of(name, true);
        std::string k = key(name, type, record);
        auto it = sc.arrays.find(k);
        if (it != sc.arrays.end()) {
            Symbol* s = it->second;
            if (dimensions >= 0 && s->dimensions != dimensions) {
                error(at, "array " + written_name(name, suffix) + " has " + std::to_string(s->dimensions) +
                              " dimension" + (s->dimensions == 1 ? "" : "s") + ", not " + std::to_string(dimensions));
            }
            return s;
        }
        if (dimensions < 0) return nullptr;
        Symbol* s = new_symbol(SymbolKind::array, written_name(name, suffix), type);
        s->record = record;
        s->scope = sc.id;
        s->is_static = sc.id != 0 && (sc.all_static || sc.statics.count(lower(name) + "()"));
        s->cpp = "a_" + cpp_name_of(name) + "_" + (record ? lower(record->name) : std::string(type_tag(type)));
        if (s->is_static) s->cpp = "static_" + std::to_string(sc.id) + "_" + s->cpp;
        s->dimensions = dimensions;
        sc.arrays[k] = s;
        analysis.arrays.push_back(s);
        arrays_seen = true;
        return s;
    }

    // "p.x.y" where p is a record: the name becomes the fields of p.
    bool split_fields(Expr& e) {
        // This applies only when the part before the first dot is a record parameter or a name
        // declared AS a record. Otherwise a dotted name stays one plain name, just as the scanner
        // gives "a.b.c" as one token.
        size_t dot = e.text.find('.');
        if (dot == std::string::npos || e.kind != ExprKind::name) return false;
        std::string base = e.text.substr(0, dot);
        Symbol* p = parameter(base, 0, false);
        bool record = p ? p->type == BasicType::record : name_record(base, false) != nullptr;
        if (!record) return false;
        auto root = make_expr(ExprKind::name, e.at);
        root->text = base;
        ExprPtr chain = std::move(root);
        std::string rest = e.text.substr(dot + 1);
        // Example: "p.x.y" gives rest "x.y". The first round makes field x over name p, the second
        // makes field y over that, and the loop ends because no dot remains.
        for (size_t at = 0;;) {
            size_t next = rest.find('.', at);
            auto f = make_expr(ExprKind::field, e.at);
            f->text = rest.substr(at, next == std::string::npos ? std::string::npos : next - at);
            f->args.push_back(std::move(chain));
            chain = std::move(f);
            if (next == std::string::npos) break;
            at = next + 1;
        }
        // The outermost field's parts move into e itself, so the node the parent holds becomes
        // field y over field x over p.
        e.kind = ExprKind::field;
        e.text = chain->text;
        e.args = std::move(chain->args);
        return true;
    }

    // ------------------------------------------------------------------ expressions

    bool numeric(Expr& e, const char* what) {
        BasicType t = check_expr(e);
        if (t == BasicType::none) return false;
        if (!is_numeric(t)) {
            error(e.at, std::string("type mismatch: ") + what + " must be a number, not " +
                            (t == BasicType::string ? "a string" : "a record"));
            return false;
        }
        return true;
    }

    bool string(Expr& e, const char* what) {
        BasicType t = check_expr(e);
        if (t == BasicType::none) return false;
        if (t != BasicType::string) {
            error(e.at, std::string("type mismatch: ") + what + " must be a string, not " +
                            (t == BasicType::record ? "a record" : "a number"));
            return false;
        }
        return true;
    }

    // The type is stored on the node, because parents and fold_constant read it back later.
    BasicType check_expr(Expr& e) {
        e.type = expr_type(e);
        return e.type;
    }

    BasicType expr_type(Expr& e) {
        switch (e.kind) {
        case ExprKind::number: return e.number.type;
        case ExprKind::string_literal: return BasicType::string;
        case ExprKind::name:
            if (split_fields(e)) return field_expr(e);
            return name_expr(e);
        case ExprKind::call: return call_expr(e);
        case ExprKind::builtin: return builtin_expr(e);
        case ExprKind::unary: return unary_expr(e);
        case ExprKind::binary: return binary_expr(e);
        case ExprKind::field: return field_expr(e);
        }
        return BasicType::none;
    }

    // The base's record comes from typed() or from an inner field, so a chain resolves one level
    // at a time.
    BasicType field_expr(Expr& e) {
        BasicType base = check_expr(*e.args[0]);
        if (base == BasicType::none) return BasicType::none;
        const RecordType* r = e.args[0]->record;
        if (base != BasicType::record || !r) {
            error(e.at, "." + e.text + " needs a record");
            return BasicType::none;
        }
        for (const RecordField& f : r->fields) {
            if (lower(f.name) != lower(e.text)) continue;
            if (e.suffix && suffix_type(e.suffix) != f.type) {
                error(e.at, "field " + f.name + " of " + r->name + " is not " + a_type(suffix_type(e.suffix)));
                return BasicType::none;
            }
            // A field of record type passes its TYPE on to the next field in the chain.
            e.record = f.record;
            return f.type;
        }
        error(e.at, "TYPE " + r->name + " has no field " + e.text);
        return BasicType::none;
    }

    // Links the node to its symbol and carries over the symbol's record type.
    BasicType typed(Expr& e, const Symbol& s) {
        e.symbol = const_cast<Symbol*>(&s);
        e.record = s.record;
        return s.type;
    }

    // A bare name is looked up in this order: parameter, constant, DEF FN, SUB or FUNCTION,
    // library function, and finally a variable made on first use.
    BasicType name_expr(Expr& e) {
        if (Symbol* p = parameter(e.text, e.suffix, false)) return typed(e, *p);
        if (Symbol* c = constant(e.text)) {
            // A numeric suffix on a numeric constant is accepted whatever the constant's type.
            // Only string and number may not mix.
            if (e.suffix && suffix_type(e.suffix) != c->type &&
                !(is_numeric(c->type) && is_numeric(suffix_type(e.suffix)))) {
                error(e.at, "constant " + c->name + " is not " + a_type(suffix_type(e.suffix)));
                return BasicType::none;
            }
            e.symbol = c;
            return c->type;
        }
        if (is_fn_name(e.text)) {
            if (Symbol* f = find_function(e.text, e.suffix)) {
                e.symbol = f;
                // A DEF FN that needs arguments is reported, but its type is still returned.
                if (!f->parameters.empty()) {
                    error(e.at, "function " + f->name + " takes " + std::to_string(f->parameters.size()) +
                                    " argument" + (f->parameters.size() == 1 ? "" : "s"));
                }
                return f->type;
            }
            if (used_before_def(e)) return BasicType::none;
        }
        if (Symbol* f = find_procedure(e.text, e.suffix, e.at, true)) {
            if (!f->is_function) {
                error(e.at, "SUB " + f->name + " gives no value; call it as a statement");
                return BasicType::none;
            }
            // A bare name has no args, so a FUNCTION with parameters gets a count error here.
            check_procedure_arguments(e.args, *f, e.at);
            return typed(e, *f);
        }
        if (const LibraryProcedure* l = library_function(e, false)) {
            check_library_call(e.args, *l, e.at);
            return typed(e, *library_symbol(*l));
        }
        return typed(e, *variable(e.text, e.suffix, e.at));
    }

    // A name with parentheses is taken, in order, as a DEF FN, a FUNCTION, an array parameter, a
    // library FUNCTION when no array of the name exists, and otherwise an array.
    BasicType call_expr(Expr& e) {
        if (is_fn_name(e.text)) {
            if (Symbol* f = find_function(e.text, e.suffix)) {
                e.symbol = f;
                check_arguments(e, *f);
                return f->type;
            }
            // The arguments are still typed so that errors inside them are reported.
            if (used_before_def(e)) {
                for (ExprPtr& a : e.args) check_expr(*a);
                return BasicType::none;
            }
        }
        // A name() with no arguments that is an array parameter skips the procedure lookup, so it
        // stays the array.
        if (!e.args.empty() || !parameter(e.text, e.suffix, true)) {
            if (Symbol* f = find_procedure(e.text, e.suffix, e.at, true)) {
                if (!f->is_function) {
                    error(e.at, "SUB " + f->name + " gives no value; call it as a statement");
                    for (ExprPtr& a : e.args) check_expr(*a);
                    return BasicType::none;
                }
                check_procedure_arguments(e.args, *f, e.at);
                return typed(e, *f);
            }
        }
        // Only an unsuffixed name is taken as the constant here.
        if (constant(e.text) && !e.suffix) {
            error(e.at, "constant " + e.text + " cannot have subscripts");
            return BasicType::none;
        }
        // A library FUNCTION, unless an array of the name is known here.
        if (!array(e.text, e.suffix, -1, e.at)) {
            if (const LibraryProcedure* l = library_function(e, true)) {
                check_library_call(e.args, *l, e.at);
                return typed(e, *library_symbol(*l));
            }
        }
        // Subscripts are checked as numbers before the array is found or made.
        for (ExprPtr& a : e.args) numeric(*a, "a subscript");
        // A whole-array reference name() must name a known array; it never makes one.
        if (e.args.empty()) {
            Symbol* s = array(e.text, e.suffix, -1, e.at);
            if (!s) {
                error(e.at, "array " + written_name(e.text, e.suffix) + " is not defined");
                return BasicType::none;
            }
            return typed(e, *s);
        }
        // With subscripts, the first use makes the array with that many dimensions.
        Symbol* s = array(e.text, e.suffix, static_cast<int32_t>(e.args.size()), e.at);
        if (s->array_parameter) {
            // An array parameter takes whatever dimensions the argument has.
        }
        return typed(e, *s);
    }

    // DEF FN arguments are converted between numeric types, so only string versus number, and
    // records, are errors. With a wrong count every argument is still checked.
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
            if ((t == BasicType::string) != (f.parameters[i]->type == BasicType::string) || t == BasicType::record) {
                error(e.args[i]->at, "type mismatch: argument " + std::to_string(i + 1) + " of " + f.name + " must be " +
                                         (f.parameters[i]->type == BasicType::string ? "a string" : "a number"));
            }
        }
    }

    // True when an argument is a variable, array element or field that a parameter can
    // stand for by reference.
    static bool is_variable_argument(const Expr& a) {
        if (a.parenthesized) return false;
        if (a.kind == ExprKind::field) return true;
        if (a.kind != ExprKind::name && a.kind != ExprKind::call) return false;
        return a.symbol && (a.symbol->kind == SymbolKind::variable || a.symbol->kind == SymbolKind::parameter ||
                            (a.symbol->kind == SymbolKind::array && a.kind == ExprKind::call && !a.args.empty()));
    }

    void check_procedure_arguments(std::vector<ExprPtr>& args, const Symbol& f, SourcePosition at) {
        std::string what = std::string(f.is_function ? "FUNCTION " : "SUB ") + f.name;
        if (args.size() != f.parameters.size()) {
            error(at, what + " takes " + std::to_string(f.parameters.size()) + " argument" +
                          (f.parameters.size() == 1 ? "" : "s") + ", not " + std::to_string(args.size()));
            // Whole-array forms name() are left unchecked here, because check_expr would report an
            // array with no subscripts.
            for (ExprPtr& a : args) {
                if (a->kind != ExprKind::call || !a->args.empty()) check_expr(*a);
            }
            return;
        }
        for (size_t i = 0; i < args.size(); ++i) {
            Expr& a = *args[i];
            const Symbol& p = *f.parameters[i];
            std::string n = "argument " + std::to_string(i + 1) + " of " + what;
            if (p.array_parameter) {
                // Only a bare name or name() can pass a whole array.
                bool whole = (a.kind == ExprKind::call && a.args.empty()) || a.kind == ExprKind::name;
                Symbol* s = whole ? array(a.text, a.suffix, -1, a.at) : nullptr;
                if (!s) {
                    error(a.at, n + " must be an array, written name()");
                    continue;
                }
                // The node becomes a whole-array call with no subscripts, the form the later
                // stages expect.
                a.kind = ExprKind::call;
                a.args.clear();
                typed(a, *s);
                a.type = s->type;
                if (s->type != p.type || s->record != p.record) {
                    error(a.at, "type mismatch: " + n + " must be an array of " + describe(p.type, p.record));
                }
                continue;
            }
            BasicType t = check_expr(a);
            if (t == BasicType::none) continue;
            // Records must agree in TYPE exactly. Passed by reference, the argument must also be a
            // variable; a BYVAL record may be any expression.
            if (p.type == BasicType::record || t == BasicType::record) {
                if (t != p.type || a.record != p.record) {
                    error(a.at, "type mismatch: " + n + " must be " + describe_article(p.type, p.record));
                } else if (!is_variable_argument(a) && !p.by_value) {
                    error(a.at, n + " must be a record variable");
                }
                continue;
            }
            // Numeric types may differ when the argument is a copy; only string versus number
            // stops here.
            if ((t == BasicType::string) != (p.type == BasicType::string)) {
                error(a.at, "type mismatch: " + n + " must be " + (p.type == BasicType::string ? "a string" : "a number"));
                continue;
            }
            // A variable passed by reference must be of the parameter's very type; an
            // expression, or a variable in parentheses, is passed as a copy.
            if (!p.by_value && is_variable_argument(a) && t != p.type) {
                error(a.at, "type mismatch: " + n + " is " + describe_article(p.type, p.record) +
                                " variable; write (" + print_expr(a) + ") to pass a copy");
            }
        }
    }

    static std::string describe(BasicType t, const RecordType* r) { return r ? r->name : type_name(t); }
    static std::string describe_article(BasicType t, const RecordType* r) {
        return r ? "a " + r->name : a_type(t);
    }

    // The entry comes from the builtin table, or else from a function form. A keyword with neither
    // is reported, with its reason when one is known.
    BasicType builtin_expr(Expr& e) {
        const BuiltinInfo* b = find_builtin(e.keyword);
        if (!b) {
            if (const FunctionForm* f = find_function_form(e.keyword)) b = &f->info;
        }
        if (!b) {
            if (const char* why = unavailable_reason(e.keyword)) {
                error(e.at, std::string(keyword_text(e.keyword)) + " is not available: " + why);
            } else {
                error(e.at, std::string(keyword_text(e.keyword)) + " is not available in this version of the translator");
            }
            for (ExprPtr& a : e.args) check_expr(*a);
            return BasicType::none;
        }
        int n = static_cast<int>(e.args.size());
        // Even with a wrong count a result type is given, SINGLE for the rules that take it from
        // the argument, so the enclosing expression is not reported again.
        if (n < b->min_args || n > b->max_args) {
            std::string count = b->min_args == b->max_args ? std::to_string(b->min_args)
                                                            : std::to_string(b->min_args) + " to " + std::to_string(b->max_args);
            error(e.at, std::string(keyword_text(e.keyword)) + " takes " + count + " argument" +
                            (b->min_args == 1 && b->max_args == 1 ? "" : "s") + ", not " + std::to_string(n));
            for (ExprPtr& a : e.args) check_expr(*a);
            return b->result == BasicType::none ? BasicType::single : b->result;
        }
        // LEN of a record is its size.
        if (e.keyword == Keyword::len && n == 1) {
            BasicType t = check_expr(*e.args[0]);
            // A record or a string is accepted. A number is reported, but LEN's type is still
            // returned.
            if (t == BasicType::record || t == BasicType::string) return b->result;
            if (t != BasicType::none) error(e.args[0]->at, "type mismatch: the argument must be a string, not a number");
            return b->result;
        }
        // INSTR's first argument is the start position when three are given.
        std::vector<ArgKind> kinds(b->args, b->args + b->max_args);
        // Example: INSTR(a$, "x") checks two strings, and INSTR(3, a$, "x") checks a number
        // followed by two strings.
        if (e.keyword == Keyword::instr) {
            kinds = n == 3 ? std::vector<ArgKind>{ArgKind::number, ArgKind::string, ArgKind::string}
                           : std::vector<ArgKind>{ArgKind::string, ArgKind::string};
        }
        // ok stays true only when every argument checked; the same and floating rules then read
        // the first argument's type.
        bool ok = true;
        for (int i = 0; i < n; ++i) {
            Expr& a = *e.args[static_cast<size_t>(i)];
            switch (kinds[static_cast<size_t>(i)]) {
            case ArgKind::number: ok = numeric(a, "the argument") && ok; break;
            case ArgKind::string: ok = string(a, "the argument") && ok; break;
            case ArgKind::any: {
                BasicType t = check_expr(a);
                if (t == BasicType::record) error(a.at, "type mismatch: the argument cannot be a record");
                ok = t != BasicType::none && t != BasicType::record && ok;
                break;
            }
            // The argument is turned into a whole-array call. An unknown array leaves its symbol
            // null and its type none.
            case ArgKind::array: {
                if (a.kind != ExprKind::name && !(a.kind == ExprKind::call && a.args.empty())) {
                    error(a.at, std::string(keyword_text(e.keyword)) + " needs an array name");
                    ok = false;
                    break;
                }
                Symbol* s = array(a.text, a.suffix, -1, a.at);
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
        // TIMER with an accuracy counts in steps finer than SINGLE holds.
        if (e.keyword == Keyword::timer && n == 1) return BasicType::double_;
        switch (b->rule) {
        case ResultRule::fixed: return b->result;
        // Example: ABS of an INTEGER is INTEGER, and SQR of a LONG is DOUBLE. When an argument
        // failed, the result falls back to SINGLE.
        case ResultRule::same: return ok ? e.args[0]->type : BasicType::single;
        case ResultRule::floating: return ok ? floating_type_for(e.args[0]->type) : BasicType::single;
        }
        return b->result;
    }

    // NOT works in its operand's integer type. Negation moves an unsigned type to the signed type
    // that holds it, so -x of a NATURAL INTEGER is LONG.
    BasicType unary_expr(Expr& e) {
        if (!numeric(*e.args[0], e.op == Operator::not_ ? "the operand of NOT" : "the operand of '-'")) {
            return BasicType::none;
        }
        BasicType t = e.args[0]->type;
        return e.op == Operator::not_ ? integer_operand_type(t) : signed_holding(t);
    }

    // Both operands are checked before any error is reported, so every fault in the tree is found.
    BasicType binary_expr(Expr& e) {
        BasicType a = check_expr(*e.args[0]);
        BasicType b = check_expr(*e.args[1]);
        if (a == BasicType::none || b == BasicType::none) return BasicType::none;
        if (a == BasicType::record || b == BasicType::record) {
            error(e.at, std::string("type mismatch: ") + operator_text(e.op) + " of a record");
            return BasicType::none;
        }
        bool sa = a == BasicType::string, sb = b == BasicType::string;
        // + joins strings and the relations compare them, but both sides must be strings or both
        // numbers. A relation is always INTEGER, with the value -1 or 0 as fold_constant gives it.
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
        // Division and power always give a float: 2 ^ 3 on INTEGERs is SINGLE, and on a LONG it is
        // DOUBLE.
        case Operator::divide: return division_type(a, b);
        case Operator::power: return division_type(a, b);
        case Operator::int_divide:
        case Operator::modulo:
        case Operator::and_:
        case Operator::or_:
        case Operator::xor_:
        case Operator::eqv:
        // Example: INTEGER MOD LONG works in the wider of INTEGER and LONG, and a SINGLE operand
        // counts as LONG.
        case Operator::imp: return wider(integer_operand_type(a), integer_operand_type(b));
        default: return BasicType::none;
        }
    }

    // ------------------------------------------------------------------ targets

    // The FUNCTION or DEF FN whose result the name sets, inside its own body.
    Symbol* result_of(const Expr& e) {
        // Inside a DEF FN, its own name sets the result only when the name's type is the
        // function's type. Inside a FUNCTION, the bare name or the name with the function's suffix
        // sets it.
        if (e.kind != ExprKind::name) return nullptr;
        if (current_def && current_def->symbol && lower(e.text) == lower(current_def->target->text) &&
            name_type(e.text, e.suffix, false) == current_def->symbol->type) {
            return current_def->symbol;
        }
        if (procedure_scope && procedure_scope->procedure->kind == StmtKind::function_def) {
            Symbol* f = procedure_scope->procedure->symbol;
            if (f && lower(e.text) == lower(procedure_scope->procedure->target->text) &&
                (!e.suffix || suffix_type(e.suffix) == f->type)) {
                return f;
            }
        }
        return nullptr;
    }

    // A variable, array element or field that a statement stores into.
    bool check_target(Expr& e) {
        if (Symbol* r = result_of(e)) {
            e.symbol = r;
            e.type = r->type;
            e.record = r->record;
            return true;
        }
        // A plain name that is not a record field chain may not be a constant (unless a parameter
        // hides it), a DEF FN, or a procedure.
        if (e.kind == ExprKind::name && !split_fields(e)) {
            if (!parameter(e.text, e.suffix, false) && constant(e.text)) {
                error(e.at, "cannot assign to constant " + e.text);
                return false;
            }
            if (is_fn_name(e.text) && find_function(e.text, e.suffix)) {
                error(e.at, "cannot assign to function " + written_name(e.text, e.suffix) + " outside its DEF");
                return false;
            }
            if (procedures.count(lower(e.text))) {
                error(e.at, "cannot assign to " + std::string(procedures[lower(e.text)]->is_function ? "FUNCTION " : "SUB ") +
                                e.text + " outside its body");
                return false;
            }
        } else if (e.kind == ExprKind::call && is_fn_name(e.text) && find_function(e.text, e.suffix)) {
            error(e.at, "cannot assign to function " + written_name(e.text, e.suffix));
            return false;
        } else if (e.kind == ExprKind::call && e.args.empty()) {
            error(e.at, "an array element needs its subscripts");
            return false;
        } else if (e.kind == ExprKind::call && procedures.count(lower(e.text))) {
            error(e.at, "cannot assign to " + e.text + ", a procedure");
            return false;
        }
        // Any other target is checked as an expression, which makes a variable on its first use.
        return check_expr(e) != BasicType::none;
    }

    void check_assignment(Expr& target, Expr& value, SourcePosition at) {
        // Both sides are checked before giving up, so errors in the value are reported even when
        // the target is wrong.
        bool target_ok = check_target(target);
        BasicType v = check_expr(value);
        if (!target_ok || v == BasicType::none) return;
        if (target.type == BasicType::record || v == BasicType::record) {
            if (target.type != v || target.record != value.record) {
                error(at, "type mismatch: cannot assign " + describe_article(v, value.record) + " to " +
                              describe_article(target.type, target.record));
            }
            return;
        }
        // Numbers of any types may be assigned to each other; only string versus number is an
        // error here.
        if ((target.type == BasicType::string) != (v == BasicType::string)) {
            error(at, std::string("type mismatch: cannot assign a ") + (v == BasicType::string ? "string" : "number") +
                          " to " + (target.type == BasicType::string ? "a string" : "a numeric") + " variable");
        }
    }

    // ------------------------------------------------------------------ statements

    void check_block(Block& block) {
        for (StmtPtr& s : block) check_stmt(*s);
    }

    // Null slots are arguments left out, as in LOCATE , 5.
    void optional_numbers(Stmt& s) {
        for (ExprPtr& a : s.args) {
            if (a) numeric(*a, "the argument");
        }
    }

    // The whole stack is searched, so EXIT FOR inside a WHILE inside a FOR is accepted. Procedure
    // and DEF FN bodies start with an empty stack.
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
            // s.args holds the file number when one was written.
            for (ExprPtr& a : s.args) numeric(*a, "the file number");
            if (s.using_format) string(*s.using_format, "the USING format");
            for (PrintItem& item : s.items) {
                if (!item.expr) continue;
                // Values may be numbers or strings but not records; TAB and SPC take numbers.
                if (item.kind == PrintItem::value) {
                    if (check_expr(*item.expr) == BasicType::record) error(item.expr->at, "a record cannot be printed");
                } else {
                    numeric(*item.expr, item.kind == PrintItem::tab ? "TAB's column" : "SPC's count");
                }
            }
            return;
        case StmtKind::input:
        case StmtKind::line_input:
            for (ExprPtr& a : s.args) numeric(*a, "the file number");
            for (ExprPtr& t : s.targets) {
                // A target that failed its own checks is not reported a second time.
                if (!check_target(*t)) continue;
                if (s.kind == StmtKind::line_input && t->type != BasicType::string) {
                    error(t->at, "type mismatch: LINE INPUT needs a string variable");
                } else if (t->type == BasicType::record) {
                    error(t->at, "a record cannot be read whole; read its fields");
                }
            }
            return;
        case StmtKind::read:
            // uses_data, uses_gosub and uses_error_traps tell later stages what support the
            // program needs.
            analysis.uses_data = true;
            for (ExprPtr& t : s.targets) {
                if (check_target(*t) && t->type == BasicType::record) error(t->at, "a record cannot be read whole; read its fields");
            }
            return;
        case StmtKind::cls:
        case StmtKind::locate:
        case StmtKind::color:
        case StmtKind::width:
        case StmtKind::randomize:
        case StmtKind::sleep: return optional_numbers(s);
        case StmtKind::beep: return;
        case StmtKind::swap: {
            // Both targets are checked first. SWAP then needs exactly the same type, not just two
            // numbers.
            bool a = check_target(*s.targets[0]);
            bool b = check_target(*s.targets[1]);
            if (a && b && (s.targets[0]->type != s.targets[1]->type || s.targets[0]->record != s.targets[1]->record)) {
                error(s.targets[1]->at, "type mismatch: SWAP of " +
                                            describe_article(s.targets[0]->type, s.targets[0]->record) + " and " +
                                            describe_article(s.targets[1]->type, s.targets[1]->record));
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
            // The flag marks a DEF FN written as a block; in the one-line form EXIT DEF is
            // refused.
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
            // flag set means the condition was written after DO, so it is checked before the body,
            // in source order. A condition after LOOP is checked after the body.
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
                Symbol* a = array(t->text, t->suffix, -1, t->at);
                if (!a) error(t->at, "array " + written_name(t->text, t->suffix) + " is not defined");
                t->symbol = a;
                t->type = a ? a->type : BasicType::none;
            }
            return;
        case StmtKind::option_base:
            // OPTION BASE must come before every array the second pass meets, and may appear only
            // once.
            if (arrays_seen) error(s.at, "OPTION BASE must come before the first array");
            if (option_base_seen) error(s.at, "OPTION BASE is already set");
            option_base_seen = true;
            return;
        // Applied again in the order met, because declare_everything reset the letters.
        case StmtKind::deftype: return apply_deftype(s);
        case StmtKind::const_: return check_const(s);
        case StmtKind::sub_def:
        case StmtKind::function_def: return check_procedure(s);
        // DECLARE, like TYPE below, was handled entirely in the first pass.
        case StmtKind::declare: return;
        case StmtKind::call: return check_call(s);
        case StmtKind::exit_sub:
            if (!procedure_scope || procedure_scope->procedure->kind != StmtKind::sub_def) error(s.at, "EXIT SUB outside a SUB");
            return;
        case StmtKind::exit_function:
            if (!procedure_scope || procedure_scope->procedure->kind != StmtKind::function_def) {
                error(s.at, "EXIT FUNCTION outside a FUNCTION");
            }
            return;
        case StmtKind::shared:
        case StmtKind::static_: return check_shared(s);
        case StmtKind::type_def: return;
        case StmtKind::on_error:
            analysis.uses_error_traps = true;
            for (LabelRef& l : s.labels) check_label(l);
            return;
        case StmtKind::resume:
            analysis.uses_error_traps = true;
            for (LabelRef& l : s.labels) check_label(l);
            return;
        case StmtKind::error_stmt: numeric(*s.args[0], "the error number"); return;
        case StmtKind::on_event:
            numeric(*s.args[0], s.keyword == Keyword::timer ? "the interval" : "the key number");
            // The handler label must also be a module label, as the check_label call asks.
            if (current_def || procedure_scope) error(s.at, "ON ... GOSUB must stand in the module, outside procedures");
            analysis.uses_gosub = true;
            // Each new label gets the next number, counting from 1 in first-seen order.
            // try_emplace adds it with 0, then the map's new size becomes its number, so t and
            // then k get 1 and 2, and a repeated label keeps its number.
            if (check_label(s.labels[0], true)) {
                auto [it, fresh] = analysis.event_labels.try_emplace(s.labels[0].name, 0);
                if (fresh) it->second = static_cast<int32_t>(analysis.event_labels.size());
            }
            return;
        case StmtKind::event_switch: return optional_numbers(s);
        case StmtKind::key_text:
            numeric(*s.args[0], "the key number");
            string(*s.args[1], "the key's text");
            return;
        case StmtKind::runtime:
            // The args of a runtime statement are matched against the kind letters its pattern
            // gives for that many arguments.
            return check_slots(s.args, pattern_slots(s.form->pattern, s.args.size()), keyword_text(s.keyword));
        }
    }

    // The slots of a runtime statement or the arguments of a library procedure against
    // their kinds.
    void check_slots(std::vector<ExprPtr>& args, const std::vector<char>& kinds, const std::string& what) {
        // The kind letters are: n number, s string, x number or string, v any storable target, $ a
        // string target, a a whole array, e a numeric array or one of its elements. Left-out
        // (null) slots are skipped, and any args or kinds past the shorter list are ignored.
        for (size_t i = 0; i < args.size() && i < kinds.size(); ++i) {
            if (!args[i]) continue;
            Expr& a = *args[i];
            switch (kinds[i]) {
            case 'n': numeric(a, "the argument"); break;
            case 's': string(a, "the argument"); break;
            case 'x': {
                BasicType t = check_expr(a);
                if (t == BasicType::record) error(a.at, "type mismatch: the argument cannot be a record");
                break;
            }
            case 'v': check_target(a); break;
            case '$':
                if (check_target(a) && a.type != BasicType::string) {
                    error(a.at, "type mismatch: " + what + " needs a string variable");
                }
                break;
            case 'a': {
                Symbol* arr = array(a.text, a.suffix, -1, a.at);
                if (!arr) {
                    error(a.at, what + " needs an array: " + written_name(a.text, a.suffix) + " is not one");
                    break;
                }
                a.kind = ExprKind::call;
                a.args.clear();
                typed(a, *arr);
                break;
            }
            case 'e': {
                // A whole array must be known; an element may make its array on first use.
                bool whole = a.kind == ExprKind::name || (a.kind == ExprKind::call && a.args.empty());
                bool ok = false;
                if (whole) {
                    if (Symbol* arr = array(a.text, a.suffix, -1, a.at)) {
                        a.kind = ExprKind::call;
                        a.type = typed(a, *arr);
                        ok = true;
                    }
                } else if (a.kind == ExprKind::call) {
                    // An element is checked as an expression, which may make the array. It must
                    // resolve to an array or an array parameter.
                    ok = check_expr(a) != BasicType::none && a.symbol &&
                         (a.symbol->kind == SymbolKind::array || a.symbol->array_parameter);
                }
                if (!ok) {
                    error(a.at, what + " needs an array: " + written_name(a.text, a.suffix) + " is not one");
                    break;
                }
                // The e kind needs numbers, so string and record arrays are refused.
                if (a.type == BasicType::string || a.type == BasicType::record) {
                    error(a.at, what + " needs an array of numbers: " + written_name(a.text, a.suffix) + " is not one");
                }
                break;
            }
            default: break;
            }
        }
    }

    // Maps builtin argument kinds to the letters check_slots reads.
    static char kind_letter(ArgKind k) {
        switch (k) {
        case ArgKind::number: return 'n';
        case ArgKind::string: return 's';
        case ArgKind::array: return 'a';
        case ArgKind::any: return 'x';
        }
        return 'x';
    }

    // A call of a library procedure: its arguments' count and kinds.
    void check_library_call(std::vector<ExprPtr>& args, const LibraryProcedure& l, SourcePosition at) {
        // A count error is reported, yet the arguments are still checked against the kinds of
        // their positions.
        int n = static_cast<int>(args.size());
        if (n < l.min_args || n > l.max_args) {
            std::string count = l.min_args == l.max_args ? std::to_string(l.min_args)
                                                          : std::to_string(l.min_args) + " to " + std::to_string(l.max_args);
            error(at, std::string(l.name) + " takes " + count + " argument" + (l.min_args == 1 && l.max_args == 1 ? "" : "s") + ", not " +
                          std::to_string(n));
        }
        std::vector<char> kinds;
        for (int i = 0; i < l.max_args; ++i) kinds.push_back(kind_letter(l.args[i]));
        check_slots(args, kinds, l.name);
    }

    Symbol* library_symbol(const LibraryProcedure& l) {
        // One symbol per library name, with "()" keeping a FUNCTION apart from a SUB of the same
        // name, so every call of it shares that symbol.
        std::string k = std::string(l.name) + (l.function ? "()" : "");
        auto it = library_symbols.find(k);
        if (it != library_symbols.end()) return it->second;
        Symbol* s = new_symbol(SymbolKind::library, l.name, l.function ? l.result : BasicType::none);
        s->library = &l;
        s->is_function = l.function;
        library_symbols[k] = s;
        return s;
    }

    // A library FUNCTION called name(args), or name alone when it takes no argument and
    // no variable of the name is known here.
    const LibraryProcedure* library_function(const Expr& e, bool call_syntax) {
        // Written with parentheses, any library FUNCTION matches. Written as a bare name, it must
        // take no arguments, and a variable of that name already known here wins.
        const LibraryProcedure* l = find_library_procedure(written_name(e.text, e.suffix), true);
        if (!l || !l->function) return nullptr;
        if (!call_syntax) {
            if (l->min_args > 0) return nullptr;
            NameScope& sc = home_of(e.text, false);
            if (sc.variables.count(key(e.text, name_type(e.text, e.suffix, false)))) return nullptr;
        }
        return l;
    }

    void check_shared(Stmt& s) {
        // Allowed only inside a procedure. SHARED records AS types in the module's scope, and
        // STATIC records them in the procedure's scope.
        if (!procedure_scope) {
            error(s.at, std::string(s.kind == StmtKind::shared ? "SHARED" : "STATIC") + " stands only inside a SUB or FUNCTION");
            return;
        }
        for (Declaration& d : s.declarations) {
            std::string name = lower(d.name);
            std::string k = d.is_array ? name + "()" : name;
            if (s.kind == StmtKind::shared) {
                procedure_scope->shared.insert(k);
                if (!declare_as(module, d)) error(d.at, "duplicate definition of " + d.name);
            } else {
                procedure_scope->statics.insert(k);
                if (!declare_as(*procedure_scope, d)) error(d.at, "duplicate definition of " + d.name);
            }
            // The symbol is made after the name is recorded as shared or static, so variable() and
            // array() put it in the module or mark it static.
            if (d.is_array) d.symbol = array(d.name, d.suffix, -1, d.at);
            else d.symbol = variable(d.name, d.suffix, d.at);
        }
    }

    void check_call(Stmt& s) {
        Expr& n = *s.target;
        // A statement call is a SUB first, then a library SUB. A library FUNCTION or an unknown
        // name is reported, with the arguments still checked.
        Symbol* f = find_procedure(n.text, n.suffix, n.at, true);
        if (!f) {
            if (const LibraryProcedure* l = find_library_procedure(n.text, false)) {
                if (l->function) {
                    error(n.at, std::string(l->name) + " gives a value; use it in an expression");
                    return;
                }
                n.symbol = library_symbol(*l);
                return check_library_call(s.args, *l, n.at);
            }
            error(n.at, n.text + " is not a SUB; an assignment needs '='");
            for (ExprPtr& a : s.args) check_expr(*a);
            return;
        }
        if (f->is_function) {
            error(n.at, "FUNCTION " + f->name + " is called in an expression, not as a statement");
            for (ExprPtr& a : s.args) check_expr(*a);
            return;
        }
        n.symbol = f;
        check_procedure_arguments(s.args, *f, n.at);
    }

    void check_procedure(Stmt& s) {
        // The scope lives only while the body is checked; the symbols made in it stay in the
        // Analysis.
        if (!s.symbol) return;  // a duplicate definition, reported already
        if (procedure_scope || current_def) {
            error(s.at, "a procedure cannot stand inside another");
            return;
        }
        NameScope sc;
        sc.procedure = &s;
        sc.id = s.id;
        sc.all_static = s.flag;
        for (Declaration& d : s.parameters) {
            if (!d.symbol) continue;
            for (const Declaration& other : s.parameters) {
                // Two parameters clash when they would get the same C++ name, which includes the
                // type tag: a% and a$ do not clash, but a and A do. Only the later one of a pair
                // is reported.
                if (&other != &d && other.symbol && other.symbol->cpp == d.symbol->cpp && &other < &d) {
                    error(d.at, "duplicate parameter " + d.name);
                }
            }
        }
        procedure_scope = &sc;
        std::vector<StmtKind> outer_loops;
        // The outer loop stack is set aside, so EXIT FOR in the body cannot reach a loop outside
        // the procedure.
        outer_loops.swap(loops);
        check_block(s.body);
        loops.swap(outer_loops);
        procedure_scope = nullptr;
    }

    void check_for(Stmt& s) {
        Expr& v = *s.target;
        // check_target finds or makes the loop variable before the bounds are checked.
        if (check_target(v) && !is_numeric(v.type)) error(v.at, "type mismatch: the FOR variable must be numeric");
        numeric(*s.value, "the start value");
        numeric(*s.limit, "the limit");
        if (s.step) numeric(*s.step, "the step");
        loops.push_back(StmtKind::for_);
        check_block(s.body);
        loops.pop_back();
        // A NEXT with a name must resolve to the FOR's own variable; a NEXT with no name always
        // matches.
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
        // A record selector is reported, then the CASE values and bodies are still checked.
        if (t == BasicType::record) error(s.value->at, "type mismatch: SELECT CASE of a record");
        for (CaseBlock& c : s.cases) {
            for (CaseTest& test : c.tests) {
                // A CASE test has one or two values: 3 TO 5 has both, while 1 and IS > 9 have only
                // the first.
                for (Expr* e : {test.first.get(), test.last.get()}) {
                    if (!e) continue;
                    BasicType u = check_expr(*e);
                    // Only string versus number is an error; numeric types may differ.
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
        // The flag marks DIM SHARED, which belongs to the module.
        if (s.flag && procedure_scope) {
            error(s.at, "DIM SHARED stands in the module; inside a procedure write SHARED");
            return;
        }
        NameScope& sc = current();
        for (Declaration& d : s.declarations) {
            std::string name = lower(d.name);
            if (d.as_type != BasicType::none) {
                auto& declared = d.is_array ? sc.declared_arrays : sc.declared_scalars;
                bool known = declared.count(name);
                // A bare scalar name already used in this scope was made as a variable of its
                // letter type, so a later DIM ... AS is refused. DIM SHARED and arrays are exempt
                // from this check.
                if (!s.flag && !d.is_array && sc.bare_names_used.count(name) && !known) {
                    error(d.at, d.name + " is used before its DIM ... AS");
                    continue;
                }
                // A name shared into this procedure records its AS type in the module, where its
                // symbol lives.
                if (!declare_as(shared_here(name, d.is_array) ? module : sc, d)) {
                    error(d.at, "duplicate definition of " + d.name);
                    continue;
                }
            }
            if (!d.is_array) {
                if (s.kind == StmtKind::redim) {
                    error(d.at, "REDIM needs an array");
                    continue;
                }
                d.symbol = variable(d.name, d.suffix, d.at);
                continue;
            }
            // This is reported, but the array is still made so its uses can be checked.
            if (d.fixed_length) {
                error(d.at, "arrays of fixed-length strings are not available in this version of the translator");
            }
            for (auto& [lower_bound, upper_bound] : d.bounds) {
                if (lower_bound) numeric(*lower_bound, "the lower bound");
                numeric(*upper_bound, "the upper bound");
            }
            // The number of bounds is the dimension count; array() reports a clash with an earlier
            // use.
            d.symbol = array(d.name, d.suffix, static_cast<int32_t>(d.bounds.size()), d.at);
            // DIM of an array parameter is refused; REDIM is allowed.
            if (d.symbol && d.symbol->array_parameter && s.kind == StmtKind::dim) {
                error(d.at, "DIM of the array parameter " + d.name + "; REDIM makes it again");
            }
        }
    }

    void check_const(Stmt& s) {
        NameScope& sc = current();
        // Each CONST value is typed, folded, then given a type: the suffix's type when one is
        // written, else the folded value's type.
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
            // A constant clashes with a constant, or a variable of the same name and type, already
            // in this scope.
            if (sc.constants.count(name) || sc.variables.count(key(d.name, name_type(d.name, d.suffix, false)))) {
                error(d.at, "duplicate definition of " + d.name);
                continue;
            }
            BasicType type = d.suffix ? suffix_type(d.suffix) : value.type;
            if ((type == BasicType::string) != (value.type == BasicType::string)) {
                error(d.value->at, "type mismatch: CONST " + written_name(d.name, d.suffix) + " = a " +
                                       (value.type == BasicType::string ? "string" : "number"));
                continue;
            }
            // Example: CONST n% = 2.5 converts to INTEGER, rounding half to even, so n% is 2.
            // CONST n% = 40000 does not fit and is reported.
            if (type != value.type && is_numeric(type)) {
                ConstantValue typed_value;
                if (!convert_constant(value, type, typed_value)) {
                    error(d.value->at, "the value of CONST " + written_name(d.name, d.suffix) + " does not fit " +
                                           type_name(type));
                    continue;
                }
                value = typed_value;
            }
            Symbol* c = new_symbol(SymbolKind::constant, written_name(d.name, d.suffix), type);
            c->value = value;
            c->cpp = "c_" + cpp_name_of(d.name);
            d.symbol = c;
            sc.constants[name] = c;
        }
    }

    // The DEF FN's symbol and parameters are made when the checks reach it, so that a
    // function is known from its definition on.
    void check_def(Stmt& s) {
        Expr& n = *s.target;
        if (current_def || procedure_scope) {
            // A DEF FN inside a procedure or another DEF FN is refused before any symbol is made.
            error(s.at, "DEF FN stands in the module, outside procedures and other DEF FN");
            return;
        }
        // The type follows the name's suffix, a DIM ... AS, or the letter default in force where
        // the DEF stands.
        BasicType type = name_type(n.text, n.suffix, false);
        std::string k = key(n.text, type);
        if (functions.count(k)) {
            error(n.at, "duplicate definition of " + written_name(n.text, n.suffix));
            return;
        }
        Symbol* f = new_symbol(SymbolKind::function, written_name(n.text, n.suffix), type);
        // Example: FNsq of type SINGLE gives "fn_sq_" plus SINGLE's tag; the FN prefix is dropped.
        f->cpp = "fn_" + cpp_name_of(n.text.substr(2)) + "_" + type_tag(type);
        f->definition = &s;
        for (Declaration& d : s.parameters) {
            if (d.as_type == BasicType::record) {
                error(d.at, "a DEF FN parameter cannot be a record");
                continue;
            }
            BasicType pt = d.as_type != BasicType::none ? d.as_type : d.suffix ? suffix_type(d.suffix) : default_type(d.name);
            Symbol* p = new_symbol(SymbolKind::parameter, written_name(d.name, d.suffix), pt);
            p->bare = lower(d.name);
            p->declared_as = d.as_type != BasicType::none;
            // DEF FN parameters are always passed by value.
            p->by_value = true;
            p->cpp = "p_" + cpp_name_of(d.name) + "_" + type_tag(pt);
            p->scope = s.id;
            for (Symbol* other : f->parameters) {
                // Parameters clash by C++ name, so a and A are duplicates but a% and a$ are not.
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
        // While current_def is set, its parameters and its own name resolve first. A one-line DEF
        // checks its value; a block DEF checks its body with an empty loop stack.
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

// Integer types are checked against their exact ranges. SINGLE and DOUBLE are checked by magnitude
// up to their largest finite value, and make_number rounds them afterwards. PRECISE takes any
// finite value.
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
    // round_half_even uses std::nearbyint, which in the default rounding mode sends halves to the
    // even neighbour: 2.5 gives 2 and 3.5 gives 4.
    if (is_integer(t)) v = round_half_even(v);
    if (!fits(t, v)) return false;
    out.type = t;
    // Floats are narrowed to their own precision, so the folded value is what the type can hold.
    if (t == BasicType::single) v = static_cast<float>(v);
    else if (t == BasicType::double_) v = static_cast<double>(v);
    out.number = v;
    // Integers are also kept in exact 64-bit form: natural for unsigned types, integer for signed
    // ones.
    if (is_integer(t)) {
        if (is_unsigned(t)) out.natural = static_cast<uint64_t>(v);
        else out.integer = static_cast<int64_t>(v);
    }
    return true;
}

// An operand of \, MOD or a logical operator as the whole number of the operation's
// integer type that it works on: rounded half to even; false when it does not fit.
bool whole_operand(BasicType t, long double v, int64_t& out) {
    // Example: 2.5 becomes the INTEGER operand 2, while 40000 does not fit INTEGER and fails.
    long double r = round_half_even(v);
    if (!fits(t, r)) return false;
    out = static_cast<int64_t>(r);
    return true;
}

long double number_of(const ConstantValue& c) {
    // Integers are read from their exact field rather than from number.
    if (is_integer(c.type)) return is_unsigned(c.type) ? static_cast<long double>(c.natural) : static_cast<long double>(c.integer);
    return c.number;
}

}  // namespace

bool convert_constant(const ConstantValue& value, BasicType type, ConstantValue& out) {
    // Converting rounds again and checks the range, so a SINGLE 3.5 becomes the INTEGER 4.
    return make_number(type, number_of(value), out);
}

// Needs the checks to have run first: operators fold in e.type, and a name folds only when its
// e.symbol is a constant. why is set only when arithmetic fails; any other false result means the
// expression is not constant.
bool fold_constant(const Expr& e, ConstantValue& value, std::string* why) {
    // Arithmetic that fails is said so; anything else is not constant.
    auto failed = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    switch (e.kind) {
    case ExprKind::number: {
        const NumberLiteral& n = e.number;
        // Integer literals use their exact value, and floats are parsed again from their decimal
        // text.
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
        // Negation fails only when the result does not fit, as -(-32768) does in INTEGER.
        if (e.op == Operator::negate) return make_number(e.type, -x, value) || failed("overflow");
        int64_t bits;
        if (!whole_operand(e.type, x, bits)) return failed("overflow");
        // NOT flips every bit of the whole number: NOT 0 gives -1 and NOT 5 gives -6.
        return make_number(e.type, static_cast<long double>(~bits), value) || failed("overflow");
    }
    case ExprKind::binary: {
        ConstantValue a, b;
        if (!fold_constant(*e.args[0], a, why) || !fold_constant(*e.args[1], b, why)) return false;
        if (a.type == BasicType::string || b.type == BasicType::string) {
            // A string and a number never fold together.
            if (a.type != b.type) return false;
            if (e.op == Operator::add) {
                value.type = BasicType::string;
                value.text = a.text + b.text;
                return true;
            }
            // Strings compare with std::string::compare, byte by byte.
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
            // True is -1 and false is 0, as an INTEGER.
            return make_number(BasicType::integer, r ? -1 : 0, value);
        }
        long double x = number_of(a), y = number_of(b);
        // Any result that does not fit its type is reported as an overflow.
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
            // Both operands are first rounded into e.type, and one that does not fit is an
            // overflow.
            if (!whole_operand(e.type, x, i) || !whole_operand(e.type, y, j)) return failed("overflow");
            switch (e.op) {
            case Operator::int_divide:
                if (j == 0) return failed("division by zero");
                // The one quotient that leaves 64 bits: the lowest HUGE by -1.
                return j == -1 ? number(e.type, -static_cast<long double>(i)) : number(e.type, static_cast<long double>(i / j));
            case Operator::modulo:
                if (j == 0) return failed("division by zero");
                // x MOD -1 is always 0; taking that directly avoids computing i % -1 for the
                // lowest HUGE.
                return number(e.type, j == -1 ? 0 : static_cast<long double>(i % j));
            case Operator::and_: return number(e.type, static_cast<long double>(i & j));
            case Operator::or_: return number(e.type, static_cast<long double>(i | j));
            case Operator::xor_: return number(e.type, static_cast<long double>(i ^ j));
            case Operator::eqv: return number(e.type, static_cast<long double>(~(i ^ j)));
            // The remaining operator is IMP, folded as (NOT a) OR b.
            default: return number(e.type, static_cast<long double>(~i | j));
            }
        }
        // Sums, differences and products are computed in long double, and the result must then fit
        // e.type.
        case Operator::add: return number(e.type, x + y);
        case Operator::subtract: return number(e.type, x - y);
        case Operator::multiply: return number(e.type, x * y);
        case Operator::divide: return y == 0 ? failed("division by zero") : number(e.type, x / y);
        case Operator::power:
            // Zero raised to a negative power would divide by zero.
            if (x == 0 && y < 0) return failed("division by zero");
            // A negative base needs a whole exponent: (-8) ^ 0.5 is refused, while (-8) ^ 2 gives
            // 64.
            if (x < 0 && std::nearbyint(y) != y) return failed("an illegal function call");
            return number(e.type, std::pow(x, y));
        // Numeric relations, like string ones, give the INTEGER -1 or 0.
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
    // Errors are counted before and after, so errors left in the same Diagnostics by earlier
    // stages do not make this check fail. The first pass must run before the second, which relies
    // on its labels, headers and records.
    size_t before = diagnostics.errors.size();
    Checker checker(analysis, diagnostics);
    checker.declare_everything(program);
    checker.check_block(program.body);
    return diagnostics.errors.size() == before;
}
