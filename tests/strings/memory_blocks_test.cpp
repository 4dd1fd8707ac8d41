// Memory blocks: every error with the smallest case that raises it, fills with patterns,
// overlapping copies, and blocks going stale when freed.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/core/flags.h"
#include "runtime/core/lists.h"
#include "runtime/strings/memory_blocks.h"

namespace {

class MemoryBlocks : public ::testing::Test {
protected:
    void SetUp() override { runtime_flags_reset(); }
    // memory_blocks_reset runs after every test so the blocks and locks one test leaves don't
    // reach the next.
    void TearDown() override {
        runtime_flags_reset();
        memory_blocks_reset();
    }
    // exchange reads and clears the error in one step, and clearing check_pending as well means
    // the next case starts as if no error had been raised.
    static int32_t take_error() {
        int32_t e = runtime_flags.pending_error.exchange(0);
        runtime_flags.check_pending = 0;
        return e;
    }
    // Every mem_ function takes addresses as uint64_t, so at turns a vector's data pointer plus i
    // into that form.
    static uint64_t at(const std::vector<uint8_t>& v, size_t i = 0) { return reinterpret_cast<uint64_t>(v.data() + i); }
};

TEST_F(MemoryBlocks, MadeOverAnAddressAFreshBufferOrParts) {
    std::vector<uint8_t> bytes(100);
    // mem_of_address wraps memory it does not own, with a range lock. mem_exists answers -1 for a
    // live block and 0 otherwise.
    MemBlock b = mem_of_address(at(bytes), 100);
    EXPECT_EQ(b.offset, at(bytes));
    EXPECT_EQ(b.size, 100u);
    EXPECT_EQ(b.type, 16384u);
    EXPECT_EQ(b.element_size, 1u);
    EXPECT_EQ(b.image, -1);
    EXPECT_EQ(mem_exists(b), -1);
    EXPECT_EQ(b.lock->kind, lock_kind_range);

    // A new block owns its buffer, which starts zeroed, as byte 15 shows.
    MemBlock n = mem_new(16);
    EXPECT_EQ(n.size, 16u);
    EXPECT_EQ(n.lock->kind, lock_kind_owned);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(n.offset)[15], 0);
    // Even a zero-sized new block gets a nonzero offset, 1, and counts as existing.
    MemBlock empty = mem_new(0);
    EXPECT_EQ(empty.offset, 1u);
    EXPECT_EQ(empty.size, 0u);
    EXPECT_EQ(mem_exists(empty), -1);

    // mem_make shares b's lock and records its current id in lock_id. That id is what later tells
    // stale copies from live ones.
    MemBlock parts = mem_make(at(bytes), 10, 3204, 4, b.lock);
    EXPECT_EQ(parts.lock_id, b.lock->id);
    EXPECT_EQ(parts.type, 3204u);
    EXPECT_EQ(mem_exists(parts), -1);
    // A default-built block and mem_failed_block both count as not existing.
    EXPECT_EQ(mem_exists(MemBlock{}), 0);
    EXPECT_EQ(mem_exists(mem_failed_block()), 0);
    for (MemBlock* m : {&b, &n, &empty}) mem_free(*m);
    EXPECT_EQ(take_error(), 0);
}

// The smallest case for each error code.
TEST_F(MemoryBlocks, EveryErrorCode) {
    // Both buffers start zeroed; the final checks confirm that none of the refused calls wrote a
    // byte.
    std::vector<uint8_t> bytes(100), other(100);
    const uint8_t pattern[3] = {1, 2, 3};
    struct Case {
        const char* what;
        int32_t error;
        void (*run)(std::vector<uint8_t>&, std::vector<uint8_t>&, const uint8_t*);
    };
    auto live = [](std::vector<uint8_t>& v) { return mem_of_address(reinterpret_cast<uint64_t>(v.data()), 100); };
    // Case::run is a plain function pointer, so the lambdas cannot capture. They reach make and
    // freed through these static locals instead, which need no capture.
    static MemBlock (*make)(std::vector<uint8_t>&) = nullptr;
    static MemBlock (*freed)(std::vector<uint8_t>&) = nullptr;
    make = live;
    // freed returns a copy of a block that has already been freed; its lock id no longer matches.
    freed = [](std::vector<uint8_t>& v) {
        MemBlock b = make(v);
        mem_free(b);
        return b;
    };
    // Each row is the smallest input for its code. For example, 99 + 2 and 98 + 3 each run one
    // byte past 100, and at(a) - 1 is one byte before the start.
    const Case cases[] = {
        {"negative size of an address block", 301, [](auto& a, auto&, auto*) { mem_of_address(at(a), -1); }},
        {"negative size of a new block", 5, [](auto&, auto&, auto*) { mem_new(-1); }},
        {"address out of range", 300, [](auto& a, auto&, auto*) { mem_address(make(a), at(a, 99), 2); }},
        {"fill out of range", 300, [](auto& a, auto&, auto* p) { mem_fill(make(a), at(a, 98), 3, p, 1); }},
        {"fill before the start", 300, [](auto& a, auto&, auto* p) { mem_fill(make(a), at(a) - 1, 1, p, 1); }},
        {"fill of a negative count", 301, [](auto& a, auto&, auto* p) { mem_fill(make(a), at(a), -1, p, 1); }},
        {"fill with an empty pattern", 301, [](auto& a, auto&, auto* p) { mem_fill(make(a), at(a), 1, p, 0); }},
        {"copy from 95 of 100 bytes", 302,
         [](auto& a, auto& b, auto*) { mem_copy(make(a), at(a, 95), 10, make(b), at(b)); }},
        {"copy to 95 of 100 bytes", 303,
         [](auto& a, auto& b, auto*) { mem_copy(make(a), at(a), 10, make(b), at(b, 95)); }},
        {"copy with both ranges bad", 304,
         [](auto& a, auto& b, auto*) { mem_copy(make(a), at(a, 95), 10, make(b), at(b, 95)); }},
        {"copy of a negative count", 301,
         [](auto& a, auto& b, auto*) { mem_copy(make(a), at(a), -1, make(b), at(b)); }},
        {"copy from a freed block", 305, [](auto& a, auto& b, auto*) { mem_copy(freed(a), at(a), 1, make(b), at(b)); }},
        {"copy to a freed block", 306, [](auto& a, auto& b, auto*) { mem_copy(make(a), at(a), 1, freed(b), at(b)); }},
        {"copy between freed blocks", 313,
         [](auto& a, auto& b, auto*) { mem_copy(freed(a), at(a), 1, freed(b), at(b)); }},
        {"free twice", 307, [](auto& a, auto&, auto*) {
             // The copy holds the same lock id as m; freeing m makes the copy stale, so its free
             // raises 307.
             MemBlock m = make(a);
             MemBlock copy = m;
             mem_free(m);
             mem_free(copy);
         }},
        {"fill of a freed block", 308, [](auto& a, auto&, auto* p) { mem_fill(freed(a), at(a), 1, p, 1); }},
        {"address in a freed block", 308, [](auto& a, auto&, auto*) { mem_address(freed(a), at(a), 1); }},
        {"free of a block never made", 309, [](auto&, auto&, auto*) {
             // A default MemBlock was never made, which gives 309, distinct from the 307 and 308
             // of a freed one.
             MemBlock m;
             mem_free(m);
         }},
        {"fill of a block never made", 309, [](auto& a, auto&, auto* p) { mem_fill(MemBlock{}, at(a), 1, p, 1); }},
        {"address in a block never made", 309, [](auto& a, auto&, auto*) { mem_address(MemBlock{}, at(a), 1); }},
        {"copy from a block never made", 310, [](auto& a, auto& b, auto*) { mem_copy(MemBlock{}, at(a), 1, make(b), at(b)); }},
        {"copy to a block never made", 311, [](auto& a, auto& b, auto*) { mem_copy(make(a), at(a), 1, MemBlock{}, at(b)); }},
        {"copy between blocks never made", 312,
         [](auto& a, auto& b, auto*) { mem_copy(MemBlock{}, at(a), 1, MemBlock{}, at(b)); }},
    };
    // Every case runs against the same two buffers, so any stray write by one case would show in
    // the final checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run(bytes, other, pattern);
        EXPECT_EQ(take_error(), c.error);
    }
    // Nothing was written by any of them.
    EXPECT_EQ(bytes, std::vector<uint8_t>(100));
    EXPECT_EQ(other, std::vector<uint8_t>(100));
}

TEST_F(MemoryBlocks, RefusedAccessesGetZeroedScratchAndRangesNeverWrap) {
    std::vector<uint8_t> bytes(100, 0xAA);
    MemBlock b = mem_of_address(at(bytes), 100);
    // 90 + 10 ends exactly at 100 and is accepted, as is a zero count at offset 100.
    EXPECT_EQ(mem_address(b, at(bytes, 90), 10), at(bytes, 90));
    EXPECT_EQ(mem_address(b, at(bytes, 100), 0), at(bytes, 100));
    // 95 + 10 = 105 passes the end: error 300, and a nonzero scratch address is returned instead
    // of a pointer into bytes.
    uint64_t scratch = mem_address(b, at(bytes, 95), 10);
    EXPECT_EQ(take_error(), 300);
    ASSERT_NE(scratch, 0u);
    // A read through it yields zeros; a write lands there and nowhere else.
    uint8_t* s = reinterpret_cast<uint8_t*>(scratch);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(s[i], 0);
    std::memset(s, 0x55, 10);
    EXPECT_EQ(bytes, std::vector<uint8_t>(100, 0xAA));
    // The next refused access starts from zeros again.
    s = reinterpret_cast<uint8_t*>(mem_address(b, 0, 10));
    EXPECT_EQ(take_error(), 300);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(s[i], 0);
    // Counts that would wrap the address space are out of range, not inside.
    MemBlock high = mem_of_address(UINT64_MAX - 10, 10);
    mem_address(high, UINT64_MAX - 5, 10);
    EXPECT_EQ(take_error(), 300);
    const uint8_t one = 1;
    mem_fill(b, at(bytes, 50), INT64_MAX, &one, 1);
    EXPECT_EQ(take_error(), 300);
    // A count of -1 here gives 300, whereas mem_fill and mem_copy report a negative count as 301.
    mem_address(b, at(bytes), -1);
    EXPECT_EQ(take_error(), 300);
    // A bigger scratch buffer leaves the earlier one usable.
    uint8_t* small = reinterpret_cast<uint8_t*>(mem_address(b, 0, 8));
    uint8_t* big = reinterpret_cast<uint8_t*>(mem_address(b, 0, 100000));
    // Clears the two 300 errors; both writes after the larger request show the smaller scratch
    // still points at usable memory.
    take_error();
    small[7] = 1;
    big[99999] = 1;
    mem_free(b);
    mem_free(high);
}

TEST_F(MemoryBlocks, FillsWithPatternsOfEveryLength) {
    std::vector<uint8_t> bytes(16, 0xEE);
    // Sixteen bytes of 0xEE; no fill below reaches byte 10, which is checked to stay untouched.
    MemBlock b = mem_of_address(at(bytes), 16);
    struct Case {
        std::vector<uint8_t> pattern;
        int64_t offset, count;
        std::vector<uint8_t> expected;  // bytes 0..9
    };
    const Case cases[] = {
        {{7}, 0, 5, {7, 7, 7, 7, 7, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        // A 3-byte pattern over 7 bytes: twice and its first byte once more.
        {{1, 2, 3}, 1, 7, {0xEE, 1, 2, 3, 1, 2, 3, 1, 0xEE, 0xEE}},
        {{1, 2, 3, 4, 5}, 0, 3, {1, 2, 3, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {{9, 8}, 0, 0, {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}},
        {{1, 2, 3, 4}, 0, 10, {1, 2, 3, 4, 1, 2, 3, 4, 1, 2}},
    };
    for (const Case& c : cases) {
        std::fill(bytes.begin(), bytes.end(), 0xEE);
        // A 3-byte pattern over 7 bytes from offset 1 gives 1,2,3,1,2,3,1. A pattern longer than
        // the count is cut short, and a count of 0 writes nothing.
        mem_fill(b, at(bytes, static_cast<size_t>(c.offset)), c.count, c.pattern.data(),
                 static_cast<int64_t>(c.pattern.size()));
        EXPECT_EQ(take_error(), 0);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 10), c.expected);
        EXPECT_EQ(bytes[10], 0xEE);
    }
    // Long fills (the doubling path) match a plain loop.
    std::vector<uint8_t> big(100003), expected(100003);
    MemBlock g = mem_of_address(at(big), static_cast<int64_t>(big.size()));
    const uint8_t three[3] = {0x10, 0x20, 0x30};
    // 100003 is not a multiple of 3, so the fill ends on a partial pattern (0x10, 0x20).
    mem_fill(g, at(big), 100003, three, 3);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = three[i % 3];
    EXPECT_EQ(big, expected);

    // Typed forms: the value's own bytes.
    mem_fill_value(b, at(bytes), 6, int16_t{0x0201});
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[5], 2);
    mem_fill_value(b, at(bytes), 16, 1.5);
    double d;
    std::memcpy(&d, bytes.data() + 8, 8);
    EXPECT_EQ(d, 1.5);
    std::vector<uint8_t> wide(70, 0xEE);
    MemBlock w = mem_of_address(at(wide), 70);
    // 2.5L reads back from offset 32, byte 31 is slot padding, and byte 69 repeats byte 5: the
    // slots repeat through the 70 bytes, the last one cut short.
    mem_fill_extended(w, at(wide), 70, 2.5L);
    long double e = 0;
    std::memcpy(&e, wide.data() + 32, 10);
    EXPECT_EQ(e, 2.5L);
    EXPECT_EQ(wide[31], 0);  // the slot's padding
    EXPECT_EQ(wide[69], wide[5]);
    // fill_raw_value takes a bare address and no block; the uint32's bytes land low byte first, so
    // byte 3 is 4.
    fill_raw_value(at(wide), 4, uint32_t{0x04030201});
    EXPECT_EQ(wide[3], 4);
    EXPECT_EQ(take_error(), 0);
    for (MemBlock* m : {&b, &g, &w}) mem_free(*m);
}

TEST_F(MemoryBlocks, CopiesBetweenOverlappingRanges) {
    std::vector<uint8_t> bytes(20);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    MemBlock b = mem_of_address(at(bytes), 20);
    // Forward over itself: 0..9 onto 5..14.
    mem_copy(b, at(bytes), 10, b, at(bytes, 5));
    EXPECT_EQ(take_error(), 0);
    std::vector<uint8_t> expected = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 18, 19};
    EXPECT_EQ(bytes, expected);
    // Backward: 5..14 onto 0..9.
    mem_copy(b, at(bytes, 5), 10, b, at(bytes));
    EXPECT_EQ(take_error(), 0);
    expected = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 5, 6, 7, 8, 9, 15, 16, 17, 18, 19};
    EXPECT_EQ(bytes, expected);
    // A copy of 0 bytes at the very end is fine.
    mem_copy(b, at(bytes, 20), 0, b, at(bytes, 20));
    EXPECT_EQ(take_error(), 0);
    mem_free(b);
}

TEST_F(MemoryBlocks, FreeingMakesEveryCopyStaleAndReleasesTheBuffer) {
    MemBlock b = mem_new(64);
    MemBlock copy = b;
    MemoryLock* lock = b.lock;
    // mem_free marks the caller's block dead through its lock_id, and the unchanged copy goes
    // stale too because the lock's id no longer matches.
    mem_free(b);
    EXPECT_EQ(b.lock_id, mem_dead_lock_id);
    EXPECT_EQ(mem_exists(b), 0);
    EXPECT_EQ(mem_exists(copy), 0);
    EXPECT_EQ(lock->data, nullptr);
    // The lock is reused with a new id: the old copy stays stale.
    MemBlock next = mem_new(8);
    EXPECT_EQ(next.lock, lock);
    EXPECT_EQ(mem_exists(copy), 0);
    EXPECT_EQ(mem_exists(next), -1);
    mem_free(copy);
    EXPECT_EQ(take_error(), 307);
    mem_free(next);
    // An image's lock stays with the image: freeing one block over it only kills that copy.
    MemoryLock* image_lock = lock_take();
    image_lock->kind = lock_kind_image;
    std::vector<uint8_t> pixels(16);
    MemBlock over_image = mem_make(at(pixels), 16, 3201, 1, image_lock);
    MemBlock other = over_image;
    mem_free(over_image);
    EXPECT_EQ(mem_exists(over_image), 0);
    EXPECT_EQ(mem_exists(other), -1);
    EXPECT_EQ(image_lock->id, other.lock_id);
    lock_release(image_lock);
    EXPECT_EQ(mem_exists(other), 0);
}

TEST_F(MemoryBlocks, NothingHappensWhileAnErrorIsPending) {
    std::vector<uint8_t> bytes(4);
    MemBlock b = mem_of_address(at(bytes), 4);
    // With error 6 pending, the fill and copy write nothing, mem_new gives size 0, mem_address
    // does not return the asked address, and 6 remains the pending error.
    runtime_flags.pending_error = 6;
    const uint8_t one = 1;
    mem_fill(b, at(bytes), 4, &one, 1);
    mem_copy(b, at(bytes), 2, b, at(bytes, 2));
    MemBlock fresh = mem_new(4);
    EXPECT_EQ(fresh.size, 0u);
    EXPECT_NE(mem_address(b, at(bytes), 4), at(bytes));
    EXPECT_EQ(bytes, std::vector<uint8_t>(4));
    EXPECT_EQ(runtime_flags.pending_error.load(), 6);
    take_error();
    mem_free(b);
}

}  // namespace
