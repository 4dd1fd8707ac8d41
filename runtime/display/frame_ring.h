#pragma once
// The two sides of the frame ring. Every state change is a compare-and-swap, so the
// composer's claim and the renderer's choice can run at the same time without either
// taking a slot the other holds: state 2 belongs to the composer alone, state 4 to the
// renderer alone. The renderer also parks a ready slot in state 4 for the moment it
// needs to read its frame number without the composer recycling it underneath.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "runtime/core/display_state.h"

enum : int32_t {
    slot_free = 1,
    slot_composing = 2,
    slot_ready = 3,
    slot_shown = 4,
};

// One slot of the ring. A page of at most 256 colours (text, indexed pixels) is kept as
// one palette index a pixel, a quarter of the memory of a 32-bit frame; the renderer
// looks its colours up as it uploads.
struct SoftwareFrame {
    std::atomic<int32_t> state{slot_free};
    std::atomic<int64_t> frame_number{0};
    // Row-major, top row first: 0xAARRGGBB values when bytes_per_pixel is 4, indices into
    // `palette` when it is 1.
    uint8_t* data = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytes_per_pixel = 4;
    int32_t capacity = 0;  // bytes of data; grows, never shrinks
    uint32_t palette[256] = {};
};

// The 0xAARRGGBB colour of pixel `index` (row-major) of a frame.
inline uint32_t frame_colour(const SoftwareFrame& frame, size_t index) {
    if (frame.bytes_per_pixel == 1) return frame.palette[frame.data[index]];
    return reinterpret_cast<const uint32_t*>(frame.data)[index];
}
// `rows` rows from row `first` as 0xAARRGGBB values, width values a row, into `out`.
void frame_rows_as_colours(const SoftwareFrame& frame, int32_t first, int32_t rows, uint32_t* out);

struct FrameRing {
    SoftwareFrame frames[3];
    // The slot holding the newest frame the composer published, and that frame's number;
    // -1 when there is none. The composer's own record: nobody else reads or writes it.
    int32_t latest_slot = -1;
    int64_t latest_number = 0;
};
extern FrameRing frame_ring;

// Start-up: every slot free, frame number 0, no pixels, sizes 0.
void frame_ring_reset();

// ---------------------------------------------------------------- composer side

// Claims a slot for a new frame: the free slot with the highest index, else the ready
// slot with the smallest frame number. The slot is then in state 2 and carries the next
// frame number. -1 when no slot can be had. While the renderer holds two slots (the
// frame it shows and the one it compares it with) the claim can be the newest frame
// itself, not yet shown: its picture is then still in the slot (see latest_frame_slot).
int claim_frame_slot();
// A frame was produced in the claimed slot: state 3, and it becomes the latest frame.
void publish_frame(int slot);
// Nothing was produced, and nothing written into the slot: it goes back to free; its
// number still counts as the latest composition attempt. A slot that held the newest
// frame goes back to ready with that frame's number instead, so its picture still
// reaches the window.
void release_frame_slot(int slot);
// The slot holding the newest frame published, the picture the composer's saved state
// describes: the claimed slot itself when the claim took that frame; -1 when there is
// none.
int latest_frame_slot();
// Makes the slot's buffer hold width x height pixels of 4 or 1 bytes (contents not kept
// when it grows) and sets the size and format; false when the memory cannot be had.
bool frame_make_room(SoftwareFrame& frame, int32_t width, int32_t height, int32_t bytes_per_pixel = 4);

// ---------------------------------------------------------------- renderer side

struct FrameChoice {
    int slot = -1;              // the slot now shown (state 4), -1 when none
    int64_t frame_number = 0;
    bool newly_taken = false;   // it was ready and has just been taken for showing
    int previous = -1;          // the slot shown before it, still held in state 4; -1 when none
};
// The frame a render shows: the newest ready frame newer than the shown one is taken
// for showing and every older shown or ready slot is freed; otherwise the shown slot
// stays.
FrameChoice take_newest_frame();
// The same in two halves, for a renderer that compares the new frame with the picture
// it shows and so keeps no copy of that picture: the newest frame is taken and the one
// shown before stays held (choice.previous) until let_go_of_previous_frame frees it and
// every older ready slot. Two slots are held meanwhile, the composer has the third.
FrameChoice hold_newest_frame();
void let_go_of_previous_frame(FrameChoice& choice);
