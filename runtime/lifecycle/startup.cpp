#include "runtime/lifecycle/startup.h"

#include <atomic>
#include <cstdlib>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/core/trace.h"
#include "runtime/core/display_state.h"
#include "runtime/display/fullscreen.h"
#include "runtime/display/frame_ring.h"
#include "runtime/screen/hardware_images.h"
#include "runtime/display/mouse.h"
#include "runtime/display/renderer.h"
#include "runtime/display/window.h"
#include "runtime/display/window_title.h"
#include "runtime/files/host_queries.h"
#include "runtime/files/files.h"
#include "runtime/input/key_events.h"
#include "runtime/input/key_watch.h"
#include "runtime/input/keyboard.h"
#include "runtime/input/seed_prompt.h"
#include "runtime/input/line_input.h"
#include "runtime/core/devices.h"
#include "runtime/core/errors.h"
#include "runtime/core/flags.h"
#include "runtime/core/process.h"
#include "runtime/legacy/legacy.h"
#include "runtime/lifecycle/housekeeping.h"
#include "runtime/lifecycle/program_end.h"
#include "runtime/core/lists.h"
#include "runtime/core/runtime_lists.h"
#include "runtime/core/traps.h"
#include "runtime/graphics/graphics.h"
#include "runtime/platform/time.h"
#include "runtime/platform/host.h"
#include "runtime/platform/folders.h"
#include "runtime/screen/font_data.h"
#include "runtime/screen/fonts.h"
#include "runtime/screen/console_image.h"
#include "runtime/screen/image.h"
#include "runtime/screen/screen_lock.h"
#include "runtime/strings/basic_string.h"
#include "runtime/strings/string_store.h"
#include "runtime/strings/math_timing.h"
#include "runtime/strings/memory_blocks.h"

StartupState startup;

namespace {

void (*program_thread_body)() = nullptr;
void (*timer_thread_body_entry)() = nullptr;
std::atomic<bool> timer_thread_started{false};

// The timer thread starts with the program's first timer handler. Until then the exit
// sequence counts it as stopped; a program thread setting a handler is not parked, so the
// exit sequence cannot pass between the two steps here.
void start_timer_thread() {
    if (!timer_thread_body_entry || timer_thread_started.exchange(true)) return;
    runtime_flags.stopped_threads.fetch_and(~2, std::memory_order_relaxed);
    platform_start_thread(timer_thread_body_entry);
}

void wait_for_first_timer() {
    runtime_flags.stopped_threads.fetch_or(2, std::memory_order_relaxed);
    traps.timer_handler_set = start_timer_thread;
}

BasicString* new_string_from(const std::string& text, bool temporary) {
    BasicString* s = string_new(static_cast<uint32_t>(text.size()), temporary);
    if (!text.empty()) std::memcpy(s->chars, text.data(), text.size());
    return s;
}

}  // namespace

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
        raise_error(ErrorCode::internal_error);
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

void runtime_set_program(void (*program_body)(), void (*timer_body)()) {
    program_thread_body = program_body;
    timer_thread_body_entry = timer_body;
}

void runtime_connect_subsystems() {
    window_handlers.character_key = char_key_event;
    window_handlers.key = special_key_event;
    window_handlers.pause_key = key_window_event;
    window_handlers.window_known = [](uint64_t window) { key_watch_start(window); };
    key_state.alt_enter.store(fullscreen_alt_enter);
    // The mouse driver's interrupt in the machine-code interpreter shows and hides the
    // window's pointer and reads positions as the renderer last placed the frame.
    legacy_state.handlers.show_pointer = [] { mouse_show(nullptr, false); };
    legacy_state.handlers.hide_pointer = mouse_hide;
    legacy_state.handlers.window_to_frame = mouse_window_to_frame;
    // RANDOMIZE without a value asks with the line input statement; fills and copies
    // through memory blocks keep the frame composer off the memory it reads.
    math_state.ask_seed = ask_random_seed;
    memory_blocks.screen_mutex = &screen_lock();
    // The host services show and hide the window through the display, and read the port
    // of a network address with the line input's number reader.
    host_state.handlers.window_visibility = window_visibility_request;
    host_state.handlers.number_reader = [](const BasicString* text) { return text_value(text); };
    // INPUT$ without a file number takes keys as INKEY$ does; the file layer's hooks in
    // the string store, the print functions and the end of the process.
    files_state.keyboard_key = inkey;
    files_connect();
}

namespace {

// What a window program and a console program both find ready before their first
// statement. The window's parts (the frame ring, the renderer's state, the window's
// sizing, the keys held at start as the display server reports them) only with a window.
void prepare_process(int argc, char** argv, bool window) {
    runtime_connect_subsystems();
    // The key-to-pixel trace of the whole-program measure.
    if (const char* trace_path = std::getenv("VARNO_TRACE"); trace_path && *trace_path) trace_start(trace_path);
    if (window) {
        // The frame ring empty and the renderer's cached GL state unknown.
        frame_ring_reset();
        renderer_gl_reset();
        // The user may resize the window, so it follows the frame's size only when the
        // frame's size changes.
        startup.window_resizable = 1;
        renderer_state.window_follows_frame = 0;
    }
    // The record lists: mouse queues, special handles, connections, hardware images.
    runtime_lists_create();
    hardware_reset();
    seed_key_traps();
    fonts_reset();
    image_table_reset();
    graphics_reset();
    store_init();
    // The conventional string area lives in conventional memory, which starts
    // zero-filled with an empty keyboard ring; the string store places its segment and
    // marks there. Its pages go back to the system rather than being written with zeros:
    // over a megabyte that most programs never touch stays out of the process's memory.
    // A store nobody has used since it was made before the program started is kept with
    // its segment: making it again would write its megabytes of structures once more.
    const bool store_kept = string_store_untouched();
    if (store_kept) {
        const size_t segment_end = conventional_string_segment + conventional_segment_size;
        platform_zero_memory(conventional_memory, conventional_string_segment);
        platform_zero_memory(conventional_memory + segment_end, conventional_memory_size - segment_end);
    } else {
        platform_zero_memory(conventional_memory, conventional_memory_size);
    }
    conv_store16(bios_keyboard_head, 0x001E);
    conv_store16(bios_keyboard_tail, 0x001E);
    if (!store_kept) {
        string_store_reset();
        strings_create_shared();
    }
    // The folder the process started in is recorded; the executable's folder becomes
    // the current one. A program that `varno run` started from its build cache works in
    // the folder of its BASIC source instead, as the same program built beside it would.
    startup.startup_directory = current_directory();
    std::string program_folder;
    if (platform_environment_get("VARNO_PROGRAM_FOLDER", program_folder) && !program_folder.empty()) {
        platform_environment_remove("VARNO_PROGRAM_FOLDER");
    } else {
        program_folder = executable_folder(platform_executable_path());
    }
    platform_change_directory(program_folder);
    startup.program_directory = current_directory();
    process_state.saved_argc = argc;
    process_state.saved_argv = argv;
    startup.command_string = new_string_from(join_command_line(argc, argv), false);
    take_time_base();
    // Keys already held when the process starts, then the palettes.
    if (window) seed_startup_keys();
    load_palettes();
    // The colour table of compatibility mode 10 is constant data of the composer.
    screen_first_page();
    devices_describe_standard();
    store_bios_ticks();
}

}  // namespace

void runtime_prepare(int argc, char** argv) {
    // The software GL draws the window's few textured rectangles on the window thread
    // itself unless told otherwise: its rasteriser threads, woken for every frame, cost
    // a key's echo up to 20 ms more on two cores while they wait for a processor. Set
    // here, before any thread runs and before the GL library is loaded; a value the
    // user gave is kept. Programs started from this one inherit it.
    std::string threads;
    if (!platform_environment_get("LP_NUM_THREADS", threads)) platform_environment_set("LP_NUM_THREADS", "0");
    prepare_process(argc, argv, true);
}

void runtime_prepare_console(int argc, char** argv) {
    // From here on errors, alerts and END take their console forms.
    process_state.console_mode.store(true);
    prepare_process(argc, argv, false);
    // PRINT goes to standard output and LINE INPUT reads standard input from the first
    // statement on.
    int32_t console = console_image_handle();
    if (console != -1) {
        dest_set(console);
        source_set(console);
    }
}

void runtime_start_threads() {
    // The composer is announced before the program starts: a program that waits for a
    // frame right away must leave the composing to the housekeeping thread, never do it
    // at the same time on its own thread.
    runtime_flags.display_thread_started.store(1);
    // A window program has the timer thread from the start all the same. Measured by
    // the key probe on VarnoOS: without its slow wake-ups, every thread of the program
    // and the display server sleeps between keys, and in three runs of five one key in
    // ten took 10 to 35 ms to reach the window (the render woken late); with them, no run
    // had a key in ten over 2.5 ms. A console program, whose start it would cost, starts
    // it with its first timer handler.
    wait_for_first_timer();
    start_timer_thread();
    if (program_thread_body) platform_start_thread(program_thread_body);
    platform_start_thread(housekeeping_thread_body);
}

int runtime_run_window(int argc, char** argv) {
    window_open(argc, argv, window_title_for_creation().c_str(), 640, 400);
    window_register_callbacks();
    window_run();
    return 0;
}

int runtime_start(int argc, char** argv) {
    runtime_prepare(argc, argv);
    runtime_start_threads();
    return runtime_run_window(argc, argv);
}

int runtime_start_console(int argc, char** argv) {
    runtime_prepare_console(argc, argv);
    wait_for_first_timer();
    // A program whose statements run out without END ends as END ends it.
    if (program_thread_body) {
        platform_start_thread([] {
            program_thread_body();
            end_program();
        });
    }
    // The first thread keeps the house: the process ends in END, in the exit sequence
    // or on a critical error.
    for (;;) console_housekeeping_pass();
}
