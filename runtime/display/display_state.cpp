/*
 * Defines the shared display state and empties its three-slot frame ring, releasing each slot's
 * pixel memory.
 */
#include "runtime/display/display_state.h"

#include <cstdlib>

DisplayState display_state;

void frame_ring_reset() {
    for (SoftwareFrame& f : display_state.frames) {
        f.state.store(slot_free);
        f.frame_number.store(0);
        // Freeing null does nothing, so slots that never held pixels need no check; resetting to
        // null afterwards keeps a second reset from freeing twice.
        std::free(f.pixels);
        f.pixels = nullptr;
        f.width = f.height = f.capacity = 0;
    }
}

void compose_software_frame() {}
void renderer_reset() {}
void fill_mode10_table() {}
