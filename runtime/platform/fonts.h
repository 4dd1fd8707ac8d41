#pragma once
// The installed fonts: where a font file a program names is found.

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
