/*
 * Writes a random BASIC program from a seed, together with the standard input it reads; the same
 * seed and line count always give the same text. run first picks the program's head and its names
 * (variables, arrays, records, procedures, constants, DEF FNs, INPUT lines). It then writes the
 * main program, the GOSUB routines and the procedure bodies as Line records, and render turns them
 * into text with labels or line numbers. Every expression carries the interval its value can take:
 * an operation whose interval leaves its result type or value_cap is refused and redrawn, and fit
 * wraps or scales each stored value into its target's range. Ctx and the line limit bound how deep
 * blocks nest, how often statements run and how long each part gets.
 */
#include "program_generator.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------- types

// The language's value types in the order of their rank.
enum class Ty : uint8_t { tiny, ntiny, integer, ninteger, long_, nlong, huge, nhuge, single, double_, precise, string };

// suffix is 0 for a type with no type character, which must then be declared with AS as_name; low
// and high are far narrower than min and max.
struct TyInfo {
    const char* as_name;
    char suffix;
    long double min, max;   // the type's range
    long double low, high;  // the range the generator keeps its variables of the type in
};

// The variables' ranges are narrow enough that the sum, difference or product of two of
// them fits their type (the product of two TINY values does not: such products are
// rejected and something else is written).
constexpr TyInfo ty_info[] = {
    {"TINY", 0, -128, 127, -60, 60},
    {"NATURAL TINY", 0, 0, 255, 0, 120},
    {"INTEGER", '%', -32768, 32767, -150, 150},
    {"NATURAL INTEGER", 0, 0, 65535, 0, 250},
    {"LONG", '&', -2147483648.0L, 2147483647.0L, -30000, 30000},
    {"NATURAL LONG", 0, 0, 4294967295.0L, 0, 60000},
    {"HUGE", 0, -9.2e18L, 9.2e18L, -1000000, 1000000},
    {"NATURAL HUGE", 0, 0, 1.8e19L, 0, 1000000},
    {"SINGLE", '!', -3e38L, 3e38L, -1000, 1000},
    {"DOUBLE", '#', -1e300L, 1e300L, -1000, 1000},
    {"PRECISE", 0, -1e300L, 1e300L, -1000, 1000},
    {"STRING", '$', 0, 0, 0, 0},
};

// Indexes ty_info by the enumerator's value, so the table's rows must stay in the order of Ty.
const TyInfo& info(Ty t) { return ty_info[static_cast<int>(t)]; }
// Relies on the enum's order: every enumerator up to NATURAL HUGE is an integer type.
bool is_int(Ty t) { return t <= Ty::nhuge; }
bool is_float(Ty t) { return t >= Ty::single && t <= Ty::precise; }
bool is_unsigned(Ty t) { return t == Ty::ntiny || t == Ty::ninteger || t == Ty::nlong || t == Ty::nhuge; }
// The later enumerator wins, e.g. wider(INTEGER, SINGLE) is SINGLE.
Ty wider(Ty a, Ty b) { return a > b ? a : b; }

// The language's result types, as its reference defines them.
Ty signed_holding(Ty t) {
    // Each NATURAL type maps to the next signed type that holds all its values, NATURAL LONG and
    // NATURAL HUGE both to HUGE; every other type maps to itself.
    switch (t) {
    case Ty::ntiny: return Ty::integer;
    case Ty::ninteger: return Ty::long_;
    case Ty::nlong:
    case Ty::nhuge: return Ty::huge;
    default: return t;
    }
}
Ty arithmetic(Ty a, Ty b) {
    // Only a mix of signed and NATURAL integers changes the rule: NATURAL TINY + INTEGER gives
    // wider(INTEGER, INTEGER) = INTEGER, NATURAL LONG with LONG gives HUGE; any other pair takes
    // the higher-ranked type.
    if (is_int(a) && is_int(b) && is_unsigned(a) != is_unsigned(b)) return wider(signed_holding(a), signed_holding(b));
    return wider(a, b);
}
Ty floating_for(Ty t) {
    // PRECISE stays PRECISE, DOUBLE and the integers of LONG rank and above go to DOUBLE, and the
    // small integers and SINGLE go to SINGLE.
    if (t == Ty::precise) return Ty::precise;
    if (t == Ty::double_ || t == Ty::long_ || t == Ty::nlong || t == Ty::huge || t == Ty::nhuge) return Ty::double_;
    return Ty::single;
}
// Example: INTEGER / INTEGER is SINGLE, LONG / SINGLE is DOUBLE, and anything divided with PRECISE
// is PRECISE.
Ty division(Ty a, Ty b) { return wider(floating_for(a), floating_for(b)); }
// The type an operand of \, MOD or a logical operator is taken as: the small integers become
// INTEGER, NATURAL LONG and both HUGE types become HUGE, and the rest, floating types included,
// become LONG.
Ty integer_operand(Ty t) {
    switch (t) {
    case Ty::tiny:
    case Ty::ntiny:
    case Ty::integer: return Ty::integer;
    case Ty::nlong:
    case Ty::huge:
    case Ty::nhuge: return Ty::huge;
    default: return Ty::long_;
    }
}

// Every number the generator writes stays within this magnitude, so that any of them may
// be rounded to LONG (as \, MOD, the logical operators and subscripts do).
constexpr long double value_cap = 1e9L;

// Checks an interval, not one value: strings always pass, and a number passes only when all of
// [lo, hi] lies within plus or minus value_cap and inside the type's limits.
bool fits(Ty t, long double lo, long double hi) {
    if (t == Ty::string) return true;
    if (!(lo >= -value_cap && hi <= value_cap)) return false;
    const TyInfo& i = info(t);
    // Signed values stay above the type's minimum, so that ABS and negation are safe.
    return (is_unsigned(t) ? lo >= 0 : lo > i.min) && hi <= i.max;
}

// Truncates toward zero to write a bound as an integer literal.
std::string whole(long double v) { return std::to_string(static_cast<long long>(v)); }

// The largest absolute value in [lo, hi], e.g. 150 for [-150, 20].
long double magnitude(long double lo, long double hi) { return std::max(std::fabs(lo), std::fabs(hi)); }

// ---------------------------------------------------------------------- values

struct Val {
    // The BASIC source of the expression, ready to splice into a larger one.
    std::string text;
    Ty type = Ty::integer;
    long double lo = 0, hi = 0;  // numbers: the range of the value
    int length = 0;              // strings: the longest the value can be
};

// A variable the generated statements may name; lo and hi bound what it holds, and every statement
// that writes it fits the value to them first.
struct Var {
    std::string name;  // as written in the program
    Ty type = Ty::integer;
    long double lo = 0, hi = 0;
    int length = 0;        // strings: the longest it gets
    bool fixed = false;    // STRING * n: always `length` characters
    bool writable = true;  // a loop's variable or counter belongs to its loop
    bool shared = false;   // DIM SHARED: seen by the procedures too
};

// One entry per array, or per field of an array of records, so a record array appears once per
// field under the same name with its own type and field.
struct Arr {
    std::string name;
    Ty type = Ty::integer;
    // One inclusive (lower, upper) pair per dimension.
    std::vector<std::pair<int, int>> bounds;
    bool declared = true;  // made by DIM (LBOUND and UBOUND work before its first use)
    std::string field;     // an array of records: the field of its elements this entry reads
};

// A TYPE: its fields, each a numeric type or a fixed-length string.
struct Field {
    std::string name;
    Ty type = Ty::integer;
    int length = 0;  // strings: STRING * length
};
struct RecordType {
    std::string name;
    std::vector<Field> fields;
};

// A record variable, a record parameter or an array of records.
struct Record {
    std::string name;
    int type = 0;  // index in the record types
    std::vector<std::pair<int, int>> bounds;  // an array: its one dimension
    bool shared = false;
};

// A SUB or FUNCTION. A recursive one takes its depth first (BYVAL) and calls itself with
// the depth less 1 while it is above 0: it recurses at most as deep as its callers' depth.
struct Param {
    Var var;
    bool by_value = false;
    int record = -1;  // a record parameter: its type
};
struct Proc {
    std::string name;
    bool function = false;
    Ty type = Ty::integer;  // a FUNCTION's result
    std::vector<Param> params;
    bool recursive = false;
};

// A DEF FN; lo, hi and length describe what a call of it can return, as make_functions works them
// out.
struct Fn {
    std::string name;
    Ty type = Ty::single;
    // The parameters, which the function's own expressions may read while it is being written,
    // through Generator::params.
    std::vector<Var> params;
    long double lo = 0, hi = 0;
    int length = 0;
};

constexpr int string_limit = 40;  // the longest a string variable gets

// Deterministic: the whole sequence follows from state alone, so a seed always gives the same
// draws.
struct Rng {
    uint64_t state;
    // Adds a fixed increment to the state, then scrambles the sum with shifts, xors and
    // multiplications; the state itself only ever moves on by that increment.
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A value in 0 .. n - 1 by remainder; n must be positive.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    // Inclusive at both ends: between(1, 3) gives 1, 2 or 3.
    int between(int a, int b) { return a + below(b - a + 1); }
    bool chance(int percent) { return below(100) < percent; }
    // A random element by reference; the vector must not be empty.
    template <class T>
    T& pick(std::vector<T>& v) { return v[static_cast<size_t>(below(static_cast<int>(v.size())))]; }
};

// One line before render: labels and jump targets are still names, and indent counts levels of
// four spaces.
struct Line {
    int indent = 0;
    std::string label;  // a name the program jumps to; written as a label or a line number
    std::string text;
};

// Where statements are being written: how deep in blocks, how many times they run at
// most (loops multiply), which subroutines they may call.
struct Ctx {
    // Block nesting: unit opens no new block at depth 3 or more.
    int depth = 0;
    // Multiplied by each enclosing loop's passes, e.g. a loop of 4 passes inside one of 3 gives
    // 12.
    int runs = 1;
    int callable = 0;  // subroutines 1 .. callable may be called
};

// Holds everything in scope while writing: the names declared so far, the lines of the part being
// written and labels waiting for their line; procedure_body swaps this state out and back.
struct Generator {
    Rng rng;
    // Numbered programs get a line number on every line in render, and run gives them no records
    // or procedures.
    bool numbered = false;
    // The lines of the part being written (main program, routines or one procedure body); each
    // part moves them out when it is done.
    std::vector<Line> lines;
    // Labels placed before their line exists; emit attaches them to the next line written.
    std::vector<std::string> pending_labels;
    // The level copied into each emitted line; body raises it by one around its statements.
    int indent = 0;
    std::vector<Var> vars;
    std::vector<Arr> arrays;
    std::vector<std::pair<std::string, Val>> constants;
    std::vector<Fn> functions;
    std::vector<RecordType> record_types;
    std::vector<Record> records;  // the record variables and arrays in scope
    std::vector<Proc> procs;
    size_t callable_procs = 0;    // procedures 0 .. callable_procs - 1 may be called here
    // True while a procedure body is written: READ statements become assignments and calls from
    // loops are allowed only at three runs or fewer.
    bool in_procedure = false;
    // Error traps: the module's handler is on from the program's first statement, and
    // statements that may raise an overflow, a subscript out of range or a division by
    // zero are written; the handler resumes after them.
    bool traps = false;
    std::vector<Var>* params = nullptr;  // inside a DEF FN: its parameters
    // The standard input the program expects: make_inputs adds one line per INPUT statement, in
    // the order of the statements.
    std::string input;
    // One DATA line per READ, written after the routines with its label so that its RESTORE finds
    // it.
    std::vector<std::pair<std::string, std::string>> data;  // label, items
    // One counter for every prefix, so fresh names never repeat: fresh("a") then fresh("b") gives
    // a1 and b2.
    int next_number = 1;
    // 0 or 1, as run decides; array and record bounds often start here.
    int option_base = 0;

    // Derives the Rng state from the seed; run then draws every choice from it in a fixed order.
    explicit Generator(uint64_t seed) : rng{seed * 0x2545F4914F6CDD1Dull + 1} {}

    std::string fresh(const char* prefix) { return prefix + std::to_string(next_number++); }

    // A name for a jump: "@name@" in the text, a label or a line number when written.
    static std::string ref(const std::string& label) { return "@" + label + "@"; }

    // Example: with skip3 and skip7 pending, a REM line takes skip3 and the new line takes skip7,
    // so both stay jump targets.
    void emit(const std::string& text) {
        Line l;
        l.indent = indent;
        l.text = text;
        // Two labels for one place: all but the last stand on lines of their own.
        for (size_t i = 0; i + 1 < pending_labels.size(); ++i) lines.push_back({indent, pending_labels[i], "REM"});
        if (!pending_labels.empty()) l.label = pending_labels.back();
        pending_labels.clear();
        lines.push_back(l);
    }
    // The label lands on whichever line is emitted next, possibly an enclosing block's closing
    // keyword; run and procedure_body emit a REM when a label is left over at a part's end.
    void place_label(const std::string& label) { pending_labels.push_back(label); }

    // ------------------------------------------------------------------ leaves

    std::vector<Var*> readable(bool strings) {
        // Variables of one kind, numbers or strings, plus a DEF FN's parameters while one is
        // written; loop variables and counters are included, as they may be read. The pointers
        // hold only until vars grows, so callers use them at once.
        std::vector<Var*> out;
        for (Var& v : vars) {
            if ((v.type == Ty::string) == strings) out.push_back(&v);
        }
        if (params) {
            for (Var& v : *params) {
                if ((v.type == Ty::string) == strings) out.push_back(&v);
            }
        }
        return out;
    }

    // A variable read as a value carries its range and string length.
    Val of(const Var& v) {
        Val x;
        x.text = v.name;
        x.type = v.type;
        x.lo = v.lo;
        x.hi = v.hi;
        x.length = v.length;
        return x;
    }

    Val number_literal() {
        struct Lit {
            const char* text;
            Ty type;
            long double value;
        };
        // Each literal's text, type and exact value; the value gives its Val a one-point range.
        static const Lit literals[] = {
            {"0", Ty::integer, 0},          {"1", Ty::integer, 1},          {"7", Ty::integer, 7},
            {"42", Ty::integer, 42},        {"100", Ty::integer, 100},      {"3%", Ty::integer, 3},
            {"40000", Ty::long_, 40000},    {"12&", Ty::long_, 12},         {"&H1F", Ty::integer, 31},
            {"&HFF&", Ty::long_, 255},      {"&O17", Ty::integer, 15},      {"&B101", Ty::integer, 5},
            {"2.5", Ty::single, 2.5},       {".25", Ty::single, 0.25},      {"1.5E1", Ty::single, 15},
            {"3!", Ty::single, 3},          {"0.1#", Ty::double_, 0.1},     {"2.5#", Ty::double_, 2.5},
            {"3.14159265", Ty::double_, 3.14159265L}, {"1D1", Ty::double_, 10},
            {"123.4567", Ty::single, 123.4567L},
        };
        const Lit& l = literals[rng.below(static_cast<int>(std::size(literals)))];
        Val v;
        v.text = l.text;
        v.type = l.type;
        v.lo = v.hi = l.value;
        // A negated literal is put in parentheses so it can stand anywhere in an expression; 0 is
        // never negated.
        if (rng.chance(15) && l.value != 0) {
            v.text = "(-" + v.text + ")";
            v.lo = v.hi = -l.value;
        }
        return v;
    }

    // A subscript of a dimension from lower to upper.
    std::string subscript(int lower, int upper, int depth) {
        // Three ways out of ten a constant subscript, three a loop variable when one fits,
        // otherwise a computed one.
        int k = rng.below(10);
        if (k < 3) return std::to_string(rng.between(lower, upper));
        if (k < 6) {
            // A loop variable that stays inside the bounds.
            std::vector<Var*> inside;
            for (Var* v : readable(false)) {
                // Only read-only integer variables (loop variables, counters, recursion depths)
                // whose whole range lies in the bounds qualify; a writable one could be changed.
                if (!v->writable && v->lo >= lower && v->hi <= upper && is_int(v->type)) inside.push_back(v);
            }
            if (!inside.empty()) return inside[static_cast<size_t>(rng.below(static_cast<int>(inside.size())))]->name;
        }
        Val e = num(depth);
        // Example: bounds -2 to 5 give (-2 + (ABS(e) MOD 8)), which takes every value from -2 to
        // 5.
        std::string offset = "(ABS(" + e.text + ") MOD " + std::to_string(upper - lower + 1) + ")";
        return lower == 0 ? offset : "(" + std::to_string(lower) + " + " + offset + ")";
    }

    // An element is read as any value of its type's kept range: assignment fits every value stored
    // into an element to that range.
    Val element(Arr& a, int depth) {
        Val v;
        v.type = a.type;
        v.text = a.name + "(";
        for (size_t d = 0; d < a.bounds.size(); ++d) {
            v.text += (d ? ", " : "") + subscript(a.bounds[d].first, a.bounds[d].second, depth);
        }
        v.text += ")";
        // An entry for a field of a record array writes .field after the subscripts, e.g.
        // ra5(2).f3.
        if (!a.field.empty()) v.text += "." + a.field;
        if (a.type == Ty::string) {
            // A string element is assumed to be as long as any string variable gets.
            v.length = string_limit;
        } else {
            v.lo = info(a.type).low;
            v.hi = info(a.type).high;
        }
        return v;
    }

    std::vector<Arr*> arrays_of(bool strings) {
        std::vector<Arr*> out;
        for (Arr& a : arrays) {
            if ((a.type == Ty::string) == strings) out.push_back(&a);
        }
        return out;
    }

    // Out of 100: 30 a literal, 15 an array element, 10 a constant, the rest a variable; a kind
    // with nothing available falls through to the next, and to a literal when no numeric variable
    // is in scope.
    Val num_leaf(int depth = 1) {
        int k = rng.below(100);
        if (k < 30) return number_literal();
        if (k < 45 && depth > 0) {
            auto list = arrays_of(false);
            if (!list.empty()) return element(*list[static_cast<size_t>(rng.below(static_cast<int>(list.size())))], depth - 1);
        }
        if (k < 55) {
            std::vector<Val> numeric;
            for (auto& [name, value] : constants) {
                if (value.type != Ty::string) numeric.push_back(value);
            }
            if (!numeric.empty()) return rng.pick(numeric);
        }
        auto list = readable(false);
        if (list.empty()) return number_literal();
        return of(*list[static_cast<size_t>(rng.below(static_cast<int>(list.size())))]);
    }

    Val string_literal() {
        static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-!*?\\':;";
        Val v;
        v.type = Ty::string;
        // Up to 8 characters drawn from the alphabet, whose closing zero sizeof - 1 leaves out.
        int n = rng.below(9);
        std::string s;
        for (int i = 0; i < n; ++i) s.push_back(alphabet[rng.below(static_cast<int>(sizeof alphabet - 1))]);
        // Now and then a character that code page 437 holds and ASCII does not.
        if (rng.chance(10)) {
            static const char* const extra[] = {"\xC3\xA9", "\xE2\x96\x91", "\xC2\xBD", "\xE2\x98\xBA"};
            s += extra[rng.below(4)];
            // The extra character counts once in the length, whatever bytes it takes in the text.
            ++n;
        }
        // The alphabet holds no double quote, so the literal needs no escaping.
        v.text = "\"" + s + "\"";
        v.length = n;
        return v;
    }

    // Out of 100: 35 a literal, 15 an element of a string array, 10 a string constant, the rest a
    // string variable, falling through the same way as num_leaf.
    Val str_leaf(int depth = 1) {
        int k = rng.below(100);
        if (k < 35) return string_literal();
        if (k < 50 && depth > 0) {
            auto list = arrays_of(true);
            if (!list.empty()) return element(*list[static_cast<size_t>(rng.below(static_cast<int>(list.size())))], depth - 1);
        }
        if (k < 60) {
            std::vector<Val> texts;
            for (auto& [name, value] : constants) {
                if (value.type == Ty::string) texts.push_back(value);
            }
            if (!texts.empty()) return rng.pick(texts);
        }
        auto list = readable(true);
        if (list.empty()) return string_literal();
        return of(*list[static_cast<size_t>(rng.below(static_cast<int>(list.size())))]);
    }

    // ------------------------------------------------------------------ numbers

    Val num(int depth) {
        // A quarter of the time, and always at depth 0, a leaf; otherwise up to six tries, since
        // each operation refuses when its result's range would not fit, and a leaf as the last
        // resort.
        if (depth <= 0 || rng.chance(25)) return num_leaf(depth);
        for (int attempt = 0; attempt < 6; ++attempt) {
            Val v;
            if (try_num(depth, v)) return v;
        }
        return num_leaf(depth);
    }

    static Val make(std::string text, Ty type, long double lo, long double hi) {
        Val v;
        v.text = std::move(text);
        v.type = type;
        v.lo = lo;
        v.hi = hi;
        return v;
    }

    bool try_num(int depth, Val& out) {
        int k = rng.below(100);
        if (k < 28) return arithmetic_op(depth, out);
        if (k < 36) return divide_op(depth, out);
        if (k < 41) return integer_op(depth, out, rng.chance(50));
        if (k < 45) return power_op(depth, out);
        if (k < 49) return negate_op(depth, out);
        if (k < 55) return logic_op(depth, out);
        if (k < 62) {
            out = relation(depth);
            return true;
        }
        if (k < 92) return number_function(depth, out);
        return function_call(depth, false, out);
    }

    bool arithmetic_op(int depth, Val& out) {
        Val a = num(depth - 1), b = num(depth - 1);
        int op = rng.below(3);
        Ty t = arithmetic(a.type, b.type);
        long double lo, hi;
        if (op == 0) {
            lo = a.lo + b.lo;
            hi = a.hi + b.hi;
        } else if (op == 1) {
            // Subtraction pairs each end with the other operand's opposite end: [1, 5] - [2, 3]
            // gives [-2, 3].
            lo = a.lo - b.hi;
            hi = a.hi - b.lo;
        } else {
            // A product lies between its four corner products: [-2, 3] * [4, 5] has corners -8,
            // -10, 12, 15, so [-10, 15].
            long double p[] = {a.lo * b.lo, a.lo * b.hi, a.hi * b.lo, a.hi * b.hi};
            lo = *std::min_element(p, p + 4);
            hi = *std::max_element(p, p + 4);
        }
        // Refused when the result type cannot hold the whole interval, e.g. two TINY values of 60
        // multiply to 3600.
        if (!fits(t, lo, hi)) return false;
        out = make("(" + a.text + (op == 0 ? " + " : op == 1 ? " - " : " * ") + b.text + ")", t, lo, hi);
        return true;
    }

    // A divisor that is never 0, and the least magnitude it has.
    Val divisor(int depth, long double& least) {
        // Half the time a literal with a known value that is not 0.
        if (rng.chance(50)) {
            static const char* const texts[] = {"2", "3", "7", "10", "0.5", "2.5", "(-3)", "1.5#", "8&", "4!"};
            static const long double values[] = {2, 3, 7, 10, 0.5, 2.5, -3, 1.5, 8, 4};
            static const Ty types[] = {Ty::integer, Ty::integer, Ty::integer, Ty::integer, Ty::single,
                                       Ty::single,  Ty::integer, Ty::double_, Ty::long_,   Ty::single};
            int i = rng.below(10);
            // least is the smallest magnitude the divisor can take; the caller divides by it to
            // bound the quotient.
            least = std::fabs(values[i]);
            return make(texts[i], types[i], values[i], values[i]);
        }
        Val e = num(depth);
        // ABS(e) + 1 is never below 1; its type is e's combined with the INTEGER 1, and when that
        // type cannot hold e's magnitude plus 1 the literal 2 is used instead.
        Ty t = arithmetic(e.type, Ty::integer);
        long double m = magnitude(e.lo, e.hi) + 1;
        if (!fits(t, 0, m)) {
            least = 2;
            return make("2", Ty::integer, 2, 2);
        }
        least = 1;
        return make("(ABS(" + e.text + ") + 1)", t, 1, m);
    }

    bool divide_op(int depth, Val& out) {
        Val a = num(depth - 1);
        long double least = 1;
        Val d = divisor(depth - 1, least);
        // The quotient's type is always floating, from both sides' floating types.
        Ty t = division(a.type, d.type);
        // Example: a in [-30, 30] over a divisor of least magnitude 0.5 gives [-60, 60].
        long double m = magnitude(a.lo, a.hi) / least;
        if (!fits(t, -m, m)) return false;
        out = make("(" + a.text + " / " + d.text + ")", t, -m, m);
        return true;
    }

    // \ or MOD by a whole literal, or by a value that rounds to 1 or more.
    bool integer_op(int depth, Val& out, bool modulo) {
        Val a = num(depth - 1);
        Val d;
        long double least;
        if (rng.chance(70)) {
            // Whole literals that are never 0, one of them negative.
            static const int divisors[] = {2, 3, 5, -4, 7, 10, 16, 33};
            int k = divisors[rng.below(8)];
            d = make(k < 0 ? "(" + std::to_string(k) + ")" : std::to_string(k), Ty::integer, k, k);
            least = std::abs(k);
        } else {
            Val e = num(depth - 1);
            Ty t = arithmetic(e.type, Ty::integer);
            long double m = magnitude(e.lo, e.hi) + 1;
            if (!fits(t, 0, m)) return false;
            d = make("(ABS(" + e.text + ") + 1)", t, 1, m);
            least = 1;
        }
        Ty t = wider(integer_operand(a.type), integer_operand(d.type));
        long double m = magnitude(a.lo, a.hi) + 1;
        if (!fits(t, -m, m)) return false;
        if (modulo) {
            long double r = magnitude(d.lo, d.hi);
            // A remainder is smaller in magnitude than the divisor and not negative when a is not,
            // e.g. a in [0, 50] MOD 7 is given [0, 7].
            out = make("(" + a.text + " MOD " + d.text + ")", t, a.lo >= 0 ? 0 : -r, r);
        } else {
            long double q = m / least + 1;
            out = make("(" + a.text + " \\ " + d.text + ")", t, a.lo >= 0 && d.lo > 0 ? 0 : -q, q);
        }
        return true;
    }

    bool power_op(int depth, Val& out) {
        Val a = num(depth - 1);
        long double m = magnitude(a.lo, a.hi);
        int k = rng.below(3);
        if (k == 0) {
            Ty t = division(a.type, Ty::integer);
            // A square is never negative; m * m + 1 bounds it, e.g. a in [-12, 5] gives [0, 145].
            if (!fits(t, 0, m * m + 1)) return false;
            out = make("(" + a.text + " ^ 2)", t, 0, m * m + 1);
        } else if (k == 1) {
            Ty t = division(a.type, Ty::integer);
            long double c = m * m * m + 1;
            if (!fits(t, -c, c)) return false;
            out = make("(" + a.text + " ^ 3)", t, -c, c);
        } else {
            // A fractional power of a number that is never negative.
            Ty t = division(a.type, Ty::single);
            out = make("(ABS(" + a.text + ") ^ .5)", t, 0, std::sqrt(m) + 1);
        }
        return true;
    }

    bool negate_op(int depth, Val& out) {
        Val a = num(depth - 1);
        // [lo, hi] becomes [-hi, -lo] and a NATURAL type the signed type that holds it: negating a
        // NATURAL TINY in [0, 120] gives an INTEGER in [-120, 0].
        Ty t = signed_holding(a.type);
        if (!fits(t, -a.hi, -a.lo)) return false;
        out = make("(-" + a.text + ")", t, -a.hi, -a.lo);
        return true;
    }

    bool logic_op(int depth, Val& out) {
        Val a = num(depth - 1);
        Ty ta = integer_operand(a.type);
        if (rng.chance(25)) {
            // NOT x is -x - 1; the range written is that of -x - 1 widened by one at each end.
            out = make("(NOT " + a.text + ")", ta, -a.hi - 2, -a.lo + 1);
            return fits(ta, out.lo, out.hi);
        }
        Val b = num(depth - 1);
        Ty t = wider(ta, integer_operand(b.type));
        long double m = std::max(magnitude(a.lo, a.hi), magnitude(b.lo, b.hi)) + 1;
        // Two values of magnitude below p, the first power of two above m, combine bitwise to a
        // value in [-p, p - 1]: magnitudes up to 150 give m = 151, p = 256 and [-256, 255].
        long double p = 1;
        while (p <= m) p *= 2;
        static const char* const ops[] = {" AND ", " OR ", " XOR ", " EQV ", " IMP "};
        out = make("(" + a.text + ops[rng.below(5)] + b.text + ")", t, -p, p - 1);
        return fits(t, out.lo, out.hi);
    }

    Val relation(int depth) {
        static const char* const ops[] = {" = ", " <> ", " < ", " > ", " <= ", " >= ", " >< ", " =< "};
        // The two rarer spellings >< and =< come up about once in 40 draws.
        const char* op = ops[rng.below(rng.chance(90) ? 6 : 8)];
        // A relation is -1 or 0 whatever it compares, so its range is [-1, 0].
        if (rng.chance(25)) return make("(" + str(depth - 1).text + op + str(depth - 1).text + ")", Ty::integer, -1, 0);
        return make("(" + num(depth - 1).text + op + num(depth - 1).text + ")", Ty::integer, -1, 0);
    }

    // A condition: a relation, relations joined, or any number (not 0 is true).
    std::string condition(int depth) {
        // Out of 10: five a single relation, three two relations joined by AND or OR, one a
        // negated relation, one any number.
        int k = rng.below(10);
        if (k < 5) return relation(depth).text;
        if (k < 8) {
            return relation(depth - 1).text + (rng.chance(50) ? " AND " : " OR ") + relation(depth - 1).text;
        }
        if (k < 9) return "NOT " + relation(depth - 1).text;
        return num(depth).text;
    }

    // Each case works out the function's result range from a's; the cases that could leave their
    // type check with fits and refuse.
    bool number_function(int depth, Val& out) {
        Val a = num(depth - 1);
        long double m = magnitude(a.lo, a.hi);
        Ty ft = floating_for(a.type);
        switch (rng.below(22)) {
        case 0: {
            // ABS's low end: a in [-5, 3] gives 0, a in [-9, -2] gives 2; its high end is the
            // magnitude.
            long double lo = a.lo >= 0 ? a.lo : a.hi <= 0 ? -a.hi : 0;
            out = make("ABS(" + a.text + ")", a.type, lo, m);
            return true;
        }
        case 1: out = make("SGN(" + a.text + ")", Ty::integer, -1, 1); return true;
        // INT rounds down; the low end is put one lower still, and the result is refused when that
        // leaves a's type.
        case 2: out = make("INT(" + a.text + ")", a.type, std::floor(a.lo) - 1, std::floor(a.hi)); return fits(a.type, out.lo, out.hi);
        case 3: out = make("FIX(" + a.text + ")", a.type, std::trunc(a.lo), std::trunc(a.hi)); return true;
        case 4:
            // Rounding to the nearest whole number lands between the floor of lo and the ceiling
            // of hi.
            out = make("CINT(" + a.text + ")", Ty::integer, std::floor(a.lo), std::ceil(a.hi));
            return fits(Ty::integer, out.lo, out.hi);
        case 5:
            out = make("CLNG(" + a.text + ")", Ty::long_, std::floor(a.lo), std::ceil(a.hi));
            return fits(Ty::long_, out.lo, out.hi);
        case 6: out = make("CSNG(" + a.text + ")", Ty::single, a.lo, a.hi); return true;
        case 7: out = make("CDBL(" + a.text + ")", Ty::double_, a.lo, a.hi); return true;
        // SQR gets ABS of its argument, so it never sees a negative number.
        case 8: out = make("SQR(ABS(" + a.text + "))", ft, 0, std::sqrt(m) + 1); return true;
        case 9: out = make(std::string(rng.chance(50) ? "SIN(" : "COS(") + a.text + ")", ft, -1, 1); return true;
        case 10: out = make("ATN(" + a.text + ")", ft, -1.6L, 1.6L); return true;
        // SIN keeps TAN's argument within [-1, 1], so TAN stays within [-1.6, 1.6].
        case 11: out = make("TAN(SIN(" + a.text + "))", ft, -1.6L, 1.6L); return true;
        // COS keeps EXP's argument within [-1, 1], so EXP lies between about 0.37 and 2.72, inside
        // [0.3, 2.8].
        case 12: out = make("EXP(COS(" + a.text + "))", ft, 0.3L, 2.8L); return true;
        case 13: {
            Ty t = arithmetic(a.type, Ty::integer);
            if (!fits(t, 0, m + 1)) return false;
            // ABS(a) + 1 is at least 1, so LOG never gets 0 or a negative; the sum's type is
            // checked first.
            out = make("LOG(ABS(" + a.text + ") + 1)", floating_for(t), 0, std::log(m + 1) + 1);
            return true;
        }
        case 14: {
            Val s = str(depth - 1);
            out = make("LEN(" + s.text + ")", Ty::long_, 0, s.length);
            return true;
        }
        case 15: {
            Val s = str(depth - 1);
            // Appending "A", or "AB" and reading position 2, gives ASC a character to read even
            // when s is empty.
            out = make(rng.chance(50) ? "ASC(" + s.text + " + \"A\")" : "ASC(" + s.text + " + \"AB\", 2)", Ty::integer, 0, 255);
            return true;
        }
        case 16: {
            Val s = str(depth - 1), t = str(depth - 1);
            // Half the time a start position of 1 to 3 comes first.
            std::string start = rng.chance(50) ? "" : std::to_string(rng.between(1, 3)) + ", ";
            out = make("INSTR(" + start + s.text + ", " + t.text + ")", Ty::long_, 0, s.length);
            return true;
        }
        case 17: {
            // The text of a number read back: SINGLE shows 7 digits, so allow for rounding.
            long double slack = 1 + m * 1e-6L;
            out = make("VAL(STR$(" + a.text + "))", Ty::double_, a.lo - slack, a.hi + slack);
            return true;
        }
        case 18: {
            static const char* const pairs[][2] = {{"CVI(MKI$(", "integer"}, {"CVL(MKL$(", "long"},
                                                   {"CVS(MKS$(", "single"}, {"CVD(MKD$(", "double"},
                                                   {"CVSMBF(MKSMBF$(", "single"}, {"CVDMBF(MKDMBF$(", "double"}};
            int i = rng.below(6);
            // A value packed into a string and unpacked again; i picks INTEGER, LONG, SINGLE in
            // both forms or DOUBLE in both forms, in the order of pairs.
            Ty t = i == 0 ? Ty::integer : i == 1 ? Ty::long_ : (i == 2 || i == 4) ? Ty::single : Ty::double_;
            long double slack = is_int(t) ? 1 : 1 + m * 1e-6L;
            out = make(std::string(pairs[i][0]) + a.text + "))", t, a.lo - slack, a.hi + slack);
            // The integer forms are refused when a's range leaves INTEGER or LONG.
            return fits(t, out.lo, out.hi);
        }
        case 19: {
            std::vector<Arr*> dimensioned;
            for (Arr& x : arrays) {
                if (x.declared) dimensioned.push_back(&x);
            }
            // Refused when no array has been made by DIM, since LBOUND and UBOUND are asked only
            // of those.
            if (dimensioned.empty()) return false;
            Arr& x = *dimensioned[static_cast<size_t>(rng.below(static_cast<int>(dimensioned.size())))];
            int d = rng.below(static_cast<int>(x.bounds.size()));
            bool upper = rng.chance(50);
            int value = upper ? x.bounds[static_cast<size_t>(d)].second : x.bounds[static_cast<size_t>(d)].first;
            std::string name = std::string(upper ? "UBOUND(" : "LBOUND(") + x.name;
            // The dimension number may be left out only for the first dimension, e.g. UBOUND(m3)
            // or UBOUND(m3, 1).
            name += d == 0 && rng.chance(50) ? ")" : ", " + std::to_string(d + 1) + ")";
            out = make(name, Ty::long_, value, value);
            return true;
        }
        case 20: out = make(rng.chance(50) ? "RND" : "RND(1)", Ty::single, 0, 1); return true;
        default: {
            static const char* const texts[] = {"VAL(\"12.5\")", "VAL(\"&H1F\")", "VAL(\" 42abc\")", "VAL(\"-3E2\")"};
            static const long double values[] = {12.5, 31, 42, -300};
            int i = rng.below(4);
            out = make(texts[i], Ty::double_, values[i], values[i]);
            return true;
        }
        }
    }

    // A value made to fit the range [lo, hi] of a variable of type `to`: wrapped into it
    // by MOD, or scaled by a division, when it could leave it.
    Val fit(Val v, Ty to, long double lo, long double hi) {
        // A string is only limited in length: one that could pass string_limit is cut with LEFT$.
        if (to == Ty::string) {
            if (v.length <= string_limit) return v;
            Val s = v;
            s.text = "LEFT$(" + v.text + ", " + std::to_string(string_limit) + ")";
            s.length = string_limit;
            return s;
        }
        long double vlo = v.lo, vhi = v.hi;
        // A floating value stored into an integer target is rounded, so its range is widened to
        // whole numbers first.
        if (is_int(to) && is_float(v.type)) {
            vlo = std::floor(vlo);
            vhi = std::ceil(vhi);
        }
        // A value already inside [lo, hi] is kept as it is.
        if (vlo >= lo && vhi <= hi) return v;
        if (is_int(to)) {
            std::string k = whole(hi + 1);
            // The modulus is hi + 1; the MOD's type widens to LONG when that passes 32767.
            Ty t = wider(integer_operand(v.type), hi + 1 > 32767 ? Ty::long_ : Ty::integer);
            // Example: a value in [-500, 500] into INTEGER's [-150, 150] becomes (v MOD 151),
            // taking -150 to 150.
            if (lo < 0) return make("(" + v.text + " MOD " + k + ")", t, -hi, hi);
            // Example: into NATURAL INTEGER's [0, 250] it becomes (ABS(v) MOD 251), taking 0 to
            // 250.
            return make("(ABS(" + v.text + ") MOD " + k + ")", t, 0, hi);
        }
        // A floating target is divided down: magnitude 2500 into SINGLE's [-1000, 1000] gives
        // scale 3 and (v / 3).
        long double scale = std::ceil(magnitude(v.lo, v.hi) / hi);
        Ty lt = scale > 32767 ? Ty::long_ : Ty::integer;
        Ty t = division(v.type, lt);
        return make("(" + v.text + " / " + whole(scale) + ")", t, -hi, hi);
    }

    Val fit_var(Val v, const Var& target) {
        // Numbers use the target's own range; strings use only string_limit.
        if (target.type == Ty::string) return fit(v, Ty::string, 0, 0);
        return fit(v, target.type, target.lo, target.hi);
    }

    bool function_call(int depth, bool strings, Val& out) {
        // A FUNCTION now and then (never inside a DEF FN, which sees no procedure).
        if (!params && rng.chance(50)) {
            std::vector<const Proc*> candidates;
            for (size_t i = 0; i < callable_procs; ++i) {
                if (procs[i].function && (procs[i].type == Ty::string) == strings) candidates.push_back(&procs[i]);
            }
            if (!candidates.empty()) {
                const Proc& f = *candidates[static_cast<size_t>(rng.below(static_cast<int>(candidates.size())))];
                std::string args;
                if (procedure_arguments(f, depth, args)) {
                    // A FUNCTION's result is taken as any value of its type's kept range, or a
                    // string up to string_limit: procedure_body fits every value it assigns to the
                    // result to that.
                    out = make(f.name + (args.empty() ? "" : "(" + args + ")"), f.type, info(f.type).low, info(f.type).high);
                    out.length = string_limit;
                    return true;
                }
            }
        }
        std::vector<Fn*> list;
        for (Fn& f : functions) {
            if ((f.type == Ty::string) == strings) list.push_back(&f);
        }
        // Fails when no DEF FN of the wanted kind exists, so the caller retries or falls back.
        if (list.empty()) return false;
        Fn& f = *list[static_cast<size_t>(rng.below(static_cast<int>(list.size())))];
        std::string text = f.name;
        if (!f.params.empty()) {
            text += "(";
            for (size_t i = 0; i < f.params.size(); ++i) {
                const Var& p = f.params[i];
                Val a = p.type == Ty::string ? str(depth - 1) : num(depth - 1);
                // Each argument is fitted to its parameter's range, the range the function's body
                // was written for.
                text += (i ? ", " : "") + fit_var(a, p).text;
            }
            text += ")";
        }
        out = make(text, f.type, f.lo, f.hi);
        out.length = f.length;
        return true;
    }

    // ------------------------------------------------------------------ strings

    // A count from 0 to 5.
    std::string count(int depth) {
        // A literal from 0 to 5, or ABS(e) MOD 6, which also lies in 0 to 5.
        if (rng.chance(50)) return std::to_string(rng.between(0, 5));
        return "(ABS(" + num(depth).text + ") MOD 6)";
    }

    Val str(int depth) {
        // At depth 0, and 30% of the time, a leaf; otherwise up to four tries, then a leaf.
        if (depth <= 0 || rng.chance(30)) return str_leaf(depth);
        for (int attempt = 0; attempt < 4; ++attempt) {
            Val v;
            if (try_str(depth, v)) return v;
        }
        return str_leaf(depth);
    }

    bool try_str(int depth, Val& out) {
        Val s;
        out.type = Ty::string;
        switch (rng.below(14)) {
        case 0:
        case 1: {
            Val a = str(depth - 1), b = str(depth - 1);
            // A join is refused past 120 characters, which keeps string lengths bounded until fit
            // cuts them to string_limit.
            if (a.length + b.length > 120) return false;
            out.text = "(" + a.text + " + " + b.text + ")";
            out.length = a.length + b.length;
            return true;
        }
        case 2:
        case 3:
            s = str(depth - 1);
            out.text = std::string(rng.chance(50) ? "LEFT$(" : "RIGHT$(") + s.text + ", " + count(depth - 1) + ")";
            // The count is at most 5, so the result is at most 5 characters and no longer than s.
            out.length = std::min(s.length, 5);
            return true;
        case 4: {
            s = str(depth - 1);
            // A start position from 1 to 4, literal or computed.
            std::string start = rng.chance(50) ? std::to_string(rng.between(1, 4)) : "(1 + (ABS(" + num(depth - 1).text + ") MOD 4))";
            out.text = "MID$(" + s.text + ", " + start + (rng.chance(50) ? ", " + count(depth - 1) : "") + ")";
            out.length = s.length;
            return true;
        }
        case 5: {
            s = str(depth - 1);
            static const char* const names[] = {"UCASE$(", "LCASE$(", "LTRIM$(", "RTRIM$("};
            out.text = names[rng.below(4)] + s.text + ")";
            out.length = s.length;
            return true;
        }
        case 6:
        case 7:
            out.text = "STR$(" + num(depth - 1).text + ")";
            // The text of any number is counted as up to 30 characters.
            out.length = 30;
            return true;
        case 8: {
            Val a = num(depth - 1);
            out.text = std::string(rng.chance(50) ? "HEX$(" : "OCT$(") + a.text + ")";
            out.length = 22;
            return true;
        }
        case 9:
            if (rng.chance(50)) {
                out.text = "CHR$(" + std::to_string(rng.between(35, 126)) + ")";
            } else {
                out.text = "CHR$(65 + (ABS(" + num(depth - 1).text + ") MOD 26))";
            }
            out.length = 1;
            return true;
        case 10:
            out.text = "SPACE$(" + count(depth - 1) + ")";
            out.length = 5;
            return true;
        case 11:
            out.text = "STRING$(" + count(depth - 1) + ", " +
                       (rng.chance(50) ? str(depth - 1).text + " + \"*\"" : std::to_string(rng.between(40, 90))) + ")";
            out.length = 5;
            return true;
        // Cases 12 and 13 call a function, failing for a retry when none returns a string.
        default: return function_call(depth, true, out);
        }
    }

    // ------------------------------------------------------------------ statements

    std::vector<Var*> writable(bool strings) {
        std::vector<Var*> out;
        for (Var& v : vars) {
            if (v.writable && (v.type == Ty::string) == strings) out.push_back(&v);
        }
        return out;
    }

    std::vector<Var*> writable_any() {
        std::vector<Var*> out;
        for (Var& v : vars) {
            if (v.writable) out.push_back(&v);
        }
        return out;
    }

    // [LET] target = value.
    std::string assignment(int depth) {
        // LET is written one time in ten; one time in five the target is an array element, its
        // value fitted to the element's kept range.
        std::string let = rng.chance(10) ? "LET " : "";
        if (rng.chance(20) && !arrays.empty()) {
            Arr& a = rng.pick(arrays);
            Val target = element(a, depth - 1);
            Var shape;
            shape.type = a.type;
            shape.lo = target.lo;
            shape.hi = target.hi;
            Val v = fit_var(a.type == Ty::string ? str(depth) : num(depth), shape);
            return let + target.text + " = " + v.text;
        }
        // Never empty: make_variables always adds a writable string and integer, and every
        // procedure body has at least one writable local.
        auto list = writable_any();
        Var& t = *list[static_cast<size_t>(rng.below(static_cast<int>(list.size())))];
        Val v = fit_var(t.type == Ty::string ? str(depth) : num(depth), t);
        return let + t.name + " = " + v.text;
    }

    std::string print_statement(int depth) {
        if (rng.chance(15)) {
            static const char* const formats[] = {"###.##", "+##.#", "**#,###.##", "##.##^^^^", "$$###.##"};
            if (rng.chance(30)) {
                return "PRINT USING \"[&] !\"; " + str(depth).text + "; " + str(depth).text;
            }
            std::string s = "PRINT USING \"" + std::string(formats[rng.below(5)]) + "\"; " + num(depth).text;
            if (rng.chance(40)) s += "; " + num(depth).text;
            return s;
        }
        // ? is written one time in ten in place of PRINT.
        std::string s = rng.chance(10) ? "?" : "PRINT";
        // Up to 4 items, mostly joined by ; and sometimes by ,: TAB, SPC, numbers or strings; a
        // closing ; comes now and then.
        int items = rng.below(5);
        for (int i = 0; i < items; ++i) {
            if (i > 0) s += rng.chance(70) ? ";" : ",";
            int k = rng.below(10);
            if (k < 1) s += " TAB(" + std::to_string(rng.between(1, 40)) + ")";
            else if (k < 2) s += " SPC(" + count(depth - 1) + ")";
            else if (k < 6) s += " " + num(depth).text;
            else s += " " + str(depth).text;
        }
        if (items > 0 && rng.chance(15)) s += ";";
        return s;
    }

    // A statement that fits on one line, for single-line IFs.
    std::string simple_statement(const Ctx& c) {
        // Half assignments; a SUB call sometimes; GOSUB only when routines may be called, printing
        // otherwise.
        int k = rng.below(10);
        if (k < 5) return assignment(2);
        std::string call;
        if (k < 7 && rng.chance(30) && call_text(call)) return call;
        if (k < 8 || c.callable == 0) return print_statement(2);
        // Routines 1 .. callable exist, since run writes routines numbered from 1.
        return "GOSUB " + ref("routine" + std::to_string(rng.between(1, c.callable)));
    }

    void block_if(Ctx& c) {
        // The first branch's statements sit one block deeper; then 0 to 2 ELSEIFs and, 60% of the
        // time, an ELSE.
        emit("IF " + condition(3) + " THEN");
        Ctx inner = c;
        ++inner.depth;
        body(inner, 3);
        int branches = rng.below(3);
        for (int i = 0; i < branches; ++i) {
            emit("ELSEIF " + condition(2) + " THEN");
            body(inner, 2);
        }
        if (rng.chance(60)) {
            emit("ELSE");
            body(inner, 2);
        }
        emit("END IF");
    }

    void single_if(const Ctx& c) {
        // Everything after THEN stays on this one line: one or two simple statements and an
        // optional ELSE.
        std::string s = "IF " + condition(2) + " THEN " + simple_statement(c);
        if (rng.chance(30)) s += ": " + simple_statement(c);
        if (rng.chance(40)) s += " ELSE " + simple_statement(c);
        emit(s);
    }

    void select_case(Ctx& c) {
        Ctx inner = c;
        ++inner.depth;
        bool strings = rng.chance(30);
        // The CASE tests below match the selector's kind: string tests for a string selector,
        // numeric ones otherwise.
        std::string select = "SELECT CASE " + (strings ? str(2).text : num(2).text);
        int cases = rng.between(1, 3);
        for (int i = 0; i < cases; ++i) {
            std::string test;
            int k = rng.below(3);
            if (strings) {
                if (k == 0) test = string_literal().text + ", " + string_literal().text;
                else if (k == 1) test = "\"a\" TO \"m\"";
                else test = "IS < " + string_literal().text;
            } else {
                // A list of two whole numbers, a range from -10..0 to 1..20, or IS with a
                // comparison against a literal.
                if (k == 0) test = whole(rng.between(-5, 5)) + ", " + whole(rng.between(-5, 50));
                else if (k == 1) test = whole(rng.between(-10, 0)) + " TO " + whole(rng.between(1, 20));
                else test = std::string("IS ") + (rng.chance(50) ? "> " : "<= ") + number_literal().text;
            }
            // Nothing may stand between SELECT CASE and its first CASE, not even a line
            // number: numbered programs write them on one line.
            if (i == 0 && (numbered || rng.chance(20))) {
                emit(select + ": CASE " + test);
            } else {
                if (i == 0) emit(select);
                emit("CASE " + test);
            }
            body(inner, 2);
        }
        if (rng.chance(60)) {
            emit("CASE ELSE");
            body(inner, 2);
        }
        emit("END SELECT");
    }

    // A loop's own variable: a new name of a numeric type that is read, never written,
    // by the statements of the program.
    Var& loop_variable(long double lo, long double hi, bool natural_ok, bool floating) {
        Var v;
        static const Ty integers[] = {Ty::integer, Ty::long_, Ty::tiny, Ty::huge, Ty::ninteger};
        static const Ty floats[] = {Ty::single, Ty::double_, Ty::precise};
        Ty t;
        if (floating) {
            t = floats[rng.below(3)];
        } else {
            do t = integers[rng.below(5)];
            while (!natural_ok && is_unsigned(t));
        }
        // Types with a suffix get an i name with the suffix; the others get a k name and an AS
        // entry in declarations, which is why the DIM lines are written only after the body.
        if (info(t).suffix) {
            v.name = fresh("i") + info(t).suffix;
        } else {
            v.name = fresh("k");
            declarations.push_back(v.name + " AS " + info(t).as_name);
        }
        v.type = t;
        // A NATURAL loop variable's range has no part below 0.
        if (is_unsigned(t)) lo = 0;
        // The range always takes in 0: a loop from 3 to 5 by 1 has lo 2 and hi 6, and becomes [0,
        // 6].
        v.lo = std::min<long double>(lo, 0);
        v.hi = std::max<long double>(hi, 0);
        v.writable = false;
        // The reference holds only until vars grows again; callers copy the name at once.
        vars.push_back(v);
        return vars.back();
    }

    void for_loop(Ctx& c) {
        // 0 to 6 passes at the top level, 0 to 3 inside other loops or in routines and procedures,
        // whose runs start above 1.
        int iterations = rng.between(0, c.runs <= 1 ? 6 : 3);
        bool floating = rng.chance(25);
        long double step;
        std::string step_text;
        if (floating) {
            static const long double steps[] = {0.5, 1, -0.5, -1};
            static const char* const texts[] = {" STEP .5", "", " STEP -.5", " STEP -1"};
            int i = rng.below(4);
            step = steps[i];
            step_text = texts[i];
        } else {
            // An integer step of 1 or 2, negative 30% of the time; a step of 1 is mostly left
            // unwritten.
            step = rng.chance(30) ? -rng.between(1, 2) : rng.between(1, 2);
            step_text = step == 1 && rng.chance(70) ? "" : " STEP " + whole(step);
        }
        // No iteration at all when the limit lies one step behind the start.
        long double start = step < 0 ? rng.between(0, 8) : rng.between(-3, 3);
        // Example: start 1, step 2 and 3 passes give end 5, so the loop runs 1, 3, 5; 0 passes put
        // the end one step behind the start.
        long double end = start + step * (iterations - 1);
        // The variable may hold one step beyond either end once the loop is done, so the range
        // reaches that far.
        long double lo = std::min(start, end) - std::fabs(step), hi = std::max(start, end) + std::fabs(step);
        // A NATURAL variable counting down stops at 0: it never holds less.
        Var& v = loop_variable(lo, hi, !floating && std::min(start, end) >= 0, floating);
        // Copied now: the body below adds variables, and vars may move.
        std::string name = v.name;
        auto number = [&](long double x) {
            if (!floating) return whole(x);
            // Trailing zeros are cut from the printed value: 0.500000 becomes 0.5, and -3.000000
            // becomes -3.
            std::string t = std::to_string(static_cast<double>(x));
            t.erase(t.find_last_not_of('0') + 1);
            if (t.back() == '.') t.pop_back();
            return t;
        };
        emit("FOR " + name + " = " + number(start) + " TO " + number(end) + step_text);
        Ctx inner = c;
        ++inner.depth;
        // A loop of 0 passes still counts as 1, so runs never drops.
        inner.runs = c.runs * std::max(iterations, 1);
        if (rng.chance(20) && iterations > 1) {
            ++indent;
            // Ends the loop on its second value, only when there are at least two passes.
            emit("IF " + name + " = " + number(start + step) + " THEN EXIT FOR");
            --indent;
        }
        body(inner, 3);
        emit(rng.chance(60) ? "NEXT " + name : "NEXT");
    }

    // A counter a loop counts with.
    Var& counter(int top) {
        // Range 0 .. top, the count a loop reaches; it is not writable, so no other statement
        // changes it.
        Var v;
        v.name = fresh("w") + "%";
        v.type = Ty::integer;
        v.lo = 0;
        v.hi = top;
        v.writable = false;
        vars.push_back(v);
        return vars.back();
    }

    void while_loop(Ctx& c) {
        int n = rng.between(0, c.runs <= 1 ? 5 : 3);
        std::string w = counter(n).name;
        emit(w + " = 0");
        emit("WHILE " + w + " < " + std::to_string(n));
        Ctx inner = c;
        ++inner.depth;
        inner.runs = c.runs * std::max(n, 1);
        ++indent;
        // The counter goes up first in each pass, so the body runs n times before the WHILE test
        // fails.
        emit(w + " = " + w + " + 1");
        --indent;
        body(inner, 2);
        emit("WEND");
    }

    void do_loop(Ctx& c) {
        // At least 1: with 0 the bottom-tested shapes would still run once and take the counter
        // past its range [0, n].
        int n = rng.between(1, c.runs <= 1 ? 5 : 3);
        std::string w = counter(n).name;
        std::string count_text = std::to_string(n);
        emit(w + " = 0");
        int shape = rng.below(4);
        if (shape == 0) emit("DO WHILE " + w + " < " + count_text);
        else if (shape == 1) emit("DO UNTIL " + w + " >= " + count_text);
        else emit("DO");
        Ctx inner = c;
        ++inner.depth;
        inner.runs = c.runs * n;
        ++indent;
        emit(w + " = " + w + " + 1");
        // A quarter of the time the loop leaves early, after a pass from 1 to n.
        if (rng.chance(25)) emit("IF " + w + " = " + std::to_string(rng.between(1, n)) + " THEN EXIT DO");
        --indent;
        body(inner, 2);
        if (shape == 2) emit("LOOP UNTIL " + w + " >= " + count_text);
        else if (shape == 3) emit("LOOP WHILE " + w + " < " + count_text);
        else emit("LOOP");
    }

    // A loop made of a label and a GOTO back to it.
    void goto_loop(Ctx& c) {
        int n = rng.between(1, c.runs <= 1 ? 4 : 2);
        std::string w = counter(n).name;
        std::string label = fresh("again");
        emit(w + " = 0");
        // The label lands on the increment, so each GOTO back starts a new pass with the counter
        // raised.
        place_label(label);
        emit(w + " = " + w + " + 1");
        Ctx inner = c;
        // depth stays: a label and a GOTO open no block, though the passes multiply runs.
        inner.runs = c.runs * n;
        body(inner, 2);
        emit("IF " + w + " < " + std::to_string(n) + " THEN GOTO " + ref(label));
    }

    void swap_statement() {
        std::map<std::pair<Ty, bool>, std::vector<Var*>> groups;
        for (Var& v : vars) {
            // Grouped by type and by whether the range goes below 0, so a swap exchanges two
            // values of one type; fixed-length strings stay out.
            if (v.writable && !v.fixed) groups[{v.type, v.lo < 0}].push_back(&v);
        }
        std::vector<std::vector<Var*>*> pairs;
        for (auto& [key, list] : groups) {
            if (list.size() >= 2) pairs.push_back(&list);
        }
        if (rng.chance(30) && !arrays.empty()) {
            Arr& a = rng.pick(arrays);
            // 30% of the time, when arrays exist, two elements of one array, whose kept ranges are
            // the same.
            return emit("SWAP " + element(a, 1).text + ", " + element(a, 1).text);
        }
        // A PRINT when no group has two variables to swap.
        if (pairs.empty()) return emit(print_statement(2));
        auto& list = *pairs[static_cast<size_t>(rng.below(static_cast<int>(pairs.size())))];
        size_t a = static_cast<size_t>(rng.below(static_cast<int>(list.size())));
        // b is never a: with 3 variables and a = 2, a draw of 1 gives (2 + 1 + 1) % 3 = 1.
        size_t b = (a + 1 + static_cast<size_t>(rng.below(static_cast<int>(list.size()) - 1))) % list.size();
        emit("SWAP " + list[a]->name + ", " + list[b]->name);
    }

    std::string data_item(const Var& v) {
        if (v.type == Ty::string) {
            static const char* const items[] = {"\"quoted, with comma\"", "plain", "\"\"", "x1", "\"a:b\""};
            return items[rng.below(5)];
        }
        if (is_float(v.type)) {
            static const char* const items[] = {"2.5", "-7.25", "1E2", "&H10", "0"};
            return items[rng.below(5)];
        }
        // Integer items lie in the variable's range cut to -50 .. 50, e.g. NATURAL TINY's [0, 120]
        // gives 0 .. 50.
        return whole(rng.between(static_cast<int>(std::max<long double>(v.lo, -50)), static_cast<int>(std::min<long double>(v.hi, 50))));
    }

    void read_statement() {
        // Inside a procedure an assignment is written in place of READ.
        if (in_procedure) return emit(assignment(2));
        auto list = writable_any();
        int n = rng.between(1, 3);
        std::string targets, items;
        for (int i = 0; i < n; ++i) {
            Var& v = *list[static_cast<size_t>(rng.below(static_cast<int>(list.size())))];
            targets += (i ? ", " : "") + v.name;
            items += (i ? ", " : "") + data_item(v);
        }
        std::string label = fresh("table");
        data.push_back({label, items});
        // RESTORE to the statement's own DATA line first, so each READ reads exactly the items
        // written for it.
        emit("RESTORE " + ref(label) + ": READ " + targets);
    }

    void mid_statement(int depth) {
        std::vector<Var*> fixed;
        for (Var& v : vars) {
            if (v.fixed) fixed.push_back(&v);
        }
        if (fixed.empty()) return emit(assignment(depth));
        Var& v = *fixed[static_cast<size_t>(rng.below(static_cast<int>(fixed.size())))];
        // A start from 1 to the string's fixed length.
        std::string start = std::to_string(rng.between(1, v.length));
        emit("MID$(" + v.name + ", " + start + (rng.chance(50) ? ", " + count(1) : "") + ") = " + str(depth).text);
    }

    void redim_statement() {
        std::vector<Arr*> list;
        for (Arr& a : arrays) {
            // Only arrays made by DIM and not fields of record arrays.
            if (a.declared && a.field.empty()) list.push_back(&a);
        }
        if (list.empty()) return emit(print_statement(2));
        Arr& a = *list[static_cast<size_t>(rng.below(static_cast<int>(list.size())))];
        std::string bounds;
        // The same bounds as before, so every subscript written for the array stays in range
        // afterwards.
        for (size_t d = 0; d < a.bounds.size(); ++d) {
            bounds += (d ? ", " : "") + std::to_string(a.bounds[d].first) + " TO " + std::to_string(a.bounds[d].second);
        }
        // Arrays named with a type character need no AS clause.
        std::string as = info(a.type).suffix ? "" : std::string(" AS ") + info(a.type).as_name;
        if (rng.chance(50)) emit("REDIM " + a.name + "(" + bounds + ")" + as);
        else emit("ERASE " + a.name + ": DIM " + a.name + "(" + bounds + ")" + as);
    }

    // ------------------------------------------------------------------ procedures, records, traps

    // A record of the type in scope: a variable or an element of an array.
    bool record_value(int type, std::string& out) {
        std::vector<const Record*> list;
        for (const Record& r : records) {
            if (r.type == type) list.push_back(&r);
        }
        if (list.empty()) return false;
        const Record& r = *list[static_cast<size_t>(rng.below(static_cast<int>(list.size())))];
        out = r.name;
        // An array of records gets a subscript in its one dimension.
        if (!r.bounds.empty()) out += "(" + subscript(r.bounds[0].first, r.bounds[0].second, 1) + ")";
        return true;
    }

    // The arguments of a call, false when a record argument has no record of its type
    // here. A parameter by reference gets a variable of its very type now and then (the
    // procedure keeps it in its range, as every writer does); otherwise a value in the
    // parameter's range, in parentheses so that it is a copy whatever it is.
    bool procedure_arguments(const Proc& p, int depth, std::string& out) {
        out.clear();
        for (size_t i = 0; i < p.params.size(); ++i) {
            const Param& param = p.params[i];
            std::string a;
            if (param.record >= 0) {
                // Fails when no record of the parameter's type is in scope, and the whole call is
                // dropped.
                if (!record_value(param.record, a)) return false;
            } else if (p.recursive && i == 0) {
                // The depth is 0 to 3, so a recursive procedure calls itself at most three levels
                // further.
                a = rng.chance(50) ? std::to_string(rng.between(0, 3)) : "(ABS(" + num(1).text + ") MOD 4)";
            } else {
                std::vector<Var*> same;
                // Only a by-reference parameter can get a variable, and then only a writable one
                // of exactly its type that is not a fixed-length string.
                if (!param.by_value) {
                    for (Var& v : vars) {
                        if (v.writable && !v.fixed && v.type == param.var.type) same.push_back(&v);
                    }
                }
                if (!same.empty() && rng.chance(60)) {
                    a = same[static_cast<size_t>(rng.below(static_cast<int>(same.size())))]->name;
                } else {
                    Val v = fit_var(param.var.type == Ty::string ? str(depth) : num(depth), param.var);
                    a = "(" + v.text + ")";
                }
            }
            out += (i ? ", " : "") + a;
        }
        return true;
    }

    // A call of one of the SUBs that may be called here: CALL name(args) or name args.
    bool call_text(std::string& out) {
        // Only SUBs among the procedures that may be called here.
        std::vector<const Proc*> subs;
        for (size_t i = 0; i < callable_procs; ++i) {
            if (!procs[i].function) subs.push_back(&procs[i]);
        }
        if (subs.empty()) return false;
        return call_of(*subs[static_cast<size_t>(rng.below(static_cast<int>(subs.size())))], out);
    }

    // A statement that calls the procedure: a FUNCTION's value is printed.
    bool call_of(const Proc& p, std::string& out) {
        std::string args;
        // A FUNCTION is called inside a PRINT statement.
        if (p.function) {
            if (!procedure_arguments(p, 2, args)) return false;
            out = "PRINT " + p.name + (args.empty() ? "" : "(" + args + ")");
            return true;
        }
        if (!procedure_arguments(p, 2, args)) return false;
        // Half the time CALL with parentheses, otherwise the bare name with its arguments.
        if (rng.chance(50)) out = "CALL " + p.name + (args.empty() ? "" : "(" + args + ")");
        else out = p.name + (args.empty() ? "" : " " + args);
        return true;
    }

    // A record copied whole, or two records swapped.
    bool record_statement() {
        if (records.empty()) return false;
        int type = rng.pick(records).type;
        std::string a, b;
        // Both sides are records of the same type, picked independently.
        record_value(type, a);
        record_value(type, b);
        emit(rng.chance(60) ? a + " = " + b : "SWAP " + a + ", " + b);
        return true;
    }

    // A statement that raises an overflow (6), a subscript out of range (9) or a division
    // by zero (11) for some of its values; its target is a variable nothing else reads.
    void risky_statement() {
        switch (rng.below(5)) {
        // ABS(e) MOD 2 is 0 for even values, dividing by zero.
        case 0: emit("trapsink# = " + num(2).text + " / (ABS(" + num(1).text + ") MOD 2)"); break;
        case 1: emit("trapsink# = " + num(2).text + " \\ (ABS(" + num(1).text + ") MOD 3)"); break;
        // 0, 20000 or 40000; the last passes INTEGER's 32767.
        case 2: emit("trapsink% = (ABS(" + num(1).text + ") MOD 3) * 20000"); break;
        // 32000 to 33499: from 768 on, the sum passes 32767.
        case 3: emit("trapsink% = 32000 + (ABS(" + num(1).text + ") MOD 1500)"); break;
        default:
            // trapbox runs from 1 to 4, so subscripts 0 and 5 are out of range.
            if (rng.chance(50)) emit("trapsink# = trapbox(ABS(" + num(1).text + ") MOD 6)");
            else emit("trapbox(ABS(" + num(1).text + ") MOD 6) = 1");
        }
    }

    // What the handlers do: show the error, end on any error no statement should raise,
    // and go on after the statement.
    void handler_lines(const std::string& label, std::vector<Line>& out, int at_indent) {
        // ERR and ERL show which error struck and where; RESUME NEXT goes on after the failing
        // statement.
        out.push_back({at_indent, label, "PRINT \"trapped\"; ERR; ERL"});
        out.push_back({at_indent, "", "IF ERR <> 6 AND ERR <> 9 AND ERR <> 11 THEN PRINT \"unexpected error\"; ERR: END"});
        out.push_back({at_indent, "", "RESUME NEXT"});
    }

    // The lines the part of the program being written may still take.
    int limit = 0;
    int remaining() const { return limit - static_cast<int>(lines.size()); }

    // Statements until about `lines_wanted` more lines are written, or the part's lines
    // are spent.
    void body(Ctx& c, int lines_wanted) {
        // Raised for the statements written here, so a body's lines sit one level inside their
        // block.
        ++indent;
        // Example: 10 lines written, 3 wanted and 2 left in the part give a target of 12; at least
        // one unit is written even when the part is spent.
        int target = static_cast<int>(lines.size()) + std::max(1, std::min(lines_wanted, remaining()));
        do unit(c);
        while (static_cast<int>(lines.size()) < target && remaining() > 0);
        --indent;
    }

    // One statement, or one block with its statements; `simple`: one line only.
    void unit(Ctx& c, bool simple = false) {
        if (!simple) {
            int x = rng.below(100);
            std::string call;
            // Procedures called from loops keep to the shallower ones: their own loops
            // multiply the work.
            if (x < 8 && c.runs <= (in_procedure ? 3 : 72) && call_text(call)) return emit(call);
            if (x >= 8 && x < 13 && traps) return risky_statement();
            if (x >= 13 && x < 16 && record_statement()) return;
        }
        int k = rng.below(100);
        // A new block needs depth below 3 and more than 4 lines left; a loop also needs runs of 12
        // or fewer.
        bool room = !simple && c.depth < 3 && remaining() > 4;
        bool loop_room = room && c.runs <= 12;
        if (k < 28) emit(assignment(3));
        else if (k < 42) emit(print_statement(3));
        else if (k < 49 && room) block_if(c);
        else if (k < 54) single_if(c);
        else if (k < 58 && room) select_case(c);
        else if (k < 64 && loop_room) for_loop(c);
        else if (k < 67 && loop_room) while_loop(c);
        else if (k < 70 && loop_room) do_loop(c);
        else if (k < 72 && loop_room) goto_loop(c);
        else if (k < 78 && c.callable > 0) emit("GOSUB " + ref("routine" + std::to_string(rng.between(1, c.callable))));
        else if (k < 80 && c.callable > 0) {
            std::string targets;
            int n = rng.between(1, 3);
            for (int i = 0; i < n; ++i) targets += (i ? ", " : "") + ref("routine" + std::to_string(rng.between(1, c.callable)));
            // The selector runs from 0 or 1 up to at most n, the number of targets listed.
            emit("ON " + std::to_string(rng.between(0, 1)) + " + (ABS(" + num(1).text + ") MOD " + std::to_string(n) + ") GOSUB " + targets);
        } else if (k < 83 && !simple) {
            // A GOTO over the next statement.
            std::string label = fresh("skip");
            // The skipped statement is one simple unit, so the label placed after it falls on the
            // next line written.
            emit("IF " + condition(1) + " THEN GOTO " + ref(label));
            unit(c, true);
            place_label(label);
        } else if (k < 86) swap_statement();
        else if (k < 89) read_statement();
        else if (k < 91) mid_statement(2);
        else if (k < 92) redim_statement();
        else if (k < 94) emit(rng.chance(50) ? "' a remark" : "REM another remark");
        else emit(assignment(2) + ": " + print_statement(1));
    }

    // ------------------------------------------------------------------ declarations

    std::vector<std::string> declarations;         // DIM name AS type, in order
    std::vector<std::string> shared_declarations;  // DIM SHARED name AS type

    void make_variables() {
        // Suffix variables, AS variables, implicit variables typed by their letter.
        const char* const prefixes[] = {"a", "b", "c", "d", "g", "h"};
        // 6 to 12 variables of random types, then one string and one integer.
        int count = rng.between(6, 12);
        for (int i = 0; i < count; ++i) {
            Var v;
            // Any of the twelve types, STRING included.
            Ty t = static_cast<Ty>(rng.below(12));
            v.type = t;
            if (info(t).suffix && rng.chance(70)) {
                v.name = fresh(prefixes[rng.below(6)]) + info(t).suffix;
            } else {
                v.name = fresh(prefixes[rng.below(6)]);
                std::string as = info(t).as_name;
                // A fixed-length string only among the AS-declared ones, 40% of the time, of 3 to
                // 10 characters.
                if (t == Ty::string && rng.chance(40)) {
                    v.fixed = true;
                    v.length = rng.between(3, 10);
                    as += " * " + std::to_string(v.length);
                }
                // Only AS-declared variables can be SHARED, one time in five.
                v.shared = rng.chance(20);
                (v.shared ? shared_declarations : declarations).push_back(v.name + " AS " + as);
            }
            if (t == Ty::string) {
                if (!v.fixed) v.length = string_limit;
            } else {
                v.lo = info(t).low;
                v.hi = info(t).high;
            }
            vars.push_back(v);
        }
        // Every kind present at least once: a string and an integer.
        for (Ty t : {Ty::string, Ty::integer}) {
            Var v;
            v.type = t;
            // Both get suffix names, $ and %, so neither needs a DIM.
            v.name = fresh(t == Ty::string ? "s" : "n") + info(t).suffix;
            v.lo = info(t).low;
            v.hi = info(t).high;
            v.length = t == Ty::string ? string_limit : 0;
            vars.push_back(v);
        }
    }

    // TYPEs of two to four fields, record variables and an array of records; their
    // fields are variables like any other.
    void make_records(std::vector<std::string>& text) {
        // One or two TYPEs, then 1 to 3 records, each a variable or (35%) an array.
        int n = rng.between(1, 2);
        for (int t = 0; t < n; ++t) {
            RecordType r;
            r.name = fresh("Rec");
            text.push_back("TYPE " + r.name);
            for (int i = rng.between(2, 4); i > 0; --i) {
                Field f;
                f.name = fresh("f");
                f.type = static_cast<Ty>(rng.below(12));
                std::string as = info(f.type).as_name;
                if (f.type == Ty::string) {
                    f.length = rng.between(1, 8);
                    as += " * " + std::to_string(f.length);
                }
                text.push_back("    " + f.name + " AS " + as);
                r.fields.push_back(f);
            }
            text.push_back("END TYPE");
            record_types.push_back(r);
        }
        for (int i = rng.between(1, 3); i > 0; --i) {
            Record r;
            r.type = rng.below(static_cast<int>(record_types.size()));
            const RecordType& type = record_types[static_cast<size_t>(r.type)];
            if (rng.chance(35)) {
                r.name = fresh("ra");
                int lower = rng.chance(50) ? option_base : rng.between(-2, 2);
                r.bounds.push_back({lower, lower + rng.between(0, 6)});
                // The array's DIM goes with the other arrays', after the plain DIM lines.
                array_declarations.push_back(r.name + "(" + std::to_string(lower) + " TO " +
                                             std::to_string(r.bounds[0].second) + ") AS " + type.name);
                // Each field becomes an Arr entry named like the array, so element() can read
                // ra5(i).f3 like any array.
                for (const Field& f : type.fields) {
                    Arr a;
                    a.name = r.name;
                    a.type = f.type;
                    a.bounds = r.bounds;
                    a.field = f.name;
                    arrays.push_back(a);
                }
            } else {
                r.name = fresh("rv");
                r.shared = rng.chance(40);
                (r.shared ? shared_declarations : declarations).push_back(r.name + " AS " + type.name);
                for (const Field& f : type.fields) {
                    // Each field becomes a variable named rv.f, shared when its record is.
                    vars.push_back(field_variable(r.name, f));
                    vars.back().shared = r.shared;
                }
            }
            records.push_back(r);
        }
    }

    // A string field is a fixed-length variable of the field's length; a numeric one gets its
    // type's kept range.
    static Var field_variable(const std::string& record, const Field& f) {
        Var v;
        v.name = record + "." + f.name;
        v.type = f.type;
        if (f.type == Ty::string) {
            v.fixed = true;
            v.length = f.length;
        } else {
            v.lo = info(f.type).low;
            v.hi = info(f.type).high;
        }
        return v;
    }

    // A parameter or local of a procedure: its name with a suffix, or with an AS clause.
    Var procedure_variable(const char* prefix, Ty t, std::string& declaration) {
        // Half the time a suffix name when the type has one, otherwise an AS clause; declaration
        // receives the text either way.
        Var v;
        v.type = t;
        if (info(t).suffix && rng.chance(50)) {
            v.name = fresh(prefix) + info(t).suffix;
            declaration = v.name;
        } else {
            v.name = fresh(prefix);
            declaration = v.name + " AS " + info(t).as_name;
        }
        if (t == Ty::string) v.length = string_limit;
        else {
            v.lo = info(t).low;
            v.hi = info(t).high;
        }
        return v;
    }

    // The procedures' names and parameters; their bodies are written after the main
    // program. Numbered programs have none.
    void make_procedures() {
        // 1 to 4 procedures, each a FUNCTION or a SUB by even chance and recursive 40% of the
        // time.
        for (int i = rng.between(1, 4); i > 0; --i) {
            Proc p;
            p.function = rng.chance(50);
            p.recursive = rng.chance(40);
            if (p.function) {
                p.type = static_cast<Ty>(rng.below(12));
                p.name = fresh("func");
                if (info(p.type).suffix && rng.chance(50)) p.name += info(p.type).suffix;
            } else {
                p.name = fresh("proc");
            }
            // The head written by procedure_head declares parameters, so their declaration text is
            // dropped.
            std::string ignored;
            if (p.recursive) {
                // The depth comes first, BYVAL, in 0 .. 3, and is read-only inside the body.
                Param depth;
                depth.by_value = true;
                depth.var.name = fresh("depth");
                depth.var.type = Ty::integer;
                depth.var.lo = 0;
                depth.var.hi = 3;
                depth.var.writable = false;
                p.params.push_back(depth);
            }
            for (int k = rng.between(0, 3); k > 0; --k) {
                Param param;
                // A record parameter one time in five, when TYPEs exist; otherwise a variable of
                // any type, by value 40% of the time.
                if (!record_types.empty() && rng.chance(20)) {
                    param.record = rng.below(static_cast<int>(record_types.size()));
                    param.var.name = fresh("r");
                } else {
                    param.by_value = rng.chance(40);
                    param.var = procedure_variable("p", static_cast<Ty>(rng.below(12)), ignored);
                }
                p.params.push_back(param);
            }
            procs.push_back(p);
        }
    }

    // Example: SUB proc4 (BYVAL depth5 AS INTEGER, p6%) or FUNCTION func2 (r7 AS Rec1) AS LONG.
    std::string procedure_head(const Proc& p) {
        std::string head = std::string(p.function ? "FUNCTION " : "SUB ") + p.name;
        if (!p.params.empty()) {
            head += " (";
            for (size_t i = 0; i < p.params.size(); ++i) {
                const Param& param = p.params[i];
                head += i ? ", " : "";
                if (param.by_value) head += "BYVAL ";
                if (param.record >= 0) {
                    head += param.var.name + " AS " + record_types[static_cast<size_t>(param.record)].name;
                } else if (param.var.name.find_first_of("%&!#$") != std::string::npos) {
                    head += param.var.name;
                } else {
                    head += param.var.name + " AS " + info(param.var.type).as_name;
                }
            }
            head += ")";
        }
        // A FUNCTION named without a type character takes its type from AS.
        if (p.function && p.name.find_first_of("%&!#$") == std::string::npos) head += std::string(" AS ") + info(p.type).as_name;
        return head;
    }

    // The body of procedure `index`: its parameters, the shared variables and records,
    // locals of its own; it calls the procedures before it, and itself when recursive.
    std::vector<Line> procedure_body(size_t index) {
        const Proc& p = procs[index];
        // The module's state is moved aside and restored at the end, so the body sees only what is
        // in scope here.
        std::vector<Var> saved_vars = std::move(vars);
        std::vector<Arr> saved_arrays = std::move(arrays);
        std::vector<Fn> saved_functions = std::move(functions);
        std::vector<Record> saved_records = std::move(records);
        std::vector<std::string> saved_declarations = std::move(declarations);
        vars.clear();
        arrays.clear();
        functions.clear();
        records.clear();
        declarations.clear();
        // In scope: the shared variables and records, then the parameters, record parameters as
        // their fields.
        for (const Var& v : saved_vars) {
            if (v.shared) vars.push_back(v);
        }
        for (const Record& r : saved_records) {
            if (r.shared) records.push_back(r);
        }
        for (const Param& param : p.params) {
            if (param.record >= 0) {
                Record r;
                r.name = param.var.name;
                r.type = param.record;
                records.push_back(r);
                for (const Field& f : record_types[static_cast<size_t>(param.record)].fields) {
                    vars.push_back(field_variable(param.var.name, f));
                }
            } else {
                vars.push_back(param.var);
            }
        }
        // 1 to 3 locals; fixed-length strings only among those declared with AS.
        for (int i = rng.between(1, 3); i > 0; --i) {
            std::string declaration;
            Ty t = static_cast<Ty>(rng.below(12));
            Var v = procedure_variable("l", t, declaration);
            if (t == Ty::string && declaration.find(" AS ") != std::string::npos && rng.chance(40)) {
                v.fixed = true;
                v.length = rng.between(2, 8);
                declaration += " * " + std::to_string(v.length);
            }
            // Suffix-named locals need no DIM line.
            if (declaration.find(" AS ") != std::string::npos) declarations.push_back(declaration);
            vars.push_back(v);
        }
        in_procedure = true;
        // Calls reach only procedures defined before this one; the only cycle is the recursive
        // self-call written below.
        callable_procs = index;
        Var result;
        result.type = p.type;
        // The result's range for fit_var: the type's kept range, or a string up to string_limit.
        result.lo = p.type == Ty::string ? 0 : info(p.type).low;
        result.hi = p.type == Ty::string ? 0 : info(p.type).high;
        result.length = string_limit;

        std::vector<Line> out;
        std::string handler;
        // A local error handler for 40% of procedures when traps are on.
        if (traps && rng.chance(40)) handler = fresh("local");
        lines.clear();
        indent = 1;
        if (!handler.empty()) emit("ON ERROR GOTO " + ref(handler));
        // A FUNCTION gives its result a value in range before anything else runs.
        if (p.function) emit(p.name + " = " + fit_var(p.type == Ty::string ? str(2) : num(2), result).text);
        Ctx c;
        c.runs = 8;
        // 3 to 8 lines after any written so far; runs starts at 8, so the body's loops stay short.
        limit = static_cast<int>(lines.size()) + rng.between(3, 8);
        // body raises this to 1 for the statements.
        indent = 0;
        body(c, limit);
        // A label left pending by the body's last GOTO gets a line of its own.
        if (!pending_labels.empty()) emit("REM");
        indent = 1;
        // The depth goes down by one each call and the call happens only above 0, so the calls
        // end.
        if (p.recursive) {
            // The one call of itself: outside every loop, so that the calls grow with the
            // depth alone.
            std::string args = p.params[0].var.name + " - 1";
            for (size_t i = 1; i < p.params.size(); ++i) {
                const Param& param = p.params[i];
                std::string a = param.var.name;
                // By-value arguments get fresh values fitted to their parameters; by-reference
                // ones pass the same variable on.
                if (param.by_value) a = "(" + fit_var(param.var.type == Ty::string ? str(1) : num(1), param.var).text + ")";
                args += ", " + a;
            }
            std::string call = p.name + "(" + args + ")";
            emit("IF " + p.params[0].var.name + " > 0 THEN");
            indent = 2;
            if (p.function) {
                Val self = make(call, p.type, result.lo, result.hi);
                self.length = string_limit;
                Val more = p.type == Ty::string ? str(1) : num(1);
                Val both = self;
                if (p.type == Ty::string) {
                    both.text = "(" + self.text + " + " + more.text + ")";
                    both.length = self.length + more.length;
                } else {
                    Ty t = arithmetic(self.type, more.type);
                    // The recursive result plus more values, when the sum fits; otherwise the
                    // recursive result alone.
                    if (fits(t, self.lo + more.lo, self.hi + more.hi)) {
                        both = make("(" + self.text + " + " + more.text + ")", t, self.lo + more.lo, self.hi + more.hi);
                    }
                }
                emit(p.name + " = " + fit_var(both, result).text);
            } else {
                emit(rng.chance(50) ? "CALL " + call : p.name + " " + args);
            }
            indent = 1;
            emit("END IF");
        }
        if (!handler.empty()) {
            // Leaves before the handler lines, so the normal path never runs into them.
            emit(p.function ? "EXIT FUNCTION" : "EXIT SUB");
            std::vector<Line> handler_text;
            handler_lines(handler, handler_text, 1);
            lines.insert(lines.end(), handler_text.begin(), handler_text.end());
        }
        std::vector<Line> body_lines = std::move(lines);
        lines.clear();

        out.push_back({0, "", procedure_head(p)});
        // Three declarations per DIM line; they include the body's loop variables, which is why
        // the head is built only now.
        for (size_t i = 0; i < declarations.size(); i += 3) {
            std::string dim = "DIM ";
            for (size_t j = i; j < std::min(declarations.size(), i + 3); ++j) dim += (j > i ? ", " : "") + declarations[j];
            out.push_back({1, "", dim});
        }
        out.insert(out.end(), body_lines.begin(), body_lines.end());
        out.push_back({0, "", p.function ? "END FUNCTION" : "END SUB"});

        // The module's state returns; the body's locals and loop variables go with its scope.
        vars = std::move(saved_vars);
        arrays = std::move(saved_arrays);
        functions = std::move(saved_functions);
        records = std::move(saved_records);
        declarations = std::move(saved_declarations);
        in_procedure = false;
        return out;
    }

    // The type the DEFtype line in the head gives names starting with U, or SINGLE when run writes
    // none.
    Ty implicit_type = Ty::single;

    // 0 to 2 u-named variables with no suffix and no DIM, typed by implicit_type.
    void make_implicit_variables() {
        for (int i = rng.between(0, 2); i > 0; --i) {
            Var v;
            v.name = fresh("u");
            v.type = implicit_type;
            v.lo = info(implicit_type).low;
            v.hi = info(implicit_type).high;
            v.length = implicit_type == Ty::string ? string_limit : 0;
            vars.push_back(v);
        }
    }

    // DIM texts for arrays and record arrays, written after the other DIMs.
    std::vector<std::string> array_declarations;

    void make_arrays() {
        for (int i = rng.between(1, 3); i > 0; --i) {
            Arr a;
            a.type = static_cast<Ty>(rng.below(12));
            bool suffix = info(a.type).suffix && rng.chance(60);
            a.name = fresh("m") + (suffix ? std::string(1, info(a.type).suffix) : "");
            // One dimension 70% of the time, otherwise 2 or 3; a one-dimensional array gets up to
            // 13 elements, a multi-dimensional one up to 5 per dimension.
            int dims = rng.chance(70) ? 1 : rng.between(2, 3);
            std::string bounds;
            for (int d = 0; d < dims; ++d) {
                int lower = rng.chance(50) ? option_base : rng.between(-2, 3);
                int upper = lower + rng.between(0, dims == 1 ? 12 : 4);
                a.bounds.push_back({lower, upper});
                // The lower bound may be left out only when it equals option_base, the lower bound
                // BASIC assumes.
                bool plain = lower == option_base && rng.chance(60);
                bounds += (d ? ", " : "") + (plain ? std::to_string(upper) : std::to_string(lower) + " TO " + std::to_string(upper));
            }
            array_declarations.push_back(a.name + "(" + bounds + ")" + (suffix ? "" : std::string(" AS ") + info(a.type).as_name));
            arrays.push_back(a);
        }
        // An array made by its first use: bounds from the base to 10.
        if (rng.chance(40)) {
            Arr a;
            // An INTEGER or DOUBLE array named with its suffix, so its first use needs no AS.
            a.type = rng.chance(50) ? Ty::integer : Ty::double_;
            a.name = fresh("z") + info(a.type).suffix;
            a.bounds.push_back({option_base, 10});
            a.declared = false;
            arrays.push_back(a);
        }
    }

    void make_constants(std::vector<std::string>& text) {
        std::string line;
        // Appends to one CONST line and keeps the constant as a Val whose text is its name, so
        // expressions read it by name with its known value.
        auto add = [&](const std::string& name, const std::string& value_text, Val value) {
            line += (line.empty() ? "CONST " : ", ") + name + " = " + value_text;
            value.text = name;
            constants.push_back({name, value});
        };
        int n = rng.between(0, 3);
        for (int i = 0; i < n; ++i) {
            int k = rng.below(4);
            if (k == 0) {
                int v = rng.between(1, 99);
                add(fresh("q"), std::to_string(v), make("", Ty::integer, v, v));
            } else if (k == 1) {
                // 2.5# * 4 is 10, which is the range recorded.
                add(fresh("q") + "#", "2.5# * 4", make("", Ty::double_, 10, 10));
            } else if (k == 2) {
                Val s = string_literal();
                std::string text = s.text + " + \"!\"";
                // One more character for the appended "!".
                ++s.length;
                add(fresh("q") + "$", text, s);
            } else if (!constants.empty() && constants.front().second.type == Ty::integer) {
                // Built on the first constant when it is an integer: a first constant of 42 gives
                // a new one of 42 * 2 + 1 = 85.
                long double v = constants.front().second.lo * 2 + 1;
                add(fresh("q"), constants.front().first + " * 2 + 1", make("", Ty::integer, v, v));
            } else {
                add(fresh("q") + "&", "100000", make("", Ty::long_, 100000, 100000));
            }
        }
        if (!line.empty()) text.push_back(line);
    }

    // Single-line and block DEF FN functions of numbers and strings.
    void make_functions(Ty bare_type, std::vector<std::string>& text) {
        int n = rng.between(0, 3);
        for (int i = 0; i < n; ++i) {
            Fn f;
            bool strings = rng.chance(25);
            if (strings) {
                f.type = Ty::string;
                f.name = fresh("FNt") + "$";
            } else if (rng.chance(40)) {
                f.type = bare_type;
                f.name = fresh("FNb");
                if (bare_type == Ty::string) strings = true;
            } else {
                static const Ty types[] = {Ty::integer, Ty::long_, Ty::single, Ty::double_};
                f.type = types[rng.below(4)];
                f.name = fresh("FNr") + info(f.type).suffix;
            }
            int count = rng.between(0, 2);
            std::string head = "DEF " + f.name;
            if (count > 0) {
                head += "(";
                for (int p = 0; p < count; ++p) {
                    Var v;
                    // A STRING one time in five, otherwise one of the eleven numeric types.
                    Ty t = rng.chance(20) ? Ty::string : static_cast<Ty>(rng.below(11));
                    v.type = t;
                    if (info(t).suffix && rng.chance(50)) {
                        v.name = fresh("p") + info(t).suffix;
                        head += (p ? ", " : "") + v.name;
                    } else {
                        v.name = fresh("p");
                        head += (p ? ", " : "") + v.name + " AS " + info(t).as_name;
                    }
                    v.lo = info(t).low;
                    v.hi = info(t).high;
                    v.length = t == Ty::string ? string_limit : 0;
                    f.params.push_back(v);
                }
                head += ")";
            }
            // While the body is written, readable() offers the parameters too.
            params = &f.params;
            Var result;
            result.type = f.type;
            result.lo = f.type == Ty::string ? 0 : info(f.type).low;
            result.hi = f.type == Ty::string ? 0 : info(f.type).high;
            result.length = string_limit;
            // 60% a single-line DEF; otherwise a block with an assignment, a conditional
            // reassignment and sometimes EXIT DEF.
            if (rng.chance(60)) {
                Val v = fit_var(strings ? str(3) : num(3), result);
                text.push_back(head + " = " + v.text);
                // A single-line DEF returns its fitted value, so its range is that value's range
                // clipped to the result's.
                f.lo = std::max(v.lo, result.lo);
                f.hi = std::min(v.hi, result.hi);
                if (strings) f.length = v.length;
            } else {
                text.push_back(head);
                text.push_back("    " + f.name + " = " + fit_var(strings ? str(2) : num(2), result).text);
                text.push_back("    IF " + condition(2) + " THEN");
                text.push_back("        " + f.name + " = " + fit_var(strings ? str(2) : num(2), result).text);
                if (rng.chance(50)) text.push_back("        EXIT DEF");
                text.push_back("    END IF");
                text.push_back("END DEF");
                // A block DEF has two assignments, so calls of it take the result's full kept
                // range.
                f.lo = result.lo;
                f.hi = result.hi;
                f.length = string_limit;
            }
            // Cleared before f is moved into functions: params points into f.
            params = nullptr;
            functions.push_back(f);
        }
    }

    // The program's first statements read a few values.
    void make_inputs(std::vector<std::string>& text) {
        // 0 to 2 INPUT statements, each adding its answer line to input.
        int n = rng.below(3);
        for (int i = 0; i < n; ++i) {
            auto list = writable_any();
            Var& v = *list[static_cast<size_t>(rng.below(static_cast<int>(list.size())))];
            if (v.type == Ty::string && !v.fixed && rng.chance(50)) {
                text.push_back("LINE INPUT \"Your words: \"; " + v.name);
                input += "some words, with a comma\n";
            } else if (v.type == Ty::string) {
                text.push_back("INPUT \"A word\"; " + v.name);
                input += "word\n";
            } else {
                text.push_back(std::string("INPUT ") + (rng.chance(50) ? "\"A number\", " : "") + v.name);
                // 17 for NATURAL types and -17 otherwise, a value inside every numeric type's kept
                // range.
                long double value = is_unsigned(v.type) ? 17 : -17;
                input += whole(value) + "\n";
            }
        }
    }

    // ------------------------------------------------------------------ the program

    GeneratedProgram run(uint64_t seed, int wanted) {
        // A quarter of programs get line numbers and no records or procedures.
        numbered = rng.chance(25);
        std::vector<std::string> head;
        head.push_back("' generated from seed " + std::to_string(seed));
        if (rng.chance(25)) {
            option_base = 1;
            head.push_back("OPTION BASE 1");
        }
        static const char* const deftypes[] = {"DEFINT", "DEFLNG", "DEFDBL", "DEFSTR", "DEFSNG"};
        static const Ty deftype_types[] = {Ty::integer, Ty::long_, Ty::double_, Ty::string, Ty::single};
        // 6 draws for 5 DEFtypes: a draw of 5 writes none and implicit_type stays SINGLE.
        int d = rng.below(6);
        if (d < 5) {
            implicit_type = deftype_types[d];
            head.push_back(std::string(deftypes[d]) + " U");
        }
        Ty bare_function_type = Ty::single;
        int f = rng.below(6);
        // The F letter gets any of the same types except STRING, or none.
        if (f < 5 && deftype_types[f] != Ty::string) {
            bare_function_type = deftype_types[f];
            head.push_back(std::string(deftypes[f]) + " F");
        }
        make_variables();
        make_implicit_variables();
        make_arrays();
        // Records and procedures in programs without line numbers; error traps in any.
        if (!numbered && rng.chance(60)) make_records(head);
        if (!numbered && rng.chance(65)) make_procedures();
        // Traps, when on, add the module handler, the trapbox array and risky statements.
        traps = rng.chance(45);
        // Drawn whether or not traps are on, so the later names stay the same.
        std::string module_handler = fresh("trap");
        // Loop variables are declared as they are made: their DIM comes later.
        std::vector<std::string> consts;
        make_constants(consts);
        if (rng.chance(30)) consts.push_back("RANDOMIZE " + std::to_string(rng.between(1, 99)));
        std::vector<std::string> defs;
        make_functions(bare_function_type, defs);
        std::vector<std::string> inputs;
        make_inputs(inputs);

        // The main program, then the subroutines, each calling only those before it.
        int routines = rng.between(0, 3);
        // Example: 60 lines wanted and 2 routines give a budget of 40, 26 lines for the main
        // program and 7 for each routine.
        int budget = std::max(10, wanted - 12 - 4 * routines);
        int main_budget = budget * 2 / 3;
        Ctx top;
        top.callable = routines;
        // The main program may call every procedure.
        callable_procs = procs.size();
        // body raises this to 0, so the main program's statements start at the margin.
        indent = -1;
        limit = main_budget;
        body(top, main_budget);
        // Every procedure runs at least once.
        for (const Proc& p : procs) {
            std::string call;
            if (call_of(p, call)) emit(call);
        }
        // The test looks for this line at the end of the output to tell that the program ran to
        // its end.
        emit("PRINT \"" + std::string(generated_program_end_marker) + "\"");
        emit("END");
        std::vector<Line> main_lines = std::move(lines);
        lines.clear();
        // The routines come after END, so they run only through GOSUB; each calls only routines
        // before it, so GOSUBs never loop.
        for (int r = 1; r <= routines; ++r) {
            place_label("routine" + std::to_string(r));
            emit("REM routine " + std::to_string(r));
            Ctx sub;
            // Routine r may GOSUB routines 1 .. r - 1.
            sub.callable = r - 1;
            // A routine may be called from loops: its own loops are kept short.
            sub.runs = 8;
            // The rest of the budget shared among the routines, at least 3 lines each.
            int sub_budget = std::max(3, (budget - main_budget) / std::max(routines, 1));
            limit = static_cast<int>(lines.size()) + sub_budget;
            indent = -1;
            body(sub, sub_budget);
            indent = 0;
            emit("RETURN");
        }
        if (!pending_labels.empty()) emit("REM");
        std::vector<Line> routine_lines = std::move(lines);
        lines.clear();
        // The module's handler sits after the routines, reached only through ON ERROR.
        if (traps) handler_lines(module_handler, routine_lines, 0);
        std::vector<Line> procedure_lines;
        for (size_t i = 0; i < procs.size(); ++i) {
            std::vector<Line> text = procedure_body(i);
            procedure_lines.insert(procedure_lines.end(), text.begin(), text.end());
        }

        // Every line in order; DIMs go first, so that the loop variables made while
        // writing the body are declared before it.
        std::vector<Line> all;
        auto plain = [&](const std::string& t) { all.push_back({0, "", t}); };
        // Order: head, SHARED DIMs, DIMs, arrays, trapbox, CONSTs and RANDOMIZE, DEF FNs, ON
        // ERROR, INPUTs, main program, routines and handler, DATA, procedures.
        for (const std::string& h : head) plain(h);
        auto dims = [&](const char* keyword, const std::vector<std::string>& list) {
            for (size_t i = 0; i < list.size(); i += 3) {
                std::string dim = keyword;
                for (size_t j = i; j < std::min(list.size(), i + 3); ++j) dim += (j > i ? ", " : "") + list[j];
                plain(dim);
            }
        };
        dims("DIM SHARED ", shared_declarations);
        dims("DIM ", declarations);
        for (const std::string& a : array_declarations) plain("DIM " + a);
        // trapbox has bounds 1 to 4, which risky_statement's subscripts of 0 to 5 overrun.
        if (traps) plain("DIM SHARED trapbox(1 TO 4) AS INTEGER");
        for (const std::string& c : consts) plain(c);
        for (const std::string& def : defs) plain(def);
        // The handler is switched on before the first INPUT and the main program.
        if (traps) plain("ON ERROR GOTO " + ref(module_handler));
        for (const std::string& in : inputs) plain(in);
        for (Line& l : main_lines) all.push_back(l);
        for (Line& l : routine_lines) all.push_back(l);
        // Each DATA line carries the label its RESTORE names.
        for (auto& [label, items] : data) all.push_back({0, label, "DATA " + items});
        for (Line& l : procedure_lines) all.push_back(l);

        return render(all);
    }

    GeneratedProgram render(const std::vector<Line>& all) {
        std::map<std::string, std::string> targets;
        for (size_t i = 0; i < all.size(); ++i) {
            // A label maps to itself, or in a numbered program to its line's number: the third
            // line is 30.
            if (!all[i].label.empty()) targets[all[i].label] = numbered ? std::to_string((i + 1) * 10) : all[i].label;
        }
        GeneratedProgram p;
        for (size_t i = 0; i < all.size(); ++i) {
            const Line& l = all[i];
            std::string text = l.text;
            // Each @name@ in the text becomes its label or line number.
            for (size_t at; (at = text.find('@')) != std::string::npos;) {
                size_t end = text.find('@', at + 1);
                text.replace(at, end - at + 1, targets[text.substr(at + 1, end - at - 1)]);
            }
            std::string out;
            if (numbered) out = std::to_string((i + 1) * 10) + " ";
            else if (!l.label.empty()) out = l.label + ": ";
            // Indent -1 counts as 0.
            out += std::string(static_cast<size_t>(std::max(l.indent, 0)) * 4, ' ') + text;
            p.text += out + "\n";
        }
        p.input = input;
        // The test checks an overflow's line number against this count.
        p.line_count = static_cast<int>(all.size());
        return p;
    }
};

}  // namespace

// A fresh Generator per call: the program depends on seed and lines alone.
GeneratedProgram generate_program(uint64_t seed, int lines) {
    Generator g(seed);
    return g.run(seed, lines);
}
