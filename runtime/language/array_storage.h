#pragma once
// Whole arrays as the statements that take them need them: the bytes of a numeric array
// (graphics GET and PUT), and CLEAR, which empties every array in place.

#include <cstdint>

#include "runtime/language/arrays.h"

// The array's elements as bytes: their address and, in `bytes`, how many there are. An
// array not dimensioned yet is made as its first use would make it, with `dimensions`
// subscripts (at least one). Null, with 0 bytes, while an error is pending.
uint8_t* array_storage(BasicArray& a, int32_t dimensions, int64_t& bytes);

// Every element back to zero (strings empty), the bounds kept; an array not dimensioned
// stays so.
void array_clear(BasicArray& a);
