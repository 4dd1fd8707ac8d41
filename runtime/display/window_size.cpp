/*
 * The language's window-size functions over shared renderer state: set_resize stores the follow
 * flag and scaling mode the renderer reads, window_resized takes the renderer's reshape flag, and
 * the size queries read the last reshape and the frame placement kept in the mouse mapping.
 */
#include "runtime/display/window_size.h"

#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/display/mouse.h"
#include "runtime/display/renderer.h"

void set_resize(int32_t how, int32_t mode) {
    if (error_pending()) return;
    if (how < 1 || how > 2 || mode < 0 || mode > 2) {
        raise_error(ErrorCode::illegal_function_call);
        return;
    }
    renderer_state.window_follows_frame = how == 2 ? 1 : 0;
    renderer_state.resize_mode = mode;
}

int32_t window_resized() {
    if (renderer_state.window_follows_frame.load()) return 0;
    // exchange(0) reports each reshape once; while the window follows the frame, the flag is left
    // standing untouched.
    return renderer_state.resize_event.exchange(0) ? -1 : 0;
}

int32_t resize_width() { return renderer_state.last_reshape_width.load(); }
int32_t resize_height() { return renderer_state.last_reshape_height.load(); }

int32_t scaled_width() {
    std::lock_guard<std::mutex> guard(mouse_state.mapping_lock);
    return mouse_state.mapping.placement.width;
}

int32_t scaled_height() {
    std::lock_guard<std::mutex> guard(mouse_state.mapping_lock);
    return mouse_state.mapping.placement.height;
}
