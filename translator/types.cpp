/*
 * A table with one row per BasicType answers each per-type query (bits, language name, suffix, C++
 * type, tag) by indexing with the enum's value, and suffix_type maps a name suffix back to its
 * type. The static_assert ties the table's length to the enum.
 */
#include "translator/types.h"

#include <iterator>

namespace {

struct TypeInfo {
    BasicType type;
    const char* name;
    char suffix;
    const char* cpp;
    const char* tag;
    int bits;
};

// Rows must stay in the enum's order because info indexes by value: integer is 3, so row 3 gives
// "int16_t".
constexpr TypeInfo type_table[] = {
    {BasicType::none, "none", 0, "void", "none", 0},
    {BasicType::tiny, "TINY", 0, "int8_t", "i8", 8},
    {BasicType::natural_tiny, "NATURAL TINY", 0, "uint8_t", "u8", 8},
    {BasicType::integer, "INTEGER", '%', "int16_t", "i16", 16},
    {BasicType::natural_integer, "NATURAL INTEGER", 0, "uint16_t", "u16", 16},
    {BasicType::long_, "LONG", '&', "int32_t", "i32", 32},
    {BasicType::natural_long, "NATURAL LONG", 0, "uint32_t", "u32", 32},
    {BasicType::huge, "HUGE", 0, "int64_t", "i64", 64},
    {BasicType::natural_huge, "NATURAL HUGE", 0, "uint64_t", "u64", 64},
    {BasicType::single, "SINGLE", '!', "float", "f32", 32},
    {BasicType::double_, "DOUBLE", '#', "double", "f64", 64},
    {BasicType::precise, "PRECISE", 0, "long double", "f80", 80},
    {BasicType::string, "STRING", '$', "BasicString*", "str", 0},
    {BasicType::record, "record", 0, "record", "rec", 0},
};
// This catches a missing or extra row, not two rows swapped.
static_assert(std::size(type_table) == static_cast<size_t>(BasicType::record) + 1, "one row per type");

const TypeInfo& info(BasicType t) { return type_table[static_cast<size_t>(t)]; }

}  // namespace

int type_bits(BasicType t) { return info(t).bits; }
const char* type_name(BasicType t) { return info(t).name; }
char type_suffix(BasicType t) { return info(t).suffix; }
const char* cpp_type(BasicType t) { return info(t).cpp; }
const char* type_tag(BasicType t) { return info(t).tag; }

// Only these five suffixes exist, so the TINY, NATURAL, HUGE and PRECISE types never come back
// from here.
BasicType suffix_type(char suffix) {
    switch (suffix) {
    case '%': return BasicType::integer;
    case '&': return BasicType::long_;
    case '!': return BasicType::single;
    case '#': return BasicType::double_;
    case '$': return BasicType::string;
    default: return BasicType::none;
    }
}
