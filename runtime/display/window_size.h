#pragma once
// The language's window-size functions: whether the window follows the frame's size
// and how the frame is scaled into it, whether the user has resized the window, the
// size last reported by the window, and the size the frame is drawn at. Program thread.

#include <cstdint>

// how 1: the window no longer follows the frame's size, 2: it does again; mode 0 draws
// the frame unscaled, 1 stretched, 2 stretched and smoothed. Error 5 for other values.
void set_resize(int32_t how, int32_t mode);
// -1 once after the window was reshaped while it does not follow the frame, else 0.
int32_t window_resized();
int32_t resize_width();
int32_t resize_height();
// The size the frame was last drawn at in the window.
int32_t scaled_width();
int32_t scaled_height();
