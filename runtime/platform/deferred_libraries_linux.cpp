#include "runtime/platform/deferred_libraries.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <mutex>

namespace {

struct LibraryFiles {
    // Names tried in order: the shared-object name the development files link against
    // first, older names after it.
    const char* names[2];
};

// In DeferredLibrary's order.
constexpr LibraryFiles library_files[] = {
    {{"libX11.so.6", nullptr}},
    {{"libXi.so.6", nullptr}},
    {{"libGL.so.1", nullptr}},
    {{"libGLU.so.1", nullptr}},
    {{"libglut.so.3.12", "libglut.so.3"}},
    {{"libfreetype.so.6", nullptr}},
    {{"libfontconfig.so.1", nullptr}},
};
constexpr int library_count = static_cast<int>(std::size(library_files));

struct DeferredState {
    std::mutex lock;
    std::atomic<void*> handles[library_count] = {};
};

DeferredState deferred_state;

[[noreturn]] void cannot_load(const char* what, const char* why) {
    std::fprintf(stderr, "error while loading shared libraries: %s: %s\n", what, why ? why : "not found");
    std::fflush(stderr);
    _exit(127);
}

void* library_handle(DeferredLibrary library) {
    const int index = static_cast<int>(library);
    void* handle = deferred_state.handles[index].load(std::memory_order_acquire);
    if (handle) return handle;
    std::lock_guard<std::mutex> held(deferred_state.lock);
    handle = deferred_state.handles[index].load(std::memory_order_relaxed);
    if (handle) return handle;
    const LibraryFiles& files = library_files[index];
    const char* why = nullptr;
    for (const char* name : files.names) {
        if (!name) break;
        // Global, as a linked library's functions would be: the libraries loaded later
        // (and the GL driver the GL library loads) find them.
        handle = dlopen(name, RTLD_LAZY | RTLD_GLOBAL);
        if (handle) break;
        why = dlerror();
    }
    if (!handle) cannot_load(files.names[0], why);
    deferred_state.handles[index].store(handle, std::memory_order_release);
    return handle;
}

}  // namespace

void* deferred_entry(std::atomic<void*>& entry, DeferredLibrary library, const char* name) {
    void* address = entry.load(std::memory_order_acquire);
    if (address) return address;
    // Two threads that both make the first call look the name up twice and store the
    // same address.
    address = dlsym(library_handle(library), name);
    if (!address) cannot_load(name, dlerror());
    entry.store(address, std::memory_order_release);
    return address;
}

bool deferred_library_loaded(DeferredLibrary library) {
    return deferred_state.handles[static_cast<int>(library)].load(std::memory_order_acquire) != nullptr;
}
