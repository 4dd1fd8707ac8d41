// The frame ring under load: a composer thread and a renderer thread claim, publish,
// take and free slots as fast as they can. Neither may ever work on a slot the other
// holds, frames are shown in increasing order, nothing stalls, and the last frame
// published is never lost.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <utility>

#include "runtime/core/display_state.h"
#include "runtime/display/frame_ring.h"

namespace {

constexpr int32_t frame_side = 32;

TEST(FrameRing, ComposerAndRendererNeverShareASlot) {
    display_state_reset();
    frame_ring_reset();
    std::atomic<bool> stop{false};
    std::atomic<int64_t> composer_faults{0}, renderer_faults{0}, claim_failures{0}, order_faults{0};
    std::atomic<int64_t> produced{0}, recycled_unseen{0}, shown{0};
    int64_t last_published = 0;  // the composer's, read after it ended

    std::thread composer([&] {
        std::mt19937 random(1);
        while (!stop.load()) {
            int slot = claim_frame_slot();
            if (slot < 0) {
                ++claim_failures;
                continue;
            }
            if (random() % 5 == 0) {
                release_frame_slot(slot);  // nothing changed this time, nothing written
                continue;
            }
            SoftwareFrame& f = frame_ring.frames[slot];
            if (!frame_make_room(f, frame_side, frame_side)) break;
            const uint32_t number = uint32_t(f.frame_number.load());
            uint32_t* pixels = reinterpret_cast<uint32_t*>(f.data);
            for (int i = 0; i < frame_side * frame_side; ++i) {
                pixels[i] = number;
                if (i % 256 == 0 && f.state.load() != slot_composing) ++composer_faults;
            }
            if (random() % 4 == 0) std::this_thread::yield();
            if (f.state.load() != slot_composing) ++composer_faults;
            publish_frame(slot);
            last_published = number;
            ++produced;
        }
    });

    std::thread renderer([&] {
        std::mt19937 random(2);
        int64_t last_shown = 0;
        while (!stop.load()) {
            // Every other frame is taken as the window's render takes it, the frame shown
            // before staying held while the new one is compared with it.
            FrameChoice c = shown % 2 ? hold_newest_frame() : take_newest_frame();
            if (c.slot < 0 || !c.newly_taken) {
                std::this_thread::yield();
                continue;
            }
            ++shown;
            if (c.frame_number <= last_shown) ++order_faults;
            recycled_unseen += c.frame_number - last_shown - 1;
            const int64_t previous_number = last_shown;
            last_shown = c.frame_number;
            // Read the shown frame (and a held previous one) for a while, as an upload
            // would: the composer must neither claim those slots nor write into them.
            for (int pass = 0; pass < 2; ++pass) {
                for (auto [slot, number] : {std::pair{c.slot, c.frame_number}, std::pair{c.previous, previous_number}}) {
                    if (slot < 0) continue;
                    const SoftwareFrame& f = frame_ring.frames[slot];
                    for (int i = 0; i < frame_side * frame_side; ++i) {
                        if (frame_colour(f, size_t(i)) != uint32_t(number)) {
                            ++renderer_faults;
                            break;
                        }
                    }
                    if (f.state.load() != slot_shown) ++renderer_faults;
                }
                if (random() % 3 == 0) std::this_thread::yield();
            }
            let_go_of_previous_frame(c);
        }
    });

    std::this_thread::sleep_for(std::chrono::seconds(3));
    stop = true;
    composer.join();
    renderer.join();

    EXPECT_EQ(composer_faults.load(), 0);
    EXPECT_EQ(renderer_faults.load(), 0);
    EXPECT_EQ(order_faults.load(), 0);
    EXPECT_EQ(claim_failures.load(), 0);
    // The last frame published still reaches the window, whatever the composer's last
    // claim took.
    EXPECT_EQ(take_newest_frame().frame_number, last_published);
    EXPECT_GT(shown.load(), 100);
    EXPECT_GT(produced.load(), shown.load() / 2);
    // At most one slot is shown once the dust settles.
    int shown_slots = 0;
    for (const SoftwareFrame& f : frame_ring.frames) shown_slots += f.state.load() == slot_shown;
    EXPECT_LE(shown_slots, 1);
    RecordProperty("frames_shown", std::to_string(shown.load()));
    RecordProperty("frames_recycled_unseen", std::to_string(recycled_unseen.load()));
    display_state_reset();
    frame_ring_reset();
}

}  // namespace
