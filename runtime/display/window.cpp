#include "runtime/display/window.h"

#include <GL/freeglut.h>
#include <GL/glx.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "runtime/core/display_state.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/display/gl_extensions.h"
#include "runtime/display/mouse.h"
#include "runtime/display/renderer.h"
#include "runtime/platform/host.h"
#include "runtime/platform/window_input.h"

WindowHandlers window_handlers;

namespace {

// -1 none, 0 hide, 1 show: written by the program thread, taken by the window thread.
std::atomic<int32_t> visibility_request{-1};

struct SpecialKey {
    int key;
    uint32_t code;
};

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

int modifiers_now() {
    int held = glutGetModifiers();
    return ((held & GLUT_ACTIVE_SHIFT) ? window_modifier_shift : 0) |
           ((held & GLUT_ACTIVE_CTRL) ? window_modifier_ctrl : 0) |
           ((held & GLUT_ACTIVE_ALT) ? window_modifier_alt : 0);
}

void character_key(unsigned char key, bool down) {
    if (auto handler = window_handlers.character_key) handler(key, modifiers_now(), down);
}

void special_key(int key, bool down) {
    uint32_t code = window_special_key_code(key);
    if (code == 0) return;
    if (auto handler = window_handlers.key) handler(code, down);
}

void key_char_pressed(unsigned char key, int, int) { character_key(key, true); }
void key_char_released(unsigned char key, int, int) { character_key(key, false); }
void special_key_pressed(int key, int, int) { special_key(key, true); }
void special_key_released(int key, int, int) { special_key(key, false); }

// freeglut's fatal errors (no display, no GLX) would end the process with exit(), which
// destroys static data under the program, timer and housekeeping threads that already
// run. The message is shown and the process ends at once with exit code 1 instead.
void window_library_failed(const char* format, va_list args) {
    std::fprintf(stderr, "freeglut: ");
    std::vfprintf(stderr, format, args);
    std::fprintf(stderr, "\n");
    platform_exit(1);
}

}  // namespace

uint32_t window_special_key_code(int key) {
    for (const SpecialKey& s : special_keys) {
        if (s.key == key) return s.code;
    }
    return 0;
}

void window_open(int argc, char** argv, const char* title, int width, int height) {
    glutInitErrorFunc(window_library_failed);
    // Before the window library opens its connection: a display that goes away later
    // ends the program the runtime's way, not through Xlib's exit().
    platform_handle_display_loss();
    glutInit(&argc, argv);
    // Double buffering and RGBA. No multisampling: the runtime draws textured rectangles
    // whose edges fall on whole pixels, and a multisampled window costs a resolve of the
    // whole window on every swap (most of an idle window's cost with a software GL). No
    // depth buffer either: the software GL fills one the size of the window at once, and
    // the renderer makes its own for the programs that test depth on the window.
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA);
    glutInitWindowSize(width, height);
    // Without a window manager the default place is one pixel off screen.
    glutInitWindowPosition(0, 0);
    if (!glutGet(GLUT_DISPLAY_MODE_POSSIBLE)) platform_exit(1);
    glutCreateWindow(title);
    // A window hidden before it existed starts hidden.
    window_visibility_apply();
    runtime_flags.window_exists.store(1);
    if (gl_extensions_load()) runtime_flags.framebuffer_objects.store(1);
}

void window_register_callbacks() {
    glutDisplayFunc(render_window);
    glutTimerFunc(8, redraw_timer, 0);
    glutKeyboardFunc(key_char_pressed);
    glutKeyboardUpFunc(key_char_released);
    glutSpecialFunc(special_key_pressed);
    glutSpecialUpFunc(special_key_released);
    glutMouseFunc(mouse_button_changed);
    glutMotionFunc(mouse_moved);
    glutPassiveMotionFunc(mouse_moved);
    glutReshapeFunc(window_reshaped);
    glutMouseWheelFunc(mouse_wheel_turned);
}

void window_run() { glutMainLoop(); }

void window_pump() { glutMainLoopEvent(); }

void window_close() {
    // The watch of raw movement and drops goes before the window it watches.
    platform_window_input_stop();
    if (int window = glutGetWindow()) glutDestroyWindow(window);
    glutExit();
    runtime_flags.window_exists.store(0);
}

void window_post_redisplay() { glutPostRedisplay(); }
void window_swap_buffers() { glutSwapBuffers(); }

namespace {
using CopySubBuffer = void (*)(Display*, GLXDrawable, int, int, int, int);
// Looked up once, on the window thread, with the window's context current.
CopySubBuffer copy_sub_buffer() {
    static CopySubBuffer copy = []() -> CopySubBuffer {
        Display* display = glXGetCurrentDisplay();
        if (!display) return nullptr;
        const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
        if (!extensions || !std::strstr(extensions, "GLX_MESA_copy_sub_buffer")) return nullptr;
        return reinterpret_cast<CopySubBuffer>(
            glXGetProcAddress(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA")));
    }();
    return copy;
}
}  // namespace

bool window_can_copy_part() { return copy_sub_buffer() != nullptr; }

void window_copy_part(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (CopySubBuffer copy = copy_sub_buffer()) copy(glXGetCurrentDisplay(), glXGetCurrentDrawable(), x, y, width, height);
}
void window_arm_timer(int ms, void (*fn)(int), int value) { glutTimerFunc(static_cast<unsigned>(ms), fn, value); }
void window_reshape(int width, int height) { glutReshapeWindow(width, height); }
bool window_is_full_screen() { return glutGet(GLUT_FULL_SCREEN) != 0; }
void window_enter_full_screen() { glutFullScreen(); }
void window_leave_full_screen() { glutLeaveFullScreen(); }
void window_set_title(const char* title) { glutSetWindowTitle(title); }
void window_set_cursor(int32_t constant) { glutSetCursor(constant); }
void window_warp_pointer(int32_t x, int32_t y) { glutWarpPointer(x, y); }

void window_visibility_request(bool shown) { visibility_request.store(shown ? 1 : 0); }

int32_t window_visibility_pending() { return visibility_request.load(); }

void window_visibility_apply() {
    int32_t request = visibility_request.exchange(-1);
    if (request == -1 || !glutGetWindow()) return;
    if (request == 0) {
        glutHideWindow();
        return;
    }
    glutShowWindow();
    // The composer skips unchanged pages and the renderer unchanged frames: a window
    // mapped again has lost its picture, so both start over.
    display_state.frame_refresh_requested.store(1);
    renderer_state.reshaped = 1;
    glutPostRedisplay();
}
