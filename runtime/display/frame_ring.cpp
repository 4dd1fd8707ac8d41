#include "runtime/display/frame_ring.h"

#include <cstdlib>
#include <cstring>

FrameRing frame_ring;

void frame_ring_reset() {
    for (SoftwareFrame& f : frame_ring.frames) {
        f.state.store(slot_free);
        f.frame_number.store(0);
        std::free(f.data);
        f.data = nullptr;
        f.width = f.height = f.capacity = 0;
        f.bytes_per_pixel = 4;
    }
    frame_ring.latest_slot = -1;
    frame_ring.latest_number = 0;
}

#include <cstdlib>
#include <limits>

namespace {

SoftwareFrame* slots() { return frame_ring.frames; }

constexpr int slot_count = 3;

}  // namespace

int claim_frame_slot() {
    // The renderer never holds more than two slots at once, so the third is always free
    // or ready; but it parks a ready slot in state 4 for a moment to read its number,
    // one slot after the other, so a scan can pass each ready slot just while it is
    // parked and find nothing. Such a scan, and a compare-and-swap that fails because
    // the renderer moved the slot on between the scan and the claim, are simply
    // repeated: the renderer changes a slot at most a few times per render.
    for (int tries = 0; tries < 1000; ++tries) {
        int free_slot = -1;
        int oldest_ready = -1;
        int64_t oldest = std::numeric_limits<int64_t>::max();
        for (int i = 0; i < slot_count; ++i) {
            const int32_t state = slots()[i].state.load(std::memory_order_acquire);
            if (state == slot_free) {
                free_slot = i;
            } else if (state == slot_ready) {
                int64_t number = slots()[i].frame_number.load(std::memory_order_relaxed);
                if (number < oldest) {
                    oldest = number;
                    oldest_ready = i;
                }
            }
        }
        const int choice = free_slot >= 0 ? free_slot : oldest_ready;
        if (choice < 0) continue;
        int32_t seen = free_slot >= 0 ? slot_free : slot_ready;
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
    const int64_t number = f.frame_number.load(std::memory_order_relaxed);
    frame_ring.latest_slot = slot;
    frame_ring.latest_number = number;
    display_state.latest_frame_number.store(number, std::memory_order_relaxed);
    f.state.store(slot_ready, std::memory_order_release);
}

void release_frame_slot(int slot) {
    SoftwareFrame& f = slots()[slot];
    if (f.state.load(std::memory_order_relaxed) != slot_composing) return;
    display_state.latest_frame_number.store(f.frame_number.load(std::memory_order_relaxed),
                                            std::memory_order_relaxed);
    if (slot == frame_ring.latest_slot && f.data) {
        // The claim took the newest frame while the renderer held the other two slots.
        // Freeing it would lose a picture the window has not shown yet; it stays ready
        // under its own number, which the renderer may already have read.
        f.frame_number.store(frame_ring.latest_number, std::memory_order_relaxed);
        f.state.store(slot_ready, std::memory_order_release);
        return;
    }
    if (slot == frame_ring.latest_slot) {
        // Its buffer went when the composer failed to enlarge it: the next frame is
        // drawn whole.
        frame_ring.latest_slot = -1;
        display_state.previous_frame_valid.store(0, std::memory_order_relaxed);
    }
    f.state.store(slot_free, std::memory_order_release);
}

int latest_frame_slot() { return frame_ring.latest_slot; }

bool frame_make_room(SoftwareFrame& frame, int32_t width, int32_t height, int32_t bytes_per_pixel) {
    int64_t bytes = int64_t{width} * height * bytes_per_pixel;
    if (width < 0 || height < 0 || bytes > std::numeric_limits<int32_t>::max()) return false;
    if (bytes > frame.capacity) {
        std::free(frame.data);
        frame.data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes)));
        frame.capacity = frame.data ? static_cast<int32_t>(bytes) : 0;
        if (!frame.data) return false;
    }
    frame.width = width;
    frame.height = height;
    frame.bytes_per_pixel = bytes_per_pixel;
    return true;
}

void frame_rows_as_colours(const SoftwareFrame& frame, int32_t first, int32_t rows, uint32_t* out) {
    const size_t start = size_t(first) * frame.width;
    const size_t count = size_t(rows) * frame.width;
    if (frame.bytes_per_pixel != 1) {
        std::memcpy(out, frame.data + start * 4, count * 4);
        return;
    }
    const uint8_t* in = frame.data + start;
    for (size_t i = 0; i < count; ++i) out[i] = frame.palette[in[i]];
}

FrameChoice hold_newest_frame() {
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
        return FrameChoice{candidate, number, true, shown.slot};
    }
}

void let_go_of_previous_frame(FrameChoice& choice) {
    if (!choice.newly_taken) return;
    // The old shown slot is freed first: at most two slots are ever in state 4 at once,
    // so a composer claiming meanwhile always finds one it may take.
    if (choice.previous >= 0) slots()[choice.previous].state.store(slot_free, std::memory_order_release);
    choice.previous = -1;
    for (int i = 0; i < slot_count; ++i) {
        if (i == choice.slot) continue;
        SoftwareFrame& f = slots()[i];
        // Park a ready slot in state 4 before reading its number, so a recycle by the
        // composer cannot slip in between the test and the freeing.
        int32_t ready = slot_ready;
        if (!f.state.compare_exchange_strong(ready, slot_shown, std::memory_order_acq_rel)) continue;
        bool older = f.frame_number.load(std::memory_order_relaxed) < choice.frame_number;
        f.state.store(older ? slot_free : slot_ready, std::memory_order_release);
    }
}

FrameChoice take_newest_frame() {
    FrameChoice choice = hold_newest_frame();
    let_go_of_previous_frame(choice);
    return choice;
}
