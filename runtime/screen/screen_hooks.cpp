// Stand-ins for the services of screen_hooks.h. No GPU-side image exists yet, so every
// copy is refused and every look-up fails. No memory block is ever taken over an image
// yet either (nothing sets an image's lock), so there is no lock to release.

#include "runtime/screen/screen_hooks.h"

int32_t hardware_image_copy(const ImageRecord&) { return -1; }

void hardware_image_free(int32_t) {}

bool hardware_image_set_blending(int32_t, bool) { return false; }

bool hardware_image_size(int32_t, int32_t& width, int32_t& height) {
    width = height = 0;
    return false;
}

void image_lock_release(MemoryLock*) {}
