#pragma once
// The keys the window reports, turned into the runtime's key codes and handed to
// key_down and key_up. The window's special keys arrive already as runtime key codes;
// character keys arrive as the character with the modifiers held.

#include <cstdint>

// Modifier bits as the window reports them.
enum : int {
    key_modifier_shift = 1,
    key_modifier_ctrl = 2,
    key_modifier_alt = 4,
};

// The runtime key code of a character key: Ctrl turns the control characters back
// into letters (and 10 into Enter), 127 is the Delete key.
uint32_t char_key_code(unsigned char key, int modifiers);

// Translate and report a press (down) or release.
void char_key_event(unsigned char key, int modifiers, bool down);
// A special key as a runtime key code (down or up).
void special_key_event(uint32_t code, bool down);
