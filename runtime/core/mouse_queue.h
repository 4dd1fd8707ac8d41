#pragma once
// The mouse event queues: rings of 65,536 events kept in the records of
// runtime_lists.mouse_queues. The window thread (and the raw-movement watch) append to
// the write queue; the program thread steps through a queue with its read index and
// reads the queue's current or newest event. Writers take mouse_queues.append_lock
// among themselves; the reader takes no lock: an event is written whole before the
// write index moves to it, and every field is read and written atomically.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "runtime/core/runtime_lists.h"

struct MouseEvent {
    int16_t x = 0;  // window client pixels
    int16_t y = 0;
    int32_t buttons = 0;  // mouse_bit_* below
    int16_t movement_x = 0;  // raw relative movement, 0 for other events
    int16_t movement_y = 0;
};
static_assert(sizeof(MouseEvent) == 12, "mouse event record");

// Bits of MouseEvent::buttons.
enum : int32_t {
    mouse_bit_left = 1,
    mouse_bit_middle = 2,
    mouse_bit_right = 4,
    mouse_bit_wheel_away = 8,     // button 4
    mouse_bit_wheel_toward = 16,  // button 5
};

constexpr int32_t mouse_queue_events = 65536;

struct MouseQueues {
    // Held by whoever appends, so that the window thread and the raw-movement watch
    // never write one ring at the same time.
    std::mutex append_lock;
    // The record of runtime_lists.mouse_write_queue, for the writers: the handle table
    // of the record list belongs to the program thread, and records never move.
    std::atomic<MouseQueue*> write_record{nullptr};
};
extern MouseQueues mouse_queues;

// A new queue record's ring: 65,536 zeroed events, last index 65535, read and write
// index 0. False when memory runs out (the record then has no ring).
bool mouse_queue_init(MouseQueue& queue);

// The record of a queue handle with its ring, or null (program thread).
MouseQueue* mouse_queue_get(int64_t handle);

// Makes a queue the one the callbacks append to (program thread).
void mouse_queue_set_write(int64_t handle);

// The index after `index` in the ring.
inline int32_t mouse_queue_next(const MouseQueue& queue, int32_t index) {
    return index >= queue.last_index ? 0 : index + 1;
}

// Appends an event: when the ring is full the oldest unread event is dropped first.
// The caller holds append_lock.
void mouse_queue_append(MouseQueue& queue, const MouseEvent& event);

// The event at an index of the ring.
MouseEvent mouse_queue_event(const MouseQueue& queue, int32_t index);
// The event at the read index (what the program looks at) and at the write index (the
// newest one).
MouseEvent mouse_queue_current(const MouseQueue& queue);
MouseEvent mouse_queue_newest(const MouseQueue& queue);

// Moves the read index to the next unread event: false when there is none.
bool mouse_queue_advance(MouseQueue& queue);

// The newest event of the queue the callbacks append to (the current queue), as the
// mouse-driver interrupt reads it; a zero event before the queues exist.
MouseEvent mouse_current_newest();
