#pragma once
// What translated programs need around the drawing and colour statements: colour values
// written as any whole number, the part of a numeric array that graphics GET and PUT
// read and write, and PMAP. Program thread only.

#include <cstdint>

struct BasicArray;

// A colour argument: a palette index or a 32-bit 0xAARRGGBB value. A LONG literal such
// as &HFFFF0000 holds those bits as a negative number, a colour function gives them as a
// NATURAL LONG, so every whole number from -2147483648 to 4294967295 is taken by its low
// 32 bits; anything else raises "Overflow" and gives 0.
uint32_t colour_argument(int64_t value);

// The bytes of a numeric array from one of its elements to the array's end: where the
// picture of graphics GET and PUT lies. Without an element, the whole array. An array
// without elements, or an element that is not the array's own (a subscript out of range
// reaches a scratch element), gives no bytes.
struct ArrayBytes {
    uint8_t* at;
    int64_t bytes;
};
ArrayBytes array_bytes_from(BasicArray& array, const void* element);

// PMAP(value, n) on the destination image: n 0 and 1 turn a logical x or y into a pixel
// of the view (the logical window's mapping rounded, without the view origin, as POINT(0)
// and POINT(1) report the pen); 2 and 3 turn such a pixel back into a logical x or y. A
// text destination, or n outside 0..3, raises "Illegal function call" and gives 0.
double pmap_value(double value, int32_t n);
