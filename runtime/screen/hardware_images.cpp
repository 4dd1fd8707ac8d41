/*
 * Keeps GPU-side images and a queue of drawing commands that a renderer consumes. Images live in a
 * list of slots; each holds either a texture made through optional GL callbacks or pixels waiting
 * to be uploaded. Commands are list entries chained by a next index: queue_hardware_command stamps
 * each with the next frame number and links it last. run_hardware_pass walks the chain from the
 * last executed command, and collect_hardware_commands drops commands whose frames are done. The
 * two sides share last_executed, oldest_kept, first_command and each next link through
 * acquire/release atomics. Everything is created lazily by hardware_reset.
 */
#include "runtime/screen/hardware_images.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "runtime/core/display_state.h"
#include "runtime/core/errors.h"
#include "runtime/core/lists.h"
#include "runtime/screen/image.h"

HardwareState hardware_state;

namespace {

// Acquire/release ordering on plain words means a reader that sees a link also sees the command
// written before it was linked.
int32_t load(int32_t& word) { return std::atomic_ref<int32_t>(word).load(std::memory_order_acquire); }
void store(int32_t& word, int32_t value) { std::atomic_ref<int32_t>(word).store(value, std::memory_order_release); }

HGC* command(int32_t index) {
    return static_cast<HGC*>(list_get(hardware_state.commands, index));
}

// With no delete callback installed, nothing is deleted.
void delete_gl_objects(HardwareImg& img) {
    if (auto delete_objects = hardware_state.gl.delete_objects) delete_objects(img);
}

}  // namespace

// handle_count is reread on every pass, and each image's GL objects and pending pixels are
// released before both lists are replaced. All queue indexes return to 0, which the code reads as
// none.
void hardware_reset() {
    HardwareState& h = hardware_state;
    if (h.images) {
        for (int64_t i = 1;; ++i) {
            if (i > h.images->handle_count) break;
            if (auto* img = static_cast<HardwareImg*>(list_get(h.images, i))) {
                delete_gl_objects(*img);
                std::free(img->pending_pixels);
            }
        }
    }
    list_delete(h.images);
    list_delete(h.commands);
    h.images = list_new_locked(sizeof(HardwareImg));
    h.commands = list_new(sizeof(HGC));
    h.first_command = h.last_command = 0;
    store(h.last_executed, 0);
    store(h.oldest_kept, 0);
    h.software_screen_hardware_frame = 0;
    h.border_image = 0;
    h.padding_buffer.clear();
}

// A freed slot reads as no image.
HardwareImg* hardware_img_get(int32_t index) {
    if (!hardware_state.images) return nullptr;
    auto* img = static_cast<HardwareImg*>(list_get(hardware_state.images, index));
    return img && img->valid ? img : nullptr;
}

// A handle is a slot index offset by hardware_handle_base, as hardware_image_copy returns it.
HardwareImg* hardware_img_from_handle(int32_t handle) {
    if (!is_hardware_handle(handle)) return nullptr;
    return hardware_img_get(handle - hardware_handle_base);
}

// Returns a slot index, not a handle, or 0 for a size below 1 or a failed add. Deferred images
// without the copy flag keep the caller's pointer, and it is later passed to std::free, so it must
// come from malloc. Without GL callbacks, the pixels are copied as for a deferred copy.
int32_t new_hardware_img(int32_t width, int32_t height, uint32_t* pixels, int32_t flags) {
    if (!hardware_state.images) hardware_reset();
    if (width < 1 || height < 1) return 0;
    int32_t index = static_cast<int32_t>(list_add(hardware_state.images));
    auto* img = static_cast<HardwareImg*>(list_get(hardware_state.images, index));
    if (!img) return 0;
    img->width = width;
    img->height = height;
    img->reserved_pair_word = 0;
    img->blending = 1;
    img->mag_filter = img->min_filter = -1;
    img->reserved_word = -1;
    if (flags & hardware_img_deferred) {
        if (flags & hardware_img_copy_pixels) {
            size_t bytes = size_t(width) * height * 4;
            img->pending_pixels = static_cast<uint32_t*>(std::malloc(bytes));
            // A failed malloc leaves pending_pixels null, which hardware_image_copy treats as
            // failure. Null pixels leave the buffer unfilled.
            if (img->pending_pixels && pixels) std::memcpy(img->pending_pixels, pixels, bytes);
        } else {
            img->pending_pixels = pixels;
        }
    } else if (auto make_texture = hardware_state.gl.make_texture) {
        make_texture(*img, pixels);
    } else {
        // No GL here: the pixels are kept until a texture can be made.
        size_t bytes = size_t(width) * height * 4;
        img->pending_pixels = static_cast<uint32_t*>(std::malloc(bytes));
        if (img->pending_pixels && pixels) std::memcpy(img->pending_pixels, pixels, bytes);
    }
    img->valid = 1;
    return index;
}

// Does nothing if the texture already exists, the slot is invalid, or no GL callback is installed.
// Otherwise the pending buffer is consumed and freed.
void upload_deferred_texture(int32_t index) {
    HardwareImg* img = hardware_img_get(index);
    auto make_texture = hardware_state.gl.make_texture;
    if (!img || img->texture || !make_texture) return;
    make_texture(*img, img->pending_pixels);
    std::free(img->pending_pixels);
    img->pending_pixels = nullptr;
}

void free_hardware_img(int32_t index) {
    auto* img = hardware_state.images ? static_cast<HardwareImg*>(list_get(hardware_state.images, index)) : nullptr;
    if (!img) {
        alert("free_hardware_img: image does not exist");
        return;
    }
    delete_gl_objects(*img);
    if (auto forget = hardware_state.gl.forget_image) forget(index);
    std::free(img->pending_pixels);
    img->pending_pixels = nullptr;
    img->valid = 0;
    list_remove(hardware_state.images, index);
}

// ---------------------------------------------------------------- command queue

int32_t queue_hardware_command(const HGC& queued) {
    HardwareState& h = hardware_state;
    if (!h.commands) hardware_reset();
    collect_hardware_commands();
    int32_t index = static_cast<int32_t>(list_add(h.commands));
    HGC* c = command(index);
    if (!c) return 0;
    *c = queued;
    c->frame = display_state.next_frame_number.load(std::memory_order_relaxed);
    c->next = 0;
    c->executed = 0;
    // Filled completely before it is linked: the renderer may follow the link at once.
    if (h.last_command && command(h.last_command)) {
        store(command(h.last_command)->next, index);
    } else {
        store(h.first_command, index);
    }
    h.last_command = index;
    return index;
}

// The oldest kept command is dropped only when its successor exists and belongs to a frame before
// the last executed command's frame. For example, with the last executed frame at 10, a command
// followed by frame 9 goes, but one followed by frame 10 stops the sweep. A release is not dropped
// outright: it becomes a free command appended at the tail, which the renderer runs in a later
// frame.
void collect_hardware_commands() {
    HardwareState& h = hardware_state;
    if (!h.commands) return;
    int32_t last_executed = load(h.last_executed);
    int32_t oldest = load(h.oldest_kept);
    if (!last_executed || !oldest) return;
    HGC* executed = command(last_executed);
    if (!executed) return;
    const int64_t done_frame = executed->frame;
    for (;;) {
        HGC* kept = command(oldest);
        if (!kept) return;
        int32_t next = load(kept->next);
        HGC* after = next ? command(next) : nullptr;
        if (!after || after->frame >= done_frame) return;
        if (kept->kind == hgc_release_image) {
            HGC free_command{};
            free_command.kind = hgc_free_image;
            free_command.source = kept->source;
            int32_t index = static_cast<int32_t>(list_add(h.commands));
            if (HGC* c = command(index)) {
                *c = free_command;
                c->frame = display_state.next_frame_number.load(std::memory_order_relaxed);
                store(command(h.last_command)->next, index);
                h.last_command = index;
            }
        }
        list_remove(h.commands, oldest);
        oldest = next;
        store(h.oldest_kept, oldest);
        // Once the chain has begun, its head moves with the oldest kept command.
        if (h.first_command != 0) store(h.first_command, oldest);
    }
}

namespace {

// oldest_kept is set only from 0, on the first command ever executed, which starts the kept range
// that collect trims.
void mark_executed(HGC& c, int32_t index) {
    HardwareState& h = hardware_state;
    store(c.executed, 1);
    store(h.last_executed, index);
    int32_t none = 0;
    std::atomic_ref<int32_t>(h.oldest_kept).compare_exchange_strong(none, index);
}

// Reports the frame being rendered, the oldest kept frame and the missing index, then returns
// false so the pass stops.
bool missing_command(int64_t latest, int32_t index) {
    HGC* oldest = command(load(hardware_state.oldest_kept));
    alert_number(static_cast<int32_t>(latest));
    alert_number(static_cast<int32_t>(oldest ? oldest->frame : 0));
    alert_number(index);
    alert("Renderer: Command does not exist.");
    return false;
}

}  // namespace

// The first pass for frame render.latest starts after the last executed command and first catches
// up on older frames. Later passes restart at resume_at with another filter. Returns false only
// when a command or the last executed one is missing.
bool run_hardware_pass(HgcRender& render, int32_t filter, HgcExecutor execute, void* context) {
    HardwareState& h = hardware_state;
    if (!h.commands) return true;
    int32_t at;
    const bool first_pass = !render.first_pass_done;
    if (first_pass) {
        render.first_pass_done = true;
        int32_t last = load(h.last_executed);
        if (!last) {
            at = load(h.first_command);
        } else {
            HGC* previous = command(last);
            if (!previous) {
                alert("Rendering: Last HGC is NULL!");
                render.resume_at = 0;
                return false;
            }
            at = load(previous->next);
        }
        // Commands of frames that were composed but never rendered: frees and drawing
        // into images still happen, drawing onto the window is skipped.
        while (at) {
            HGC* c = command(at);
            if (!c) return missing_command(render.latest, at);
            if (c->frame >= render.latest) break;
            // Catch-up runs frees and commands with a destination above 0, with the second
            // argument true. Releases are only marked.
            if (c->kind == hgc_free_image || (c->kind != hgc_release_image && c->destination > 0)) {
                execute(*c, true, context);
            }
            mark_executed(*c, at);
            at = load(c->next);
        }
        // Saved so that every later pass for this frame starts from the frame's first command.
        render.resume_at = at;
    } else {
        at = render.resume_at;
    }
    while (at) {
        HGC* c = command(at);
        if (!c) return missing_command(render.latest, at);
        if (c->frame != render.latest) break;
        // Frees and commands with a destination above 0 run only in the first pass, and releases
        // never run. Any other command runs in the pass whose filter equals its destination, so
        // destination -2 runs only when filter is -2. Commands are marked even when skipped,
        // because later passes start again from resume_at.
        bool runs = c->kind == hgc_free_image    ? first_pass
                    : c->kind == hgc_release_image ? false
                    : c->destination > 0           ? first_pass
                                                   : c->destination == filter;
        if (runs) execute(*c, false, context);
        mark_executed(*c, at);
        at = load(c->next);
    }
    return true;
}

// True when a command follows the last executed one, or, before anything has run, when any command
// is queued.
bool hardware_commands_waiting() {
    HardwareState& h = hardware_state;
    if (!h.commands) return false;
    int32_t last = load(h.last_executed);
    if (last == 0) return load(h.first_command) != 0;
    HGC* done = command(last);
    return done && load(done->next) != 0;
}

// ---------------------------------------------------------------- GPU-side image copies

int32_t hardware_image_copy(const ImageRecord& source) {
    if (source.bytes_per_pixel != 4 || !source.pixels) return -1;
    int32_t index = new_hardware_img(source.width, source.height, reinterpret_cast<uint32_t*>(source.pixels),
                                     hardware_img_deferred | hardware_img_copy_pixels);
    HardwareImg* img = hardware_img_get(index);
    if (!img || !img->pending_pixels) {
        if (index) free_hardware_img(index);
        return -1;
    }
    return index + hardware_handle_base;
}

// Nothing is freed here. A release command is queued, and collect_hardware_commands later turns it
// into a free command.
void hardware_image_free(int32_t handle) {
    if (!hardware_img_from_handle(handle)) return;
    collect_hardware_commands();
    HGC release{};
    release.kind = hgc_release_image;
    release.source = handle - hardware_handle_base;
    queue_hardware_command(release);
}

// Takes effect at once, outside the command queue.
bool hardware_image_set_blending(int32_t handle, bool blending) {
    HardwareImg* img = hardware_img_from_handle(handle);
    if (!img) return false;
    img->blending = blending ? 1 : 0;
    return true;
}

// An unknown handle reports a size of 0 by 0.
bool hardware_image_size(int32_t handle, int32_t& width, int32_t& height) {
    HardwareImg* img = hardware_img_from_handle(handle);
    width = img ? img->width : 0;
    height = img ? img->height : 0;
    return img != nullptr;
}
