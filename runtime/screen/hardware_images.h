#pragma once
// Hardware images (GPU textures the program can draw with) and the queue of hardware
// drawing commands (HGC) that the program thread fills and the renderer runs. This is
// the records' side; the GL objects are made and deleted by the renderer through the
// hooks in HardwareState, so that images and their GPU-side copies live together.
//
// The image list is a locked StructList: the program thread and the window thread may
// both add and remove; look-ups take no lock. GL objects are made and deleted only on
// the window thread. The command queue has one writer (the program thread appends and
// collects) and one reader (the renderer); the links and marks they share are atomic.

#include <cstdint>
#include <vector>

#include "runtime/screen/image.h"

struct StructList;

struct HardwareImg {
    int32_t width;
    int32_t height;
    uint32_t texture;        // 0 until made
    uint32_t framebuffer;    // 0 until the image is first a drawing destination
    uint32_t depth_texture;  // 0 until depth-tested drawing into the image
    uint32_t reserved_words[2];
    uint32_t* pending_pixels;  // pixels of a deferred texture, freed once it exists
    int32_t reserved_pair_word;  // 0 at creation
    int32_t blending;            // 1 at creation: drawn with blending
    int32_t valid;
    int32_t mag_filter;  // -1 unknown, 0 nearest, 1 linear
    int32_t min_filter;
    int32_t reserved_word;  // -1 at creation
    int32_t texture_kind;   // 0 exact size, 1 padded to powers of two, 2 mipmaps
    int32_t destination_state;
    int32_t texture_width;   // padded size (kinds 1 and 2)
    int32_t texture_height;
};

enum : int32_t {
    hgc_draw_image = 1,
    hgc_release_image = 2,
    hgc_free_image = 3,
    hgc_draw_triangle = 4,
    hgc_draw_triangle_depth = 5,
    hgc_clear_depth = 6,
};

struct HGC {
    int64_t frame;        // next_frame_number when queued
    int32_t next;         // list index of the next command, 0 at the end (atomic access)
    int32_t kind;
    int32_t source;       // hardware image concerned
    int32_t destination;  // 0 window, -1 window in the second hardware layer, >0 an image
    float source_vertices[6];
    float destination_vertices[9];
    int32_t smooth;
    int32_t options[2];
    int32_t blend;
    int32_t executed;  // atomic access
};

struct ImageRecord;

// What the renderer does with GL objects, on the window thread with the context
// current; null where no renderer runs (a texture is then made later from the pixels
// kept in the record).
struct HardwareGl {
    void (*make_texture)(HardwareImg& img, const uint32_t* pixels) = nullptr;
    void (*delete_objects)(HardwareImg& img) = nullptr;
    void (*forget_image)(int32_t index) = nullptr;  // the renderer's caches let go of it
};

struct HardwareState {
    HardwareGl gl;
    StructList* images = nullptr;    // HardwareImg records
    StructList* commands = nullptr;  // HGC records
    int32_t first_command = 0;       // written by the program thread
    int32_t last_command = 0;        // written by the program thread
    int32_t last_executed = 0;       // written by the renderer (atomic access)
    int32_t oldest_kept = 0;         // both sides (atomic access)
    int32_t software_screen_hardware_frame = 0;
    int32_t border_image = 0;                // the 1 x 1 black image of the bars
    std::vector<uint32_t> padding_buffer;   // kept between texture uploads
};
extern HardwareState hardware_state;

// Start-up: the two lists. Also frees everything a previous run made (tests); GL
// objects are deleted only when a GL context is current.
void hardware_reset();

// Program-visible handles: see hardware_handle_base in image.h.

// flags of new_hardware_img
enum : int32_t {
    hardware_img_deferred = 1,   // make the texture when first used
    hardware_img_copy_pixels = 2,  // with deferred: copy the pixels (else take them over)
};

// A new image of width x height pixels (0xAARRGGBB); without deferral the texture is made
// at once (window thread). Returns its list index, 0 when the record cannot be had.
int32_t new_hardware_img(int32_t width, int32_t height, uint32_t* pixels, int32_t flags);
// Makes a deferred image's texture and frees its pending pixels (window thread).
void upload_deferred_texture(int32_t index);
// Deletes the image's GL objects and pending pixels and removes its record.
void free_hardware_img(int32_t index);
HardwareImg* hardware_img_get(int32_t index);
HardwareImg* hardware_img_from_handle(int32_t handle);

// ---------------------------------------------------------------- GPU-side image copies

// A GPU-side copy of a 32-bit image (the image copy statement with mode 33): its pixels
// are copied now and become a texture when the renderer first uses it. Returns the
// program-visible handle, or -1 when it cannot be made.
int32_t hardware_image_copy(const ImageRecord& source);
// Queues the release of a GPU-side image for the renderer.
void hardware_image_free(int32_t handle);
// Switches a GPU-side image's blending; false when no such image exists.
bool hardware_image_set_blending(int32_t handle, bool blending);
// A GPU-side image's size; false when no such image exists.
bool hardware_image_size(int32_t handle, int32_t& width, int32_t& height);

// ---------------------------------------------------------------- command queue

// Program thread: collects, then appends a copy of `command` stamped with
// next_frame_number. Returns its index (0 when the record cannot be had).
int32_t queue_hardware_command(const HGC& command);
// Program thread: drops the commands every rendered frame is done with; a kind-2
// release among them becomes a kind-3 free queued for the next frame.
void collect_hardware_commands();

// True when the queue holds a command the renderer has not run yet.
bool hardware_commands_waiting();

// Runs one command that is due (the queue walk decides which are); catch_up is set for
// commands of frames older than the one being rendered.
using HgcExecutor = void (*)(const HGC& command, bool catch_up, void* context);

// The queue's part of one render: the cursor kept between the hardware passes.
struct HgcRender {
    int64_t latest = 0;       // the render's latest_frame_number
    bool first_pass_done = false;
    int32_t resume_at = 0;    // where the first pass stopped
};
// One hardware layer pass: filter 0 for the hardware layer, -1 for the second one.
// Returns false when the queue was found broken (after its alert).
bool run_hardware_pass(HgcRender& render, int32_t filter, HgcExecutor execute, void* context);
