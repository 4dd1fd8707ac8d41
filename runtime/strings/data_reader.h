#pragma once
// READ: the items of a program's DATA statements as numbers and strings.
//
// A translated program holds all its DATA as one block of text: the items of every DATA
// statement in program order, joined by commas, string items that hold commas or quotes
// written in double quotes, numbers as written without blanks around them, e.g.
//     static const char program_data[] = "Rent,-450.00,\"Smith, J.\",&H1F";
// together with a READ position (a 64-bit offset into the block, 0 at start) and the
// block's end. Each READ passes the block, the position and the end; a successful read
// moves the position past its item and the comma after it. RESTORE sets the position to
// the offset of a DATA statement's first item, which the translator records.
// An empty item between two commas reads as 0 or as an empty string; an item after a
// comma at the very end of the block is not one (write "" to make an empty last item).
//
// Every operation does nothing and returns 0 while a run-time error is pending. Program
// thread only: the scan fills the shared number_token.

#include <cstdint>

struct BasicString;
struct NumberToken;

// Target type codes of read_data_number: the width in bits in the low bits (8, 16 or 32
// for integers; 32, 64 or 256 for floating values), and two flags.
enum : uint32_t {
    number_type_unsigned = 0x10000000,
    number_type_float = 0x20000000,
    number_type_width_mask = 0x1FF,
    number_type_wide_float = 0x1C0,  // width bits of double and extended targets
};

// Scans the item at the position into number_token. Status scan_token_read moves the
// position past the item and its comma; every other status leaves it where it was
// (scan_too_many_digits, scan_nothing_left at the end of the block, scan_malformed).
int32_t scan_data_number(const char* text, int64_t& position, int64_t end);

// READ into 64-bit integers: the first dropped digit rounds away from zero. Errors:
// too many digits or out of range 6 "Overflow", no item left 4 "Out of DATA", a
// malformed item 2 "Syntax error"; the position stays at the item, the result is 0.
int64_t read_data_int64(const char* text, int64_t& position, int64_t end);
uint64_t read_data_uint64(const char* text, int64_t& position, int64_t end);

// READ into any other numeric variable, described by its target type code. Floating
// targets get the value correctly rounded to their precision (single precision refuses
// magnitudes above 3.402823466E+38 with error 6); integer targets of width w (below 64)
// get the value rounded to the nearest integer, ties to even, and refuse values outside
// their range with error 6. A prefixed item (&H, &O, &B) is a bit pattern: a signed
// target takes its top bit as the sign (&HFFFF read into 16 bits is -1).
long double read_data_number(const char* text, int64_t& position, int64_t end, uint32_t type);
// The conversion of read_data_number (and of INPUT # into the same targets): the token
// as a value of the target type, false (value 0) when it does not fit.
bool token_to_target(const NumberToken& token, uint32_t type, long double& value);

// READ into a string variable: the item up to the next comma, or a quoted item (commas
// inside belong to it) that must be followed by a comma or the end of the block. No item
// left, or anything after a closing quote but a comma, raises 4 "Out of DATA" and leaves
// the destination empty.
void read_data_string(const char* text, int64_t& position, int64_t end, BasicString* destination);
