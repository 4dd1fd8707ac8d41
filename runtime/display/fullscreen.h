#pragma once
// The full-screen presentation the renderer shows, and the request to change it. The
// key handler (Alt+Enter) writes the request on the window thread and the renderer takes
// it up; the language's full-screen statement may write it from the program thread.

#include <atomic>
#include <cstdint>

struct FullscreenState {
    std::atomic<int32_t> fullscreen_request{-1};  // mode asked for, -1 when none is pending
    std::atomic<int32_t> fullscreen_mode{0};      // 0 windowed, 1 stretched, 2 aspect kept
    std::atomic<int32_t> fullscreen_smooth{0};    // 1 when the scaled frame is smoothed
};
extern FullscreenState fullscreen_state;

// Windowed, nothing requested (tests).
void fullscreen_reset();
