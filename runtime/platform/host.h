#pragma once
// Host services: the running executable, threads, the end of the process and the
// printer.

#include <cstdint>
#include <string>

// Full path of the running executable ("" when unknown).
std::string platform_executable_path();
// Starts a detached thread running body(); false when it could not be started.
bool platform_start_thread(void (*body)());
// Ends the process with the exit code at once: what was written is flushed, no static
// destructor runs under the other threads, and message-box processes die with it.
[[noreturn]] void platform_exit(int code);
// A function platform_exit runs first, once, on whichever thread ends the process: the
// file layer writes out what its buffers still hold.
void platform_set_exit_flush(void (*flush)());

// Prints a page of 32-bit pixels (0xAARRGGBB, alpha ignored). On Linux the page becomes
// a PNG file in the printouts folder and is handed to the `lp` spooler when PATH has
// one (started in the background, output discarded, never waited for). Returns the
// file written, "" when nothing could be written.
std::string platform_print_page(const uint32_t* pixels, int width, int height);
// The folder printouts go to: "VarnoOS printouts" in the documents folder ("" when no
// documents folder is known).
std::string platform_printout_folder();
// Writes 32-bit pixels as an RGB PNG file; false on any failure.
bool platform_write_png(const std::string& path, const uint32_t* pixels, int width, int height);
