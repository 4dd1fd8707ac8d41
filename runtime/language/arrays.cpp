/*
 * Keeps each BasicArray's elements in one calloc block, in row-major order with a stride for each
 * dimension. make checks the bounds, then sizes and fills the block: strings get one empty string
 * each, and records get a copy of the prototype. release frees the block, or moves it to the
 * retired list while an ArrayPin holds the array; the last pin frees that list. DIM, REDIM, ERASE
 * and first use all go through these two. A failed element lookup lands on a scratch element, so
 * callers get a writable address rather than null.
 */
#include "runtime/language/arrays.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/strings/basic_string.h"

// A block let go of while the array was pinned. It keeps its element count so that string slots
// can be freed later, and blocks are chained newest first from BasicArray::retired.
struct RetiredElements {
    uint8_t* data;
    int64_t count;
    RetiredElements* next;
};

namespace {

// What a statement reaches after a subscript error: large enough for any element, and
// for strings a slot that holds a real (empty) string variable.
alignas(16) uint8_t scratch_number[16];
BasicString* scratch_string = nullptr;

// A record's scratch element is as large as the record, made when first needed.
std::vector<uint8_t> scratch_record;

// Numeric and record scratch space is reset on each call, so a failed read yields zeros or the
// prototype. For strings, the address of the one shared string's slot is returned.
void* scratch(const BasicArray& a) {
    if (a.strings) {
        if (!scratch_string) scratch_string = string_new(0, false);
        return &scratch_string;
    }
    // Records wider than 16 bytes get a buffer sized to the element; for example, a 40-byte record
    // resizes scratch_record to 40 bytes.
    if (a.element_size > static_cast<int32_t>(sizeof scratch_number)) {
        scratch_record.assign(static_cast<size_t>(a.element_size), 0);
        if (a.prototype) std::memcpy(scratch_record.data(), a.prototype, scratch_record.size());
        return scratch_record.data();
    }
    std::memset(scratch_number, 0, sizeof scratch_number);
    return scratch_number;
}

// Each non-null string of a string block is freed before the block itself.
void free_elements(uint8_t* data, int64_t count, bool strings) {
    if (strings && data) {
        BasicString** s = reinterpret_cast<BasicString**>(data);
        for (int64_t i = 0; i < count; ++i) {
            if (s[i]) string_free(s[i]);
        }
    }
    std::free(data);
}

void release(BasicArray& a) {
    if (a.pins > 0 && a.data) {
        // A call holds an element by reference: the elements outlive the array's bounds.
        // Without room to note them they are kept for good, memory lost rather than
        // memory in use freed.
        auto* old = static_cast<RetiredElements*>(std::malloc(sizeof(RetiredElements)));
        if (old) {
            *old = RetiredElements{a.data, a.count, a.retired};
            a.retired = old;
        }
    } else {
        free_elements(a.data, a.count, a.strings);
    }
    // Zero dimensions marks the array as not dimensioned, so DIM or first use can make it again.
    a.data = nullptr;
    a.count = 0;
    a.dimensions = 0;
}

// Raises error 9 for a bad dimension count or an inverted bound, and error 7 past 2^40 elements or
// when the allocation fails. On failure, data, count, dimensions and bounds are left unchanged.
bool make(BasicArray& a, int32_t dimensions, const int32_t* lower, const int32_t* upper) {
    if (dimensions < 1 || dimensions > array_dimension_limit) {
        raise_error(ErrorCode::subscript_out_of_range);
        return false;
    }
    int64_t count = 1;
    for (int32_t d = dimensions - 1; d >= 0; --d) {
        if (lower[d] > upper[d]) {
            raise_error(ErrorCode::subscript_out_of_range);
            return false;
        }
        int64_t extent = static_cast<int64_t>(upper[d]) - lower[d] + 1;
        // The test comes before the multiply, so count never passes 2^40. For extents 2^20 by
        // 2^21, count is 2^21 after the last dimension, and 2^21 > 2^40 / 2^20 raises out of
        // memory.
        if (count > (int64_t{1} << 40) / extent) {
            raise_error(ErrorCode::out_of_memory);
            return false;
        }
        count *= extent;
    }
    // Row-major order like C: the last subscript varies fastest.
    int64_t stride = 1;
    // For bounds 0 TO 2 and 1 TO 4: stride[1] = 1 and stride[0] = 4, so element (2, 3) sits at 2*4
    // + 2 = 10.
    for (int32_t d = dimensions - 1; d >= 0; --d) {
        a.stride[d] = stride;
        stride *= static_cast<int64_t>(upper[d]) - lower[d] + 1;
    }
    // calloc zeroes the block, which is the start value of every numeric element.
    void* data = std::calloc(static_cast<size_t>(count), static_cast<size_t>(a.element_size));
    if (!data) {
        raise_error(ErrorCode::out_of_memory);
        return false;
    }
    a.data = static_cast<uint8_t*>(data);
    a.count = count;
    a.dimensions = dimensions;
    for (int32_t d = 0; d < dimensions; ++d) {
        a.lower[d] = lower[d];
        a.upper[d] = upper[d];
    }
    // Zeroed bytes would be null pointers, so each string slot gets its own empty string; records
    // copy the prototype over the zeros.
    if (a.strings) {
        BasicString** s = reinterpret_cast<BasicString**>(a.data);
        for (int64_t i = 0; i < count; ++i) s[i] = string_new(0, false);
    } else if (a.prototype) {
        for (int64_t i = 0; i < count; ++i) std::memcpy(a.data + i * a.element_size, a.prototype, static_cast<size_t>(a.element_size));
    }
    return true;
}

}  // namespace

BasicArray array_of(int32_t element_size, bool strings, int32_t base, const void* prototype) {
    BasicArray a;
    a.element_size = element_size;
    a.strings = strings;
    a.base = base;
    a.prototype = prototype;
    return a;
}

void array_dim(BasicArray& a, int32_t dimensions, const int32_t* lower, const int32_t* upper) {
    if (error_pending()) return;
    // Dimensioning an array that is already dimensioned is error 10; ERASE clears dimensions so
    // that DIM works again.
    if (a.dimensions != 0) return raise_error(ErrorCode::duplicate_definition);
    make(a, dimensions, lower, upper);
}

void array_redim(BasicArray& a, int32_t dimensions, const int32_t* lower, const int32_t* upper) {
    if (error_pending()) return;
    // Release happens first, so a failing make leaves the array undimensioned, with its old
    // elements gone (or retired while pinned).
    release(a);
    make(a, dimensions, lower, upper);
}

void array_erase(BasicArray& a) {
    if (error_pending()) return;
    release(a);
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

void array_release(BasicArray& a) { release(a); }

ArrayPin::~ArrayPin() {
    // Only the last pin to end frees the retired blocks, each one using the array's strings flag.
    if (--array.pins > 0) return;
    while (RetiredElements* old = array.retired) {
        array.retired = old->next;
        free_elements(old->data, old->count, array.strings);
        std::free(old);
    }
}

int32_t array_lower_bound(const BasicArray& a, int32_t dimension, bool given) {
    if (error_pending()) return 0;
    // A missing dimension means the first. Numbers are 1-based, so an array with 0 dimensions
    // fails for any dimension.
    if (!given) dimension = 1;
    if (dimension < 1 || dimension > a.dimensions) {
        raise_error(ErrorCode::subscript_out_of_range);
        return 0;
    }
    return a.lower[dimension - 1];
}

int32_t array_upper_bound(const BasicArray& a, int32_t dimension, bool given) {
    if (error_pending()) return 0;
    if (!given) dimension = 1;
    if (dimension < 1 || dimension > a.dimensions) {
        raise_error(ErrorCode::subscript_out_of_range);
        return 0;
    }
    return a.upper[dimension - 1];
}

void* array_element_slow(BasicArray& a, int32_t count, const int32_t* subscripts) {
    if (error_pending()) return scratch(a);
    // On first use, each given subscript gets bounds base TO 10; base 0 gives 11 elements per
    // dimension. A count outside 1..8 skips this step and fails the count check below.
    if (a.dimensions == 0 && count >= 1 && count <= array_dimension_limit) {
        int32_t lower[array_dimension_limit], upper[array_dimension_limit];
        for (int32_t d = 0; d < count; ++d) {
            lower[d] = a.base;
            upper[d] = 10;
        }
        if (!make(a, count, lower, upper)) return scratch(a);
    }
    // Also catches a subscript count that differs from the dimensions of an existing array.
    if (count != a.dimensions) {
        raise_error(ErrorCode::subscript_out_of_range);
        return scratch(a);
    }
    int64_t offset = 0;
    for (int32_t d = 0; d < count; ++d) {
        if (subscripts[d] < a.lower[d] || subscripts[d] > a.upper[d]) {
            raise_error(ErrorCode::subscript_out_of_range);
            return scratch(a);
        }
        // Each subscript minus its lower bound is scaled by its stride and summed; the return
        // multiplies the sum by element_size to get a byte address.
        offset += static_cast<int64_t>(subscripts[d] - a.lower[d]) * a.stride[d];
    }
    return a.data + offset * a.element_size;
}
