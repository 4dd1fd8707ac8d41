#pragma once
// The varno command: translate, build and run BASIC programs.

// The whole command line; the exit code.
int varno_main(int argc, char** argv);

// 64-bit FNV-1a of bytes, continuing from `hash` (the cache key's building block).
#include <cstdint>
#include <string_view>
uint64_t fnv1a(std::string_view bytes, uint64_t hash = 14695981039346656037ull);
