#pragma once
// The control flow of translated programs that C++ has no statement for: the GOSUB
// return stack, the choice of ON ... GOTO, and the FOR loop's entry and step.

#include <cstdint>
#include <type_traits>

#include "runtime/language/arithmetic.h"

// GOSUB remembers where its RETURN goes back to: a number the translator gives each
// GOSUB of the program.
void gosub_push(int32_t return_point);
// RETURN: the number of the last GOSUB not yet returned from; 0, with error 3 ("RETURN
// without GOSUB"), when there is none.
int32_t gosub_pop();
// The depth of the return stack (tests), and its reset.
int32_t gosub_depth();
void gosub_reset();

// ON value GOTO/GOSUB: the 1-based target to take, or 0 to go on with the next
// statement (value 0 or beyond the list). A value below 0 or above 255 is error 5.
int32_t on_choice(int64_t value);

// FOR: whether the loop runs (again) for the variable's value: up to the limit for a
// step of 0 or more, down to it for a negative step. The step may be of a wider type
// than the variable (a negative step for an unsigned variable).
template <class T, class S>
inline bool for_continues(T value, T limit, S step) {
    return step >= 0 ? value <= limit : value >= limit;
}

// NEXT: the variable stepped on; false when the loop is over. A step that would take an
// integer variable out of its type's range has passed the limit (which the type holds)
// too: the loop is over and the variable keeps its last value, so that FOR i% = 1 TO
// 32767 runs to its end.
template <class T, class S>
inline bool for_step(T& value, T limit, S step) {
    if constexpr (std::is_integral_v<T>) {
        T next;
        if (__builtin_add_overflow(value, step, &next)) [[unlikely]] return false;
        value = next;
    } else {
        value = static_cast<T>(value + step);
    }
    return for_continues(value, limit, step);
}
