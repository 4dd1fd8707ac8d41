/*
 * Tests the core runtime pieces that the rest of the code builds on. It covers handle-based record
 * lists, the bump allocator of the variable store, the pool of memory locks, and the rounding and
 * saturating number conversions, and it checks the elapsed-time clock. Each test builds its own
 * list, and the global store and lock pool are reset at the start of their tests.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <set>
#include <thread>

#include "runtime/core/lists.h"
#include "runtime/platform/time.h"

namespace {

// Handles 1 to 3 are issued in order. Removing 1 and then 3 makes the next two adds return 3 and
// then 1, newest freed first. Handle 1 comes back reading zero despite the 0xAB fill, so a reused
// record starts cleared. Only after the freed handles run out is a new handle, 4, issued.
TEST(StructList, HandlesAreReusedLastRemovedFirstWithZeroedRecords) {
    StructList* list = list_new(16);
    EXPECT_EQ(list_add(list), 1);
    EXPECT_EQ(list_add(list), 2);
    EXPECT_EQ(list_add(list), 3);
    std::memset(list_get(list, 1), 0xAB, 16);
    std::memset(list_get(list, 3), 0xCD, 16);
    // list_remove returns -1 when it frees a live handle and 0 when the handle is already free or
    // was never issued.
    EXPECT_EQ(list_remove(list, 1), -1);
    EXPECT_EQ(list_remove(list, 3), -1);
    EXPECT_EQ(list_remove(list, 3), 0);
    EXPECT_EQ(list_get(list, 3), nullptr);
    EXPECT_EQ(list_add(list), 3);
    EXPECT_EQ(list_add(list), 1);
    auto* record = static_cast<uint8_t*>(list_get(list, 1));
    for (int i = 0; i < 16; ++i) ASSERT_EQ(record[i], 0);
    EXPECT_EQ(list_handle_of(list, record), 1);
    EXPECT_EQ(list_add(list), 4);
    list_delete(list);
}

// Handle 0 and negative handles are never valid, and neither is any handle above the highest one
// issued, which here is 2.
TEST(StructList, LookupsOutsideTheIssuedHandlesAreNull) {
    StructList* list = list_new(8);
    list_add(list);
    EXPECT_EQ(list_get(list, 0), nullptr);
    EXPECT_EQ(list_get(list, -1), nullptr);
    EXPECT_EQ(list_get(list, 2), nullptr);
    EXPECT_EQ(list_remove(list, 0), 0);
    EXPECT_EQ(list_remove(list, 2), 0);
    list_delete(list);
}

// With eight adds, the usable slots grow 1, then 1+3=4, then 4+7=11, so the third real chunk holds
// handles 5 to 8. The index capacity runs 1, 3, 7, 15, each step being twice the last plus one.
TEST(StructList, ChunksAndIndexGrowAsDesigned) {
    StructList* list = list_new(4);
    std::vector<int64_t> index_capacities;
    for (int i = 0; i < 8; ++i) {
        list_add(list);
        if (index_capacities.empty() || index_capacities.back() != list->index_capacity) {
            index_capacities.push_back(list->index_capacity);
        }
    }
    // Chunk 0 is the placeholder; then chunks of 1, 3 and 7 usable slots.
    EXPECT_EQ(list->chunk_count, 4u);
    EXPECT_EQ(list->chunk_capacity, 7);
    EXPECT_EQ(index_capacities, (std::vector<int64_t>{1, 3, 7, 15}));
    // Records never move: every handle still finds a distinct record.
    std::set<void*> records;
    for (int64_t h = 1; h <= 8; ++h) records.insert(list_get(list, h));
    EXPECT_EQ(records.size(), 8u);
    list_delete(list);
}

// Each thread adds, writes into and removes only its own handle 2000 times. The locked list must
// serialise these calls, so no handle is ever 0 or null.
TEST(StructList, LockedListServesTwoThreads) {
    StructList* list = list_new_locked(24);
    auto worker = [list] {
        for (int round = 0; round < 2000; ++round) {
            int64_t h = list_add(list);
            ASSERT_GT(h, 0);
            auto* r = static_cast<int64_t*>(list_get(list, h));
            ASSERT_NE(r, nullptr);
            r[0] = h;
            ASSERT_EQ(list_remove(list, h), -1);
        }
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    list_delete(list);
}

TEST(VariableStore, AllocationsAreRoundedAndGrowIntoANewBlock) {
    store_init();
    uint8_t* first = static_cast<uint8_t*>(store_alloc(2));
    uint8_t* second = static_cast<uint8_t*>(store_alloc(8));
    // A 2-byte request still advances the position by 8.
    EXPECT_EQ(second - first, 8);
    // An allocation that would end exactly at the block end starts a new block of its
    // size plus twice the old block.
    uint64_t rest = static_cast<uint64_t>(variable_store.block_end - variable_store.position);
    // The request takes every byte left in the block, and the test shows this starts a new block
    // rather than filling the old one. The new block is rest + 2 × 1048576 bytes long, twice a
    // first block of 1048576.
    uint8_t* big = static_cast<uint8_t*>(store_alloc(rest));
    EXPECT_EQ(big, variable_store.block_start);
    EXPECT_EQ(static_cast<uint64_t>(variable_store.block_end - variable_store.block_start), rest + 2 * 1048576);
    EXPECT_EQ(variable_store.position, big + rest);
}

TEST(LockPool, IdsStartAtTheFirstIdAndReleasedRecordsAreReused) {
    lock_pool_reset();
    MemoryLock* a = lock_take();
    // Ids count up from 0x40000000 with each take. Releasing a lock zeroes its id but does not
    // rewind the counter, so reusing record a gives it the next id, 0x40000002.
    EXPECT_EQ(a->id, 0x40000000u);
    MemoryLock* b = lock_take();
    EXPECT_EQ(b->id, 0x40000001u);
    a->kind = 1;
    a->data = std::malloc(10);
    lock_release(a);
    EXPECT_EQ(a->id, 0u);
    MemoryLock* c = lock_take();
    EXPECT_EQ(c, a);
    EXPECT_EQ(c->id, 0x40000002u);
    // Past a block of 10,000 a new block is taken.
    for (int i = 0; i < 10001; ++i) ASSERT_NE(lock_take(), nullptr);
    lock_pool_reset();
}

TEST(Numbers, RoundingIsToNearestEven) {
    struct Case {
        double in;
        int32_t out;
    };
    // Halfway values go to the even integer: 2.5 gives 2, 3.5 gives 4, and -0.5 gives 0.
    const Case cases[] = {{2.5, 2}, {3.5, 4}, {-2.5, -2}, {-0.5, 0}, {1.49, 1}, {-1.51, -2}};
    for (const Case& c : cases) EXPECT_EQ(round_to_int(c.in), c.out) << c.in;
    EXPECT_EQ(long_double_to_uint64(2.5L), 2u);
    EXPECT_EQ(long_double_to_uint64(9223372036854775807.0L), 9223372036854775807u);
    EXPECT_EQ(long_double_to_uint64(18446744073709551615.0L), 18446744073709551615u);
    EXPECT_EQ(long_double_to_uint64(9223372036854775810.5L), 9223372036854775810u);
}

TEST(Numbers, ConversionsAreDefinedForEveryValue) {
    // Beyond the integer range the result is the nearest end of it; NaN gives 0.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::pair<double, int32_t> to_int[] = {
        {2147483647.0, INT32_MAX}, {2147483647.4, INT32_MAX}, {2147483647.5, INT32_MAX}, {1e10, INT32_MAX},
        {inf, INT32_MAX},          {-2147483648.0, INT32_MIN}, {-2147483648.5, INT32_MIN}, {-1e300, INT32_MIN},
        {-inf, INT32_MIN},         {nan, 0},
    };
    for (const auto& [in, out] : to_int) EXPECT_EQ(round_to_int(in), out) << in;
    const long double two_63 = 9223372036854775808.0L;
    const std::pair<long double, uint64_t> to_uint64[] = {
        {-1.0L, UINT64_MAX},                  // below 2^63 the bits of the signed value
        {-two_63, uint64_t{1} << 63},         {-two_63 - 1, uint64_t{1} << 63},
        {-1e30L, uint64_t{1} << 63},          {18446744073709551615.0L, UINT64_MAX},
        {18446744073709551616.0L, UINT64_MAX}, {1e30L, UINT64_MAX},
        {std::numeric_limits<long double>::infinity(), UINT64_MAX},
        {std::numeric_limits<long double>::quiet_NaN(), 0},
    };
    for (const auto& [in, out] : to_uint64) EXPECT_EQ(long_double_to_uint64(in), out) << double(in);
}

TEST(Numbers, ElapsedMillisecondsFollowWallTime) {
    int64_t start = elapsed_ms();
    platform_sleep_ms(50);
    int64_t passed = elapsed_ms() - start;
    // The lower bound allows 1 ms of rounding, and the upper bound leaves room for a slow
    // scheduler.
    EXPECT_GE(passed, 49);
    EXPECT_LT(passed, 500);
}

}  // namespace
