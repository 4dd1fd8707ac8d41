#pragma once
// Code page 437, the program's character set, against UTF-8, the host's: the
// clipboard, file and folder names, the environment and the terminal's title cross
// here.
//
// To UTF-8, every byte becomes its code page 437 character, except bytes 0-31 and 127,
// which stay the control characters they are in text (tab, line ends). From UTF-8,
// every character with a code page 437 form becomes that byte: the control characters,
// and the glyphs that bytes 1-31 and 127 show on the screen (U+263A for 1, U+2302 for
// 127, ...), alike; every other character, and every byte of a malformed sequence,
// becomes "?".

#include <cstdint>
#include <string>
#include <string_view>

struct BasicString;

std::string cp437_to_utf8(std::string_view bytes);
std::string utf8_to_cp437(std::string_view text);

// The Unicode character a code page 437 byte shows on the screen (bytes 1-31 and 127
// as their glyphs; 0 for byte 0).
uint32_t cp437_glyph(uint8_t byte);

// A string's characters up to its first zero byte (as the host's zero-terminated text
// ends there), in UTF-8.
std::string host_text(const BasicString* s);
// host_text with every "\" turned into "/": programs written for the old systems
// separate folders with either.
std::string host_path(const BasicString* s);
// A new temporary string holding UTF-8 text in code page 437.
BasicString* string_from_host(std::string_view text);
// The text with a to z made upper case (UCASE$: other bytes never change case).
std::string ascii_upper(std::string_view text);
// A new temporary string of bytes as they are.
BasicString* string_from_bytes(std::string_view bytes);
