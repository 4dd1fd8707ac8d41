/*
 * Builds a memory block over an image's pixel buffer. The handle is resolved to a slot, a lock is
 * attached to the record if it has no current one, and the block carries the record's byte size,
 * its cell width and that lock.
 */
#include "runtime/screen/image_memory.h"

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/lists.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen_lock.h"

MemBlock mem_of_image(int32_t handle, bool given) {
    if (error_pending()) return mem_failed_block();
    int32_t slot = 0;
    if (!given) {
        slot = image_table.dest_image;
        if (!slot) raise_error(ErrorCode::invalid_handle);
    } else if (handle < 0) {
        slot = resolve_image(handle, ErrorCode::invalid_handle);
    } else {
        slot = resolve_image(handle, ErrorCode::illegal_function_call);
    }
    if (!slot || error_pending()) return mem_failed_block();

    ScreenLock guard(screen_lock());
    ImageRecord& r = image_record(slot);
    // A lock whose id no longer matches the record's belongs to something else now, so a fresh one
    // is taken.
    if (!r.lock || r.lock->id != r.lock_id) {
        r.lock = lock_take();
        r.lock->kind = lock_kind_image;
        r.lock_id = r.lock->id;
    }
    uint64_t bytes = uint64_t{r.width} * r.height * r.bytes_per_pixel;
    MemBlock b = mem_make(reinterpret_cast<uint64_t>(r.pixels), bytes, mem_type_image + r.bytes_per_pixel,
                          r.bytes_per_pixel, r.lock);
    b.image = -slot;
    return b;
}
