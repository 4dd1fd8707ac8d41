/*
 * Exposes whole arrays. array_storage first makes an undimensioned array through
 * array_element_slow's first-use path, with every subscript at the base, and then reports its
 * bytes. array_clear rebuilds the array with its own bounds through array_redim.
 */
#include "runtime/language/array_storage.h"

#include "runtime/core/flags.h"

uint8_t* array_storage(BasicArray& a, int32_t dimensions, int64_t& bytes) {
    bytes = 0;
    if (error_pending()) return nullptr;
    if (a.dimensions == 0) {
        int32_t subscripts[array_dimension_limit];
        // The count is clamped to 1..8, so the subscripts buffer never overflows; for example, 0
        // becomes 1.
        int32_t n = dimensions < 1 ? 1 : dimensions > array_dimension_limit ? array_dimension_limit : dimensions;
        for (int32_t d = 0; d < n; ++d) subscripts[d] = a.base;
        array_element_slow(a, n, subscripts);
        if (error_pending()) return nullptr;
    }
    bytes = a.count * a.element_size;
    return a.data;
}

void array_clear(BasicArray& a) {
    if (a.dimensions == 0) return;
    int32_t lower[array_dimension_limit], upper[array_dimension_limit];
    int32_t n = a.dimensions;
    for (int32_t d = 0; d < n; ++d) {
        lower[d] = a.lower[d];
        upper[d] = a.upper[d];
    }
    array_redim(a, n, lower, upper);
}
