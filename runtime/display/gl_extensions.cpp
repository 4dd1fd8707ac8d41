/*
 * Resolves the GL functions the renderer needs beyond GL 1.1 into the global gl_extensions table,
 * for whatever context is current at the call. gl_extensions_load clears the table first, then
 * checks the context's extension string with extension_listed before looking up each group. The
 * renderbuffer and blit group is tried only once framebuffer objects have resolved.
 * blend_func_separate is taken from its core name on GL 1.4 or later, and otherwise from the
 * extension.
 */
#include "runtime/display/gl_extensions.h"

#include <GL/glx.h>

#include <cstdio>
#include <cstring>

GlExtensions gl_extensions;

namespace {

template <typename Function>
void look_up(Function& function, const char* name) {
    // Casts the address glXGetProcAddress returns to the caller's pointer type, so one template
    // serves every entry of the table.
    function = reinterpret_cast<Function>(glXGetProcAddress(reinterpret_cast<const GLubyte*>(name)));
}

}  // namespace

bool extension_listed(const char* extensions, const char* name) {
    if (!extensions || !name || !*name) return false;
    const size_t length = std::strlen(name);
    // strstr can hit a name inside a longer word. Looking for "GL_A" in "GL_AB GL_A", the hit at
    // the start fails the end check, so the search steps on and accepts the second word.
    for (const char* at = extensions; (at = std::strstr(at, name)) != nullptr; at += length) {
        const bool starts = at == extensions || at[-1] == ' ';
        const bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

// The GL hands out an address for any name, so only an extension the context lists
// counts; the functions of one that is missing stay null.
bool gl_extensions_load() {
    // Clearing first keeps pointers from an earlier load out of the table when this context lacks
    // the extension.
    gl_extensions_reset();
    const char* listed = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    GlExtensions& e = gl_extensions;
    if (extension_listed(listed, "GL_EXT_framebuffer_object")) {
        look_up(e.gen_framebuffers, "glGenFramebuffersEXT");
        look_up(e.bind_framebuffer, "glBindFramebufferEXT");
        look_up(e.delete_framebuffers, "glDeleteFramebuffersEXT");
        look_up(e.framebuffer_texture_2d, "glFramebufferTexture2DEXT");
        e.framebuffer_objects =
            e.gen_framebuffers && e.bind_framebuffer && e.delete_framebuffers && e.framebuffer_texture_2d;
    }
    if (e.framebuffer_objects && extension_listed(listed, "GL_EXT_framebuffer_blit")) {
        look_up(e.gen_renderbuffers, "glGenRenderbuffersEXT");
        look_up(e.bind_renderbuffer, "glBindRenderbufferEXT");
        look_up(e.delete_renderbuffers, "glDeleteRenderbuffersEXT");
        look_up(e.renderbuffer_storage, "glRenderbufferStorageEXT");
        look_up(e.framebuffer_renderbuffer, "glFramebufferRenderbufferEXT");
        look_up(e.check_framebuffer_status, "glCheckFramebufferStatusEXT");
        look_up(e.blit_framebuffer, "glBlitFramebufferEXT");
        e.window_depth_framebuffer = e.gen_renderbuffers && e.bind_renderbuffer && e.delete_renderbuffers &&
                                     e.renderbuffer_storage && e.framebuffer_renderbuffer &&
                                     e.check_framebuffer_status && e.blit_framebuffer;
    }
    // Separate blending is core from GL 1.4 under a name without the suffix.
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    // A version such as "2.1 ..." counts as core; "1.3", or a string sscanf cannot parse, falls
    // back to the extension name.
    if (version && std::sscanf(version, "%d.%d", &major, &minor) == 2 && (major > 1 || minor >= 4)) {
        look_up(e.blend_func_separate, "glBlendFuncSeparate");
    } else if (extension_listed(listed, "GL_EXT_blend_func_separate")) {
        look_up(e.blend_func_separate, "glBlendFuncSeparateEXT");
    }
    return e.framebuffer_objects;
}

// Value-initialises the table, so every flag is false and every pointer is null.
void gl_extensions_reset() { gl_extensions = GlExtensions{}; }
