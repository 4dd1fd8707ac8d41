/*
 * Keeps the mouse event rings that live inside the records of runtime_lists.mouse_queues, with
 * writers serialised by mouse_queues.append_lock and a reader that takes no lock. mouse_queue_init
 * gives a new record its ring. mouse_queue_set_write publishes that record's pointer in
 * mouse_queues.write_record, so writers never touch the handle table. mouse_queue_append fills a
 * slot field by field and only then release-stores write_index, so a reader that acquires the
 * index sees the whole event. Both sides move read_index by compare-exchange, because a full ring
 * makes the writer drop the oldest event.
 */
#include "runtime/core/mouse_queue.h"

#include <cstdlib>

#include "runtime/core/lists.h"

MouseQueues mouse_queues;

namespace {

// The record keeps its ring as a byte pointer in the fixed 32-byte layout; this views it as
// MouseEvent slots.
MouseEvent* ring(const MouseQueue& queue) { return reinterpret_cast<MouseEvent*>(queue.events); }

template <typename T>
std::atomic_ref<T> field(T& value) {
    // Wraps a plain field of the shared record in an atomic_ref, so both threads access it
    // atomically without changing the record's layout.
    return std::atomic_ref<T>(value);
}

int32_t load(const int32_t& value, std::memory_order order = std::memory_order_acquire) {
    // atomic_ref needs a non-const reference; a load writes nothing, so the cast only satisfies
    // the type.
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(value)).load(order);
}

}  // namespace

// Read and write index both 0 means empty: mouse_queue_advance treats read == write as no unread
// event. The zeroed slot 0 is then the current event, and at most 65,535 events can be unread.
bool mouse_queue_init(MouseQueue& queue) {
    queue.events = static_cast<uint8_t*>(std::calloc(mouse_queue_events, sizeof(MouseEvent)));
    queue.last_index = mouse_queue_events - 1;
    queue.read_index = 0;
    queue.write_index = 0;
    return queue.events != nullptr;
}

// Null before runtime_lists_create and for a record whose ring could not be allocated, so callers
// need not check events themselves.
MouseQueue* mouse_queue_get(int64_t handle) {
    if (!runtime_lists.mouse_queues) return nullptr;
    auto* queue = static_cast<MouseQueue*>(list_get(runtime_lists.mouse_queues, handle));
    return queue && queue->events ? queue : nullptr;
}

void mouse_queue_set_write(int64_t handle) {
    // Holding append_lock makes the switch fall between appends, so no writer is midway through
    // the old ring when write_record changes. A bad handle stores null, and mouse_current_newest
    // then returns a zero event.
    std::lock_guard<std::mutex> guard(mouse_queues.append_lock);
    runtime_lists.mouse_write_queue = handle;
    mouse_queues.write_record.store(mouse_queue_get(handle));
}

void mouse_queue_append(MouseQueue& queue, const MouseEvent& event) {
    // write_index names the newest written slot, so the new event goes into the one after it.
    // Relaxed is enough because only appenders, serialised by append_lock, change write_index.
    int32_t index = mouse_queue_next(queue, load(queue.write_index, std::memory_order_relaxed));
    // A full ring drops its oldest unread event; the reader may move the read index on
    // at the same moment, in which case there is nothing left to drop.
    int32_t read = load(queue.read_index);
    // Example: with read 5 and write 4, the next slot is 5, the reader's current event, so read
    // moves to 6 before slot 5 is overwritten. If the exchange fails, the reader has already moved
    // on.
    if (index == read) {
        field(queue.read_index).compare_exchange_strong(read, mouse_queue_next(queue, read));
    }
    MouseEvent& slot = ring(queue)[index];
    field(slot.x).store(event.x, std::memory_order_relaxed);
    field(slot.y).store(event.y, std::memory_order_relaxed);
    field(slot.buttons).store(event.buttons, std::memory_order_relaxed);
    field(slot.movement_x).store(event.movement_x, std::memory_order_relaxed);
    field(slot.movement_y).store(event.movement_y, std::memory_order_relaxed);
    // Release pairs with the reader's acquire load: once the reader sees the new index, it also
    // sees all five fields stored above.
    field(queue.write_index).store(index, std::memory_order_release);
}

MouseEvent mouse_queue_event(const MouseQueue& queue, int32_t index) {
    MouseEvent& slot = ring(queue)[index];
    MouseEvent e;
    e.x = field(slot.x).load(std::memory_order_relaxed);
    e.y = field(slot.y).load(std::memory_order_relaxed);
    e.buttons = field(slot.buttons).load(std::memory_order_relaxed);
    e.movement_x = field(slot.movement_x).load(std::memory_order_relaxed);
    e.movement_y = field(slot.movement_y).load(std::memory_order_relaxed);
    return e;
}

MouseEvent mouse_queue_current(const MouseQueue& queue) { return mouse_queue_event(queue, load(queue.read_index)); }

// write_index always names the last slot filled, so this is the newest event even when nothing is
// unread.
MouseEvent mouse_queue_newest(const MouseQueue& queue) { return mouse_queue_event(queue, load(queue.write_index)); }

bool mouse_queue_advance(MouseQueue& queue) {
    // The acquire loads of write_index make the event at the new read index fully written. On
    // failure the weak exchange reloads read, and the loop checks for emptiness again with the new
    // value.
    int32_t read = load(queue.read_index);
    for (;;) {
        if (read == load(queue.write_index)) return false;
        // A writer that drops the oldest event moves the read index too: try again from
        // where it left it.
        if (field(queue.read_index).compare_exchange_weak(read, mouse_queue_next(queue, read))) return true;
    }
}

// Goes through the published record pointer instead of the handle, so callers off the program
// thread never touch the handle table.
MouseEvent mouse_current_newest() {
    MouseQueue* queue = mouse_queues.write_record.load();
    return queue ? mouse_queue_newest(*queue) : MouseEvent{};
}
