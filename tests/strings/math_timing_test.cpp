// Random numbers, TIMER, the waits, the frame-rate limiter, the display rate and the
// derived functions. The waits run on a fake clock that moves only when they sleep, so
// no test depends on timing, except the one that checks the real clock's lower bound.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "runtime/core/display_state.h"
#include "runtime/core/flags.h"
#include "runtime/core/process.h"
#include "runtime/strings/math_timing.h"

namespace {

// The fake clock: time passes only by the waits' own sleeps, which it records.
struct FakeClock {
    double now = 1000;
    std::vector<int> sleeps;
    int checks = 0;
};
FakeClock fake;

double fake_clock() { return fake.now; }
void fake_sleep(int ms) {
    fake.sleeps.push_back(ms);
    fake.now += ms;
}
// The statement check the program would register; counts its calls.
void counting_check(int32_t, int32_t, const char*) {
    runtime_flags.check_pending.store(0);
    ++fake.checks;
}

class MathTiming : public ::testing::Test {
protected:
    void SetUp() override {
        runtime_flags_reset();
        display_state_reset();
        math_state_reset();
        process_state_reset();
        fake = FakeClock{};
    }
    void TearDown() override {
        math_state_reset();
        process_state_reset();
        runtime_flags_reset();
    }
    static void use_fake_clock() {
        math_state.clock_ms = fake_clock;
        math_state.sleep_ms = fake_sleep;
    }
    static int32_t take_error() {
        int32_t e = runtime_flags.pending_error.exchange(0);
        runtime_flags.check_pending = 0;
        return e;
    }
};

// ---------------------------------------------------------------- random numbers

// Each seeding followed by the values it must give, worked out by hand from the
// generator's formulas: state' = (state * 16598013 + 12820163) AND 0xFFFFFF, value =
// state / 2^24.
TEST_F(MathTiming, RandomSequencesAfterEachKindOfSeeding) {
    struct Case {
        const char* seeding;
        void (*seed)();
        std::vector<uint32_t> states;
    };
    static int16_t typed_seed = -2;
    const Case cases[] = {
        // 327680 at start: 11837123, 8949370, 9722709.
        {"none", [] {}, {11837123, 8949370, 9722709}},
        // -1.0f is 0xBF800000: 0x800000 + 0xBF = 8388799, advanced by RND(-1) itself to
        // 3758214; -0.5f is 0xBF000000: 191, advanced to 12146822.
        {"RND(-1)", [] { EXPECT_EQ(rnd_next(-1, true), static_cast<float>(3758214 / 16777216.0)); },
         {601393, 1448752}},
        {"RND(-0.5)", [] { EXPECT_EQ(rnd_next(-0.5f, true), static_cast<float>(12146822 / 16777216.0)); },
         {8990001}},
        // RANDOMIZE 42 restarting: 42.0 is 0x40450000...; h' = 0x40454045; the state is
        // the start-up seed's low byte (0) OR 0x404500 = 4211968.
        {"restart 42", [] { rnd_seed_from(42, rnd_seed_restart); }, {5689283}},
        {"restart 0", [] { rnd_seed_from(0, rnd_seed_restart); }, {12820163}},
        // After three values the state is 9722709 (low byte 0x55): 0x55 OR 0x404500.
        {"keep low byte 42", [] {
             for (int i = 0; i < 3; ++i) rnd_next(1, false);
             rnd_seed_from(42, rnd_seed_keep_low_byte);
         }, {7234244}},
        // The seed typed at the prompt, -2 (0xFFFE): 0x55 OR 0xFFFE00 = 16776789.
        {"typed -2", [] {
             for (int i = 0; i < 3; ++i) rnd_next(1, false);
             math_state.ask_seed = [](int16_t& value) {
                 value = typed_seed;
                 return true;
             };
             rnd_seed_from(0, 0);
         }, {5453764}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seeding);
        math_state_reset();
        c.seed();
        std::vector<uint32_t> states;
        for (size_t i = 0; i < c.states.size(); ++i) {
            float value = rnd_next(0, false);
            states.push_back(math_state.rnd_seed);
            EXPECT_EQ(value, static_cast<float>(c.states[i] / 16777216.0));
        }
        EXPECT_EQ(states, c.states);
    }
}

TEST_F(MathTiming, UnseededValuesAndRepeatsWithZero) {
    EXPECT_NEAR(rnd_next(0, false), 0.7055475f, 1e-7);
    EXPECT_NEAR(rnd_next(0, false), 0.533424f, 1e-7);
    EXPECT_NEAR(rnd_next(0, false), 0.5795186f, 1e-7);
    EXPECT_NEAR(rnd_next(0, true), 0.5795186f, 1e-7);
    EXPECT_NEAR(rnd_next(0, true), 0.5795186f, 1e-7);
    // A negative argument restarts the same sequence every time.
    float first = rnd_next(-7, true);
    float second = rnd_next(1, true);
    EXPECT_EQ(rnd_next(-7, true), first);
    EXPECT_EQ(rnd_next(1, true), second);
    // NaN advances like any value that is not 0.
    uint32_t before = math_state.rnd_seed;
    rnd_next(std::nanf(""), true);
    EXPECT_EQ(math_state.rnd_seed, (before * 16598013u + 12820163u) & 0xFFFFFFu);
}

TEST_F(MathTiming, SeedPromptThatReadsNothingLeavesTheSequence) {
    math_state.ask_seed = [](int16_t&) { return false; };
    rnd_seed_from(0, 7);
    EXPECT_EQ(math_state.rnd_seed, 327680u);
    math_state.ask_seed = nullptr;
    rnd_seed_from(0, 0);
    EXPECT_EQ(math_state.rnd_seed, 327680u);
}

// ---------------------------------------------------------------- TIMER

TEST_F(MathTiming, TimerStepsAndWrapsAtMidnight) {
    use_fake_clock();
    math_state.clock_at_start = 1000;
    struct Case {
        uint32_t time_of_day;  // at the time base
        double clock;          // now
        double accuracy;
        bool given;
        double expected;
    };
    const Case cases[] = {
        // 12:00:00.123 in ticks of 1/18.2 s: round(43200.123 * 18.2) / 18.2.
        {43200000, 1123, 0, false, static_cast<float>(std::nearbyint(43200.123 * 18.2) / 18.2)},
        {43200000, 1123, 0.001, true, 43200.123},
        {43200000, 1123, 0.5, true, 43200.0},
        {43200000, 1123, 1, true, 43200.0},
        // Past midnight the count starts again.
        {86399000, 3500, 0.001, true, 1.5},
        {0, 1000, 0.001, true, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        math_state.time_of_day_at_start = c.time_of_day;
        fake.now = c.clock;
        EXPECT_DOUBLE_EQ(timer_seconds(c.accuracy, c.given), c.expected);
    }
    // Without an accuracy every value is a whole number of ticks.
    for (double t = 1000; t < 3000; t += 37) {
        fake.now = t;
        double ticks = timer_seconds(0, false) * 18.2;
        EXPECT_NEAR(ticks, std::nearbyint(ticks), 1e-3);
    }
    for (double accuracy : {0.0, -1.0, std::nan("")}) {
        EXPECT_EQ(timer_seconds(accuracy, true), 0);
        EXPECT_EQ(take_error(), 5);
    }
}

// ---------------------------------------------------------------- waits

TEST_F(MathTiming, DelaySleepsInSlicesAndEndsOnTime) {
    use_fake_clock();
    struct Case {
        double seconds;
        std::vector<int> sleeps;
    };
    const Case cases[] = {
        {0.005, {5}},
        {0, {}},
        {0.0095, {10}},  // the last sleep is rounded up: never before the time
        {0.03, {9, 9, 9, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        fake.sleeps.clear();
        double start = fake.now;
        delay_seconds(c.seconds);
        EXPECT_EQ(fake.sleeps, c.sleeps);
        EXPECT_GE(fake.now - start, c.seconds * 1000);
    }
    for (double seconds : {-1.0, 2147483.648, std::nan("")}) {
        fake.sleeps.clear();
        delay_seconds(seconds);
        EXPECT_EQ(take_error(), 5);
        EXPECT_TRUE(fake.sleeps.empty());
    }
}

TEST_F(MathTiming, DelayRunsTheStatementCheckAndEndsWhenTheProcessEnds) {
    use_fake_clock();
    register_statement_check(counting_check);
    // A trap due in the middle of the wait is served by the check.
    math_state.sleep_ms = [](int ms) {
        fake_sleep(ms);
        if (fake.sleeps.size() == 3) runtime_flags.check_pending = 1;
    };
    delay_seconds(0.1);
    EXPECT_EQ(fake.checks, 1);
    EXPECT_GE(fake.now, 1100);

    // The end of the process (a close request) ends it at the next check.
    fake = FakeClock{};
    math_state.sleep_ms = [](int ms) {
        fake_sleep(ms);
        if (fake.sleeps.size() == 2) {
            runtime_flags.exit_requested = 1;
            runtime_flags.check_pending = 1;
        }
    };
    delay_seconds(100);
    EXPECT_EQ(fake.sleeps.size(), 2u);
}

// The one test on the real clock: a lower bound, which no load can break.
TEST_F(MathTiming, RealDelayOfFiftyMillisecondsNeverEndsEarly) {
    for (int i = 0; i < 5; ++i) {
        auto start = std::chrono::steady_clock::now();
        delay_seconds(0.05);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    }
}

TEST_F(MathTiming, RealDelayIsEndedEarlyByACloseRequest) {
    // The program's check parks the thread on exit; this one just returns.
    register_statement_check(counting_check);
    std::atomic<bool> done{false};
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        // What the exit sequence does on a close request.
        runtime_flags.exit_requested = 1;
        runtime_flags.check_pending = 1;
        done = true;
    });
    auto start = std::chrono::steady_clock::now();
    delay_seconds(30);
    auto waited = std::chrono::steady_clock::now() - start;
    closer.join();
    EXPECT_TRUE(done);
    EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST_F(MathTiming, LimiterKeepsItsCadence) {
    use_fake_clock();
    const double period = 1000.0 / 60;
    // The first call never waits.
    limit_rate(60);
    EXPECT_TRUE(fake.sleeps.empty());
    EXPECT_EQ(math_state.limit_deadline, 1000);
    struct Case {
        double work_ms;          // time the program spent since the last call
        double deadline_after;   // the new deadline, relative to the old one
    };
    const Case cases[] = {
        {5, period},          // early: waits for the period
        {16.5, period},       // just early
        {17, period},         // a little late: absorbed
        {period + 31.5, period},
        {period + 40, -1},    // much too late: the cadence restarts now
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.work_ms);
        double old = math_state.limit_deadline;
        fake.now = old + c.work_ms;
        limit_rate(60);
        double expected = c.deadline_after < 0 ? old + c.work_ms : old + c.deadline_after;
        EXPECT_NEAR(math_state.limit_deadline, expected, 1e-9);
        EXPECT_GE(fake.now, math_state.limit_deadline);
    }
    for (double fps : {0.0, -5.0, 0.01, std::nan("")}) {
        limit_rate(fps);
        EXPECT_EQ(take_error(), 5) << fps;
    }
    // A period of exactly 60 s is allowed.
    math_state.limit_deadline = 0;
    limit_rate(1.0 / 60);
    EXPECT_EQ(take_error(), 0);
}

TEST_F(MathTiming, LimiterRunsSixHundredPassesAtSixtyPerSecondOnTheFakeClock) {
    use_fake_clock();
    limit_rate(60);
    double start = fake.now;
    for (int i = 0; i < 600; ++i) {
        fake.now += 3;  // the program's own work
        limit_rate(60);
    }
    EXPECT_NEAR(fake.now - start, 10000, 1.0);
    // It sleeps, never spins: at most 9 ms at a time.
    for (int ms : fake.sleeps) EXPECT_TRUE(ms >= 1 && ms <= 9) << ms;
}

TEST_F(MathTiming, DisplayRate) {
    struct Case {
        double rate;
        int32_t mode;
        double stored;
        int32_t error;
    };
    const Case cases[] = {
        {500, 2, 200, 0},
        {75, 2, 75, 0},
        {1, 2, 1, 0},
        {0.5, 2, 60, 5},
        {30, 3, 60, 5},
        {30, 1, 60, 0},  // automatic: a flag only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        display_state.display_rate = 60;
        set_display_rate(c.rate, c.mode);
        EXPECT_EQ(display_state.display_rate.load(), c.stored);
        EXPECT_EQ(take_error(), c.error);
    }
    EXPECT_EQ(math_state.auto_refresh, 1);
}

// ---------------------------------------------------------------- derived functions

TEST_F(MathTiming, DerivedFunctions) {
    const double pi = 3.141592653589793;
    struct Case {
        const char* name;
        double (*f)(double);
        double x;
        double expected;  // NAN: error 5 and 0
    };
    const Case cases[] = {
        {"deg->rad", degrees_to_radians, 180, pi},
        {"rad->deg", radians_to_degrees, pi, 180},
        {"deg->grad", degrees_to_gradians, 90, 100},
        {"grad->deg", gradians_to_degrees, 100, 90},
        {"rad->grad", radians_to_gradians, pi, 200},
        {"grad->rad", gradians_to_radians, 200, pi},
        {"asin 1", arc_sine, 1, pi / 2},
        {"asin 0", arc_sine, 0, 0},
        {"asin -0.5", arc_sine, -0.5, -pi / 6},
        {"asin 1.5", arc_sine, 1.5, NAN},
        {"acos 1", arc_cosine, 1, 0},
        {"acos 0", arc_cosine, 0, pi / 2},
        {"acos -1", arc_cosine, -1, pi},
        {"acos -1.5", arc_cosine, -1.5, NAN},
        {"acot 0", arc_cotangent, 0, pi / 2},
        {"acot 1", arc_cotangent, 1, pi / 4},
        {"sech 0", hyperbolic_secant, 0, 1},
        {"sech 89", hyperbolic_secant, 89, NAN},
        {"sech -800", hyperbolic_secant, -800, 0},
        {"csch 1", hyperbolic_cosecant, 1, 2 / (std::exp(1.0) - std::exp(-1.0))},
        {"csch 0", hyperbolic_cosecant, 0, NAN},
        {"csch 88.1", hyperbolic_cosecant, 88.1, NAN},
        {"2e^x-1 0", two_exp_minus_one, 0, 1},
        {"2e^x-1 -ln2", two_exp_minus_one, -std::log(2.0), NAN},
        {"2e^x-1 45", two_exp_minus_one, 45, NAN},
        {"sec 0", secant, 0, 1},
        {"csc pi/2", cosecant, pi / 2, 1},
        {"csc 0", cosecant, 0, NAN},
        {"cot pi/4", cotangent, pi / 4, 1},
        {"cot 0", cotangent, 0, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double y = c.f(c.x);
        if (std::isnan(c.expected)) {
            EXPECT_EQ(y, 0);
            EXPECT_EQ(take_error(), 5);
        } else {
            EXPECT_NEAR(y, c.expected, 1e-12);
            EXPECT_EQ(take_error(), 0);
        }
    }
    EXPECT_DOUBLE_EQ(pi_times(0, false), pi);
    EXPECT_DOUBLE_EQ(pi_times(2, true), 2 * pi);
    // A pending error: every function gives 0.
    runtime_flags.pending_error = 6;
    EXPECT_EQ(pi_times(0, false), 0);
    EXPECT_EQ(secant(0), 0);
    EXPECT_EQ(rnd_next(1, false), 0);
    EXPECT_EQ(runtime_flags.pending_error.load(), 6);
}

}  // namespace
