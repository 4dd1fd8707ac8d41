#pragma once
// What the image table needs of other subsystems: the renderer's GPU-side images and
// the memory-block locks over image buffers. The stand-ins in screen_hooks.cpp keep the
// screen code linkable until those subsystems provide the real services.

#include <cstdint>

struct ImageRecord;
struct MemoryLock;

// A GPU-side copy of a 32-bit image; its handle (-16777216 .. -8388609) or -1.
int32_t hardware_image_copy(const ImageRecord& source);
// Queues the release of a GPU-side image.
void hardware_image_free(int32_t handle);
// Switches a GPU-side image's blending; false when no such image exists.
bool hardware_image_set_blending(int32_t handle, bool blending);
// A GPU-side image's size; false when no such image exists.
bool hardware_image_size(int32_t handle, int32_t& width, int32_t& height);

// Releases the memory-block lock over an image's buffer, so that blocks taken over the
// image become invalid.
void image_lock_release(MemoryLock* lock);
