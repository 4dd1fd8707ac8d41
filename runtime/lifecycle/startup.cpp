#include "runtime/lifecycle/startup.h"

#include <GL/glew.h>
#include <GL/freeglut.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/display/display_state.h"
#include "runtime/display/renderer.h"
#include "runtime/display/window_title.h"
#include "runtime/input/keyboard.h"
#include "runtime/lifecycle/devices.h"
#include "runtime/lifecycle/errors.h"
#include "runtime/lifecycle/flags.h"
#include "runtime/lifecycle/housekeeping.h"
#include "runtime/lifecycle/lists.h"
#include "runtime/lifecycle/runtime_lists.h"
#include "runtime/lifecycle/traps.h"
#include "runtime/platform/platform.h"
#include "runtime/screen/font_data.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/image.h"
#include "runtime/strings/basic_string.h"

StartupState startup;

namespace {

void (*program_thread_body)() = nullptr;
void (*timer_thread_body_entry)() = nullptr;

BasicString* new_string_from(const std::string& text, bool temporary) {
    BasicString* s = string_new(static_cast<uint32_t>(text.size()), temporary);
    if (!text.empty()) std::memcpy(s->chars, text.data(), text.size());
    return s;
}

}  // namespace

std::string command_argument_text(int32_t index) {
    if (index < 0 || index >= startup.saved_argc || !startup.saved_argv || !startup.saved_argv[index]) {
        return "";
    }
    return startup.saved_argv[index];
}

BasicString* command_argument(int32_t index, bool by_index) {
    if (!by_index) {
        const BasicString* c = startup.command_string;
        return new_string_from(c ? std::string(reinterpret_cast<const char*>(c->chars), static_cast<size_t>(c->length))
                                 : std::string(),
                               true);
    }
    return new_string_from(command_argument_text(index), true);
}

BasicString* current_directory() {
    std::string directory;
    if (!platform_current_directory(directory)) {
        // The directory could not be read: the report names an internal error.
        raise_error(51);
        return string_new(0, false);
    }
    return new_string_from(directory, false);
}

std::string join_command_line(int argc, char** argv) {
    std::string joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) joined += ' ';
        joined += argv[i] ? argv[i] : "";
    }
    return joined;
}

std::string executable_folder(const std::string& path) {
    for (size_t i = path.size(); i-- > 0;) {
        char c = path[i];
        if (c == ':') return path.substr(0, i + 1);
        if (c == '/' || c == '\\') return path.substr(0, i);
    }
    return path;
}

// Waits for the wall clock to pass a whole second (at most one second), then takes the
// millisecond clock and the local time of day of that second.
void take_time_base() {
    int64_t first = platform_wall_seconds();
    int64_t second = 0;
    if (first != -1) {
        do {
            second = platform_wall_seconds();
            if (second == first) platform_sleep_ms(1);
        } while (second == first);
    }
    startup.clock_at_start = static_cast<int32_t>(elapsed_ms());
    LocalTime t;
    if (first != -1 && platform_local_time(second, t)) {
        startup.time_of_day_at_start = (t.hour * 3600 + t.minute * 60 + t.second) * 1000;
    } else {
        startup.time_of_day_at_start = 0;
    }
}

void runtime_set_program(void (*program_body)(), void (*timer_body)()) {
    program_thread_body = program_body;
    timer_thread_body_entry = timer_body;
}

void runtime_prepare(int argc, char** argv) {
    frame_ring_reset();                                                        // 1
    renderer_gl_reset();                                                       // 2
    // 3: the user may resize the window, so it follows the frame's size only when
    // the frame's size changes.
    startup.window_resizable = 1;
    renderer_state.window_follows_frame = 0;
    runtime_lists_create();                                                    // 4
    seed_key_traps();                                                          // 5
    fonts_reset();                                                             // 6
    image_table_reset();                                                       // 7
    store_init();                                                              // 8
    // 9: the conventional string area lives in conventional memory, which starts
    // zero-filled; the string store places its segment and marks there.
    std::memset(conventional_memory, 0, conventional_memory_size);
    conv_store16(bios_keyboard_head, 0x001E);
    conv_store16(bios_keyboard_tail, 0x001E);
    string_store_reset();
    strings_create_shared();                                                   // 10
    startup.startup_directory = current_directory();                           // 11
    platform_change_directory(executable_folder(platform_executable_path()));  // 12
    startup.program_directory = current_directory();                           // 13
    startup.saved_argc = argc;                                                 // 14
    startup.saved_argv = argv;
    startup.command_string = new_string_from(join_command_line(argc, argv), false);
    take_time_base();                                                          // 15
    seed_startup_keys();                                                       // 16
    load_glyphs_and_palettes();                                                // 17
    // 18: the colour table of compatibility mode 10 is constant data of the composer.
    screen_first_page();                                                       // 19, 20
    devices_describe_standard();                                               // 21
    store_bios_ticks();
}

void runtime_start_threads() {
    if (program_thread_body) platform_start_thread(program_thread_body);
    if (timer_thread_body_entry) platform_start_thread(timer_thread_body_entry);
    runtime_flags.display_thread_started.store(1);
    platform_start_thread(housekeeping_thread_body);
}

namespace {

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

int runtime_run_window(int argc, char** argv) {
    glutInitErrorFunc(window_library_failed);
    glutInit(&argc, argv);                                                     // 23
    // Double buffering, RGBA, a depth buffer and multisampling.
    glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH | GLUT_MULTISAMPLE);
    glutInitWindowSize(640, 400);
    // Without a window manager the default place is one pixel off screen.
    glutInitWindowPosition(0, 0);
    if (!glutGet(GLUT_DISPLAY_MODE_POSSIBLE)) platform_exit(1);                // 24
    glutCreateWindow(window_title_for_creation().c_str());                     // 25
    runtime_flags.window_exists.store(1);
    GLenum glew = glewInit();                                                  // 26
    if (glew != GLEW_OK) alert(reinterpret_cast<const char*>(glewGetErrorString(glew)));
    if (glewGetExtension("GL_EXT_framebuffer_object")) {                       // 27
        runtime_flags.framebuffer_objects.store(1);
    }
    register_window_callbacks();                                               // 28
    glutMainLoop();                                                            // 29
    return 0;
}

int runtime_start(int argc, char** argv) {
    runtime_prepare(argc, argv);
    runtime_start_threads();
    return runtime_run_window(argc, argv);
}
