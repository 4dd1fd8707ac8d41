// Memory blocks held by handles: values read and written through them, fills, copies,
// parts, and every way a handle can be refused.

#include <gtest/gtest.h>

#include <string>

#include "runtime/core/flags.h"
#include "runtime/language/memory_handles.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/string_store.h"

namespace {

// All four resets run so that blocks and handles from an earlier test cannot leak into this one.
class MemoryHandlesTest : public testing::Test {
protected:
    void SetUp() override {
        runtime_flags_reset();
        string_store_reset();
        memory_blocks_reset();
        memory_handles_reset();
    }
    void TearDown() override { runtime_flags_reset(); }
    // Clears the check request and takes the error atomically, leaving 0 pending.
    static int32_t take_error() {
        runtime_flags.check_pending.store(0);
        return runtime_flags.pending_error.exchange(0);
    }
    static std::string text(const BasicString* s) { return std::string(reinterpret_cast<const char*>(s->chars), s->length); }
};

// A live block reports -1. The int16 258 is 0x0102 and is stored low byte first, so byte 0 reads 2
// and byte 1 reads 1.
TEST_F(MemoryHandlesTest, ValuesTakeTheirTypesBytes) {
    int32_t h = memory_allocate(16);
    EXPECT_EQ(memory_size_of(h), 16);
    EXPECT_EQ(memory_alive(h), -1);
    memory_write<int16_t>(h, 0, 258);
    memory_write_text(h, 2, string_from_zstr("AB"));
    memory_write_precise(h, 4, 1.5L);
    EXPECT_EQ(memory_read<uint8_t>(h, 0), 2);
    EXPECT_EQ(memory_read<uint8_t>(h, 1), 1);
    EXPECT_EQ(text(memory_read_text(h, 2, 2)), "AB");
    EXPECT_EQ(memory_read_precise(h, 4), 1.5L);
    // A 3-byte pattern over 7 bytes: twice, then its first byte.
    memory_fill_text(h, 0, 7, string_from_zstr("xyz"));
    EXPECT_EQ(text(memory_read_text(h, 0, 7)), "xyzxyzx");
    // Two int32 -1 fill all 8 bytes with FF, which read as an int64 is -1.
    memory_fill<int32_t>(h, 8, 8, -1);
    EXPECT_EQ(memory_read<int64_t>(h, 8), -1);
    EXPECT_EQ(take_error(), 0);
}

// 4 bytes from offset 6 in an 8-byte block run past its end, giving error 302 for the copy and 300
// for the part; reading 4 bytes at offset 2 of a 4-byte block is refused the same way.
TEST_F(MemoryHandlesTest, CopiesAndPartsStayInsideTheirBlocks) {
    int32_t a = memory_allocate(8);
    int32_t b = memory_allocate(4);
    memory_write_text(a, 0, string_from_zstr("abcdefgh"));
    memory_copy(a, 4, 4, b, 0);
    EXPECT_EQ(text(memory_read_text(b, 0, 4)), "efgh");
    int32_t part = memory_part(a, 2, 3);
    EXPECT_EQ(text(memory_read_text(part, 0, 3)), "cde");
    // A part shares its parent's memory, starting 2 bytes into it.
    EXPECT_EQ(memory_address_of(part), memory_address_of(a) + 2);
    memory_copy(a, 6, 4, b, 0);
    EXPECT_EQ(take_error(), 302);
    memory_part(a, 6, 4);
    EXPECT_EQ(take_error(), 300);
    // A refused read gives zeros.
    EXPECT_EQ(memory_read<int32_t>(b, 2), 0);
    EXPECT_EQ(take_error(), 300);
}

// A released handle reads as not alive; writing through it raises 308, releasing it again 307, an
// unknown handle 258 and a negative size 5.
TEST_F(MemoryHandlesTest, AFreedBlockAndAnUnknownHandleAreRefused) {
    int32_t h = memory_allocate(4);
    memory_release(h);
    EXPECT_EQ(memory_alive(h), 0);
    memory_write<uint8_t>(h, 0, 1);
    EXPECT_EQ(take_error(), 308);
    memory_release(h);
    EXPECT_EQ(take_error(), 307);
    // A new block never takes a freed block's handle.
    EXPECT_NE(memory_allocate(4), h);
    memory_read<uint8_t>(99, 0);
    EXPECT_EQ(take_error(), 258);
    memory_allocate(-1);
    EXPECT_EQ(take_error(), 5);
}

}  // namespace
