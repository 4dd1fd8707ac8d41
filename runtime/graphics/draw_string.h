#pragma once
// The drawing mini-language: a command string walks a pen over the destination image.
// Moves in eight directions (U D L R E F G H), absolute and relative moves (M), blind
// moves (B) and moves that return (N), turns (A, TA), scaling (S), colour (C), flood fill
// (P) and sub-strings taken from program variables (X). Program thread only.

#include <cstdint>

struct BasicString;

// Sub-strings nest at most this deep ("Overflow" beyond).
constexpr int32_t draw_string_max_depth = 8192;

// The drawing statement. A malformed string raises "Illegal function call", a number or
// a move beyond the number range (or a pen position beyond single precision) "Overflow";
// either stops where the fault is: what was drawn before it stays, the pen stays where
// it was.
void draw_string(const BasicString* commands);

// Where a number is read from: a string and a position in it.
struct DrawReader {
    const uint8_t* chars;
    int32_t length;
    int32_t position;
};

// A number of the mini-language at the reader's position: digits with an optional sign
// and decimal point, blanks skipped, or "=" followed by a variable reference (a type
// byte and a 16-bit offset into the variable area). `invalid` for a sign or point
// without digits or a bad reference; `missing` when no digit and no variable was read.
double read_draw_number(DrawReader& reader, bool& invalid, bool& missing);
