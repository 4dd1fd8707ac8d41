#pragma once
// The record lists made at start-up for the subsystems that keep their records in
// StructLists: mouse event queues, special file handles and network connections. The
// renderer makes its own lists of hardware images and queued drawing commands.

#include <cstdint>

struct StructList;

struct RuntimeLists {
    StructList* mouse_queues = nullptr;       // 32-byte queue records
    StructList* special_handles = nullptr;    // 16-byte records
    StructList* connections = nullptr;        // 40-byte records
    StructList* connection_hosts = nullptr;   // 40-byte records
    // Handles, changed and read on the program thread (the callbacks append through
    // mouse_queues.write_record, runtime/core/mouse_queue.h).
    int64_t mouse_write_queue = 0;            // where the mouse callbacks append
    int64_t mouse_read_queue = 0;             // the program's default queue
};
extern RuntimeLists runtime_lists;

// Creates the lists and the first mouse queue with its 65,536 event slots (start-up).
void runtime_lists_create();

// A mouse event queue record: a ring of 65,536 events of 12 bytes (MouseEvent,
// runtime/core/mouse_queue.h). The mouse-driver interrupt reads this layout directly.
struct MouseQueue {
    uint8_t* events;
    int32_t last_index;
    int32_t read_index;
    int32_t unused;
    int32_t write_index;
    int32_t parent;
    int32_t child;
};
static_assert(sizeof(MouseQueue) == 32, "mouse queue record");
