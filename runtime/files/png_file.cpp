/*
 * Encodes 32-bit pixels as an 8-bit RGB PNG file. The pixels become unfiltered scanlines, which
 * zlib deflates at level 9, and the result is framed by the signature and the IHDR, IDAT and IEND
 * chunks. Returns false for a non-positive size, a compression failure, or a failed open, write or
 * close.
 */
#include "runtime/files/png_file.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

namespace {

// Writes the value big-endian, most significant byte first.
void put32(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
}

// The CRC covers the type and the data but not the length.
void put_chunk(std::string& out, const char* type, const std::string& data) {
    put32(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    put32(out, static_cast<uint32_t>(
                   crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

bool write_png_file(const std::string& path, const uint32_t* pixels, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    // Every row starts with filter type 0, then R, G, B per pixel.
    std::string raw;
    // Each row takes width*3+1 bytes, so a 2x2 image needs 14.
    raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1));
    for (int y = 0; y < height; ++y) {
        raw += '\0';
        for (int x = 0; x < width; ++x) {
            uint32_t v = pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            // 0xFF336699 gives the bytes 0x33, 0x66 and 0x99, and alpha is dropped.
            raw += static_cast<char>((v >> 16) & 0xFF);
            raw += static_cast<char>((v >> 8) & 0xFF);
            raw += static_cast<char>(v & 0xFF);
        }
    }
    // The buffer starts at the worst-case bound; compress2 shrinks size to the real length.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                  static_cast<uLong>(raw.size()), 9) != Z_OK) {
        return false;
    }
    packed.resize(size);
    std::string header;
    put32(header, static_cast<uint32_t>(width));
    put32(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
    std::string out = "\x89PNG\r\n\x1a\n";
    put_chunk(out, "IHDR", header);
    put_chunk(out, "IDAT", packed);
    put_chunk(out, "IEND", "");
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    // fclose runs even after a short write, and both must succeed.
    ok = std::fclose(f) == 0 && ok;
    return ok;
}
