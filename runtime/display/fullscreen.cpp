#include "runtime/display/fullscreen.h"

#include "runtime/core/display_state.h"

FullscreenState fullscreen_state;

void fullscreen_reset() {
    fullscreen_state.fullscreen_request.store(-1);
    fullscreen_state.fullscreen_mode.store(0);
    fullscreen_state.fullscreen_smooth.store(0);
    fullscreen_state.allowed_mode.store(0);
    fullscreen_state.smooth_rule.store(0);
}

// States 0 windowed, 1 stretched, 2 stretched smooth, 3 aspect kept, 4 aspect kept smooth.
bool fullscreen_alt_enter() {
    FullscreenState& f = fullscreen_state;
    int32_t allowed = f.allowed_mode.load();
    if (allowed < 0) return false;
    int32_t request = f.fullscreen_request.load();
    int32_t current_mode = f.fullscreen_mode.load();
    int32_t mode = request != -1 ? request : current_mode;
    int32_t smooth = f.fullscreen_smooth.load() ? 1 : 0;
    int32_t state = mode == 0 ? 0 : (mode == 1 ? 1 : 3) + smooth;
    int32_t rule = f.smooth_rule.load();
    for (;;) {
        state = (state + 1) % 5;
        smooth = (state == 2 || state == 4) ? 1 : 0;
        mode = (state + 1) / 2;
        if (state == 0) break;
        bool ruled_out = (allowed > 0 && allowed != mode) || (rule == 1 && !smooth) || (rule == -1 && smooth);
        if (!ruled_out) break;
    }
    f.fullscreen_smooth.store(smooth);
    // Stepping back to the mode already shown withdraws a request the renderer has not
    // taken up yet; otherwise it would still switch to the abandoned mode.
    f.fullscreen_request.store(mode != current_mode ? mode : -1);
    display_state.frame_refresh_requested.store(1);
    return true;
}
