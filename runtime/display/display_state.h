#pragma once
// What the frame composer, the renderer and the rest of the runtime share about the
// display: the three-slot frame ring and the display flags. Slot states change only by
// compare-and-swap, so a slot in state 2 belongs to the composer alone and a slot in
// state 4 to the renderer alone.

#include <atomic>
#include <cstdint>

enum : int32_t {
    slot_free = 1,
    slot_composing = 2,
    slot_ready = 3,
    slot_shown = 4,
};

struct SoftwareFrame {
    std::atomic<int32_t> state{slot_free};
    std::atomic<int64_t> frame_number{0};
    uint32_t* pixels = nullptr;  // 0xAARRGGBB, row-major, top row first
    int32_t width = 0;
    int32_t height = 0;
    int32_t capacity = 0;        // bytes of pixels; grows, never shrinks
};

struct DisplayState {
    SoftwareFrame frames[3];
    std::atomic<int64_t> next_frame_number{1};
    std::atomic<int64_t> latest_frame_number{0};
    std::atomic<int32_t> blink_counter{0};
    std::atomic<int32_t> text_blink_enabled{1};
    std::atomic<int32_t> auto_display{1};      // 1 automatic, 0 off, -1 switching off
    std::atomic<int32_t> display_update_done{0};
    std::atomic<int32_t> display_pause{0};     // 0 none, 1 requested, 2 acknowledged
    std::atomic<int32_t> previous_frame_valid{0};
    std::atomic<int32_t> frame_refresh_requested{0};
    std::atomic<int32_t> software_layer_position{1};
    std::atomic<int32_t> window_hidden{0};
};
extern DisplayState display_state;

// Step 1 of start-up: every slot free, frame number 0, no pixels, sizes 0.
void frame_ring_reset();
// Tests: the frame ring as above and every counter and flag at its start value.
void display_state_reset();
