#pragma once
// The arithmetic of translated programs, as the language defines it and the C++
// operators do not: integer operations that raise "Overflow" (error 6) instead of
// wrapping, division by zero as error 11, rounding of floating values to integers half
// to even, the -1/0 truth values, and the math functions' argument errors. The checks
// are inline, so that the common case costs one predicted branch.

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <utility>

// Raise the errors; kept out of line and marked cold so that the inline paths stay small.
// They only record the error (leaf: they never call back into the program), so a
// program's variables may stay in registers across the tests that call them.
[[gnu::cold, gnu::leaf]] void language_overflow();
[[gnu::cold, gnu::leaf]] void language_division_by_zero();
[[gnu::cold, gnu::leaf]] void language_illegal_call();

// ---------------------------------------------------------------- truth values

inline int16_t truth(bool b) { return b ? int16_t(-1) : int16_t(0); }

// ---------------------------------------------------------------- integers

template <class I>
inline I add_checked(I a, I b) {
    I r;
    if (__builtin_add_overflow(a, b, &r)) [[unlikely]] {
        language_overflow();
        return 0;
    }
    return r;
}

template <class I>
inline I subtract_checked(I a, I b) {
    I r;
    if (__builtin_sub_overflow(a, b, &r)) [[unlikely]] {
        language_overflow();
        return 0;
    }
    return r;
}

template <class I>
inline I multiply_checked(I a, I b) {
    I r;
    if (__builtin_mul_overflow(a, b, &r)) [[unlikely]] {
        language_overflow();
        return 0;
    }
    return r;
}

template <class I>
inline I negate_checked(I a) {
    return subtract_checked<I>(0, a);
}

// \ : integer division, truncating toward zero.
template <class I>
inline I int_divide(I a, I b) {
    if (b == 0) [[unlikely]] {
        language_division_by_zero();
        return 0;
    }
    if constexpr (std::is_signed_v<I>) {
        if (a == std::numeric_limits<I>::min() && b == -1) [[unlikely]] {
            language_overflow();
            return 0;
        }
    }
    return static_cast<I>(a / b);
}

// MOD: the remainder of \, with the sign of the dividend.
template <class I>
inline I modulo(I a, I b) {
    if (b == 0) [[unlikely]] {
        language_division_by_zero();
        return 0;
    }
    if constexpr (std::is_signed_v<I>) {
        if (b == -1) return 0;
    }
    return static_cast<I>(a % b);
}

// An integer into a narrower (or differently signed) integer type.
template <class To, class From>
inline To narrow(From x) {
    if (!std::in_range<To>(x)) [[unlikely]] {
        language_overflow();
        return 0;
    }
    return static_cast<To>(x);
}

// A floating value rounded half to even into an integer type.
template <class To, class F>
inline To round_to(F x) {
    F r = std::nearbyint(x);
    // The bounds are exact in F for every integer type up to 32 bits; for 64 bits the
    // upper bound 2^63 (or 2^64) itself is out of range.
    constexpr long double low = static_cast<long double>(std::numeric_limits<To>::min());
    constexpr long double high = static_cast<long double>(std::numeric_limits<To>::max()) + 1.0L;
    if (!(static_cast<long double>(r) >= low && static_cast<long double>(r) < high)) [[unlikely]] {
        language_overflow();
        return 0;
    }
    return static_cast<To>(r);
}

// ---------------------------------------------------------------- floating point

// A floating result that overflowed to infinity (or is not a number) is error 6.
template <class F>
inline F float_checked(F x) {
    if (!std::isfinite(x)) [[unlikely]] {
        language_overflow();
        return 0;
    }
    return x;
}

// A floating value into a narrower floating type.
template <class To, class F>
inline To narrow_float(F x) {
    return float_checked(static_cast<To>(x));
}

// A floating chain of +, -, * and / over variables and constants, computed without a
// test of its steps: `value` is its result and `divisors` the sum of its divisors that
// are not plain values. Every failing step leaves a value that is not finite, which
// reaches the result or a divisor; then the chain is computed again by `steps`, whose
// tests raise the error that came first.
template <class F, class Steps>
inline F float_tested(F value, F divisors, Steps steps) {
    if (!std::isfinite(value + divisors)) [[unlikely]] return steps();
    return value;
}

template <class F, class Steps>
inline F float_tested(F value, Steps steps) {
    if (!std::isfinite(value)) [[unlikely]] return steps();
    return value;
}

template <class F>
inline F divide(F a, F b) {
    if (b == 0) [[unlikely]] {
        language_division_by_zero();
        return 0;
    }
    return float_checked(a / b);
}

// ^ : a negative base needs a whole exponent; 0 to a negative power divides by zero.
template <class F>
inline F power(F a, F b) {
    if (a < 0 && std::nearbyint(b) != b) [[unlikely]] {
        language_illegal_call();
        return 0;
    }
    if (a == 0 && b < 0) [[unlikely]] {
        language_division_by_zero();
        return 0;
    }
    return float_checked(static_cast<F>(std::pow(a, b)));
}

// ---------------------------------------------------------------- number functions

template <class T>
inline T abs_value(T x) {
    if constexpr (std::is_integral_v<T>) {
        if constexpr (std::is_signed_v<T>) return x < 0 ? negate_checked<T>(x) : x;
        else return x;
    } else {
        return std::fabs(x);
    }
}

template <class T>
inline int16_t sign_of(T x) {
    return x > 0 ? int16_t(1) : x < 0 ? int16_t(-1) : int16_t(0);
}

// INT: the largest whole number not above x; FIX: x without its fraction.
template <class T>
inline T floor_value(T x) {
    if constexpr (std::is_integral_v<T>) return x;
    else return std::floor(x);
}
template <class T>
inline T truncate_value(T x) {
    if constexpr (std::is_integral_v<T>) return x;
    else return std::trunc(x);
}

template <class F>
inline F square_root(F x) {
    if (x < 0) [[unlikely]] {
        language_illegal_call();
        return 0;
    }
    return std::sqrt(x);
}

template <class F>
inline F logarithm(F x) {
    if (x <= 0) [[unlikely]] {
        language_illegal_call();
        return 0;
    }
    return std::log(x);
}

template <class F>
inline F exponential(F x) {
    return float_checked(static_cast<F>(std::exp(x)));
}
