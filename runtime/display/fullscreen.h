#pragma once
// The full-screen presentation the renderer shows, and the request to change it. The
// Alt+Enter handler writes the request on the window thread and the renderer takes
// it up; the language's full-screen statement may write it from the program thread.

#include <atomic>
#include <cstdint>

struct FullscreenState {
    std::atomic<int32_t> fullscreen_request{-1};  // mode asked for, -1 when none is pending
    std::atomic<int32_t> fullscreen_mode{0};      // 0 windowed, 1 stretched, 2 aspect kept
    std::atomic<int32_t> fullscreen_smooth{0};    // 1 when the scaled frame is smoothed
    std::atomic<int32_t> allowed_mode{0};  // Alt+Enter: 0 any, -1 toggle off, 1 or 2 only that
    std::atomic<int32_t> smooth_rule{0};   // Alt+Enter: 0 either, 1 required, -1 forbidden
};
extern FullscreenState fullscreen_state;

// Windowed, nothing requested, every Alt+Enter step allowed (tests).
void fullscreen_reset();

// Alt+Enter: steps to the next presentation the rules allow (windowed, stretched,
// stretched and smoothed, aspect kept, aspect kept and smoothed, windowed again) and asks
// the renderer for it. False, doing nothing, while the program has switched the toggle
// off: the key is then an ordinary key.
bool fullscreen_alt_enter();
