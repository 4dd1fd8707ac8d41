/*
 * Makes the start-up record lists and the first mouse queue, which becomes both the queue the
 * callbacks append to and the program's default read queue.
 */
#include "runtime/core/runtime_lists.h"

#include "runtime/core/lists.h"
#include "runtime/core/mouse_queue.h"

RuntimeLists runtime_lists;

void runtime_lists_create() {
    runtime_lists.mouse_queues = list_new(sizeof(MouseQueue));
    runtime_lists.special_handles = list_new(16);
    runtime_lists.connections = list_new(40);
    runtime_lists.connection_hosts = list_new(40);

    int64_t queue = list_add(runtime_lists.mouse_queues);
    auto* q = static_cast<MouseQueue*>(list_get(runtime_lists.mouse_queues, queue));
    // A failed ring allocation leaves the record without events, and mouse_queue_get then returns
    // null for it.
    if (q) mouse_queue_init(*q);
    mouse_queue_set_write(queue);
    runtime_lists.mouse_read_queue = queue;
}
