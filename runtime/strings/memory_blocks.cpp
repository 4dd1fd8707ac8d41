/*
 * Checks and carries out memory accesses through blocks, each pairing an address range with a pool
 * lock and the lock_id read when the block was made. alive compares the two ids, so once a lock is
 * released or a block's id is set dead, every copy of that block fails the check. mem_address,
 * mem_fill and mem_copy check the lock, liveness and range before touching memory, and raise an
 * error otherwise. A refused mem_address call gets zeroed scratch from memory_blocks, which keeps
 * every older buffer until memory_blocks_reset. Writes that reach image or conventional memory
 * hold the screen mutex when one is set.
 */
#include "runtime/strings/memory_blocks.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/lists.h"

MemoryBlockState memory_blocks;

namespace {

// The lock of blocks that an image request gives after an error: never in the pool and
// never alive.
MemoryLock failed_block_lock;

// A null lock gives lock_id 0, but alive still fails on the null lock itself, so that id is never
// compared.
MemBlock empty_block(MemoryLock* lock) {
    MemBlock b;
    b.lock = lock;
    b.lock_id = lock ? lock->id : 0;
    return b;
}

bool alive(const MemBlock& b) { return b.lock && b.lock->id == b.lock_id; }

// [address, address + n) inside the block, without overflow anywhere.
bool inside(const MemBlock& b, uint64_t address, int64_t n) {
    // Subtracting from the end instead of adding address + n avoids wraparound. With offset 100
    // and size 10, address 105 with n 5 is inside (5 <= 10 - 5), but n 6 is not.
    if (n < 0 || address < b.offset) return false;
    uint64_t from_start = address - b.offset;
    return from_start <= b.size && static_cast<uint64_t>(n) <= b.size - from_start;
}

bool overlaps_conventional_memory(uint64_t address, int64_t n) {
    uint64_t start = reinterpret_cast<uint64_t>(conventional_memory);
    // Half-open ranges intersect when each starts before the other ends. A zero or negative n
    // never counts as touching.
    return n > 0 && address < start + conventional_memory_size && address + static_cast<uint64_t>(n) > start;
}

bool is_image_memory(const MemBlock& b) {
    // An image block is recognised by its handle, or by a type in the 100 values above
    // mem_type_image, since the bytes per pixel are added to that base.
    return b.image != -1 || (b.type > mem_type_image && b.type < mem_type_image + 100);
}

// The screen lock, held while a fill or copy writes memory the frame composer may read.
std::optional<std::lock_guard<std::recursive_mutex>> guard_for(bool shared_with_composer) {
    // The guard lives in the caller's local optional, so the mutex stays held until the caller's
    // scope ends.
    if (!shared_with_composer || !memory_blocks.screen_mutex) return std::nullopt;
    return std::optional<std::lock_guard<std::recursive_mutex>>(std::in_place, *memory_blocks.screen_mutex);
}

// A zero-filled scratch buffer of n bytes. Buffers are never freed while in use: a
// bigger one is taken when needed and the old ones are kept until the state is reset.
uint8_t* scratch_buffer(int64_t n) {
    MemoryBlockState& s = memory_blocks;
    // Zero or negative n still asks for one byte, so a usable pointer is always returned.
    uint64_t wanted = n > 0 ? static_cast<uint64_t>(n) : 1;
    if (wanted > s.scratch_size) {
        // Sizes double from 64; for example, 64 with 200 wanted grows to 128, then 256. The cap at
        // 2^62 stops the doubling from overflowing, and the next line then takes the exact size.
        uint64_t size = s.scratch_size ? s.scratch_size : 64;
        while (size < wanted && size < (uint64_t{1} << 62)) size *= 2;
        if (size < wanted) size = wanted;
        auto* buffer = static_cast<uint8_t*>(std::malloc(size));
        // The retired list grows first so the current buffer can be kept rather than freed.
        auto* retired = static_cast<uint8_t**>(
            std::realloc(s.retired_scratch, sizeof(uint8_t*) * static_cast<size_t>(s.retired_count + 1)));
        if (!buffer || !retired) {
            std::free(buffer);
            // After a successful realloc the old list pointer is invalid, so the new one is stored
            // even on failure.
            if (retired) s.retired_scratch = retired;
            raise_error(ErrorCode::store_full_518);
            return nullptr;
        }
        s.retired_scratch = retired;
        // The old buffer is retired, not freed, so addresses handed out earlier still point to
        // memory.
        if (s.scratch) s.retired_scratch[s.retired_count++] = s.scratch;
        s.scratch = buffer;
        s.scratch_size = size;
    }
    // Only the requested bytes are zeroed on each call, even when the buffer is larger.
    std::memset(s.scratch, 0, wanted);
    return s.scratch;
}

void fill_bytes(uint8_t* out, uint64_t n, const uint8_t* pattern, uint64_t k) {
    if (n == 0) return;
    if (k == 1) {
        std::memset(out, pattern[0], n);
        return;
    }
    // One copy of the pattern, then the filled part doubles with each copy, so a long
    // fill costs a few large copies rather than one small copy per pattern.
    uint64_t filled = k < n ? k : n;
    std::memcpy(out, pattern, filled);
    while (filled < n) {
        // Each step copies from the already filled start, never past it, so the memcpy ranges do
        // not overlap. With n 10 and k 3, filled goes 3, 6, 10.
        uint64_t step = filled < n - filled ? filled : n - filled;
        std::memcpy(out + filled, out, step);
        filled += step;
    }
}

}  // namespace

void memory_blocks_reset() {
    MemoryBlockState& s = memory_blocks;
    // The current buffer is freed too; screen_mutex is left alone.
    for (int32_t i = 0; i < s.retired_count; ++i) std::free(s.retired_scratch[i]);
    std::free(s.retired_scratch);
    std::free(s.scratch);
    s.retired_scratch = nullptr;
    s.retired_count = 0;
    s.scratch = nullptr;
    s.scratch_size = 0;
}

MemBlock mem_of_address(uint64_t address, int64_t size) {
    // The lock is taken before any error check, so even an error result carries a lock. After an
    // error the block has offset 0 and size 0.
    MemBlock b = empty_block(lock_take());
    b.lock->kind = lock_kind_range;
    if (size < 0) raise_error(ErrorCode::invalid_size);
    if (error_pending()) return b;
    b.offset = address;
    b.size = static_cast<uint64_t>(size);
    b.type = mem_type_plain;
    b.element_size = 1;
    return b;
}

MemBlock mem_new(int64_t size) {
    MemBlock b = empty_block(lock_take());
    b.lock->kind = lock_kind_range;
    if (error_pending()) return b;
    if (size < 0) {
        raise_error(ErrorCode::illegal_function_call);
        return b;
    }
    b.type = mem_type_plain;
    b.element_size = 1;
    if (size == 0) {
        // An empty block gets address 1, so it is non-null yet holds no bytes.
        b.offset = 1;
        return b;
    }
    void* buffer = std::calloc(static_cast<size_t>(size), 1);
    if (!buffer) return b;
    // The owned kind ties the buffer to the lock, so releasing the lock in mem_free takes the
    // buffer with it.
    b.lock->kind = lock_kind_owned;
    b.lock->data = buffer;
    b.offset = reinterpret_cast<uint64_t>(buffer);
    b.size = static_cast<uint64_t>(size);
    return b;
}

MemBlock mem_make(uint64_t address, uint64_t size, uint64_t type, uint64_t element_size, MemoryLock* lock) {
    MemBlock b = empty_block(lock);
    b.offset = address;
    b.size = size;
    b.type = type;
    b.element_size = element_size;
    return b;
}

MemBlock mem_failed_block() {
    MemBlock b = empty_block(&failed_block_lock);
    // The lock is non-null but the id never matches, so mem_free reports this block as already
    // freed and mem_address reports it as freed.
    b.lock_id = mem_dead_lock_id;
    return b;
}

int32_t mem_exists(const MemBlock& block) { return alive(block) ? -1 : 0; }

void mem_free(MemBlock& block) {
    if (error_pending()) return;
    if (!block.lock) return raise_error(ErrorCode::memory_not_initialized);
    if (!alive(block)) return raise_error(ErrorCode::memory_already_freed);
    // Locks of other kinds stay held. Only this copy's id goes dead, so other copies of an image
    // block remain alive.
    if (block.lock->kind == lock_kind_range || block.lock->kind == lock_kind_owned) lock_release(block.lock);
    block.lock_id = mem_dead_lock_id;
}

uint64_t mem_address(const MemBlock& block, uint64_t address, int64_t n) {
    // With an error already pending, no further error is raised, but the caller still gets
    // writable scratch.
    if (error_pending()) return reinterpret_cast<uint64_t>(scratch_buffer(n));
    if (block.lock && alive(block) && inside(block, address, n)) return address;
    if (!block.lock) {
        raise_error(ErrorCode::memory_not_initialized);
    } else if (!alive(block)) {
        raise_error(ErrorCode::memory_freed);
    } else {
        raise_error(ErrorCode::memory_region_out_of_range);
    }
    return reinterpret_cast<uint64_t>(scratch_buffer(n));
}

void mem_fill(const MemBlock& block, uint64_t address, int64_t n, const uint8_t* pattern, int64_t k) {
    if (error_pending()) return;
    if (!block.lock) return raise_error(ErrorCode::memory_not_initialized);
    if (!alive(block)) return raise_error(ErrorCode::memory_freed);
    // The checks run in this order, so a null lock wins over a freed one, and a freed one over a
    // bad size or range.
    if (n < 0 || k <= 0 || !pattern) return raise_error(ErrorCode::invalid_size);
    if (!inside(block, address, n)) return raise_error(ErrorCode::memory_region_out_of_range);
    // The guard stays held until the fill returns.
    auto guard = guard_for(is_image_memory(block) || overlaps_conventional_memory(address, n));
    fill_bytes(reinterpret_cast<uint8_t*>(address), static_cast<uint64_t>(n), pattern, static_cast<uint64_t>(k));
}

void fill_raw(uint64_t address, int64_t n, const uint8_t* pattern, int64_t k) {
    // Without a block, invalid arguments are skipped silently rather than raising an error.
    if (error_pending() || n <= 0 || k <= 0 || !pattern) return;
    auto guard = guard_for(overlaps_conventional_memory(address, n));
    fill_bytes(reinterpret_cast<uint8_t*>(address), static_cast<uint64_t>(n), pattern, static_cast<uint64_t>(k));
}

namespace {

// An extended-precision value as it sits in its 32-byte slot: its bytes, then zeros.
struct ExtendedSlot {
    uint8_t bytes[32] = {};
    explicit ExtendedSlot(long double value) {
        static_assert(sizeof(long double) <= 32, "an extended value fits its slot");
        // The x87 format carries the value in 10 bytes; the padding after them is zero.
        constexpr size_t value_bytes = std::numeric_limits<long double>::digits == 64 ? 10 : sizeof(long double);
        std::memcpy(bytes, &value, value_bytes);
    }
};

}  // namespace

void mem_fill_extended(const MemBlock& block, uint64_t address, int64_t n, long double value) {
    ExtendedSlot slot(value);
    // The pattern is 32 bytes, so when n is not a multiple of 32 the last slot is cut short.
    mem_fill(block, address, n, slot.bytes, sizeof slot.bytes);
}

void fill_raw_extended(uint64_t address, int64_t n, long double value) {
    ExtendedSlot slot(value);
    fill_raw(address, n, slot.bytes, sizeof slot.bytes);
}

void mem_copy(const MemBlock& source, uint64_t source_address, int64_t n, const MemBlock& destination,
              uint64_t destination_address) {
    if (error_pending()) return;
    // Missing locks are reported before anything else, both before either one.
    if (!source.lock && !destination.lock) return raise_error(ErrorCode::both_memory_not_initialized);
    if (!source.lock) return raise_error(ErrorCode::source_memory_not_initialized);
    if (!destination.lock) return raise_error(ErrorCode::destination_memory_not_initialized);
    bool source_alive = alive(source);
    bool destination_alive = alive(destination);
    bool source_inside = inside(source, source_address, n);
    bool destination_inside = inside(destination, destination_address, n);
    if (n >= 0 && source_inside && destination_inside && source_alive && destination_alive) {
        bool shared = is_image_memory(source) || is_image_memory(destination) ||
                      overlaps_conventional_memory(source_address, n) ||
                      overlaps_conventional_memory(destination_address, n);
        auto guard = guard_for(shared);
        if (n > 0) {
            // memmove is used because the two ranges may overlap within the same memory.
            std::memmove(reinterpret_cast<void*>(destination_address), reinterpret_cast<const void*>(source_address),
                         static_cast<size_t>(n));
        }
        return;
    }
    // When the move is refused, a freed block is reported before a negative size, and a negative
    // size before a range error.
    if (!source_alive && !destination_alive) return raise_error(ErrorCode::both_memory_freed);
    if (!source_alive) return raise_error(ErrorCode::source_memory_freed);
    if (!destination_alive) return raise_error(ErrorCode::destination_memory_freed);
    if (n < 0) return raise_error(ErrorCode::invalid_size);
    // The source range fits, so the destination's range is the one that failed.
    if (source_inside) return raise_error(ErrorCode::destination_memory_out_of_range);
    if (!destination_inside) return raise_error(ErrorCode::both_memory_regions_out_of_range);
    // Only the source range failed, since the destination was inside.
    raise_error(ErrorCode::source_memory_out_of_range);
}
