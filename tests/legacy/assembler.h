#pragma once
// Machine code for the interpreter tests, assembled by nasm from source text.

#include <cstdint>
#include <string>
#include <vector>

// The flat binary of `source` assembled for 16-bit code ("bits 16" is put in front).
// On an assembler error the test fails with nasm's message and the result is empty.
std::vector<uint8_t> assemble(const std::string& source);
