// The mouse event queues under the record lists: the record layout the mouse-driver
// interrupt reads, the ring's wrap and overflow, and a writer thread against a reader
// that takes no lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <thread>

#include "runtime/core/mouse_queue.h"
#include "runtime/core/runtime_lists.h"

namespace {

MouseEvent at(int16_t x, int32_t buttons = 0) {
    MouseEvent e;
    e.x = x;
    e.y = static_cast<int16_t>(-x);
    e.buttons = buttons;
    return e;
}

TEST(MouseQueue, RecordAndEventLayout) {
    EXPECT_EQ(offsetof(MouseQueue, events), 0u);
    EXPECT_EQ(offsetof(MouseQueue, last_index), 8u);
    EXPECT_EQ(offsetof(MouseQueue, read_index), 12u);
    EXPECT_EQ(offsetof(MouseQueue, write_index), 20u);
    EXPECT_EQ(offsetof(MouseQueue, parent), 24u);
    EXPECT_EQ(offsetof(MouseQueue, child), 28u);
    EXPECT_EQ(offsetof(MouseEvent, buttons), 4u);
    EXPECT_EQ(offsetof(MouseEvent, movement_x), 8u);
    EXPECT_EQ(offsetof(MouseEvent, movement_y), 10u);
}

TEST(MouseQueue, StartUpQueueIsTheCurrentAndTheDefault) {
    runtime_lists_create();
    MouseQueue* q = mouse_queue_get(runtime_lists.mouse_read_queue);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(runtime_lists.mouse_write_queue, runtime_lists.mouse_read_queue);
    EXPECT_EQ(mouse_queues.write_record.load(), q);
    EXPECT_EQ(q->last_index, 65535);
    EXPECT_EQ(mouse_queue_get(0), nullptr);
    EXPECT_EQ(mouse_queue_get(99), nullptr);
    {
        std::lock_guard<std::mutex> guard(mouse_queues.append_lock);
        mouse_queue_append(*q, at(7, 5));
    }
    // The interrupt reads the newest event of the current queue, read or not.
    EXPECT_EQ(mouse_current_newest().x, 7);
    EXPECT_EQ(mouse_current_newest().buttons, 5);
    EXPECT_EQ(mouse_queue_current(*q).x, 0);
    EXPECT_TRUE(mouse_queue_advance(*q));
    EXPECT_EQ(mouse_queue_current(*q).y, -7);
    EXPECT_FALSE(mouse_queue_advance(*q));
}

TEST(MouseQueue, TheRingWrapsAndDropsTheOldestUnread) {
    MouseQueue q{};
    ASSERT_TRUE(mouse_queue_init(q));
    for (int i = 1; i <= 65535; ++i) mouse_queue_append(q, at(int16_t(i)));
    EXPECT_EQ(q.write_index, 65535);
    EXPECT_EQ(q.read_index, 0);
    mouse_queue_append(q, at(-1));  // wraps to slot 0 and drops event 1
    EXPECT_EQ(q.write_index, 0);
    EXPECT_EQ(q.read_index, 1);
    ASSERT_TRUE(mouse_queue_advance(q));
    EXPECT_EQ(mouse_queue_current(q).x, 2);
    std::free(q.events);
}

// A writer appends numbered events while the reader steps through them without a lock:
// the reader sees every event whole and in order, and reaches the last one. (The writer
// stays within the ring; past it, dropping events is what the queue is meant to do.)
TEST(MouseQueue, AReaderWithoutALockKeepsUpWithAWriter) {
    MouseQueue q{};
    ASSERT_TRUE(mouse_queue_init(q));
    constexpr int count = 300000;
    std::atomic<int> consumed{0};
    std::thread writer([&q, &consumed] {
        for (int i = 1; i <= count; ++i) {
            while (i - consumed.load() > 60000) std::this_thread::yield();
            std::lock_guard<std::mutex> guard(mouse_queues.append_lock);
            mouse_queue_append(q, at(int16_t(i % 30000), i / 30000));
        }
    });
    int last = 0;
    bool ordered = true;
    while (last < count) {
        if (!mouse_queue_advance(q)) {
            std::this_thread::yield();
            continue;
        }
        MouseEvent e = mouse_queue_current(q);
        int number = e.buttons * 30000 + e.x;
        if (number != last + 1 || e.y != -e.x) ordered = false;
        last = number;
        consumed.store(last);
    }
    writer.join();
    EXPECT_TRUE(ordered);
    EXPECT_FALSE(mouse_queue_advance(q));
    std::free(q.events);
}

}  // namespace
