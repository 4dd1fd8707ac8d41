// The window library's special keys as runtime key codes.

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include "runtime/display/window.h"

namespace {

TEST(WindowKeys, SpecialKeysBecomeRuntimeKeyCodes) {
    struct Case {
        int key;
        uint32_t code;
    };
    const Case cases[] = {
        {GLUT_KEY_F1, 0x3B00},     {GLUT_KEY_F10, 0x4400},   {GLUT_KEY_F11, 0x8500},
        {GLUT_KEY_F12, 0x8600},    {GLUT_KEY_INSERT, 0x5200}, {GLUT_KEY_HOME, 0x4700},
        {GLUT_KEY_SHIFT_L, 100304}, {GLUT_KEY_SHIFT_R, 100303}, {GLUT_KEY_ALT_R, 100307},
        // Num Lock arrives from the key watch, not from the window library.
        {GLUT_KEY_NUM_LOCK, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(window_special_key_code(c.key), c.code) << c.key;
}

}  // namespace
