#pragma once

#include <atomic>

// The display and font libraries (X11, GL, the window library, FreeType, fontconfig) are
// not linked: each of their functions the runtime calls is defined by the runtime as a
// small forwarder that loads its library on the first call. A program that never opens a
// window or loads a font maps none of them, so a console program starts as quickly as a
// plain one (their loading and relocation were most of its start).
enum class DeferredLibrary { x11, input_extension, gl, gl_utilities, window_library, freetype, fontconfig };

// The address of `name` in `library`, loading the library on first use and keeping the
// address in `entry`. A library or function that cannot be found ends the program the
// way the dynamic loader would (a message on standard error, exit code 127).
void* deferred_entry(std::atomic<void*>& entry, DeferredLibrary library, const char* name);

// Whether `library` has been loaded by this process (for tests and measurements).
bool deferred_library_loaded(DeferredLibrary library);

// Defines the forwarder of `name`, a function of `library` declared by its own header:
// `params` are its parameters, named; `args` the same names as a call's arguments.
#define DEFERRED_FUNCTION(library, result, name, params, args)                                  \
    extern "C" auto name params -> result {                                                     \
        static std::atomic<void*> entry{nullptr};                                               \
        return reinterpret_cast<decltype(&name)>(deferred_entry(entry, DeferredLibrary::library, \
                                                                #name)) args;                   \
    }
