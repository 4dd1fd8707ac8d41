#pragma once
// The two sides of the frame ring. Every state change is a compare-and-swap, so the
// composer's claim and the renderer's choice can run at the same time without either
// taking a slot the other holds: state 2 belongs to the composer alone, state 4 to the
// renderer alone. The renderer also parks a ready slot in state 4 for the moment it
// needs to read its frame number without the composer recycling it underneath.

#include <atomic>
#include <cstdint>

#include "runtime/core/display_state.h"

enum : int32_t {
    slot_free = 1,
    slot_composing = 2,
    slot_ready = 3,
    slot_shown = 4,
};

// One slot of the ring.
struct SoftwareFrame {
    std::atomic<int32_t> state{slot_free};
    std::atomic<int64_t> frame_number{0};
    uint32_t* pixels = nullptr;  // 0xAARRGGBB, row-major, top row first
    int32_t width = 0;
    int32_t height = 0;
    int32_t capacity = 0;        // bytes of pixels; grows, never shrinks
};

struct FrameRing {
    SoftwareFrame frames[3];
};
extern FrameRing frame_ring;

// Start-up: every slot free, frame number 0, no pixels, sizes 0.
void frame_ring_reset();

// ---------------------------------------------------------------- composer side

// Claims a slot for a new frame: the free slot with the highest index, else the ready
// slot with the smallest frame number. The slot is then in state 2 and carries the next
// frame number. -1 when no slot can be had.
int claim_frame_slot();
// A frame was produced in the claimed slot: state 3, and it becomes the latest frame.
void publish_frame(int slot);
// Nothing was produced: the slot goes back to free; its number still counts as the
// latest composition attempt.
void release_frame_slot(int slot);
// The slot in state 3 or 4 with the largest frame number (never the slot `except`),
// -1 when there is none.
int newest_previous_frame(int except);
// Makes the slot's buffer hold width x height pixels (contents not kept when it grows)
// and sets the size; false when the memory cannot be had.
bool frame_make_room(SoftwareFrame& frame, int32_t width, int32_t height);

// ---------------------------------------------------------------- renderer side

struct FrameChoice {
    int slot = -1;              // the slot now shown (state 4), -1 when none
    int64_t frame_number = 0;
    bool newly_taken = false;   // it was ready and has just been taken for showing
};
// The frame a render shows: the newest ready frame newer than the shown one is taken
// for showing and every older shown or ready slot is freed; otherwise the shown slot
// stays.
FrameChoice take_newest_frame();
