// The system's statements and functions: the emulated PC memory and ports, the machine
// code interpreter, the keyboard beyond INKEY$, the console, and this project's own
// string, byte-image, math and timing procedures. Each entry: the pattern of its syntax
// (operations.h) and the C++ it becomes.

#include "translator/emitter_internal.h"

namespace {

using A = ArgKind;
using T = BasicType;
using Args = std::vector<ExprPtr>;
// N and S abbreviate the two argument kinds, so each table entry below stays on one line.
constexpr A N = A::number;
constexpr A S = A::string;

// True when at least one argument expression makes temporaries; null entries, which stand for
// omitted optional arguments such as WAIT's xor-mask or a bare DEF SEG, are skipped rather than
// dereferenced.
bool any_temporaries(const Args& args) {
    for (const ExprPtr& a : args) {
        // One argument making temporaries is enough for the whole statement, so the loop stops at
        // the first such argument.
        if (a && Emitter::makes_temporaries(*a)) return true;
    }
    return false;
}

// Every address, port, segment and key code is converted to LONG text first, so the runtime
// functions see one integer type whatever numeric type the source used.
std::string as_long(Emitter& e, const Expr& x) { return e.conv(x, T::long_); }

// POKE offset, value
void emit_poke(Emitter& e, const Stmt& s) {
    // Both arguments are converted in source order, offset first, and each reaches poke_byte as
    // LONG.
    e.line("poke_byte(" + as_long(e, *s.args[0]) + ", " + as_long(e, *s.args[1]) + ");");
    // The temporaries test covers every argument of the statement, not only the one converted
    // last.
    e.frame(s, any_temporaries(s.args));
}

// DEF SEG [= segment]
void emit_def_seg(Emitter& e, const Stmt& s) {
    // A given segment goes out with true; a bare DEF SEG goes out as 0 with false, so DEF SEG = 0
    // (0, true) and DEF SEG alone (0, false) stay distinct in the call.
    if (s.args[0]) e.line("set_memory_segment(" + as_long(e, *s.args[0]) + ", true);");
    else e.line("set_memory_segment(0, false);");
    e.frame(s, any_temporaries(s.args));
}

// OUT port, value
void emit_out(Emitter& e, const Stmt& s) {
    // Port first, then value, both as LONG.
    e.line("port_out(" + as_long(e, *s.args[0]) + ", " + as_long(e, *s.args[1]) + ");");
    e.frame(s, any_temporaries(s.args));
}

// WAIT port, and-mask [, xor-mask]
void emit_wait(Emitter& e, const Stmt& s) {
    // The third slot is null when the xor-mask was left out; like DEF SEG, the call then gets 0
    // with a false flag instead of the converted value with true.
    bool xor_given = s.args[2] != nullptr;
    // For WAIT p, m the emitted text is port_wait(p, m, 0, false); for WAIT p, m, x it is
    // port_wait(p, m, x, true), with each operand converted to LONG.
    e.line("port_wait(" + as_long(e, *s.args[0]) + ", " + as_long(e, *s.args[1]) + ", " +
           (xor_given ? as_long(e, *s.args[2]) + ", true" : std::string("0, false")) + ");");
    e.frame(s, any_temporaries(s.args));
}

// Each entry pairs a keyword with the syntax pattern it must match and its emitter; the DEF
// entry's pattern begins with the word SEG, so this table handles the DEF SEG form of DEF.
const StatementForm statements[] = {
    {Keyword::poke, "n, n", emit_poke},
    {Keyword::def, "SEG [= n]", emit_def_seg},
    {Keyword::out, "n, n", emit_out},
    {Keyword::wait, "n, n [, n]", emit_wait},
};

// PEEK and INP each take exactly one numeric argument and have the fixed result type INTEGER; the
// runtime value is wrapped in a cast to INTEGER to match that declared type.
const FunctionForm functions[] = {
    {{Keyword::peek, 1, 1, {N}, T::integer, ResultRule::fixed},
     [](Emitter& e, const Expr& call) { return cast(T::integer, "peek_byte(" + as_long(e, *call.args[0]) + ")"); }},
    {{Keyword::inp, 1, 1, {N}, T::integer, ResultRule::fixed},
     [](Emitter& e, const Expr& call) { return cast(T::integer, "port_in(" + as_long(e, *call.args[0]) + ")"); }},
};

// CALL ABSOLUTE([word, ...,] offset): the words go to the interpreter's argument list
// first argument first, each as its low 16 bits.
std::string emit_absolute(Emitter& e, const Args& a) {
    // The result is one parenthesised comma expression: the word stores run first, then
    // call_absolute, whose value becomes the value of the whole. The outer parentheses keep the
    // commas from being read as argument separators when the text is nested in another call.
    std::string out = "(";
    // The offset is the last argument and all earlier ones are words. The entry's minimum of one
    // argument keeps a.size() at least 1, so this subtraction cannot wrap.
    size_t words = a.size() - 1;
    for (size_t i = 0; i < words; ++i) {
        // The cast keeps only the low 16 bits of each word: 65537 is stored as 1 and -1 as 65535.
        out += "legacy_state.call_arguments[" + std::to_string(i) + "] = static_cast<uint16_t>(" + as_long(e, *a[i]) +
               "), ";
    }
    // ABSOLUTE(a, b, off) becomes (call_arguments[0] = a, call_arguments[1] = b, call_absolute(2,
    // off)), with the count telling the interpreter how many slots were filled.
    return out + "call_absolute(" + std::to_string(words) + ", " + as_long(e, *a[words]) + "))";
}

// A call of one runtime function with each argument converted to its parameter's type.
template <size_t K>
std::string call_of(Emitter& e, const char* fn, const Args& a, const T (&types)[K]) {
    // K is the length of the braced type list, so the call has exactly K arguments. The CALL1 and
    // CALL2 entries all have equal minimum and maximum counts of 1 or 2, which guarantees a holds
    // at least K expressions.
    std::string out = std::string(fn) + "(";
    // String parameters take the expression text as it is, while the others are converted to their
    // listed type; the separator goes before every argument except the first.
    for (size_t i = 0; i < K; ++i) out += (i ? ", " : "") + (types[i] == T::string ? e.expr(*a[i]) : e.conv(*a[i], types[i]));
    return out + ")";
}

// Both macros expand to capture-less lambdas, so they can sit in the constant table. They are
// undefined again after the table.
#define CALL1(fn, t) [](Emitter& e, const Args& a) { return call_of(e, fn, a, {t}); }
#define CALL2(fn, t, u) [](Emitter& e, const Args& a) { return call_of(e, fn, a, {t, u}); }

// An optional last argument: the call with the argument and true, or with `absent` and
// false.
std::string optional_last(Emitter& e, const char* fn, const Args& a, size_t index, T t, const std::string& before,
                          const char* absent) {
    // `before` carries any earlier arguments already followed by ", ". For example, KEYDISCARD
    // alone emits clear_key_buffers(0, false), while KEYDISCARD k emits clear_key_buffers(<k as
    // LONG>, true).
    std::string last = a.size() > index ? e.conv(*a[index], t) + ", true" : std::string(absent) + ", false";
    // The function name is used exactly as given, with no prefix added.
    return std::string(fn) + "(" + before + last + ")";
}

// Each entry gives the name, a flag, the result type, the minimum and maximum argument counts, the
// argument kinds and the emitter. The flag is true on every entry that has a result type and false
// on every entry whose type is none.
const LibraryProcedure procedures[] = {
    // The machine-code interpreter.
    {"ABSOLUTE", false, T::none, 1, library_argument_limit, {N, N, N, N, N, N, N, N}, emit_absolute},

    // The keyboard.
    {"KEYEVENT", true, T::long_, 0, 0, {}, [](Emitter&, const Args&) { return std::string("key_hit()"); }},
    {"KEYHELD", true, T::integer, 1, 1, {N},
     [](Emitter& e, const Args& a) { return cast(T::integer, "key_down_query(" + as_long(e, *a[0]) + ")"); }},
    {"KEYLOCK", true, T::integer, 1, 1, {N},
     [](Emitter& e, const Args& a) { return cast(T::integer, "lock_key_query(" + as_long(e, *a[0]) + ")"); }},
    {"KEYLOCKSET", false, T::none, 2, 2, {N, N}, CALL2("lock_key_switch", T::long_, T::long_)},
    {"KEYDISCARD", false, T::none, 0, 1, {N},
     [](Emitter& e, const Args& a) { return optional_last(e, "clear_key_buffers", a, 0, T::long_, "", "0"); }},

    // The console.
    {"CONSOLEEVENT", true, T::integer, 0, 0, {},
     [](Emitter&, const Args&) { return cast(T::integer, "read_console_event()"); }},
    {"CONSOLEKEY", true, T::long_, 0, 1, {N},
     [](Emitter& e, const Args& a) { return optional_last(e, "console_key", a, 0, T::long_, "", "0"); }},
    {"CONSOLEPRINT", false, T::none, 1, 1, {S}, CALL1("console_echo", T::string)},

    // The text blink switch of the attribute controller's port.
    {"TEXTBLINK", false, T::none, 1, 1, {N}, CALL1("set_text_blink", T::long_)},
    {"TEXTBLINKSTATE", true, T::integer, 0, 0, {},
     [](Emitter&, const Args&) { return cast(T::integer, "text_blink_state()"); }},

    // Strings.
    {"STRINGFINDLAST", true, T::long_, 2, 3, {S, S, N},
     [](Emitter& e, const Args& a) {
         // The optional start position goes first in the emitted call, ahead of the two strings,
         // even though it comes last in the source. STRINGFINDLAST(h$, n$) becomes
         // string_instr_rev(0, h$, n$, false).
         std::string start = a.size() > 2 ? as_long(e, *a[2]) + ", " : std::string("0, ");
         return "string_instr_rev(" + start + e.expr(*a[0]) + ", " + e.expr(*a[1]) + (a.size() > 2 ? ", true)" : ", false)");
     }},
    {"STRINGTRIM$", true, T::string, 1, 1, {S}, CALL1("string_trim", T::string)},
    {"STRINGBYTEWORD$", true, T::string, 2, 2, {N, N}, CALL2("string_pack3", T::natural_tiny, T::natural_integer)},
    {"STRINGCOMPARE", true, T::integer, 2, 2, {S, S},
     [](Emitter& e, const Args& a) { return cast(T::integer, call_of(e, "string_compare", a, {T::string, T::string})); }},
    {"STRINGCOMPARENOCASE", true, T::integer, 2, 2, {S, S},
     [](Emitter& e, const Args& a) {
         // The runtime's comparison value is cast so that the expression has the declared INTEGER
         // type.
         return cast(T::integer, call_of(e, "string_compare_nocase", a, {T::string, T::string}));
     }},

    // Byte images of the types MKI$ and its kin do not cover.
    {"TINYTOBYTES$", true, T::string, 1, 1, {N}, CALL1("mk_int8", T::tiny)},
    {"NATURALTINYTOBYTES$", true, T::string, 1, 1, {N}, CALL1("mk_uint8", T::natural_tiny)},
    {"NATURALINTEGERTOBYTES$", true, T::string, 1, 1, {N}, CALL1("mk_uint16", T::natural_integer)},
    {"NATURALLONGTOBYTES$", true, T::string, 1, 1, {N}, CALL1("mk_uint32", T::natural_long)},
    {"HUGETOBYTES$", true, T::string, 1, 1, {N}, CALL1("mk_int64", T::huge)},
    {"NATURALHUGETOBYTES$", true, T::string, 1, 1, {N}, CALL1("mk_uint64", T::natural_huge)},
    {"OFFSETTOBYTES$", true, T::string, 1, 1, {N}, CALL1("mk_offset", T::huge)},
    {"NATURALOFFSETTOBYTES$", true, T::string, 1, 1, {N}, CALL1("mk_uoffset", T::natural_huge)},
    {"PRECISETOBYTES$", true, T::string, 1, 1, {N}, CALL1("mk_extended", T::precise)},
    {"BITSTOBYTES$", true, T::string, 2, 2, {N, N}, CALL2("mk_bits", T::huge, T::long_)},
    {"NATURALBITSTOBYTES$", true, T::string, 2, 2, {N, N}, CALL2("mk_ubits", T::natural_huge, T::long_)},
    {"BYTESTOTINY", true, T::tiny, 1, 1, {S}, CALL1("cv_int8", T::string)},
    {"BYTESTONATURALTINY", true, T::natural_tiny, 1, 1, {S}, CALL1("cv_uint8", T::string)},
    {"BYTESTONATURALINTEGER", true, T::natural_integer, 1, 1, {S}, CALL1("cv_uint16", T::string)},
    {"BYTESTONATURALLONG", true, T::natural_long, 1, 1, {S}, CALL1("cv_uint32", T::string)},
    {"BYTESTOHUGE", true, T::huge, 1, 1, {S}, CALL1("cv_int64", T::string)},
    {"BYTESTONATURALHUGE", true, T::natural_huge, 1, 1, {S}, CALL1("cv_uint64", T::string)},
    {"BYTESTOOFFSET", true, T::huge, 1, 1, {S}, CALL1("cv_offset", T::string)},
    {"BYTESTONATURALOFFSET", true, T::natural_huge, 1, 1, {S}, CALL1("cv_uoffset", T::string)},
    {"BYTESTOPRECISE", true, T::precise, 1, 1, {S}, CALL1("cv_extended", T::string)},
    {"BYTESTOBITS", true, T::huge, 2, 2, {S, N}, CALL2("cv_bits", T::string, T::long_)},
    {"BYTESTONATURALBITS", true, T::natural_huge, 2, 2, {S, N}, CALL2("cv_ubits", T::string, T::long_)},

    // Angles and the derived functions, in DOUBLE.
    {"DEGREESTORADIANS", true, T::double_, 1, 1, {N}, CALL1("degrees_to_radians", T::double_)},
    {"RADIANSTODEGREES", true, T::double_, 1, 1, {N}, CALL1("radians_to_degrees", T::double_)},
    {"DEGREESTOGRADIANS", true, T::double_, 1, 1, {N}, CALL1("degrees_to_gradians", T::double_)},
    {"GRADIANSTODEGREES", true, T::double_, 1, 1, {N}, CALL1("gradians_to_degrees", T::double_)},
    {"RADIANSTOGRADIANS", true, T::double_, 1, 1, {N}, CALL1("radians_to_gradians", T::double_)},
    {"GRADIANSTORADIANS", true, T::double_, 1, 1, {N}, CALL1("gradians_to_radians", T::double_)},
    {"PITIMES", true, T::double_, 0, 1, {N},
     [](Emitter& e, const Args& a) { return optional_last(e, "pi_times", a, 0, T::double_, "", "0"); }},
    {"ARCSINE", true, T::double_, 1, 1, {N}, CALL1("arc_sine", T::double_)},
    {"ARCCOSINE", true, T::double_, 1, 1, {N}, CALL1("arc_cosine", T::double_)},
    {"ARCCOTANGENT", true, T::double_, 1, 1, {N}, CALL1("arc_cotangent", T::double_)},
    {"SECANT", true, T::double_, 1, 1, {N}, CALL1("secant", T::double_)},
    {"COSECANT", true, T::double_, 1, 1, {N}, CALL1("cosecant", T::double_)},
    {"COTANGENT", true, T::double_, 1, 1, {N}, CALL1("cotangent", T::double_)},
    {"HYPERBOLICSECANT", true, T::double_, 1, 1, {N}, CALL1("hyperbolic_secant", T::double_)},
    {"HYPERBOLICCOSECANT", true, T::double_, 1, 1, {N}, CALL1("hyperbolic_cosecant", T::double_)},
    {"TWOEXPMINUSONE", true, T::double_, 1, 1, {N}, CALL1("two_exp_minus_one", T::double_)},

    // Time and random numbers.
    {"WAITSECONDS", false, T::none, 1, 1, {N}, CALL1("delay_seconds", T::double_)},
    {"RANDOMRESTART", false, T::none, 1, 1, {N},
     [](Emitter& e, const Args& a) { return "rnd_seed_from(" + e.conv(*a[0], T::double_) + ", rnd_seed_restart)"; }},

    // Errors and the process.
    {"ERRORTEXT$", true, T::string, 1, 1, {N},
     [](Emitter& e, const Args& a) { return "string_from_zstr(error_message(" + as_long(e, *a[0]) + "))"; }},
    {"FOLDERCURRENT$", true, T::string, 0, 0, {}, [](Emitter&, const Args&) { return std::string("current_directory()"); }},
};

#undef CALL1
#undef CALL2

}  // namespace

// Entry counts come from std::size, so adding a table row needs no count changed by hand.
const OperationArea system_operations{statements, std::size(statements), functions, std::size(functions), procedures,
                                      std::size(procedures)};

// Returns a message explaining why a keyword is not offered, or nullptr for any other keyword,
// including every keyword the tables above handle.
const char* unavailable_reason(Keyword k) {
    switch (k) {
    case Keyword::varptr:
    case Keyword::varseg:
    case Keyword::sadd:
        // VARPTR, VARSEG and SADD fall through to this one shared message.
        return "variables do not live in the emulated PC memory; PEEK and POKE reach that memory, a "
               "routine of CALL ABSOLUTE takes its arguments' values";
    case Keyword::fre: return "the string store grows as the program needs it, so there is no free space to report";
    case Keyword::clear: return "a translated program's variables cannot be set back; assign or ERASE them";
    case Keyword::run: return "a translated program cannot start itself or another program again";
    case Keyword::sound: return "the runtime makes no sound but the bell of BEEP";
    default: return nullptr;
    }
}
