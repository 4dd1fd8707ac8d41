#pragma once
// Arrays of translated programs: one to eight dimensions with their own bounds, numbers
// of any type or strings, made by DIM (or on first use, with 11 elements a dimension),
// made again by REDIM, emptied by ERASE. A subscript outside the bounds is error 9 and
// reaches a scratch element, so the statement goes on harmlessly until its frame
// reports the error.

#include <cstdint>

struct BasicString;

constexpr int32_t array_dimension_limit = 8;

struct BasicArray {
    uint8_t* data = nullptr;
    int64_t count = 0;            // elements
    int32_t element_size = 0;
    int32_t dimensions = 0;       // 0 until dimensioned
    int32_t base = 0;             // the lower bound of an array made on first use
    bool strings = false;         // elements are BasicString* variables
    const void* prototype = nullptr;  // a record every element starts as, or null for zeros
    int32_t lower[array_dimension_limit] = {};
    int32_t upper[array_dimension_limit] = {};
    int64_t stride[array_dimension_limit] = {};  // elements between neighbours of a dimension
    // Calls under way that hold one of the elements by reference, and the elements a
    // REDIM or ERASE let go of meanwhile: those stay until the last such call ends.
    int32_t pins = 0;
    struct RetiredElements* retired = nullptr;
};

// A SUB or FUNCTION given an element by reference works on that element for the whole
// call, even when it REDIMs or ERASEs the array: the call pins the array, and the old
// elements live on (apart from the array) until it returns.
struct ArrayPin {
    BasicArray& array;
    explicit ArrayPin(BasicArray& a) : array(a) { ++a.pins; }
    ~ArrayPin();
    ArrayPin(const ArrayPin&) = delete;
    ArrayPin& operator=(const ArrayPin&) = delete;
};

// An empty array of elements of `element_size` bytes (strings: BasicString* slots)
// whose first use without DIM gives it the lower bound `base`.
BasicArray array_of(int32_t element_size, bool strings, int32_t base, const void* prototype = nullptr);

// DIM: the bounds of each dimension; error 10 when the array is dimensioned already,
// 9 when a lower bound is above its upper bound, 7 when it does not fit in memory.
void array_dim(BasicArray& a, int32_t dimensions, const int32_t* lower, const int32_t* upper);
// REDIM: the array made again with new bounds, every element cleared.
void array_redim(BasicArray& a, int32_t dimensions, const int32_t* lower, const int32_t* upper);
// ERASE: the elements freed; the array can be dimensioned again.
void array_erase(BasicArray& a);
// CLEAR: every element back to zero (strings empty), the bounds kept; an array not
// dimensioned stays so.
void array_clear(BasicArray& a);
// The same whatever is pending: a procedure's local array at the procedure's end.
void array_release(BasicArray& a);
// LBOUND and UBOUND of a dimension (1-based); error 9 for a dimension it does not have.
int32_t array_lower_bound(const BasicArray& a, int32_t dimension, bool given);
int32_t array_upper_bound(const BasicArray& a, int32_t dimension, bool given);

// The element at the subscripts; out of range, or the wrong number of subscripts, is
// error 9 and answers a scratch element. The first use of an undimensioned array
// dimensions it with `base` TO 10 for every subscript given.
void* array_element_slow(BasicArray& a, int32_t count, const int32_t* subscripts);

template <class T>
inline T& array_element(BasicArray& a, int32_t i) {
    if (a.dimensions == 1 && i >= a.lower[0] && i <= a.upper[0]) [[likely]] {
        return reinterpret_cast<T*>(a.data)[i - a.lower[0]];
    }
    return *static_cast<T*>(array_element_slow(a, 1, &i));
}

template <class T, class... Rest>
inline T& array_element(BasicArray& a, int32_t i, int32_t j, Rest... rest) {
    const int32_t subscripts[] = {i, j, static_cast<int32_t>(rest)...};
    constexpr int32_t n = static_cast<int32_t>(sizeof subscripts / sizeof subscripts[0]);
    if (a.dimensions == n) [[likely]] {
        int64_t offset = 0;
        for (int32_t d = 0; d < n; ++d) {
            if (subscripts[d] < a.lower[d] || subscripts[d] > a.upper[d]) [[unlikely]] {
                return *static_cast<T*>(array_element_slow(a, n, subscripts));
            }
            offset += static_cast<int64_t>(subscripts[d] - a.lower[d]) * a.stride[d];
        }
        return reinterpret_cast<T*>(a.data)[offset];
    }
    return *static_cast<T*>(array_element_slow(a, n, subscripts));
}
