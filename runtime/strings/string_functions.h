#pragma once
// The string functions and statements: substrings, trims, case, character codes,
// repetition, searches, comparisons, the MID$ statement, LSET and RSET.
//
// Positions are 1-based; lengths and positions are signed 32-bit. Functions that return
// a string follow the store's consuming rule: a consumable argument (a temporary that is
// not fixed, read-only or conventional) is changed in place and returned, any other
// argument is never changed, and a temporary argument that was copied instead is freed
// before the function returns. A function that returns its argument unchanged hands back
// that very descriptor. Argument errors raise 5 "Illegal function call" and give the
// stated fallback. While a run-time error is pending the functions do nothing: string
// functions give their argument back unchanged (the creating ones an empty temporary),
// the others 0. Program thread only.

#include <cstdint>

struct BasicString;

// A temporary the function may change and return instead of copying it.
bool string_consumable(const BasicString* s);

// ---------------------------------------------------------------- string results

// MID$(s, start[, count]).
BasicString* string_mid(BasicString* s, int32_t start, int32_t count, bool count_given);
// LEFT$ and RIGHT$: n above the length is the length, below 0 is 0.
BasicString* string_left(BasicString* s, int32_t n);
BasicString* string_right(BasicString* s, int32_t n);
// LTRIM$, RTRIM$ and both: only spaces (32) are trimmed.
BasicString* string_ltrim(BasicString* s);
BasicString* string_rtrim(BasicString* s);
BasicString* string_trim(BasicString* s);
// UCASE$ and LCASE$: only the ASCII letters change.
BasicString* string_upper(BasicString* s);
BasicString* string_lower(BasicString* s);

// Always a new temporary.
// CHR$: a code outside 0..255 raises 5 and gives an empty string.
BasicString* string_chr(int32_t code);
// SPACE$ and STRING$(n, code): n below 0 is 0; STRING$ repeats the code's low 8 bits.
BasicString* string_space(int32_t n);
BasicString* string_repeat(int32_t n, int32_t code);
// Three characters: the byte, then the low and the high byte of the 16-bit value.
BasicString* string_pack3(uint8_t byte, uint16_t value);

// ---------------------------------------------------------------- numbers

// INSTR([start,] s, find): the first position at or after start where find occurs, or 0.
int32_t string_instr(int32_t start, const BasicString* s, const BasicString* find, bool start_given);
// The last position at or before start where find begins (without a start: anywhere), or 0.
int32_t string_instr_rev(int32_t start, const BasicString* s, const BasicString* find, bool start_given);
// ASC(s) and ASC(s, position): the byte 0..255; an empty string or a position outside
// 1..length raises 5 and gives 0.
int32_t string_asc(const BasicString* s);
int32_t string_asc_at(const BasicString* s, int32_t position);
int32_t string_len(const BasicString* s);
// Three-way comparisons: -1, 0 or 1, bytes unsigned; the second folds the ASCII capitals.
int32_t string_compare(const BasicString* a, const BasicString* b);
int32_t string_compare_nocase(const BasicString* a, const BasicString* b);

// ---------------------------------------------------------------- statements

// MID$(destination, start[, count]) = source: writes over the destination's characters;
// its length never changes; a destination bound to a file field writes through, as with
// LSET and RSET. A string sharing its characters with the result of a
// concatenation is separated from it first.
void string_mid_store(BasicString* destination, int32_t start, int32_t count, const BasicString* source,
                      bool count_given);
// LSET and RSET: the source justified left or right in the destination's length, the rest
// spaces (a longer source gives its first characters); a destination bound to a file
// field writes through to the record buffer.
void string_lset(BasicString* destination, const BasicString* source);
void string_rset(BasicString* destination, const BasicString* source);
// variable = SPACE$(n).
void string_set_spaces(BasicString* variable, int32_t n);
