#pragma once
// A clean start-up screen for every test, and the pending error read and cleared.

#include <gtest/gtest.h>

#include "runtime/core/flags.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/image.h"

class ScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_use_headless(true);
        screen_reset_for_tests();
    }
    void TearDown() override { runtime_flags.pending_error.store(0); }

    // The pending error code (0 for none), cleared for the next case.
    static int32_t take_error() {
        runtime_flags.check_pending.store(0);
        return runtime_flags.pending_error.exchange(0);
    }
    static ImageRecord& page(int32_t number) { return image_record(ensure_page(number)); }
    static ImageRecord& dest() { return *image_table.dest_record; }
};
