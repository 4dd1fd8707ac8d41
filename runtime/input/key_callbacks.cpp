/*
 * Translates the window library's key callbacks into runtime key codes and passes presses and
 * releases to key_down and key_up. Character keys go through char_key_code, which maps Ctrl
 * combinations back to letters. Special keys are looked up in a fixed table, and any key missing
 * from it is dropped.
 */
#include "runtime/input/key_callbacks.h"

#include <GL/freeglut.h>

#include <iterator>

#include "runtime/input/keyboard.h"

// These bits must match, because glutGetModifiers' result is tested against the runtime's modifier
// names without conversion.
static_assert(key_modifier_shift == GLUT_ACTIVE_SHIFT && key_modifier_ctrl == GLUT_ACTIVE_CTRL &&
                  key_modifier_alt == GLUT_ACTIVE_ALT,
              "modifier bits are the window library's");

namespace {

struct SpecialKey {
    int key;
    uint32_t code;
};

// Searched in order by special_key_code. A window key not listed yields 0 and is ignored.
constexpr SpecialKey special_keys[] = {
    {GLUT_KEY_F1,        0x3B00},
    {GLUT_KEY_F2,        0x3C00},
    {GLUT_KEY_F3,        0x3D00},
    {GLUT_KEY_F4,        0x3E00},
    {GLUT_KEY_F5,        0x3F00},
    {GLUT_KEY_F6,        0x4000},
    {GLUT_KEY_F7,        0x4100},
    {GLUT_KEY_F8,        0x4200},
    {GLUT_KEY_F9,        0x4300},
    {GLUT_KEY_F10,       0x4400},
    {GLUT_KEY_F11,       0x8500},
    {GLUT_KEY_F12,       0x8600},
    {GLUT_KEY_LEFT,      0x4B00},
    {GLUT_KEY_UP,        0x4800},
    {GLUT_KEY_RIGHT,     0x4D00},
    {GLUT_KEY_DOWN,      0x5000},
    {GLUT_KEY_PAGE_UP,   0x4900},
    {GLUT_KEY_PAGE_DOWN, 0x5100},
    {GLUT_KEY_HOME,      0x4700},
    {GLUT_KEY_END,       0x4F00},
    {GLUT_KEY_INSERT,    0x5200},
    {GLUT_KEY_SHIFT_L,   100304},
    {GLUT_KEY_SHIFT_R,   100303},
    {GLUT_KEY_CTRL_L,    100306},
    {GLUT_KEY_CTRL_R,    100305},
    {GLUT_KEY_ALT_L,     100308},
    {GLUT_KEY_ALT_R,     100307},
};
static_assert(std::size(special_keys) == 27, "F1-F12, ten navigation keys, six modifiers");

}  // namespace

uint32_t char_key_code(unsigned char key, int modifiers) {
    uint32_t code = key;
    // Ctrl turns letters into control codes 1 to 26. Adding 96 restores the lower-case letter and
    // 64 the upper-case one. For example, Ctrl+A arrives as 1 and becomes 97, or 65 with Shift
    // held.
    if (modifiers & key_modifier_ctrl) {
        if (code == 10) {
            code = 13;
        } else if (code >= 1 && code <= 26) {
            code += (modifiers & key_modifier_shift) ? 64 : 96;
        }
    }
    // Applied after the Ctrl mapping, so 127 becomes the Delete key code with or without
    // modifiers.
    return code == 127 ? 0x5300 : code;
}

uint32_t special_key_code(int key) {
    for (const SpecialKey& s : special_keys) {
        if (s.key == key) return s.code;
    }
    return 0;
}

void char_key_event(unsigned char key, int modifiers, bool down) {
    uint32_t code = char_key_code(key, modifiers);
    if (down) {
        key_down(code);
    } else {
        key_up(code);
    }
}

void special_key_event(int key, bool down) {
    uint32_t code = special_key_code(key);
    // Ignored keys send neither a press nor a release, so the held-key table never holds a 0 from
    // here.
    if (code == 0) return;
    if (down) {
        key_down(code);
    } else {
        key_up(code);
    }
}

void key_char_pressed(unsigned char key, int, int) { char_key_event(key, glutGetModifiers(), true); }
void key_char_released(unsigned char key, int, int) { char_key_event(key, glutGetModifiers(), false); }
void special_key_pressed(int key, int, int) { special_key_event(key, true); }
void special_key_released(int key, int, int) { special_key_event(key, false); }
