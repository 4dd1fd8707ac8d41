#pragma once
// The value types of the language and what the translator knows about each.

#include <cstdint>
#include <string>
#include <vector>

// Numeric types are ranked: a binary operation on two numbers works in the type of the
// higher rank. Integers come first, from narrow to wide (each signed type just before
// its unsigned twin), then the floating types.
enum class BasicType : uint8_t {
    none = 0,
    tiny,             // 8-bit signed (AS TINY)
    natural_tiny,     // 8-bit unsigned (AS NATURAL TINY)
    integer,          // 16-bit signed, suffix %
    natural_integer,  // 16-bit unsigned
    long_,            // 32-bit signed, suffix &
    natural_long,     // 32-bit unsigned
    huge,             // 64-bit signed (AS HUGE)
    natural_huge,     // 64-bit unsigned
    single,           // 32-bit floating point, suffix !
    double_,          // 64-bit floating point, suffix #
    precise,          // extended floating point (AS PRECISE)
    string,           // suffix $
    record,           // a TYPE ... END TYPE; which one the expression or symbol says
};

inline bool is_numeric(BasicType t) { return t >= BasicType::tiny && t <= BasicType::precise; }
inline bool is_integer(BasicType t) { return t >= BasicType::tiny && t <= BasicType::natural_huge; }
inline bool is_floating(BasicType t) { return t >= BasicType::single && t <= BasicType::precise; }
inline bool is_unsigned(BasicType t) {
    return t == BasicType::natural_tiny || t == BasicType::natural_integer || t == BasicType::natural_long ||
           t == BasicType::natural_huge;
}
// The wider of two numeric types.
inline BasicType wider(BasicType a, BasicType b) { return a > b ? a : b; }
// Bits of an integer type.
int type_bits(BasicType t);

// A record type: its fields in order, with their sizes in a record's byte image (the
// layout records have in random-access files: fields back to back, no padding).
struct RecordType;
struct RecordField {
    std::string name;             // as written
    BasicType type = BasicType::none;
    int32_t fixed_length = 0;     // STRING * n
    const RecordType* record = nullptr;
    int32_t offset = 0;           // in the byte image
};
struct RecordType {
    std::string name;             // as written
    std::string cpp;              // the C++ struct
    std::vector<RecordField> fields;
    int32_t size = 0;             // of the byte image: LEN of a record
};

// The language's own name of a type, as written after AS ("INTEGER", "NATURAL LONG").
const char* type_name(BasicType t);
// The type a name suffix gives: % & ! # $; none for any other character.
BasicType suffix_type(char suffix);
// The suffix that stands for a type in a name, or 0 where the type has none.
char type_suffix(BasicType t);
// The C++ type a variable of the type is kept in.
const char* cpp_type(BasicType t);
// A short tag used in generated names and helpers ("i16", "u32", "f64", "str").
const char* type_tag(BasicType t);
