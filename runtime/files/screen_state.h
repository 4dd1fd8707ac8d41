#pragma once
// The screen state one program hands to the next when it chains to it, and the
// hand-over file that carries it with the working folder. Both ends are programs of
// this runtime: the writer puts what it shows (mode, size, font, every page's pixels and
// print state, the page selection, the palette) into an open binary file; the reader
// takes it back at start.
//
// The reader never trusts the file: everything after the screen mode is read and checked
// before anything is applied, and a file that is short, of another format or otherwise
// wrong leaves a clean start (mode 0, 80 x 25, blank) instead of a half-restored screen.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The format value a hand-over file of this runtime starts with.
constexpr int32_t handover_format = 512;
// The tag that starts the last argument of a program started with a hand-over: the tag,
// then the hand-over file's name ("chain", three letters, digits, '_' or '-', ".tmp").
constexpr char handover_tag[] = "(unique-tag:=/@*$+-)";
// Bytes of one page's print state in the screen state.
constexpr size_t screen_record_bytes = 192;

// Writes the screen state at the current position of an open binary file.
void screen_state_write(int32_t number);
// Writes a whole hand-over file (format, folder, screen state, closing value) to an
// open binary file.
void handover_write(int32_t number, const std::string& folder);

// A hand-over file read from memory.
struct HandOver {
    int32_t format = 0;
    std::string folder;
    const uint8_t* screen = nullptr;  // the screen state's bytes, inside the data read
    size_t screen_size = 0;
};

// Splits the bytes of a hand-over file; false when they are not one of this format
// (another format value, a folder length beyond the data, no closing value).
bool handover_split(const uint8_t* data, size_t size, HandOver& out);

// Restores the screen from the bytes of a screen state (tag 511 and the closing value
// may follow). False, with the screen back at a clean start, when they are not a
// complete and consistent screen state.
bool screen_state_restore(const uint8_t* data, size_t size);
