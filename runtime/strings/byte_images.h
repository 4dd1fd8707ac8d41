#pragma once
// Numbers as raw byte images in strings (MKI$, CVI and their kin): each mk_ function
// returns a new temporary holding the value's bytes, little-endian, floating values in
// their IEEE 754 layout; each cv_ function decodes a value from the first bytes of a
// string, which must be long enough (a shorter one raises 5 "Illegal function call" and
// gives 0). The signed and unsigned members of a pair store the same bytes.
//
//   MKI$/CVI    mk_int16/cv_int16      2 bytes     MKS$/CVS    mk_single/cv_single  4
//   MKL$/CVL    mk_int32/cv_int32      4 bytes     MKD$/CVD    mk_double/cv_double  8
//   MKSMBF$/CVSMBF and MKDMBF$/CVDMBF: the old binary floating formats, 4 and 8 bytes.
//
// While a run-time error is pending every mk_ function gives an empty temporary and
// every cv_ function 0. Program thread only.

#include <cstdint>

struct BasicString;

BasicString* mk_int8(int8_t value);
BasicString* mk_uint8(uint8_t value);
BasicString* mk_int16(int16_t value);
BasicString* mk_uint16(uint16_t value);
BasicString* mk_int32(int32_t value);
BasicString* mk_uint32(uint32_t value);
BasicString* mk_int64(int64_t value);
BasicString* mk_uint64(uint64_t value);
// Pointer-sized values: always 8 bytes.
BasicString* mk_offset(int64_t value);
BasicString* mk_uoffset(uint64_t value);
BasicString* mk_single(float value);
BasicString* mk_double(double value);
// 32 bytes: the 10 bytes of the 80-bit extended value, then 22 zero bytes.
BasicString* mk_extended(long double value);
// A bit field of n bits (1 to 64): (n + 7) / 8 bytes holding the value's low n bits. Any
// other n raises 5 and gives an empty string.
BasicString* mk_bits(int64_t value, int32_t n);
BasicString* mk_ubits(uint64_t value, int32_t n);

int8_t cv_int8(const BasicString* s);
uint8_t cv_uint8(const BasicString* s);
int16_t cv_int16(const BasicString* s);
uint16_t cv_uint16(const BasicString* s);
int32_t cv_int32(const BasicString* s);
uint32_t cv_uint32(const BasicString* s);
int64_t cv_int64(const BasicString* s);
uint64_t cv_uint64(const BasicString* s);
int64_t cv_offset(const BasicString* s);
uint64_t cv_uoffset(const BasicString* s);
float cv_single(const BasicString* s);
double cv_double(const BasicString* s);
long double cv_extended(const BasicString* s);
// A bit field of n bits (1 to 64); the signed read extends bit n - 1.
int64_t cv_bits(const BasicString* s, int32_t n);
uint64_t cv_ubits(const BasicString* s, int32_t n);

// The old binary floating formats. Four bytes: a 23-bit mantissa in bytes 0, 1 and the low
// seven bits of byte 2, the sign in bit 7 of byte 2, byte 3 the exponent (0 means zero).
// Eight bytes: a 55-bit mantissa in bytes 0 to 6 below the sign (bit 7 of byte 6), byte 7
// the exponent (0 means zero). A nonzero value is 1.m x 2^(exponent - 129), so the range
// ends just below 2^127. A value at or above that, an infinity or a NaN raises 5 and gives
// an empty string. A single too small for the four-byte form (below 2^-128) is stored as
// zero; a double below 2^-129 raises 5. Reading an eight-byte image whose lowest three
// mantissa bits are set (digits a double cannot hold) raises 5 and gives 0.
BasicString* mk_single_mbf(float value);
BasicString* mk_double_mbf(double value);
float cv_single_mbf(const BasicString* s);
double cv_double_mbf(const BasicString* s);
