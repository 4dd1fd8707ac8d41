#include "runtime/display/fullscreen.h"

FullscreenState fullscreen_state;

void fullscreen_reset() {
    fullscreen_state.fullscreen_request.store(-1);
    fullscreen_state.fullscreen_mode.store(0);
    fullscreen_state.fullscreen_smooth.store(0);
}
