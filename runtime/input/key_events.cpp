/*
 * Turns window key reports into runtime key codes for key_down and key_up. Character keys get the
 * Ctrl-to-letter mapping of char_key_code. Special keys arrive already translated, and a code of 0
 * is dropped without a press or release.
 */
#include "runtime/input/key_events.h"

#include "runtime/input/keyboard.h"

uint32_t char_key_code(unsigned char key, int modifiers) {
    uint32_t code = key;
    if (modifiers & key_modifier_ctrl) {
        if (code == 10) {
            code = 13;
        } else if (code >= 1 && code <= 26) {
            code += (modifiers & key_modifier_shift) ? 64 : 96;
        }
    }
    return code == 127 ? 0x5300 : code;
}

void char_key_event(unsigned char key, int modifiers, bool down) {
    uint32_t code = char_key_code(key, modifiers);
    if (down) {
        key_down(code);
    } else {
        key_up(code);
    }
}

void special_key_event(uint32_t code, bool down) {
    if (code == 0) return;
    if (down) {
        key_down(code);
    } else {
        key_up(code);
    }
}
