#pragma once
// Number to text: the text STR$ returns and PRINT shows for each numeric type. A sign
// position comes first (a blank unless the value is negative; unsigned values always
// start with a blank), then the shortest decimal form the type's precision supports;
// floating values switch to exponent form ("E" for single, "D" for double precision)
// only for very large or very small magnitudes. Each call returns a new temporary
// string. Infinities give " inf" and "-inf", not-a-number values " nan".
// Program thread only: the floating conversions share their working buffers.

#include <cstdint>

struct BasicString;

BasicString* int64_to_text(int64_t value);
BasicString* int32_to_text(int32_t value);
BasicString* int16_to_text(int16_t value);
BasicString* int8_to_text(int8_t value);
BasicString* uint64_to_text(uint64_t value);
BasicString* uint32_to_text(uint32_t value);
BasicString* uint16_to_text(uint16_t value);
BasicString* uint8_to_text(uint8_t value);
BasicString* single_to_text(float value);
BasicString* double_to_text(double value);
BasicString* long_double_to_text(long double value);
