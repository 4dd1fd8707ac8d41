#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// The GL functions beyond GL 1.1 the renderer uses: framebuffer objects (drawing into
// images) and separate blending of alpha. Each is null where the GL lacks it.
struct GlExtensions {
    bool framebuffer_objects = false;
    PFNGLGENFRAMEBUFFERSEXTPROC gen_framebuffers = nullptr;
    PFNGLBINDFRAMEBUFFEREXTPROC bind_framebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSEXTPROC delete_framebuffers = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC framebuffer_texture_2d = nullptr;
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
