#pragma once
// The window library's four key callbacks. Each is a thin wrapper that reads the
// modifiers from the window library and hands them to a function tests call directly.

#include <cstdint>

// Modifier bits as the window library reports them.
enum : int {
    key_modifier_shift = 1,
    key_modifier_ctrl = 2,
    key_modifier_alt = 4,
};

// The runtime key code of a character key: Ctrl turns the control characters back
// into letters (and 10 into Enter), 127 is the Delete key.
uint32_t char_key_code(unsigned char key, int modifiers);
// The runtime key code of a special key, 0 for keys the runtime ignores.
uint32_t special_key_code(int key);

// Translate and report a press (down) or release.
void char_key_event(unsigned char key, int modifiers, bool down);
void special_key_event(int key, bool down);

// The callbacks registered with the window library (window thread).
void key_char_pressed(unsigned char key, int x, int y);
void key_char_released(unsigned char key, int x, int y);
void special_key_pressed(int key, int x, int y);
void special_key_released(int key, int x, int y);
