#pragma once
// Writes 32-bit pixels (0xAARRGGBB, alpha ignored) as an RGB PNG file.

#include <cstdint>
#include <string>

bool write_png_file(const std::string& path, const uint32_t* pixels, int width, int height);
