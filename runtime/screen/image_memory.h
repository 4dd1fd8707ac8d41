#pragma once
// Memory blocks over an image's pixel data (text cells for a text image).

#include <cstdint>

#include "runtime/strings/memory_blocks.h"

// A block over the pixel data of an image: the destination without a handle, a page for
// a handle of 0 or more (made to exist, as every page statement does), an image for a
// negative handle (error 258 when there is none). The image keeps one lock for every block taken
// over it; freeing the image, or giving it a new buffer, makes those blocks stale. After
// an error the block is empty and never alive.
MemBlock mem_of_image(int32_t handle, bool given);
