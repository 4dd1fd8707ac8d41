#include "runtime/display/frame_ring.h"

#include <cstdlib>

FrameRing frame_ring;

void frame_ring_reset() {
    for (SoftwareFrame& f : frame_ring.frames) {
        f.state.store(slot_free);
        f.frame_number.store(0);
        std::free(f.pixels);
        f.pixels = nullptr;
        f.width = f.height = f.capacity = 0;
    }
}

#include <cstdlib>
#include <limits>

namespace {

SoftwareFrame* slots() { return frame_ring.frames; }

constexpr int slot_count = 3;

}  // namespace

int claim_frame_slot() {
    // A failed compare-and-swap means the renderer moved that slot on between the scan
    // and the claim; the scan is simply repeated. The renderer changes a slot at most a
    // few times per render, so this ends quickly.
    for (int tries = 0; tries < 1000; ++tries) {
        int choice = -1;
        int32_t seen = 0;
        int64_t oldest = std::numeric_limits<int64_t>::max();
        for (int i = 0; i < slot_count; ++i) {
            if (slots()[i].state.load(std::memory_order_acquire) != slot_ready) continue;
            int64_t number = slots()[i].frame_number.load(std::memory_order_relaxed);
            if (number < oldest) {
                oldest = number;
                choice = i;
                seen = slot_ready;
            }
        }
        for (int i = 0; i < slot_count; ++i) {
            if (slots()[i].state.load(std::memory_order_acquire) == slot_free) {
                choice = i;
                seen = slot_free;
            }
        }
        if (choice < 0) return -1;
        if (slots()[choice].state.compare_exchange_strong(seen, slot_composing, std::memory_order_acq_rel)) {
            int64_t number = display_state.next_frame_number.fetch_add(1, std::memory_order_relaxed);
            slots()[choice].frame_number.store(number, std::memory_order_relaxed);
            return choice;
        }
    }
    return -1;
}

void publish_frame(int slot) {
    SoftwareFrame& f = slots()[slot];
    display_state.latest_frame_number.store(f.frame_number.load(std::memory_order_relaxed),
                                            std::memory_order_relaxed);
    f.state.store(slot_ready, std::memory_order_release);
}

void release_frame_slot(int slot) {
    SoftwareFrame& f = slots()[slot];
    if (f.state.load(std::memory_order_relaxed) != slot_composing) return;
    display_state.latest_frame_number.store(f.frame_number.load(std::memory_order_relaxed),
                                            std::memory_order_relaxed);
    f.state.store(slot_free, std::memory_order_release);
}

int newest_previous_frame(int except) {
    int newest = -1;
    int64_t best = 0;
    for (int i = 0; i < slot_count; ++i) {
        if (i == except) continue;
        int32_t state = slots()[i].state.load(std::memory_order_acquire);
        if (state != slot_ready && state != slot_shown) continue;
        int64_t number = slots()[i].frame_number.load(std::memory_order_relaxed);
        if (number > best) {
            best = number;
            newest = i;
        }
    }
    return newest;
}

bool frame_make_room(SoftwareFrame& frame, int32_t width, int32_t height) {
    int64_t bytes = int64_t{width} * height * 4;
    if (width < 0 || height < 0 || bytes > std::numeric_limits<int32_t>::max()) return false;
    if (bytes > frame.capacity) {
        std::free(frame.pixels);
        frame.pixels = static_cast<uint32_t*>(std::malloc(static_cast<size_t>(bytes)));
        frame.capacity = frame.pixels ? static_cast<int32_t>(bytes) : 0;
        if (!frame.pixels) return false;
    }
    frame.width = width;
    frame.height = height;
    return true;
}

FrameChoice take_newest_frame() {
    FrameChoice shown;
    for (int i = 0; i < slot_count; ++i) {
        if (slots()[i].state.load(std::memory_order_acquire) == slot_shown) {
            shown.slot = i;
            shown.frame_number = slots()[i].frame_number.load(std::memory_order_relaxed);
        }
    }
    for (;;) {
        int candidate = -1;
        int64_t best = shown.frame_number;
        for (int i = 0; i < slot_count; ++i) {
            if (slots()[i].state.load(std::memory_order_acquire) != slot_ready) continue;
            int64_t number = slots()[i].frame_number.load(std::memory_order_relaxed);
            if (number > best) {
                best = number;
                candidate = i;
            }
        }
        if (candidate < 0) return shown;
        int32_t expected = slot_ready;
        if (!slots()[candidate].state.compare_exchange_strong(expected, slot_shown, std::memory_order_acq_rel)) {
            continue;  // the composer recycled it: choose again
        }
        // In state 4 the number can no longer change. The composer may have recycled
        // and republished the slot between the scan and the swap, but then only with a
        // larger number.
        int64_t number = slots()[candidate].frame_number.load(std::memory_order_relaxed);
        // The old shown slot is freed first: at most two slots are ever in state 4 at
        // once, so a composer claiming meanwhile always finds one it may take.
        if (shown.slot >= 0) slots()[shown.slot].state.store(slot_free, std::memory_order_release);
        for (int i = 0; i < slot_count; ++i) {
            if (i == candidate || i == shown.slot) continue;
            SoftwareFrame& f = slots()[i];
            // Park a ready slot in state 4 before reading its number, so a recycle by
            // the composer cannot slip in between the test and the freeing.
            int32_t ready = slot_ready;
            if (!f.state.compare_exchange_strong(ready, slot_shown, std::memory_order_acq_rel)) continue;
            bool older = f.frame_number.load(std::memory_order_relaxed) < number;
            f.state.store(older ? slot_free : slot_ready, std::memory_order_release);
        }
        return FrameChoice{candidate, number, true};
    }
}
