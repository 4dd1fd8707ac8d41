// The lock keys by the numbers programs name them with: each number reaches its own
// key, and a number that names none is error 5 without touching any key.

#include <gtest/gtest.h>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/language/lock_keys.h"
#include "runtime/platform/headless.h"

namespace {

class LockKeys : public testing::Test {
protected:
    void SetUp() override {
        runtime_flags_reset();
        platform_use_headless(true);
    }
    void TearDown() override { platform_use_headless(false); }
    static void set_toggle(PlatformKey key, bool on) {
        std::lock_guard<std::mutex> hold(headless_platform.mutex);
        headless_platform.key_states[static_cast<int>(key)] = on ? key_state_toggled : 0;
    }
};

TEST_F(LockKeys, EachNumberReadsItsOwnLock) {
    set_toggle(PlatformKey::num_lock, true);
    EXPECT_EQ(lock_key_query(1), 0);
    EXPECT_EQ(lock_key_query(2), -1);
    EXPECT_EQ(lock_key_query(3), 0);
    EXPECT_EQ(runtime_flags.pending_error.load(), 0);
}

TEST_F(LockKeys, SwitchingActsOnlyWhenTheStateDiffers) {
    set_toggle(PlatformKey::caps_lock, true);
    lock_key_switch(1, 1);  // on already
    EXPECT_EQ(headless_platform.lock_toggles, 0);
    lock_key_switch(1, 2);
    lock_key_switch(3, 0);  // toggles whatever the state
    EXPECT_EQ(headless_platform.lock_toggles, 2);
}

TEST_F(LockKeys, AnotherNumberIsErrorFive) {
    lock_key_switch(4, 1);
    EXPECT_EQ(runtime_flags.pending_error.load(), error_number(ErrorCode::illegal_function_call));
    EXPECT_EQ(headless_platform.lock_toggles, 0);
    runtime_flags_reset();
    EXPECT_EQ(lock_key_query(0), 0);
    EXPECT_EQ(runtime_flags.pending_error.load(), error_number(ErrorCode::illegal_function_call));
}

}  // namespace
