#pragma once
// A clean keyboard for each test: headless key states, empty buffers, the start-up key
// traps, windowed display. Helpers read the buffers as the program thread would.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/display_state.h"
#include "runtime/input/keyboard.h"
#include "runtime/core/flags.h"
#include "runtime/core/traps.h"
#include "runtime/platform/headless.h"
#include "runtime/strings/basic_string.h"

class KeyboardFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform_use_headless(true);
        runtime_flags_reset();
        string_store_reset();
        key_state_reset();
        traps_reset();
        seed_key_traps();
        display_state.frame_refresh_requested = 0;
        mark_ = temporary_mark();
    }
    void TearDown() override {
        release_temporaries(mark_, 0);
        platform_use_headless(false);
    }

    static void tap(uint32_t code) {
        key_down(code);
        key_up(code);
    }

    // Every key waiting in the PC keyboard buffer, as inkey returns them.
    std::string all_keys() {
        std::string keys;
        for (;;) {
            BasicString* s = inkey();
            if (s->length == 0) break;
            keys.append(reinterpret_cast<const char*>(s->chars), static_cast<size_t>(s->length));
        }
        release_temporaries(mark_, 0);
        return keys;
    }

    // Every entry waiting in the key-hit queue.
    static std::vector<int32_t> key_hits() {
        std::vector<int32_t> hits;
        while (int32_t hit = key_hit()) hits.push_back(hit);
        return hits;
    }

private:
    uint32_t mark_ = 0;
};
