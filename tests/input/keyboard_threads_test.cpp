// The key state under its real threads: key events on one, the lock-key sync on another,
// the program's readers on a third. Run under the sanitizer builds.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "input/keyboard_fixture.h"
#include "runtime/input/key_table.h"

namespace {

using KeyboardThreads = KeyboardFixture;

constexpr uint32_t first_unique_code = 300000;  // codes that only reach the key-hit queue

TEST_F(KeyboardThreads, WritersAndReaderMeetWithoutLosingOrder) {
    std::atomic<bool> stop{false};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);

    // Window thread: letters, F keys and unique codes, with Shift now and then.
    std::thread window([&] {
        uint32_t unique = first_unique_code;
        for (int round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
            if (round % 7 == 0) key_down(key_left_shift);
            tap('a' + round % 26);
            tap(0x3B00 + (round % 10) * 0x100);
            tap(unique++);
            if (round % 7 == 0) key_up(key_left_shift);
        }
        stop = true;
    });

    // Housekeeping thread: the lock keys flip under it.
    std::thread housekeeping([&] {
        for (int pass = 0; !stop; ++pass) {
            {
                std::lock_guard<std::mutex> guard(headless_platform.mutex);
                headless_platform.key_states[int(PlatformKey::caps_lock)] = pass % 3 == 0 ? key_state_toggled : 0;
                headless_platform.key_states[int(PlatformKey::num_lock)] = pass % 5 == 0 ? key_state_toggled : 0;
                headless_platform.key_states[int(PlatformKey::scroll_lock)] = pass % 2 ? key_state_toggled : 0;
            }
            sync_lock_keys();
        }
    });

    // Program thread.
    std::vector<uint32_t> unique_presses;
    int bad_keys = 0;
    int keys_read = 0;
    [[maybe_unused]] int held_seen = 0;
    std::thread program([&] {
        uint32_t mark = temporary_mark();
        while (!stop) {
            held_seen += key_is_down('a') + key_is_down(key_left_shift) + key_is_down(key_caps_lock_on);
            BasicString* s = inkey();
            if (s->length == 1) {
                uint8_t c = s->chars[0];
                bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
                bad_keys += letter ? 0 : 1;
                keys_read++;
            } else if (s->length == 2) {
                uint8_t scan = s->chars[1];
                // F1-F10 plain (0x3B-0x44) or with Shift (0x54-0x5D).
                bool f_key = (scan >= 0x3B && scan <= 0x44) || (scan >= 0x54 && scan <= 0x5D);
                bad_keys += s->chars[0] == 0 && f_key ? 0 : 1;
                keys_read++;
            }
            release_temporaries(mark, 0);
            while (int32_t hit = key_hit()) {
                if (hit >= static_cast<int32_t>(first_unique_code)) unique_presses.push_back(static_cast<uint32_t>(hit));
            }
            scan_code_port_read();
        }
    });

    window.join();
    housekeeping.join();
    program.join();

    EXPECT_EQ(bad_keys, 0);
    EXPECT_GT(keys_read, 0);
    ASSERT_FALSE(unique_presses.empty());
    for (size_t i = 1; i < unique_presses.size(); ++i) {
        ASSERT_LT(unique_presses[i - 1], unique_presses[i]) << "key hits out of order at " << i;
    }

    // Every key the window thread pressed it released; only the lock states remain, and
    // they match the last toggles the sync saw.
    sync_lock_keys();
    std::lock_guard<std::mutex> guard(key_state.held_lock);
    for (uint32_t code : key_state.held_codes) {
        EXPECT_TRUE(code == key_caps_lock_on || code == key_num_lock_on || code == key_scroll_lock_on) << code;
    }
    EXPECT_EQ(key_state.held_codes.size(), key_state.held_key_numbers.size());
}

}  // namespace
