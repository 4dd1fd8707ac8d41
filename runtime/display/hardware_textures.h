#pragma once
// The GL side of the hardware images: textures made from pixels, GL objects deleted.
// The renderer installs these into the hardware images' hooks.

#include <cstdint>

struct HardwareImg;

// Installs the hooks below into hardware_state.gl (start-up, renderer reset).
void hardware_textures_install();

// Makes the image's texture from its pixels (window thread, context current).
void make_texture(HardwareImg& img, const uint32_t* pixels);
// Deletes the image's framebuffer, depth texture and texture, when a context is current.
void delete_texture_objects(HardwareImg& img);
