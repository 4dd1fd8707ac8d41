// The chain hand-over reader on arbitrary bytes: the hand-over is split and its screen
// state restored onto a start-up screen. Every input ends with the screen restored or
// clean, and nothing is read outside the bytes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/core/flags.h"
#include "runtime/files/screen_state.h"
#include "runtime/platform/headless.h"
#include "runtime/screen/image.h"
#include "runtime/strings/basic_string.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool prepared = false;
    if (!prepared) {
        platform_use_headless(true);
        string_store_reset();
        strings_create_shared();
        prepared = true;
    }
    screen_reset_for_tests();
    // A private copy of exactly `size` bytes, so that a read past the end is caught.
    std::vector<uint8_t> bytes(data, data + size);
    HandOver handover;
    if (handover_split(bytes.data(), bytes.size(), handover)) {
        screen_state_restore(handover.screen, handover.screen_size);
    } else {
        // The screen state alone, for inputs that do not start like a hand-over file.
        screen_state_restore(bytes.data(), bytes.size());
    }
    runtime_flags.pending_error.store(0);
    return 0;
}
