#pragma once
// The renderer and the window callbacks. Everything here runs on the window thread
// inside the window library's event loop, except set_layer_order and the values marked
// atomic, which the program thread may set.

#include <atomic>
#include <cstdint>
#include <vector>

#include "runtime/display/placement.h"

struct RendererState {
    int32_t rendering = 0;  // a render is running (re-entry guard)
    bool first_render_done = false;
    int64_t last_rendered_frame_number = 0;
    int64_t drawn_renders = 0;  // renders that drew the window (tests and figures)
    // The window's depth buffer: 0 never cleared since the window got its size, 1 cleared
    // and not drawn into since, 2 drawn into by a depth-tested triangle. Only a buffer in
    // use is cleared with each picture: clearing it for every frame of a text screen costs
    // a pass over a buffer the size of the window, and the memory it occupies.
    int32_t window_depth = 0;
    // The window is made without a depth buffer: one the size of the window is memory
    // that hardly any program uses. Once a depth-tested triangle is drawn onto it, the
    // window's picture is drawn into a framebuffer of the renderer's own that has one
    // (these objects, 0 until then), and copied to the window before it is shown.
    uint32_t depth_framebuffer = 0;
    uint32_t depth_framebuffer_colour = 0;
    uint32_t depth_framebuffer_depth = 0;
    int32_t depth_framebuffer_width = 0;
    int32_t depth_framebuffer_height = 0;
    // The redraw timer's view of them: the count at its last tick, and how many ticks in a
    // row drew nothing.
    int64_t drawn_at_last_tick = 0;
    int32_t quiet_ticks = 0;
    // Renders that drew only the rows that changed and copied them to the window, and
    // whether the window holds a whole picture drawn with the placement kept here.
    int64_t partial_renders = 0;
    bool whole_picture_shown = false;
    Placement whole_placement;
    int32_t shown_slot = -1;  // the slot the software layer last drew, and its frame
    int64_t shown_frame_number = 0;
    // The frame whose picture the software layer's texture holds: its slot and number, -1
    // when none. The ring keeps that slot the renderer's until a newer frame has been
    // compared with it and uploaded, so no copy of the picture is kept here.
    int32_t texture_slot = -1;
    int64_t texture_frame_number = 0;
    // The rows of a frame of palette indices on their way into the texture, as colours.
    std::vector<uint32_t> upload_band;

    int32_t window_width = 640;
    int32_t window_height = 400;
    int32_t previous_window_width = 640;
    int32_t previous_window_height = 400;
    int32_t frame_width = 640;  // the last frame rendered
    int32_t frame_height = 400;
    double frame_aspect = 1.6;
    double imposed_aspect = 1.6;  // the window shape the renderer last asked for
    // Set by the program's resize statement (set_resize), read by every render.
    std::atomic<int32_t> window_follows_frame{1};
    std::atomic<int32_t> resize_mode{0};  // 0 unscaled, 1 stretched, 2 stretched and smoothed
    int32_t resize_in_flight = 1;
    int32_t reshaped = 0;
    // Set when the display server says part of the window lost its picture (window
    // event kind 5, from the window-input watch's thread).
    std::atomic<int32_t> exposed{0};
    Placement placement;

    // Read by the language's window-size functions on the program thread.
    std::atomic<int32_t> last_reshape_width{0};
    std::atomic<int32_t> last_reshape_height{0};
    std::atomic<int32_t> resize_event{0};

    // Layer order (the software screen's position is display_state.software_layer_position).
    std::atomic<int32_t> hardware_layer_position{2};
    std::atomic<int32_t> gl_layer_position{3};
    std::atomic<int32_t> second_hardware_layer_position{4};

    std::atomic<uint64_t> window_handle{0};  // recorded by window_created
};
extern RendererState renderer_state;

// The cached GL state and the batch of textured triangles.
struct GlCache {
    int32_t destination = 0;
    bool destination_known = false;
    int64_t bound_texture = -1;  // -1 unknown
    int32_t drawing_mode = 0;    // 0 none, 1 2D, 2 3D
    int32_t blending = -1;       // -1 unknown, 0 off, 1 on
    std::vector<float> vertices;   // x, y per vertex
    std::vector<float> texcoords;  // u, v per vertex
};
extern GlCache gl_cache;

// Start-up: the cached GL state back to unknown, the batch empty, and the hardware
// images given the renderer's way of making and deleting textures.
void renderer_gl_reset();
// Tests: the whole renderer state as at start.
void renderer_reset();

// ---------------------------------------------------------------- callbacks

void render_window();
void redraw_timer(int value);
void window_reshaped(int width, int height);
// kind 1 close request, 2 Pause/Break key (a code, b 1 down / -1 or 0 up), 3 raw mouse
// movement (a, b), 4 files dropped (drop_handle), 5 the window lost part of its picture. Kinds 3 and 4 come from the
// window-input watch's thread.
void window_event(int32_t kind, int32_t a, int32_t b, int64_t drop_handle);
void window_created(uint64_t handle);

// ---------------------------------------------------------------- drawing

void draw_image_quad(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t source, int32_t destination,
                     int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, int32_t blend, int32_t smooth);
void flush_quads();
// Layer codes 1 software screen, 2 hardware layer, 3 second hardware layer, 4 program
// drawing, 0 none, in drawing order; error 5 for a code given twice.
void set_layer_order(int32_t first, int32_t second, int32_t third, int32_t fourth);

// Used by the hardware images when textures come and go.
void renderer_forget_bound_texture();
void renderer_forget_image(int32_t index);

// ---------------------------------------------------------------- parts, for tests

// While windowed, each render records the frame size and says whether, and to
// what size, the window is to be reshaped.
struct WindowRequest {
    bool reshape = false;
    int32_t width = 0;
    int32_t height = 0;
};
WindowRequest window_size_for_frame(RendererState& r, int32_t frame_width, int32_t frame_height);
