#include "runtime/display/hardware_textures.h"

#include <GL/glu.h>
#include <GL/glx.h>

#include "runtime/core/errors.h"
#include "runtime/display/gl_extensions.h"
#include "runtime/display/placement.h"
#include "runtime/display/renderer.h"
#include "runtime/screen/hardware_images.h"

void hardware_textures_install() {
    hardware_state.gl.make_texture = make_texture;
    hardware_state.gl.delete_objects = delete_texture_objects;
    hardware_state.gl.forget_image = renderer_forget_image;
}

void delete_texture_objects(HardwareImg& img) {
    if (glXGetCurrentContext() == nullptr) return;
    if (img.framebuffer && gl_extensions.delete_framebuffers) gl_extensions.delete_framebuffers(1, &img.framebuffer);
    if (img.depth_texture) glDeleteTextures(1, &img.depth_texture);
    if (img.texture) glDeleteTextures(1, &img.texture);
}

// Exact size first; a GL that refuses it gets the image padded to powers of two; one
// that refuses that too gets mipmaps built by GLU. Without pixels the texture is made
// empty for the caller to fill, except with mipmaps, which need the picture.
void make_texture(HardwareImg& img, const uint32_t* pixels) {
    glGenTextures(1, &img.texture);
    glBindTexture(GL_TEXTURE_2D, img.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Forget errors of earlier calls so that only this upload's answer is read below
    // (bounded: a lost context keeps reporting).
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    img.texture_kind = 0;
    img.texture_width = img.width;
    img.texture_height = img.height;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, img.width, img.height, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    if (glGetError() != GL_NO_ERROR) {
        int32_t pw = 0, ph = 0;
        const uint32_t* padded =
            pixels ? pad_to_power_of_two(pixels, img.width, img.height, pw, ph, hardware_state.padding_buffer)
                   : nullptr;
        if (!pixels) {
            pw = next_power_of_two(img.width);
            ph = next_power_of_two(img.height);
        }
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pw, ph, 0, GL_BGRA, GL_UNSIGNED_BYTE, padded);
        img.texture_kind = 1;
        img.texture_width = pw;
        img.texture_height = ph;
        if (glGetError() != GL_NO_ERROR) {
            img.texture_kind = 2;
            img.texture_width = img.width;
            img.texture_height = img.height;
            if (!pixels) {
                img.mag_filter = img.min_filter = -1;
                renderer_forget_bound_texture();
                return;
            }
            GLint result =
                gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, img.width, img.height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
            if (result != 0) {
                alert("gluBuild2DMipmaps failed");
                alert_number(static_cast<int32_t>(glGetError()));
            }
        }
    }
    img.mag_filter = img.min_filter = -1;
    renderer_forget_bound_texture();
}
