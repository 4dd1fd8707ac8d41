/*
 * Keeps the program's MEM handles. Each block is appended to memory_handles.blocks, and its handle
 * is its 1-based position there, so a handle is never reused until the table is reset. Each access
 * resolves the handle with memory_block_of. Range checks and their errors are left to the
 * image-memory layer: mem_address, the mem_fill calls and mem_copy. Reads and writes through a
 * block hold the screen lock when one exists. Releasing a block frees it but keeps its slot, so
 * the handle still names that released block.
 */
#include "runtime/language/memory_handles.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <optional>

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/screen/image_memory.h"
#include "runtime/strings/basic_string.h"

MemoryHandles memory_handles;

// The table is replaced by an empty one; blocks still in it are not passed to mem_free here.
void memory_handles_reset() { memory_handles = MemoryHandles{}; }

namespace {

// Where an offset of a block lies (addresses wrap as the block's checks expect: an
// offset before the block is far outside it).
uint64_t at(const MemBlock& block, int64_t offset) { return block.offset + static_cast<uint64_t>(offset); }

// Image memory is read by the frame composer under the screen lock: reads and writes
// through a block hold it too.
std::optional<std::lock_guard<std::recursive_mutex>> screen_guard() {
    // With no screen mutex the optional stays empty and nothing is locked. Otherwise the guard
    // lives until the caller returns, covering both the check and the copy.
    if (!memory_blocks.screen_mutex) return std::nullopt;
    return std::optional<std::lock_guard<std::recursive_mutex>>(std::in_place, *memory_blocks.screen_mutex);
}

// Copies n bytes out of a block at an offset (zeros when the access is refused).
void read_bytes(int32_t handle, int64_t offset, void* out, int64_t n) {
    // Zeroing comes first, so a refused or failed read still hands back zeros rather than stale
    // bytes.
    std::memset(out, 0, static_cast<size_t>(n));
    if (error_pending()) return;
    const MemBlock& block = memory_block_of(handle);
    if (error_pending()) return;
    auto guard = screen_guard();
    uint64_t address = mem_address(block, at(block, offset), n);
    if (!error_pending()) std::memcpy(out, reinterpret_cast<const void*>(address), static_cast<size_t>(n));
}

void write_bytes(int32_t handle, int64_t offset, const void* in, int64_t n) {
    if (error_pending()) return;
    const MemBlock& block = memory_block_of(handle);
    if (error_pending()) return;
    auto guard = screen_guard();
    uint64_t address = mem_address(block, at(block, offset), n);
    // mem_address only checks the range; the copy happens only when no error resulted and there is
    // at least one byte.
    if (!error_pending() && n > 0) std::memcpy(reinterpret_cast<void*>(address), in, static_cast<size_t>(n));
}

// x87 extended values are 10 bytes; elsewhere the whole long double.
constexpr int64_t precise_bytes = std::numeric_limits<long double>::digits == 64 ? 10 : sizeof(long double);

}  // namespace

int32_t memory_handle_of(const MemBlock& block) {
    // The handle is the table size after the push, so the first block gets 1 and handle 0 is never
    // valid.
    memory_handles.blocks.push_back(block);
    return static_cast<int32_t>(memory_handles.blocks.size());
}

const MemBlock& memory_block_of(int32_t handle) {
    // A bad handle gets this default block so callers still receive a reference. The error is
    // raised only when none is pending, which keeps the first error.
    static const MemBlock never_made{};
    if (handle < 1 || static_cast<size_t>(handle) > memory_handles.blocks.size()) {
        if (!error_pending()) raise_error(ErrorCode::invalid_handle);
        return never_made;
    }
    return memory_handles.blocks[static_cast<size_t>(handle - 1)];
}

int32_t memory_allocate(int64_t size) { return memory_handle_of(mem_new(size)); }

int32_t memory_of_image(int32_t image, bool image_given) { return memory_handle_of(mem_of_image(image, image_given)); }

int32_t memory_part(int32_t handle, int64_t offset, int64_t size) {
    // Every failing path still appends a failed block and returns its handle, so the program
    // always receives a handle number.
    if (error_pending()) return memory_handle_of(mem_failed_block());
    const MemBlock& block = memory_block_of(handle);
    if (error_pending()) return memory_handle_of(mem_failed_block());
    // The part must lie inside a live block: mem_address says so (and raises the error).
    if (size < 0) {
        raise_error(ErrorCode::invalid_size);
        return memory_handle_of(mem_failed_block());
    }
    uint64_t address = at(block, offset);
    // Called only for its range check; the address it returns is not used.
    mem_address(block, address, size);
    if (error_pending()) return memory_handle_of(mem_failed_block());
    // The part becomes a new block at its absolute address with its own handle.
    return memory_handle_of(mem_of_address(address, size));
}

int32_t memory_alive(int32_t handle) {
    if (error_pending()) return 0;
    const MemBlock& block = memory_block_of(handle);
    return error_pending() ? 0 : mem_exists(block);
}

void memory_release(int32_t handle) {
    if (error_pending()) return;
    // The handle is checked here rather than through memory_block_of; an out-of-range handle
    // raises invalid_handle either way.
    if (handle < 1 || static_cast<size_t>(handle) > memory_handles.blocks.size()) {
        return raise_error(ErrorCode::invalid_handle);
    }
    // The block is freed but its entry stays, so memory_alive can later report it through
    // mem_exists.
    mem_free(memory_handles.blocks[static_cast<size_t>(handle - 1)]);
}

int64_t memory_address_of(int32_t handle) {
    if (error_pending()) return 0;
    const MemBlock& block = memory_block_of(handle);
    return error_pending() ? 0 : static_cast<int64_t>(block.offset);
}

int64_t memory_size_of(int32_t handle) {
    if (error_pending()) return 0;
    const MemBlock& block = memory_block_of(handle);
    return error_pending() ? 0 : static_cast<int64_t>(block.size);
}

int64_t memory_kind_of(int32_t handle) {
    if (error_pending()) return 0;
    const MemBlock& block = memory_block_of(handle);
    return error_pending() ? 0 : static_cast<int64_t>(block.type);
}

int64_t memory_element_size_of(int32_t handle) {
    if (error_pending()) return 0;
    const MemBlock& block = memory_block_of(handle);
    return error_pending() ? 0 : static_cast<int64_t>(block.element_size);
}

template <class T>
T memory_read(int32_t handle, int64_t offset) {
    // Left uninitialised on purpose, because read_bytes zeroes it before anything else.
    T value;
    read_bytes(handle, offset, &value, sizeof(T));
    return value;
}

template <class T>
void memory_write(int32_t handle, int64_t offset, T value) {
    write_bytes(handle, offset, &value, sizeof(T));
}

long double memory_read_precise(int32_t handle, int64_t offset) {
    // Starting at 0 means that where long double is wider than 10 bytes, the bytes beyond
    // precise_bytes stay zero.
    long double value = 0;
    read_bytes(handle, offset, &value, precise_bytes);
    return value;
}

void memory_write_precise(int32_t handle, int64_t offset, long double value) {
    write_bytes(handle, offset, &value, precise_bytes);
}

BasicString* memory_read_text(int32_t handle, int64_t offset, int64_t count) {
    if (error_pending()) return string_new(0, true);
    // String lengths are 32-bit, so counts above INT32_MAX or below 0 are refused. A count of 0
    // returns an empty string without touching the block.
    if (count < 0 || count > INT32_MAX) {
        raise_error(ErrorCode::illegal_function_call);
        return string_new(0, true);
    }
    BasicString* s = string_new(static_cast<uint32_t>(count), true);
    if (count > 0) read_bytes(handle, offset, s->chars, count);
    return s;
}

void memory_write_text(int32_t handle, int64_t offset, const BasicString* text) {
    // Error and range checks are left to write_bytes, and an empty text writes nothing.
    write_bytes(handle, offset, text->chars, text->length);
}

template <class T>
void memory_fill(int32_t handle, int64_t offset, int64_t count, T value) {
    if (error_pending()) return;
    const MemBlock& block = memory_block_of(handle);
    // The offset is made absolute, and the count and range are left to mem_fill_value.
    mem_fill_value(block, at(block, offset), count, value);
}

void memory_fill_precise(int32_t handle, int64_t offset, int64_t count, long double value) {
    if (error_pending()) return;
    const MemBlock& block = memory_block_of(handle);
    mem_fill_extended(block, at(block, offset), count, value);
}

void memory_fill_text(int32_t handle, int64_t offset, int64_t count, const BasicString* pattern) {
    if (error_pending()) return;
    const MemBlock& block = memory_block_of(handle);
    mem_fill(block, at(block, offset), count, pattern->chars, pattern->length);
}

void memory_copy(int32_t source, int64_t source_offset, int64_t count, int32_t destination,
                 int64_t destination_offset) {
    if (error_pending()) return;
    const MemBlock& from = memory_block_of(source);
    const MemBlock& to = memory_block_of(destination);
    // Both handles are resolved before the copy; the rest is handed to mem_copy with absolute
    // addresses.
    mem_copy(from, at(from, source_offset), count, to, at(to, destination_offset));
}

// The templates are defined only in this file, so callers can use them just for the ten types
// listed below. long double goes through the _precise functions instead.
#define VARNO_MEMORY_TYPE(T)                                       \
    template T memory_read<T>(int32_t, int64_t);                   \
    template void memory_write<T>(int32_t, int64_t, T);            \
    template void memory_fill<T>(int32_t, int64_t, int64_t, T);
VARNO_MEMORY_TYPE(int8_t)
VARNO_MEMORY_TYPE(uint8_t)
VARNO_MEMORY_TYPE(int16_t)
VARNO_MEMORY_TYPE(uint16_t)
VARNO_MEMORY_TYPE(int32_t)
VARNO_MEMORY_TYPE(uint32_t)
VARNO_MEMORY_TYPE(int64_t)
VARNO_MEMORY_TYPE(uint64_t)
VARNO_MEMORY_TYPE(float)
VARNO_MEMORY_TYPE(double)
#undef VARNO_MEMORY_TYPE
