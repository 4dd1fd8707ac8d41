/*
 * Holds the built-in function table and its two lookups. find_builtin answers a keyword with its
 * entry by a linear search of the table. floating_type_for picks the floating type a math function
 * computes in. Each entry gives the range of the argument count, the kind of each argument
 * position and how the result type is fixed. Entries whose rule takes the type from the argument
 * leave result as none.
 */
#include "translator/builtins.h"

#include <iterator>

namespace {

using K = Keyword;
using A = ArgKind;
using T = BasicType;
using R = ResultRule;
// Short aliases keep each table row on one line.
constexpr A N = A::number;
constexpr A S = A::string;

// Each row reads: keyword, fewest and most arguments, the kind of each position, result type,
// rule. Positions past max_args stay default, and the checks never read them because they copy
// only max_args kinds. For example, ASC takes a string and an optional number. The checks replace
// INSTR's kinds, because its first argument means something else when three are given.
constexpr BuiltinInfo builtin_table[] = {
    {K::abs_, 1, 1, {N}, T::none, R::same},
    {K::asc, 1, 2, {S, N}, T::integer, R::fixed},
    {K::atn, 1, 1, {N}, T::none, R::floating},
    {K::cdbl, 1, 1, {N}, T::double_, R::fixed},
    {K::chr_str, 1, 1, {N}, T::string, R::fixed},
    {K::cint, 1, 1, {N}, T::integer, R::fixed},
    {K::clng, 1, 1, {N}, T::long_, R::fixed},
    {K::command_str, 0, 1, {N}, T::string, R::fixed},
    {K::cos, 1, 1, {N}, T::none, R::floating},
    {K::csng, 1, 1, {N}, T::single, R::fixed},
    {K::csrlin, 0, 0, {}, T::integer, R::fixed},
    {K::cvd, 1, 1, {S}, T::double_, R::fixed},
    {K::cvdmbf, 1, 1, {S}, T::double_, R::fixed},
    {K::cvi, 1, 1, {S}, T::integer, R::fixed},
    {K::cvl, 1, 1, {S}, T::long_, R::fixed},
    {K::cvs, 1, 1, {S}, T::single, R::fixed},
    {K::cvsmbf, 1, 1, {S}, T::single, R::fixed},
    {K::date_str, 0, 0, {}, T::string, R::fixed},
    {K::environ_str, 1, 1, {A::any}, T::string, R::fixed},
    {K::erl, 0, 0, {}, T::long_, R::fixed},
    {K::err, 0, 0, {}, T::integer, R::fixed},
    {K::exp, 1, 1, {N}, T::none, R::floating},
    {K::fix, 1, 1, {N}, T::none, R::same},
    {K::hex_str, 1, 1, {N}, T::string, R::fixed},
    {K::inkey_str, 0, 0, {}, T::string, R::fixed},
    {K::instr, 2, 3, {A::any, S, S}, T::long_, R::fixed},
    {K::int_, 1, 1, {N}, T::none, R::same},
    {K::lbound, 1, 2, {A::array, N}, T::long_, R::fixed},
    {K::lcase_str, 1, 1, {S}, T::string, R::fixed},
    {K::left_str, 2, 2, {S, N}, T::string, R::fixed},
    {K::len, 1, 1, {S}, T::long_, R::fixed},
    {K::log, 1, 1, {N}, T::none, R::floating},
    {K::ltrim_str, 1, 1, {S}, T::string, R::fixed},
    {K::mid_str, 2, 3, {S, N, N}, T::string, R::fixed},
    {K::mkd_str, 1, 1, {N}, T::string, R::fixed},
    {K::mkdmbf_str, 1, 1, {N}, T::string, R::fixed},
    {K::mki_str, 1, 1, {N}, T::string, R::fixed},
    {K::mkl_str, 1, 1, {N}, T::string, R::fixed},
    {K::mks_str, 1, 1, {N}, T::string, R::fixed},
    {K::mksmbf_str, 1, 1, {N}, T::string, R::fixed},
    {K::oct_str, 1, 1, {N}, T::string, R::fixed},
    {K::pos, 0, 1, {N}, T::integer, R::fixed},
    {K::right_str, 2, 2, {S, N}, T::string, R::fixed},
    {K::rnd, 0, 1, {N}, T::single, R::fixed},
    {K::rtrim_str, 1, 1, {S}, T::string, R::fixed},
    {K::sgn, 1, 1, {N}, T::integer, R::fixed},
    {K::sin, 1, 1, {N}, T::none, R::floating},
    {K::space_str, 1, 1, {N}, T::string, R::fixed},
    {K::sqr, 1, 1, {N}, T::none, R::floating},
    {K::str_str, 1, 1, {N}, T::string, R::fixed},
    {K::string_str, 2, 2, {N, A::any}, T::string, R::fixed},
    {K::tan, 1, 1, {N}, T::none, R::floating},
    {K::time_str, 0, 0, {}, T::string, R::fixed},
    {K::timer, 0, 1, {N}, T::single, R::fixed},
    {K::ubound, 1, 2, {A::array, N}, T::long_, R::fixed},
    {K::ucase_str, 1, 1, {S}, T::string, R::fixed},
    {K::val, 1, 1, {S}, T::double_, R::fixed},
};

}  // namespace

// Returns a pointer into the static table, valid for the whole run. A keyword that is not in the
// table gives null, and callers then try other forms.
const BuiltinInfo* find_builtin(Keyword k) {
    for (const BuiltinInfo& b : builtin_table) {
        if (b.keyword == k) return &b;
    }
    return nullptr;
}

// PRECISE stays PRECISE. DOUBLE and the 32- and 64-bit integers, signed or not, give DOUBLE.
// Anything else, including the 8- and 16-bit integers and SINGLE, gives SINGLE. So SQR of an
// INTEGER works in SINGLE and SQR of a LONG in DOUBLE, since SINGLE cannot hold every LONG
// exactly.
BasicType floating_type_for(BasicType t) {
    if (t == BasicType::precise) return BasicType::precise;
    if (t == BasicType::double_ || t == BasicType::long_ || t == BasicType::natural_long || t == BasicType::huge ||
        t == BasicType::natural_huge) {
        return BasicType::double_;
    }
    return BasicType::single;
}
