#pragma once
// Filling runs of 32-bit pixels with one colour at the speed of the C library's wide
// memset, which uses the widest stores the processor has.

#include <cstddef>
#include <cstdint>
#include <cwchar>

static_assert(sizeof(wchar_t) == sizeof(uint32_t), "wide characters are 32-bit words here");

inline void fill_words(uint32_t* at, uint32_t value, size_t count) {
    std::wmemset(reinterpret_cast<wchar_t*>(at), static_cast<wchar_t>(value), count);
}
