#pragma once
// RANDOMIZE without a value: the seed is asked for on the destination image.

#include <cstdint>

// Prints "Random-number seed (-32768 to 32767)? " and reads a 16-bit integer with the
// line input statement. False when no value was read (the process is ending, or an
// error is pending).
bool ask_random_seed(int16_t& value);
