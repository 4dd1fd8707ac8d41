#include "runtime/display/renderer.h"

#include <GL/glu.h>
#include <GL/glx.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "runtime/core/trace.h"
#include "runtime/core/display_state.h"
#include "runtime/display/frame_ring.h"
#include "runtime/display/gl_extensions.h"
#include "runtime/display/fullscreen.h"
#include "runtime/display/hardware_textures.h"
#include "runtime/display/mouse.h"
#include "runtime/screen/hardware_images.h"
#include "runtime/display/window.h"
#include "runtime/display/window_title.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/platform/time.h"
#include "runtime/platform/user_interface.h"
#include "runtime/platform/window_input.h"

RendererState renderer_state;
GlCache gl_cache;

void renderer_gl_reset() {
    hardware_textures_install();
    GlCache& g = gl_cache;
    g.destination = 0;
    g.destination_known = false;
    g.bound_texture = -1;
    g.drawing_mode = 0;
    g.blending = -1;
    g.vertices.clear();
    g.texcoords.clear();
}

void renderer_reset() {
    RendererState& r = renderer_state;
    r.rendering = 0;
    r.first_render_done = false;
    r.last_rendered_frame_number = 0;
    r.shown_slot = -1;
    r.shown_frame_number = 0;
    r.texture_slot = -1;
    r.texture_frame_number = 0;
    r.upload_band.clear();
    r.window_width = r.previous_window_width = 640;
    r.window_height = r.previous_window_height = 400;
    r.frame_width = 640;
    r.frame_height = 400;
    r.frame_aspect = r.imposed_aspect = 1.6;
    r.window_follows_frame = 1;
    r.resize_mode = 0;
    r.resize_in_flight = 1;
    r.reshaped = 0;
    r.exposed = 0;
    r.drawn_at_last_tick = 0;
    r.quiet_ticks = 0;
    r.window_depth = 0;
    r.depth_framebuffer = r.depth_framebuffer_colour = r.depth_framebuffer_depth = 0;
    r.depth_framebuffer_width = r.depth_framebuffer_height = 0;
    r.partial_renders = 0;
    r.whole_picture_shown = false;
    r.whole_placement = Placement{};
    r.placement = Placement{};
    r.last_reshape_width = 0;
    r.last_reshape_height = 0;
    r.resize_event = 0;
    r.hardware_layer_position = 2;
    r.gl_layer_position = 3;
    r.second_hardware_layer_position = 4;
    r.window_handle = 0;
    renderer_gl_reset();
}

void renderer_forget_bound_texture() { gl_cache.bound_texture = -1; }

void renderer_forget_image(int32_t index) {
    if (gl_cache.destination_known && gl_cache.destination == index) gl_cache.destination_known = false;
    gl_cache.bound_texture = -1;
}

// ---------------------------------------------------------------- layer order

void set_layer_order(int32_t first, int32_t second, int32_t third, int32_t fourth) {
    if (error_pending()) return;
    const int32_t codes[4] = {first, second, third, fourth};
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j) {
            if (codes[i] != 0 && codes[i] == codes[j]) {
                raise_error(ErrorCode::illegal_function_call);
                return;
            }
        }
    }
    int32_t position[5] = {};
    for (int i = 0; i < 4; ++i) {
        if (codes[i] >= 1 && codes[i] <= 4) position[codes[i]] = i + 1;
    }
    display_state.software_layer_position = position[1];
    renderer_state.hardware_layer_position = position[2];
    renderer_state.second_hardware_layer_position = position[3];
    renderer_state.gl_layer_position = position[4];
}

// ---------------------------------------------------------------- drawing

namespace {

void delete_depth_framebuffer() {
    RendererState& r = renderer_state;
    const GlExtensions& e = gl_extensions;
    if (r.depth_framebuffer) e.delete_framebuffers(1, &r.depth_framebuffer);
    const GLuint buffers[2] = {r.depth_framebuffer_colour, r.depth_framebuffer_depth};
    if (buffers[0] || buffers[1]) e.delete_renderbuffers(2, buffers);
    r.depth_framebuffer = r.depth_framebuffer_colour = r.depth_framebuffer_depth = 0;
    r.depth_framebuffer_width = r.depth_framebuffer_height = 0;
}

// The window's framebuffer with a depth buffer, made (or made again at the window's
// size) with what the window's back buffer holds so far, and its depth cleared. False
// when the GL has no framebuffer objects or blits: the triangles then go untested.
bool window_depth_buffer_ready() {
    RendererState& r = renderer_state;
    const int32_t w = r.window_width;
    const int32_t h = r.window_height;
    if (r.depth_framebuffer && r.depth_framebuffer_width == w && r.depth_framebuffer_height == h) return true;
    const GlExtensions& e = gl_extensions;
    if (runtime_flags.framebuffer_objects.load(std::memory_order_relaxed) == 0 || !e.window_depth_framebuffer) {
        return false;
    }
    flush_quads();
    delete_depth_framebuffer();
    gl_cache.destination_known = false;
    GLuint buffers[2] = {0, 0};
    e.gen_renderbuffers(2, buffers);
    r.depth_framebuffer_colour = buffers[0];
    r.depth_framebuffer_depth = buffers[1];
    e.bind_renderbuffer(GL_RENDERBUFFER_EXT, buffers[0]);
    e.renderbuffer_storage(GL_RENDERBUFFER_EXT, GL_RGBA8, w, h);
    e.bind_renderbuffer(GL_RENDERBUFFER_EXT, buffers[1]);
    e.renderbuffer_storage(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, w, h);
    e.bind_renderbuffer(GL_RENDERBUFFER_EXT, 0);
    e.gen_framebuffers(1, &r.depth_framebuffer);
    e.bind_framebuffer(GL_FRAMEBUFFER_EXT, r.depth_framebuffer);
    e.framebuffer_renderbuffer(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_RENDERBUFFER_EXT, buffers[0]);
    e.framebuffer_renderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT, buffers[1]);
    if (e.check_framebuffer_status(GL_FRAMEBUFFER_EXT) != GL_FRAMEBUFFER_COMPLETE_EXT) {
        e.bind_framebuffer(GL_FRAMEBUFFER_EXT, 0);
        delete_depth_framebuffer();
        return false;
    }
    r.depth_framebuffer_width = w;
    r.depth_framebuffer_height = h;
    e.bind_framebuffer(GL_READ_FRAMEBUFFER_EXT, 0);
    e.blit_framebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    e.bind_framebuffer(GL_FRAMEBUFFER_EXT, r.depth_framebuffer);
    glClear(GL_DEPTH_BUFFER_BIT);
    r.window_depth = 1;
    return true;
}

// The picture drawn into the window's framebuffer with a depth buffer goes to the
// window's back buffer (within the scissor of a partial render).
void show_depth_framebuffer() {
    const RendererState& r = renderer_state;
    const GlExtensions& e = gl_extensions;
    if (!r.depth_framebuffer) return;
    flush_quads();
    const int32_t w = r.depth_framebuffer_width;
    const int32_t h = r.depth_framebuffer_height;
    e.bind_framebuffer(GL_READ_FRAMEBUFFER_EXT, r.depth_framebuffer);
    e.bind_framebuffer(GL_DRAW_FRAMEBUFFER_EXT, 0);
    e.blit_framebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl_cache.destination_known = false;
}

bool select_destination(int32_t destination) {
    GlCache& g = gl_cache;
    if (g.destination_known && g.destination == destination) return true;
    flush_quads();
    const bool objects = runtime_flags.framebuffer_objects.load(std::memory_order_relaxed) != 0 &&
                         gl_extensions.bind_framebuffer != nullptr;
    if (destination == 0) {
        // A window framebuffer with a depth buffer follows the window's size.
        if (objects && renderer_state.depth_framebuffer) window_depth_buffer_ready();
        if (objects) gl_extensions.bind_framebuffer(GL_FRAMEBUFFER_EXT, renderer_state.depth_framebuffer);
    } else {
        HardwareImg* img = hardware_img_get(destination);
        if (!img || !objects) return false;
        if (!img->texture) upload_deferred_texture(destination);
        if (!img->framebuffer) {
            gl_extensions.gen_framebuffers(1, &img->framebuffer);
            gl_extensions.bind_framebuffer(GL_FRAMEBUFFER_EXT, img->framebuffer);
            gl_extensions.framebuffer_texture_2d(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, img->texture, 0);
        } else {
            gl_extensions.bind_framebuffer(GL_FRAMEBUFFER_EXT, img->framebuffer);
        }
    }
    g.destination = destination;
    g.destination_known = true;
    g.drawing_mode = 0;
    return true;
}

// Pixel coordinates with the origin at the top-left: the window's y grows downward;
// an image's rows are stored top row first, which is texture row 0, so its projection
// puts row 0 at the bottom of the framebuffer.
void setup_2d() {
    GlCache& g = gl_cache;
    if (g.drawing_mode == 1) return;
    int32_t w = renderer_state.window_width;
    int32_t h = renderer_state.window_height;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (g.destination == 0) {
        gluOrtho2D(0, w, h, 0);
    } else if (HardwareImg* img = hardware_img_get(g.destination)) {
        w = img->width;
        h = img->height;
        gluOrtho2D(0, w, 0, h);
    }
    glViewport(0, 0, w, h);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    g.drawing_mode = 1;
}

void bind_texture(HardwareImg& img) {
    GlCache& g = gl_cache;
    if (g.bound_texture == int64_t{img.texture}) return;
    flush_quads();
    glBindTexture(GL_TEXTURE_2D, img.texture);
    g.bound_texture = img.texture;
}

void set_filters(HardwareImg& img, int32_t smooth) {
    int32_t want = smooth || img.texture_kind == 2 ? 1 : 0;
    if (img.mag_filter == want && img.min_filter == want) return;
    flush_quads();
    GLint filter = want ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    img.mag_filter = img.min_filter = want;
}

void set_blending(int32_t blend) {
    GlCache& g = gl_cache;
    int32_t want = blend ? 1 : 0;
    if (g.blending == want) return;
    flush_quads();
    if (want) {
        glEnable(GL_BLEND);
        if (runtime_flags.framebuffer_objects.load(std::memory_order_relaxed) && gl_extensions.blend_func_separate) {
            gl_extensions.blend_func_separate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE);
        } else {
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        }
    } else {
        glDisable(GL_BLEND);
    }
    g.blending = want;
}

// The source texture ready to sample: made if deferred, bound, filtered; null when the
// image does not exist.
HardwareImg* prepare_source(int32_t source, int32_t smooth) {
    HardwareImg* src = hardware_img_get(source);
    if (!src) return nullptr;
    if (!src->texture) upload_deferred_texture(source);
    bind_texture(*src);
    set_filters(*src, smooth);
    return src;
}

}  // namespace

namespace {

// draw_image_quad, with the choice of taking window destinations in frame pixels
// (mapped through the placement) or in window pixels as they are.
void queue_quad(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t source, int32_t destination,
                int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, int32_t blend, int32_t smooth, bool map) {
    // Put the destination corners in order, carrying the source corners along, so that
    // a mirrored source stays mirrored.
    if (dx2 < dx1) {
        std::swap(dx1, dx2);
        std::swap(sx1, sx2);
    }
    if (dy2 < dy1) {
        std::swap(dy1, dy2);
        std::swap(sy1, sy2);
    }
    if (destination < 0) destination = 0;
    if (!select_destination(destination)) return;
    setup_2d();
    if (destination == 0 && map) {
        PixelRect r = map_to_window(renderer_state.placement, {dx1, dy1, dx2, dy2});
        dx1 = r.x1;
        dy1 = r.y1;
        dx2 = r.x2;
        dy2 = r.y2;
    }
    HardwareImg* src = prepare_source(source, smooth);
    if (!src) return;
    set_blending(blend);
    int32_t tw = src->texture_kind ? src->texture_width : src->width;
    int32_t th = src->texture_kind ? src->texture_height : src->height;
    QuadVertices q = quad_vertices(float(dx1), float(dy1), float(dx2 + 1), float(dy2 + 1), sx1, sy1, sx2, sy2, tw, th);
    gl_cache.vertices.insert(gl_cache.vertices.end(), q.position, q.position + 12);
    gl_cache.texcoords.insert(gl_cache.texcoords.end(), q.texcoord, q.texcoord + 12);
}

}  // namespace

void draw_image_quad(int32_t dx1, int32_t dy1, int32_t dx2, int32_t dy2, int32_t source, int32_t destination,
                     int32_t sx1, int32_t sy1, int32_t sx2, int32_t sy2, int32_t blend, int32_t smooth) {
    queue_quad(dx1, dy1, dx2, dy2, source, destination, sx1, sy1, sx2, sy2, blend, smooth, true);
}

void flush_quads() {
    GlCache& g = gl_cache;
    if (g.vertices.empty()) return;
    glVertexPointer(2, GL_FLOAT, 0, g.vertices.data());
    glTexCoordPointer(2, GL_FLOAT, 0, g.texcoords.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(g.vertices.size() / 2));
    g.vertices.clear();
    g.texcoords.clear();
}

namespace {

// Kinds 4 and 5: one textured triangle, source points in texels, destination points in
// frame pixels (window) or image pixels; kind 5 is depth-tested against the
// destination's depth buffer.
void draw_triangle(const HGC& c, bool depth) {
    int32_t destination = c.destination < 0 ? 0 : c.destination;
    if (depth && destination == 0 && !window_depth_buffer_ready()) depth = false;
    if (!select_destination(destination)) return;
    setup_2d();
    if (depth && destination > 0) {
        HardwareImg* img = hardware_img_get(destination);
        if (img && !img->depth_texture) {
            glGenTextures(1, &img->depth_texture);
            glBindTexture(GL_TEXTURE_2D, img->depth_texture);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, img->width, img->height, 0, GL_DEPTH_COMPONENT,
                         GL_UNSIGNED_INT, nullptr);
            gl_extensions.framebuffer_texture_2d(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_TEXTURE_2D, img->depth_texture,
                                      0);
            gl_cache.bound_texture = -1;
        }
    }
    HardwareImg* src = prepare_source(c.source, c.smooth);
    if (!src) return;
    set_blending(c.blend);
    flush_quads();
    int32_t tw = src->texture_kind ? src->texture_width : src->width;
    int32_t th = src->texture_kind ? src->texture_height : src->height;
    const Placement& p = renderer_state.placement;
    if (depth) {
        // The window's depth buffer is cleared only once something is tested against it.
        if (destination == 0) {
            if (renderer_state.window_depth == 0) glClear(GL_DEPTH_BUFFER_BIT);
            renderer_state.window_depth = 2;
        }
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    }
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < 3; ++i) {
        float x = c.destination_vertices[3 * i];
        float y = c.destination_vertices[3 * i + 1];
        if (destination == 0) {
            x = x * p.scale_x + float(p.x1);
            y = y * p.scale_y + float(p.y1);
        }
        glTexCoord2f((c.source_vertices[2 * i] + 0.5f) / float(tw), (c.source_vertices[2 * i + 1] + 0.5f) / float(th));
        // Depth runs from 0 (near) to 1 (far) in the default range.
        glVertex3f(x, y, depth ? -c.destination_vertices[3 * i + 2] : 0.0f);
    }
    glEnd();
    if (depth) glDisable(GL_DEPTH_TEST);
}

void execute_command(const HGC& c, bool, void*) {
    switch (c.kind) {
    case hgc_draw_image:
        draw_image_quad(int32_t(c.destination_vertices[0]), int32_t(c.destination_vertices[1]),
                        int32_t(c.destination_vertices[3]), int32_t(c.destination_vertices[4]), c.source,
                        c.destination, int32_t(c.source_vertices[0]), int32_t(c.source_vertices[1]),
                        int32_t(c.source_vertices[2]), int32_t(c.source_vertices[3]), c.blend, c.smooth);
        break;
    case hgc_free_image:
        flush_quads();
        free_hardware_img(c.source);
        break;
    case hgc_draw_triangle:
        draw_triangle(c, false);
        break;
    case hgc_draw_triangle_depth:
        draw_triangle(c, true);
        break;
    case hgc_clear_depth:
        if (c.destination <= 0 && !window_depth_buffer_ready()) break;
        if (select_destination(c.destination < 0 ? 0 : c.destination)) {
            flush_quads();
            glClear(GL_DEPTH_BUFFER_BIT);
            if (c.destination <= 0) renderer_state.window_depth = 1;
        }
        break;
    default:
        break;
    }
}

void draw_borders() {
    HardwareState& h = hardware_state;
    if (!h.border_image || !hardware_img_get(h.border_image)) {
        static uint32_t black = 0x00000000;
        h.border_image = new_hardware_img(1, 1, &black, 0);
    }
    PixelRect bars[2];
    const RendererState& r = renderer_state;
    int n = border_rects(r.placement, r.window_width, r.window_height, bars);
    for (int i = 0; i < n; ++i) {
        if (bars[i].x2 < bars[i].x1 || bars[i].y2 < bars[i].y1) continue;
        queue_quad(bars[i].x1, bars[i].y1, bars[i].x2, bars[i].y2, h.border_image, 0, 0, 0, 0, 0, 0, 0, false);
    }
}

// The rows [first, last] in which a frame differs from the picture the software layer's
// texture holds (`shown`, of the same size); false when it is the same picture. Frames
// of different formats or palettes differ everywhere.
bool changed_rows(const SoftwareFrame& frame, const SoftwareFrame& shown, int32_t& first, int32_t& last) {
    first = 0;
    last = frame.height - 1;
    if (frame.bytes_per_pixel != shown.bytes_per_pixel ||
        (frame.bytes_per_pixel == 1 && std::memcmp(frame.palette, shown.palette, sizeof frame.palette) != 0)) {
        return first <= last;
    }
    const size_t row_bytes = static_cast<size_t>(frame.width) * frame.bytes_per_pixel;
    auto same_row = [&](int32_t y) {
        return std::memcmp(frame.data + size_t(y) * row_bytes, shown.data + size_t(y) * row_bytes, row_bytes) == 0;
    };
    while (first <= last && same_row(first)) ++first;
    while (last >= first && same_row(last)) --last;
    return first <= last;
}

// Uploads rows [first, last] of a frame into the bound texture. A frame of palette
// indices goes through a buffer of a few rows, so no 32-bit copy of it is ever whole.
void upload_rows(const SoftwareFrame& frame, int32_t first, int32_t last) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (frame.bytes_per_pixel != 1) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, first, frame.width, last - first + 1, GL_BGRA, GL_UNSIGNED_BYTE,
                        frame.data + size_t(first) * frame.width * 4);
        return;
    }
    constexpr int32_t band_rows = 16;
    std::vector<uint32_t>& band = renderer_state.upload_band;
    band.resize(size_t(frame.width) * band_rows);
    for (int32_t y = first; y <= last; y += band_rows) {
        const int32_t rows = std::min(band_rows, last - y + 1);
        frame_rows_as_colours(frame, y, rows, band.data());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, frame.width, rows, GL_BGRA, GL_UNSIGNED_BYTE, band.data());
    }
}

// The frame whose picture the software layer's texture holds, when it is still held by
// the renderer (the frame now chosen, or the one shown before it) and has the chosen
// frame's size; null otherwise, and the texture is then made afresh.
const SoftwareFrame* texture_frame(const FrameChoice& choice) {
    const RendererState& r = renderer_state;
    if (hardware_state.software_screen_hardware_frame == 0 || r.texture_slot < 0) return nullptr;
    if (r.texture_slot != choice.slot && r.texture_slot != choice.previous) return nullptr;
    const SoftwareFrame& held = frame_ring.frames[r.texture_slot];
    const SoftwareFrame& chosen = frame_ring.frames[choice.slot];
    if (held.frame_number.load(std::memory_order_relaxed) != r.texture_frame_number || !held.data ||
        held.width != chosen.width || held.height != chosen.height) {
        return nullptr;
    }
    return &held;
}

// The software layer keeps one texture for the frames it shows. A new frame of the same
// size replaces only the rows that changed (a blinking cursor changes a few): uploading
// the whole frame for every blink is most of what an idle window costs with a software
// GL. A frame of another size, or a texture built with mipmaps, is made afresh.
void update_software_texture(const FrameChoice& choice) {
    RendererState& r = renderer_state;
    int32_t& frame_image = hardware_state.software_screen_hardware_frame;
    const SoftwareFrame& frame = frame_ring.frames[choice.slot];
    HardwareImg* img = frame_image ? hardware_img_get(frame_image) : nullptr;
    const SoftwareFrame* shown = texture_frame(choice);
    r.texture_slot = choice.slot;
    r.texture_frame_number = choice.frame_number;
    if (img && img->texture && img->texture_kind != 2 && img->width == frame.width && img->height == frame.height &&
        shown) {
        int32_t first = 0, last = -1;
        if (!changed_rows(frame, *shown, first, last)) return;
        flush_quads();
        bind_texture(*img);
        upload_rows(frame, first, last);
        return;
    }
    if (frame_image) {
        flush_quads();
        free_hardware_img(frame_image);
        frame_image = 0;
    }
    if (frame.bytes_per_pixel == 4) {
        frame_image = new_hardware_img(frame.width, frame.height, reinterpret_cast<uint32_t*>(frame.data), 0);
        return;
    }
    // A texture made afresh (the first frame, a new size) is filled a few rows at a time
    // too; only a GL that needs mipmaps gets the frame's colours whole, for the moment.
    frame_image = new_hardware_img(frame.width, frame.height, nullptr, 0);
    HardwareImg* made = hardware_img_get(frame_image);
    if (made && made->texture && made->texture_kind != 2) {
        bind_texture(*made);
        upload_rows(frame, 0, frame.height - 1);
        return;
    }
    free_hardware_img(frame_image);
    std::vector<uint32_t> colours(size_t(frame.width) * frame.height);
    frame_rows_as_colours(frame, 0, frame.height, colours.data());
    frame_image = new_hardware_img(frame.width, frame.height, colours.data(), 0);
}

void draw_software_layer(const FrameChoice& choice, int32_t pass) {
    RendererState& r = renderer_state;
    int32_t& frame_image = hardware_state.software_screen_hardware_frame;
    const SoftwareFrame& frame = frame_ring.frames[choice.slot];
    bool is_new = choice.slot != r.shown_slot || choice.frame_number != r.shown_frame_number;
    if (is_new || !frame_image) update_software_texture(choice);
    r.shown_slot = choice.slot;
    r.shown_frame_number = choice.frame_number;
    if (!frame_image) {
        alert("Invalid software_screen_hardware_frame!!");
        return;
    }
    HardwareImg* img = hardware_img_get(frame_image);
    if (!img) {
        alert("Invalid software_screen_hardware_frame!");
        return;
    }
    draw_image_quad(0, 0, frame.width - 1, frame.height - 1, frame_image, 0, 0, 0, img->width - 1, img->height - 1,
                    pass > 1 ? 1 : 0, r.placement.smooth);
    flush_quads();
}

// The window rectangle (GL coordinates, origin bottom left) to draw again when a new
// frame differs from the picture on screen in a band of rows only, and nothing else of
// the window changes: the window shows a whole picture with the same placement, no
// hardware image is drawn over it, and the GL can copy a part of its back buffer. With
// a software GL, drawing and sending the whole window for every blink of the cursor is
// most of what an idle window costs. False when the whole window must be drawn.
bool partial_rectangle(const FrameChoice& choice, int32_t rect[4]) {
    const RendererState& r = renderer_state;
    const SoftwareFrame& frame = frame_ring.frames[choice.slot];
    const HardwareState& h = hardware_state;
    if (!r.whole_picture_shown || r.placement != r.whole_placement) return false;
    if (h.commands && std::atomic_ref<const int32_t>(h.first_command).load(std::memory_order_acquire) != 0) {
        return false;
    }
    const SoftwareFrame* shown = texture_frame(choice);
    if (!shown || frame.width != r.frame_width || frame.height != r.frame_height || !window_can_copy_part()) {
        return false;
    }
    int32_t first = 0, last = -1;
    if (!changed_rows(frame, *shown, first, last)) return false;
    PixelRect band = map_to_window(r.placement, PixelRect{0, first, frame.width - 1, last});
    // Smoothing reads the neighbouring texels: a little more is drawn around the band.
    const int32_t margin = r.placement.smooth ? 2 : 0;
    int32_t x1 = std::max(band.x1 - margin, 0), x2 = std::min(band.x2 + margin, r.window_width - 1);
    int32_t y1 = std::max(band.y1 - margin, 0), y2 = std::min(band.y2 + margin, r.window_height - 1);
    if (x2 < x1 || y2 < y1) return false;
    rect[0] = x1;
    rect[1] = r.window_height - 1 - y2;
    rect[2] = x2 - x1 + 1;
    rect[3] = y2 - y1 + 1;
    return true;
}

void close_button_pressed() { window_event(1, 0, 0, 0); }

// Once, in the first render, when the window's drawable and the window library's
// display connection are current: the close-button hook, presses without releases for
// held keys, the watch for raw mouse movement and dropped files, and whoever waits to
// know the window (the key watch).
void first_render() {
    GLXDrawable drawable = glXGetCurrentDrawable();
    platform_close_hook_install(close_button_pressed);
    platform_detectable_key_repeat();
    PlatformWindowInputReports reports;
    reports.window_event = window_event;
    platform_window_input_start(drawable, reports);
    // Recorded once the watch runs: who waits for the handle to accept drops then
    // reaches a watch that can announce the window.
    window_created(drawable);
    if (auto known = window_handlers.window_known) known(drawable);
}

// A pending full-screen request is taken up, once no window reshape is in flight.
void apply_fullscreen_request(int32_t fw, int32_t fh) {
    RendererState& r = renderer_state;
    FullscreenState& f = fullscreen_state;
    int32_t request = f.fullscreen_request.load();
    if (r.resize_in_flight || request == -1) return;
    if (request == 0) {
        if (f.fullscreen_mode.load() != 0) {
            r.resize_in_flight = 1;
            window_leave_full_screen();
            window_reshape(fw, fh);
            window_post_redisplay();
        }
        f.fullscreen_mode = 0;
    } else {
        if (!window_is_full_screen()) window_enter_full_screen();
        f.fullscreen_mode = request;
    }
    // A request made meanwhile stays pending for the next render.
    f.fullscreen_request.compare_exchange_strong(request, -1);
}

}  // namespace

WindowRequest window_size_for_frame(RendererState& r, int32_t fw, int32_t fh) {
    WindowRequest request;
    const bool frame_changed = fw != r.frame_width || fh != r.frame_height;
    r.frame_aspect = double(fw) / double(fh);
    r.frame_width = fw;
    r.frame_height = fh;
    const int32_t ww = r.window_width;
    const int32_t wh = r.window_height;
    const double window_aspect = double(ww) / double(wh);
    if (r.resize_mode == 0 || window_aspect == r.imposed_aspect || int64_t{ww} * fh == int64_t{fw} * wh) {
        if ((ww != fw || wh != fh) && (r.window_follows_frame == 1 || frame_changed)) {
            request = {true, fw, fh};
        }
        return request;
    }
    // The user gave the window another shape while scaling is allowed: keep the frame's
    // shape, following the side the user changed (the one that changed more).
    const double a = r.frame_aspect;
    const int32_t pw = r.previous_window_width;
    const int32_t ph = r.previous_window_height;
    int32_t w = ww;
    int32_t h = wh;
    if (ww == pw) {
        h = wh;
        w = int32_t(std::trunc(a * h));
    }
    if (wh == ph) {
        w = ww;
        h = int32_t(std::trunc(w / a));
    } else if (ww != pw) {
        if (std::abs(wh - ph) < std::abs(ww - pw)) {
            w = ww;
            h = int32_t(std::trunc(w / a));
        } else {
            h = wh;
            w = int32_t(std::trunc(a * h));
        }
    }
    r.imposed_aspect = double(w) / double(h);
    return {true, w, h};
}

void render_window() {
    RendererState& r = renderer_state;
    if (r.rendering) return;
    r.rendering = 1;
    if (!r.first_render_done) {
        r.first_render_done = true;
        first_render();
    }
    window_title_apply();
    mouse_apply_requests();

    FrameChoice choice = hold_newest_frame();
    if (choice.slot < 0) {
        r.rendering = 0;
        return;
    }
    const int64_t latest = display_state.latest_frame_number.load();
    const bool same_frame = choice.slot == r.shown_slot && choice.frame_number == r.shown_frame_number;
    // A composition that found nothing changed still moves latest_frame_number on, about
    // 30 times a second; unless a hardware command waits for that frame number, the
    // window's picture would come out the same, so it is not drawn again.
    const bool nothing_new =
        r.last_rendered_frame_number == latest || !hardware_commands_waiting();
    // A window that lost part of its picture (uncovered, say) is drawn again whatever the
    // frame: nothing else would repair a page that no longer changes.
    const bool exposed = r.exposed.exchange(0) != 0;
    // Anything but a new frame in the same window needs the whole window drawn.
    if (exposed || r.reshaped || fullscreen_state.fullscreen_request.load() != -1) r.whole_picture_shown = false;
    // A new frame that shows exactly the picture on screen (a composition after a change
    // that was undone, say) needs no drawing either.
    const SoftwareFrame& chosen = frame_ring.frames[choice.slot];
    const SoftwareFrame* on_texture = texture_frame(choice);
    int32_t first_changed = 0, last_changed = -1;
    const bool same_picture = same_frame || (on_texture && chosen.width == r.frame_width &&
                                             chosen.height == r.frame_height &&
                                             !changed_rows(chosen, *on_texture, first_changed, last_changed));
    if (nothing_new && same_picture && fullscreen_state.fullscreen_request.load() == -1 && !r.reshaped && !exposed) {
        // The texture holds this very picture: the new slot stands for it from now on.
        if (on_texture) {
            r.texture_slot = choice.slot;
            r.texture_frame_number = choice.frame_number;
        }
        r.shown_slot = choice.slot;
        r.shown_frame_number = choice.frame_number;
        r.last_rendered_frame_number = latest;
        let_go_of_previous_frame(choice);
        r.rendering = 0;
        return;
    }
    trace_event(TraceStage::render_started, choice.frame_number);
    const SoftwareFrame& frame = frame_ring.frames[choice.slot];
    const int32_t fw = frame.width;
    const int32_t fh = frame.height;
    r.reshaped = 0;

    if (fullscreen_state.fullscreen_mode.load() == 0 && fullscreen_state.fullscreen_request.load() == -1 && fh > 0) {
        WindowRequest request = window_size_for_frame(r, fw, fh);
        if (request.reshape) {
            window_reshape(request.width, request.height);
            window_post_redisplay();
            r.resize_in_flight = 1;
        }
    }
    apply_fullscreen_request(fw, fh);
    r.placement = compute_placement(fw, fh, r.window_width, r.window_height, fullscreen_state.fullscreen_mode.load(),
                                    r.resize_mode, fullscreen_state.fullscreen_smooth.load());
    mouse_publish_mapping(r.placement, fw, fh);

    const int32_t software = display_state.software_layer_position.load();
    const int32_t hardware = r.hardware_layer_position.load();
    const int32_t second_hardware = r.second_hardware_layer_position.load();
    HgcRender queue;
    queue.latest = latest;
    int32_t part[4] = {0, 0, 0, 0};
    const bool partial = !r.resize_in_flight && partial_rectangle(choice, part);
    if (partial) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(part[0], part[1], part[2], part[3]);
    }
    for (int32_t pass = 0; pass <= 5; ++pass) {
        if (pass == 0) {
            select_destination(0);
            // A partial render draws no depth-tested triangle; the whole buffer is cleared
            // by the next whole render.
            const bool clear_depth = r.window_depth == 2 && !partial;
            glClear(GL_COLOR_BUFFER_BIT | (clear_depth ? GL_DEPTH_BUFFER_BIT : 0));
            if (clear_depth) r.window_depth = 1;
        }
        if (pass == software && fw > 0 && fh > 0) draw_software_layer(choice, pass);
        if (pass == hardware) {
            run_hardware_pass(queue, 0, execute_command, nullptr);
            flush_quads();
        }
        if (pass == second_hardware) {
            run_hardware_pass(queue, -1, execute_command, nullptr);
            flush_quads();
        }
        if (pass == 5 && r.placement.border) {
            draw_borders();
            flush_quads();
        }
    }
    show_depth_framebuffer();
    // Frames that were never shown still had their hardware commands run above.
    r.shown_slot = choice.slot;
    r.shown_frame_number = choice.frame_number;
    r.last_rendered_frame_number = latest;
    // While the program is paused the window keeps the picture from before the pause.
    r.drawn_renders++;
    let_go_of_previous_frame(choice);
    if (partial) glDisable(GL_SCISSOR_TEST);
    if (!runtime_flags.suspended.load(std::memory_order_relaxed)) {
        if (partial) {
            window_copy_part(part[0], part[1], part[2], part[3]);
            r.partial_renders++;
        } else {
            window_swap_buffers();
            r.whole_picture_shown = true;
            r.whole_placement = r.placement;
        }
        trace_event(TraceStage::frame_drawn, choice.frame_number);
    }
    r.rendering = 0;
}

constexpr int32_t quiet_ticks_before_slowing = 2;
constexpr int quiet_timer_period_ms = 50;

void redraw_timer(int) {
    RendererState& r = renderer_state;
    // The timer runs while the window is hidden too, when no render does.
    window_visibility_apply();
    window_post_redisplay();
    // Two ticks after the last drawn picture the timer ticks slowly: a new frame wakes
    // the window by itself, so nothing shown waits for a tick, and a window showing only
    // a blinking cursor does not wake the processor sixty times a second. A program that
    // keeps drawing keeps the rate it set.
    if (r.drawn_renders != r.drawn_at_last_tick) {
        r.drawn_at_last_tick = r.drawn_renders;
        r.quiet_ticks = 0;
    } else if (r.quiet_ticks < quiet_ticks_before_slowing) {
        ++r.quiet_ticks;
    }
    if (r.quiet_ticks >= quiet_ticks_before_slowing) {
        window_arm_timer(quiet_timer_period_ms, redraw_timer, 0);
        return;
    }
    // The rate the program set (display_state.display_rate, 1 to 200). The tick never
    // sleeps on the window thread: a key or a new frame that arrives meanwhile is taken
    // at once.
    double rate = display_state.display_rate.load();
    if (!(rate >= 1.0)) rate = 1.0;
    int period = static_cast<int>(1000.0 / rate);
    if (period <= 0) period = 1;
    window_arm_timer(period, redraw_timer, 0);
}

void window_reshaped(int width, int height) {
    RendererState& r = renderer_state;
    r.last_reshape_width = width;
    r.last_reshape_height = height;
    r.resize_event = 1;
    r.previous_window_width = r.window_width;
    r.previous_window_height = r.window_height;
    r.window_width = width;
    r.window_height = height > 0 ? height : 1;
    r.resize_in_flight = 0;
    r.reshaped = 1;
    r.window_depth = 0;
    gl_cache.drawing_mode = 0;
}

void window_event(int32_t kind, int32_t a, int32_t b, int64_t drop_handle) {
    switch (kind) {
    case 1:
        runtime_flags.close_requests.fetch_or(1);
        break;
    case 2:
        if (auto pause_key = window_handlers.pause_key) pause_key(kind, a, b);
        break;
    case 3:
        mouse_raw_moved(a, b);
        break;
    case 4:
        mouse_files_dropped(drop_handle);
        break;
    case 5:
        renderer_state.exposed.store(1);
        break;
    default:
        break;
    }
}

void window_created(uint64_t handle) { renderer_state.window_handle = handle; }
