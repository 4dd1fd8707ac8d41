#pragma once
// The installed fonts: where a font file a program names is found, and reading it.

#include <cstdint>
#include <string>

// The Windows font folder, under which programs name the fonts of the system.
constexpr const char* windows_font_folder = "C:/Windows/Fonts/";

// The path of an installed font for a name that is not itself the path of a file: a
// name under the Windows font folder ("C:/Windows/Fonts/arial.ttf", either slash, any
// case) or a bare file name ("DejaVuSans.ttf") is looked up by its file name among the
// installed fonts, case ignored; any other name without a folder is taken as a family
// name, with an optional style ("DejaVu Sans Mono", "DejaVu Serif:bold"), and must
// match an installed family. "" when nothing matches.
std::string platform_find_font(const std::string& name);

// How reading a font file went.
enum class FontFileRead {
    read,         // the bytes are there
    cannot_open,  // nothing under the name, or a folder
    cannot_read,  // no regular file (a device, a pipe), over the limit, or a read failed
};

// Reads a font file whole when it is a regular file of at most `limit` bytes. Opening
// never waits (a pipe without writer) and reading stops past the limit, so a device or
// a file that keeps growing cannot hold the program or fill its memory.
FontFileRead platform_read_font_file(const std::string& path, int64_t limit, std::string& bytes);
