#pragma once
// Random numbers (RND and RANDOMIZE), the time of day (TIMER), waits that keep the
// program responsive, the frame-rate limiter, the display refresh setting, and the
// derived trigonometric and hyperbolic functions with the angle conversions.
//
// Everything runs on the program thread. The waits sleep in slices of at most 9 ms and
// run wait_check between slices, so traps, Pause and the end of the process are served
// while a program waits.

#include <cstdint>

struct MathState {
    // The random generator: 24 bits of state.
    uint32_t rnd_seed = 327680;
    // The start-up seed, whose low byte a restarted sequence takes.
    uint32_t rnd_initial_seed = 327680;

    // The time base, written once by start-up before the other threads run: the
    // millisecond clock at a whole second of the wall clock, and the local time of day
    // of that second in milliseconds (0 when the local time is unknown).
    uint32_t clock_at_start = 0;
    uint32_t time_of_day_at_start = 0;

    // The millisecond clock of the last frame-rate deadline; 0 while there is none.
    double limit_deadline = 0;
    // Mode 1 of the display refresh setting (automatic refresh); nothing reads it.
    int32_t auto_refresh = 0;

    // The clock (milliseconds, fractional) and the sleep the waits use; tests put fakes
    // here so that no test depends on timing.
    double (*clock_ms)() = nullptr;
    void (*sleep_ms)(int ms) = nullptr;

    // RANDOMIZE without a value asks the user for a seed: the line input statement
    // registers how (input/seed_prompt.h, connected at start-up). False when no value
    // was read; without a handler RANDOMIZE without a value changes nothing.
    bool (*ask_seed)(int16_t& value) = nullptr;
};
extern MathState math_state;

// Back to the start values, the real clock and sleep, no seed prompt (tests).
void math_state_reset();

// ---------------------------------------------------------------- random numbers

// RND: the next value in [0, 1). Without x the sequence advances; x = 0 repeats the
// last value; a negative x restarts the sequence at a state made of x's bits, so the
// same x always gives the same sequence.
float rnd_next(float x, bool given);

// RANDOMIZE: mode 1 reseeds from x keeping the state's low byte; mode 3 restarts a
// sequence that depends only on x; any other mode asks the user for a seed.
enum : int32_t {
    rnd_seed_keep_low_byte = 1,
    rnd_seed_restart = 3,
};
void rnd_seed_from(double x, int32_t mode);

// ---------------------------------------------------------------- time

// The millisecond clock and the sleep the waits use (real or the tests' fakes).
double wait_clock_ms();
void wait_sleep(int ms);

// Start-up: takes the millisecond clock and the local time of day, to the millisecond,
// at the same moment.
void take_time_base();

// Milliseconds since local midnight from the time base.
uint32_t ms_since_midnight();

// TIMER: seconds since midnight, in steps of 1/18.2 s (single precision) without an
// accuracy, in steps of the accuracy with one (an accuracy of 0 or less is error 5).
double timer_seconds(double accuracy, bool given);

// A timed wait of s seconds (0 to 2147483.647, else error 5). It never ends before the
// time has passed, unless the process is ending.
void delay_seconds(double s);

// Holds the program to at most fps passes per second with a steady cadence: lateness up
// to 32 ms is absorbed, more restarts the cadence. An fps of 0 or less, or a period
// above 60 s, is error 5. The first call never waits.
void limit_rate(double fps);

// The display refresh: mode 1 automatic (a flag), mode 2 a rate of at least 1 per
// second, capped at 200. Anything else is error 5.
enum : int32_t {
    display_rate_automatic = 1,
    display_rate_fixed = 2,
};
void set_display_rate(double rate, int32_t mode);

// ---------------------------------------------------------------- derived functions

// Where a function is undefined it raises error 5 and gives 0.
double degrees_to_radians(double x);
double radians_to_degrees(double x);
double degrees_to_gradians(double x);
double gradians_to_degrees(double x);
double radians_to_gradians(double x);
double gradians_to_radians(double x);
// Pi times x, or pi without x.
double pi_times(double x, bool given);
// Inverse sine and cosine on -1..1.
double arc_sine(double x);
double arc_cosine(double x);
double arc_cotangent(double x);
double hyperbolic_secant(double x);
double hyperbolic_cosecant(double x);
// 2 e^x - 1.
double two_exp_minus_one(double x);
double secant(double x);
double cosecant(double x);
double cotangent(double x);
