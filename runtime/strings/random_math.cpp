// The random generator and the derived math functions.

#include <cmath>
#include <cstring>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/strings/math_timing.h"

namespace {

constexpr double pi = 3.141592653589793;
constexpr uint32_t rnd_multiplier = 16598013;
constexpr uint32_t rnd_increment = 12820163;
constexpr uint32_t rnd_mask = 0xFFFFFF;

// The seed stays within 24 bits, so dividing by 2^24 gives a value in [0, 1); for example, a seed
// of 8388608 gives 0.5.
float rnd_value() { return static_cast<float>(static_cast<double>(math_state.rnd_seed) / 16777216.0); }

// The upper half of a double's bits folded onto its low 16 bits.
uint32_t folded_high_word(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    uint32_t h = static_cast<uint32_t>(bits >> 32);
    return h ^ (h >> 16);
}

// Raises 5 and returns 0, so a caller can end with `return undefined();`.
double undefined() {
    raise_error(ErrorCode::illegal_function_call);
    return 0;
}

}  // namespace

// Without an argument the value acts as 1. A value of 0 repeats the last number without advancing.
// A negative value first reseeds from its own bits and then advances once.
float rnd_next(float x, bool given) {
    if (error_pending()) return 0;
    if (!given) x = 1;
    if (x == 0) return rnd_value();
    if (x < 0) {
        uint32_t b;
        std::memcpy(&b, &x, sizeof b);
        // The low 24 bits of the float plus its top byte; the sum may pass 24 bits, but the mask
        // on the next step cuts it back.
        math_state.rnd_seed = (b & rnd_mask) + (b >> 24);
    }
    // NaN advances like any other value that is not 0.
    math_state.rnd_seed = (math_state.rnd_seed * rnd_multiplier + rnd_increment) & rnd_mask;
    return rnd_value();
}

void rnd_seed_from(double x, int32_t mode) {
    if (error_pending()) return;
    MathState& m = math_state;
    uint32_t h = folded_high_word(x);
    // Both seeding modes keep the low byte and place the folded word's low 16 bits in bits 8 to
    // 23. A restart takes its low byte from the initial seed, the other mode from the current
    // seed.
    if (mode == rnd_seed_restart) {
        m.rnd_seed = (m.rnd_initial_seed & 0xFF) | ((h << 8) & 0xFFFF00);
    } else if (mode == rnd_seed_keep_low_byte) {
        m.rnd_seed = (m.rnd_seed & 0xFF) | ((h & 0xFFFF) << 8);
    } else {
        int16_t value = 0;
        // Without a callback, or when it refuses or an error is raised meanwhile, the seed stays
        // unchanged.
        if (!m.ask_seed || !m.ask_seed(value) || error_pending()) return;
        // The value's 16 bits are taken as they stand; -1 becomes 0xFFFF.
        m.rnd_seed = (m.rnd_seed & 0xFF) | (static_cast<uint32_t>(static_cast<uint16_t>(value)) << 8);
    }
}

// ---------------------------------------------------------------- derived functions

double degrees_to_radians(double x) { return error_pending() ? 0 : x * 0.017453292519943295; }
double radians_to_degrees(double x) { return error_pending() ? 0 : x * 57.29577951308232; }
double degrees_to_gradians(double x) { return error_pending() ? 0 : x * 1.111111111111111; }
double gradians_to_degrees(double x) { return error_pending() ? 0 : x * 0.9; }
double radians_to_gradians(double x) { return error_pending() ? 0 : x * 63.66197723675816; }
double gradians_to_radians(double x) { return error_pending() ? 0 : x * 0.01570796326794896; }

// Without an argument, pi itself.
double pi_times(double x, bool given) {
    if (error_pending()) return 0;
    return given ? pi * x : pi;
}

double arc_sine(double x) {
    if (error_pending()) return 0;
    // The negated range test also sends NaN to the error, since NaN fails both comparisons.
    if (!(x >= -1 && x <= 1)) return undefined();
    return std::asin(x);
}

double arc_cosine(double x) {
    if (error_pending()) return 0;
    if (!(x >= -1 && x <= 1)) return undefined();
    return std::acos(x);
}

// 2·atan(1) is pi/2, so results lie in (0, pi).
double arc_cotangent(double x) { return error_pending() ? 0 : 2 * std::atan(1.0) - std::atan(x); }

// e^x overflows single precision above this.
constexpr double exp_limit = 88.02969;

double hyperbolic_secant(double x) {
    if (error_pending()) return 0;
    if (x > exp_limit) return undefined();
    double d = std::exp(x) + std::exp(-x);
    if (d == 0) return undefined();
    return 2 / d;
}

double hyperbolic_cosecant(double x) {
    if (error_pending()) return 0;
    if (x > exp_limit) return undefined();
    // At x = 0 the difference is 0, and the function raises 5 there.
    double d = std::exp(x) - std::exp(-x);
    if (d == 0) return undefined();
    return 2 / d;
}

double two_exp_minus_one(double x) {
    if (error_pending()) return 0;
    if (x > 44.014845) return undefined();
    double r = 2 * std::exp(x) - 1;
    if (r == 0) return undefined();
    return r;
}

double secant(double x) {
    if (error_pending()) return 0;
    double c = std::cos(x);
    // The comparison is exact, so only a cosine of exactly 0 raises 5.
    if (c == 0) return undefined();
    return 1 / c;
}

double cosecant(double x) {
    if (error_pending()) return 0;
    double s = std::sin(x);
    if (s == 0) return undefined();
    return 1 / s;
}

double cotangent(double x) {
    if (error_pending()) return 0;
    double t = std::tan(x);
    if (t == 0) return undefined();
    return 1 / t;
}
