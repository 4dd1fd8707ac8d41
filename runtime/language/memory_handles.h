#pragma once
// Memory blocks as translated programs hold them: a program keeps a LONG handle (1, 2,
// ...) that names a block of a table here. Handles are never given out twice, so a
// handle kept after its block was freed still names that stale block, and every use of
// it is refused by the block's lock (errors 307, 308). Offsets are counted from the
// block's first byte. A number that was never a handle is error 258 ("Invalid handle").
// Program thread only; everything does nothing (and answers 0 or "") while a run-time
// error is pending.

#include <cstdint>
#include <vector>

#include "runtime/strings/memory_blocks.h"

struct BasicString;

struct MemoryHandles {
    std::vector<MemBlock> blocks;  // handle h names blocks[h - 1]
};
extern MemoryHandles memory_handles;
void memory_handles_reset();

// A new handle for a block (also after an error, so that the answer is always a handle).
int32_t memory_handle_of(const MemBlock& block);
// The block a handle names; error 258 and an empty block (never made) for any other
// number.
const MemBlock& memory_block_of(int32_t handle);

// New blocks: over fresh zero-filled memory (mem_new), over an image's pixel data
// (mem_of_image), over a part of another block (mem_of_address, the range checked
// against that block first: 300 when it lies outside it).
int32_t memory_allocate(int64_t size);
int32_t memory_of_image(int32_t image, bool image_given);
int32_t memory_part(int32_t handle, int64_t offset, int64_t size);

// mem_exists, mem_free; the block's address, size, kind and element size.
int32_t memory_alive(int32_t handle);
void memory_release(int32_t handle);
int64_t memory_address_of(int32_t handle);
int64_t memory_size_of(int32_t handle);
int64_t memory_kind_of(int32_t handle);
int64_t memory_element_size_of(int32_t handle);

// Reading and writing values through a block (mem_address: a refused access reads
// zeros and writes nothing).
template <class T>
T memory_read(int32_t handle, int64_t offset);
template <class T>
void memory_write(int32_t handle, int64_t offset, T value);
// A PRECISE value takes its 10 bytes.
long double memory_read_precise(int32_t handle, int64_t offset);
void memory_write_precise(int32_t handle, int64_t offset, long double value);
// `count` bytes as a temporary string; a string's characters.
BasicString* memory_read_text(int32_t handle, int64_t offset, int64_t count);
void memory_write_text(int32_t handle, int64_t offset, const BasicString* text);

// mem_fill with the bytes of a value (1, 2, 4 or 8 bytes, a PRECISE value's 32-byte slot)
// or of a string; mem_copy between two blocks.
template <class T>
void memory_fill(int32_t handle, int64_t offset, int64_t count, T value);
void memory_fill_precise(int32_t handle, int64_t offset, int64_t count, long double value);
void memory_fill_text(int32_t handle, int64_t offset, int64_t count, const BasicString* pattern);
void memory_copy(int32_t source, int64_t source_offset, int64_t count, int32_t destination,
                 int64_t destination_offset);

extern template int8_t memory_read<int8_t>(int32_t, int64_t);
extern template uint8_t memory_read<uint8_t>(int32_t, int64_t);
extern template int16_t memory_read<int16_t>(int32_t, int64_t);
extern template uint16_t memory_read<uint16_t>(int32_t, int64_t);
extern template int32_t memory_read<int32_t>(int32_t, int64_t);
extern template uint32_t memory_read<uint32_t>(int32_t, int64_t);
extern template int64_t memory_read<int64_t>(int32_t, int64_t);
extern template uint64_t memory_read<uint64_t>(int32_t, int64_t);
extern template float memory_read<float>(int32_t, int64_t);
extern template double memory_read<double>(int32_t, int64_t);
extern template void memory_write<int8_t>(int32_t, int64_t, int8_t);
extern template void memory_write<uint8_t>(int32_t, int64_t, uint8_t);
extern template void memory_write<int16_t>(int32_t, int64_t, int16_t);
extern template void memory_write<uint16_t>(int32_t, int64_t, uint16_t);
extern template void memory_write<int32_t>(int32_t, int64_t, int32_t);
extern template void memory_write<uint32_t>(int32_t, int64_t, uint32_t);
extern template void memory_write<int64_t>(int32_t, int64_t, int64_t);
extern template void memory_write<uint64_t>(int32_t, int64_t, uint64_t);
extern template void memory_write<float>(int32_t, int64_t, float);
extern template void memory_write<double>(int32_t, int64_t, double);
extern template void memory_fill<int8_t>(int32_t, int64_t, int64_t, int8_t);
extern template void memory_fill<uint8_t>(int32_t, int64_t, int64_t, uint8_t);
extern template void memory_fill<int16_t>(int32_t, int64_t, int64_t, int16_t);
extern template void memory_fill<uint16_t>(int32_t, int64_t, int64_t, uint16_t);
extern template void memory_fill<int32_t>(int32_t, int64_t, int64_t, int32_t);
extern template void memory_fill<uint32_t>(int32_t, int64_t, int64_t, uint32_t);
extern template void memory_fill<int64_t>(int32_t, int64_t, int64_t, int64_t);
extern template void memory_fill<uint64_t>(int32_t, int64_t, int64_t, uint64_t);
extern template void memory_fill<float>(int32_t, int64_t, int64_t, float);
extern template void memory_fill<double>(int32_t, int64_t, int64_t, double);
