#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// The GL functions beyond GL 1.1 the renderer uses: framebuffer objects (drawing into
// images and the window's own depth buffer) and separate blending of alpha. Each is null where the GL lacks it.
struct GlExtensions {
    bool framebuffer_objects = false;
    PFNGLGENFRAMEBUFFERSEXTPROC gen_framebuffers = nullptr;
    PFNGLBINDFRAMEBUFFEREXTPROC bind_framebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSEXTPROC delete_framebuffers = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC framebuffer_texture_2d = nullptr;
    // The window's own framebuffer with a depth buffer: renderbuffers and the blit that
    // copies its picture to the window; window_depth_framebuffer when all are there.
    bool window_depth_framebuffer = false;
    PFNGLGENRENDERBUFFERSEXTPROC gen_renderbuffers = nullptr;
    PFNGLBINDRENDERBUFFEREXTPROC bind_renderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSEXTPROC delete_renderbuffers = nullptr;
    PFNGLRENDERBUFFERSTORAGEEXTPROC renderbuffer_storage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC framebuffer_renderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC check_framebuffer_status = nullptr;
    PFNGLBLITFRAMEBUFFEREXTPROC blit_framebuffer = nullptr;
    PFNGLBLENDFUNCSEPARATEEXTPROC blend_func_separate = nullptr;
};

extern GlExtensions gl_extensions;

// Looks the functions up for the current GL context (the window's, once it exists) and
// returns whether framebuffer objects are there.
bool gl_extensions_load();
void gl_extensions_reset();

// Whether `name` is one of the space-separated words of `extensions` (a GL extension
// string: no name is a prefix match of another).
bool extension_listed(const char* extensions, const char* name);
