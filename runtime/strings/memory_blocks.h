#pragma once
// Memory blocks: values that name a region of memory (a host address range, a buffer
// allocated for the block, or an image's pixel data) together with a lock from the lock
// pool that says whether the region is still alive. Every access through a block is
// checked against its range and its lock, so a stale or out-of-range access raises a
// run-time error instead of touching memory.
//
// A block is alive while its lock still carries the block's lock_id. Freeing releases
// the lock (a buffer made for the block goes with it), which changes the lock's id and
// so makes every copy of the block stale at once. Blocks over images are made in
// screen/image_memory.h. Program thread only.

#include <cstdint>
#include <mutex>

struct MemoryLock;

struct MemBlock {
    uint64_t offset = 0;        // address of the first byte
    uint64_t size = 0;          // bytes
    uint64_t lock_id = 0;       // the lock's id when the block was made
    MemoryLock* lock = nullptr; // null for a block that was never made
    uint64_t type = 0;          // mem_type_plain, mem_type_image + bytes per pixel, 0 empty
    uint64_t element_size = 0;  // 1 for plain memory, bytes per pixel for images
    int32_t image = -1;         // the image handle (negative form) of image memory
};
static_assert(sizeof(MemBlock) == 7 * 8, "a memory block is seven 64-bit words");

enum : uint64_t {
    mem_type_plain = 16384,
    mem_type_image = 3200,  // plus the image's bytes per pixel
};

// The lock_id of a freed block and of the block an image request gives after an error;
// lock ids start at 0x40000000, so no lock ever carries it.
constexpr uint64_t mem_dead_lock_id = 1073741821;

struct MemoryBlockState {
    // Image memory and conventional memory (where text pages live) are read by the frame
    // composer under the screen lock: start-up puts that lock here, and fills and copies
    // that touch such memory hold it. Null in tests of this folder.
    std::recursive_mutex* screen_mutex = nullptr;
    // Scratch buffers handed out by mem_address for refused accesses. Earlier ones are
    // kept, so an address handed out stays valid until the state is reset.
    uint8_t* scratch = nullptr;
    uint64_t scratch_size = 0;
    uint8_t** retired_scratch = nullptr;
    int32_t retired_count = 0;
};
extern MemoryBlockState memory_blocks;

// Frees the scratch buffers (tests); the screen mutex stays.
void memory_blocks_reset();

// A block over an address range (a lock of the range kind). A negative size is error
// 301 and gives an empty block that still has its lock.
MemBlock mem_of_address(uint64_t address, int64_t size);
// A block over a new buffer of size bytes (zero-filled); size 0 gives address 1 and size
// 0; a negative size is error 5 and gives an empty block.
MemBlock mem_new(int64_t size);
// A block from its parts, its lock_id read from the lock now.
MemBlock mem_make(uint64_t address, uint64_t size, uint64_t type, uint64_t element_size, MemoryLock* lock);
// The block an image request gives after an error: empty, never alive.
MemBlock mem_failed_block();

// -1 when the block is alive, else 0.
int32_t mem_exists(const MemBlock& block);
// Makes the block and all its copies stale; errors 309 (never made) and 307 (already
// freed). Image locks stay with their image; only this block's lock_id changes then.
void mem_free(MemBlock& block);

// The address to read or write n bytes at, when that lies inside a live block;
// otherwise raises 309, 308 or 300 and gives a zero-filled scratch buffer of n bytes,
// so that a read yields zeros and a write is harmless.
uint64_t mem_address(const MemBlock& block, uint64_t address, int64_t n);

// Fills n bytes at address with the pattern of k bytes repeated (the last copy may be
// cut short). Errors: 309, 308, 301 (n negative or k not positive), 300 (out of range).
void mem_fill(const MemBlock& block, uint64_t address, int64_t n, const uint8_t* pattern, int64_t k);
// The same without a block: the caller vouches for the memory.
void fill_raw(uint64_t address, int64_t n, const uint8_t* pattern, int64_t k);

// The typed forms: the pattern is the bytes of a value (1, 2, 4 or 8 bytes), or an
// extended-precision value in a 32-byte slot.
template <typename T>
void mem_fill_value(const MemBlock& block, uint64_t address, int64_t n, T value) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "a 1, 2, 4 or 8-byte value");
    mem_fill(block, address, n, reinterpret_cast<const uint8_t*>(&value), sizeof(T));
}
template <typename T>
void fill_raw_value(uint64_t address, int64_t n, T value) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8, "a 1, 2, 4 or 8-byte value");
    fill_raw(address, n, reinterpret_cast<const uint8_t*>(&value), sizeof(T));
}
void mem_fill_extended(const MemBlock& block, uint64_t address, int64_t n, long double value);
void fill_raw_extended(uint64_t address, int64_t n, long double value);

// Moves n bytes between two blocks (the ranges may overlap). Errors, first that
// applies: 312, 310, 311 (not made); then, when the move cannot be done: 313, 305, 306
// (freed); 301 (n negative); 303, 304, 302 (out of range).
void mem_copy(const MemBlock& source, uint64_t source_address, int64_t n, const MemBlock& destination,
              uint64_t destination_address);
