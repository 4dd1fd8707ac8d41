#pragma once
// Host services: the running executable, threads, memory handed back, the end of the
// process, the process environment and the printer.

#include <cstddef>
#include <cstdint>
#include <string>

// Full path of the running executable ("" when unknown).
std::string platform_executable_path();
// Starts a detached thread running body(); false when it could not be started.
bool platform_start_thread(void (*body)());

// Zero-fills `size` bytes of private memory, handing the whole pages inside back to the
// system instead of writing them: they read as zeros again and belong to the process
// only once something touches them.
void platform_zero_memory(uint8_t* data, size_t size);
// Hands the pages that the memory allocator holds free back to the system.
void platform_release_free_memory();
// Ends the process with the exit code at once: what was written is flushed, no static
// destructor runs under the other threads, and message-box processes die with it.
[[noreturn]] void platform_exit(int code);
// A function platform_exit runs first, once, on whichever thread ends the process: the
// file layer writes out what its buffers still hold.
void platform_set_exit_flush(void (*flush)());

// ---------------------------------------------------------------- environment

// The process environment's entries ("NAME=value"), in the order the system keeps them.
// The environment is changed only by the program thread.
int64_t platform_environment_count();
// The entry at a 0-based index; "" beyond the last one.
std::string platform_environment_entry(int64_t index);
// The value of a variable; false when it is not set.
bool platform_environment_get(const std::string& name, std::string& value);
// Sets a variable, or removes it; false when the name cannot be a variable's (empty,
// or holding "=").
bool platform_environment_set(const std::string& name, const std::string& value);
bool platform_environment_remove(const std::string& name);

// ---------------------------------------------------------------- printer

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
