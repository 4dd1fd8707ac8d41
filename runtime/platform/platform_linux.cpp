// Linux implementation of the services in platform.h: the C library and kernel for time,
// files, threads and exit; SDL2 for message boxes; an X connection of our own for the
// state of the lock and modifier keys.

#include "runtime/platform/platform.h"

#include <SDL2/SDL.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <pthread.h>
#include <sys/wait.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

HeadlessPlatform headless_platform;

// ---------------------------------------------------------------- time

namespace {
const auto process_start = std::chrono::steady_clock::now();
}

int64_t platform_wall_seconds() {
    time_t t = time(nullptr);
    return t == static_cast<time_t>(-1) ? -1 : static_cast<int64_t>(t);
}

bool platform_local_time(int64_t wall_seconds, LocalTime& out) {
    time_t t = static_cast<time_t>(wall_seconds);
    struct tm parts {};
    if (!localtime_r(&t, &parts)) return false;
    out.hour = parts.tm_hour;
    out.minute = parts.tm_min;
    out.second = parts.tm_sec;
    out.year = parts.tm_year + 1900;
    out.month = parts.tm_mon + 1;
    out.day = parts.tm_mday;
    return true;
}

int64_t platform_elapsed_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now() - process_start)
        .count();
}

void platform_sleep_ms(int ms) {
    if (ms <= 0) {
        std::this_thread::yield();
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---------------------------------------------------------------- process and files

std::string platform_executable_path() {
    std::string path(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0) return "";
    path.resize(static_cast<size_t>(n));
    return path;
}

bool platform_current_directory(std::string& out) {
    std::string buffer(4096, '\0');
    while (!getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return false;
        buffer.resize(buffer.size() * 2);
    }
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    out = buffer;
    return true;
}

bool platform_change_directory(const std::string& path) { return chdir(path.c_str()) == 0; }

bool platform_start_thread(void (*body)()) {
    try {
        std::thread(body).detach();
        return true;
    } catch (...) {
        return false;
    }
}

[[noreturn]] void platform_exit(int code) {
    // Other threads keep running until the process is gone, so no static destructor may
    // run under them: flush what was written and leave at once. Message boxes drawn by
    // child processes die with us (see the fork handler below).
    std::fflush(nullptr);
    _exit(code);
}

// ---------------------------------------------------------------- message boxes

// A box is shown by a process of its own: the running executable started afresh with
// the box's texts in its environment. A child that was only forked would inherit the
// locks that this process's other threads hold inside Xlib at that moment and could
// hang on its first X call. The box process dies with the thread that waits for it,
// and it passes the same rule on to the child in which the box library draws.

namespace {

std::mutex message_box_mutex;
thread_local bool showing_message_box = false;

void end_child_with_parent() {
    if (showing_message_box) prctl(PR_SET_PDEATHSIG, SIGKILL);
}

constexpr const char* box_marker = "VARNO_MESSAGE_BOX";

// Shows the box in this process with the box library and returns the answer.
int show_box_here(const char* text, const char* title, uint32_t flags) {
    bool yes_no = (flags & 0xF) == box_yes_no;
    SDL_MessageBoxButtonData buttons[2];
    int button_count;
    if (yes_no) {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, box_answer_yes, "Yes"};
        buttons[1] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, box_answer_no, "No"};
        button_count = 2;
    } else {
        buttons[0] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT,
                      box_answer_ok, "OK"};
        button_count = 1;
    }
    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_INFORMATION;
    data.title = title;
    data.message = text;
    data.numbuttons = button_count;
    data.buttons = buttons;

    int pressed = -1;
    showing_message_box = true;
    int result = SDL_ShowMessageBox(&data, &pressed);
    showing_message_box = false;
    if (result < 0) return box_failed;
    // A box closed by the window manager answers as its Escape button would.
    if (pressed < 0) return yes_no ? box_answer_no : box_answer_ok;
    return pressed;
}

// Runs before main in every program that links the runtime: in a box process it shows
// the box and leaves with the answer as its exit code.
const bool box_process = [] {
    pthread_atfork(nullptr, nullptr, end_child_with_parent);
    if (!std::getenv(box_marker)) return false;
    const char* text = std::getenv("VARNO_MESSAGE_BOX_TEXT");
    const char* title = std::getenv("VARNO_MESSAGE_BOX_TITLE");
    const char* flags = std::getenv("VARNO_MESSAGE_BOX_FLAGS");
    int answer = show_box_here(text ? text : "", title ? title : "",
                               flags ? static_cast<uint32_t>(std::strtoul(flags, nullptr, 10)) : 0);
    _exit(answer);
}();

int show_box_in_own_process(const char* text, const char* title, uint32_t flags) {
    // Everything the child needs is made before the fork: between fork and exec only
    // async-signal-safe calls are allowed.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "VARNO_MESSAGE_BOX", 17) != 0) environment.emplace_back(*e);
    }
    environment.push_back(std::string(box_marker) + "=1");
    environment.push_back(std::string("VARNO_MESSAGE_BOX_TEXT=") + text);
    environment.push_back(std::string("VARNO_MESSAGE_BOX_TITLE=") + title);
    environment.push_back("VARNO_MESSAGE_BOX_FLAGS=" + std::to_string(flags));
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    char name[] = "varnoos-message-box";
    char* argv[] = {name, nullptr};
    pid_t parent = getpid();

    pid_t child = fork();
    if (child < 0) return box_failed;
    if (child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(box_failed);
        execve("/proc/self/exe", argv, envp.data());
        _exit(box_failed);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return box_failed;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : box_failed;
}

}  // namespace

int platform_message_box(const char* text, const char* title, uint32_t flags) {
    if (headless_platform.enabled) {
        std::lock_guard<std::mutex> guard(headless_platform.mutex);
        headless_platform.boxes.push_back({text ? text : "", title ? title : "", flags});
        // Also on standard error, so that a test of a box shown just before the process
        // ends can still see it.
        std::fprintf(stderr, "[message box] %s: %s\n", title ? title : "", text ? text : "");
        if (headless_platform.answers.empty()) return headless_platform.default_answer;
        int answer = headless_platform.answers.front();
        headless_platform.answers.pop_front();
        return answer;
    }
    (void)box_process;
    std::lock_guard<std::mutex> guard(message_box_mutex);
    return show_box_in_own_process(text ? text : "", title ? title : "", flags);
}

void platform_use_headless(bool on) {
    std::lock_guard<std::mutex> guard(headless_platform.mutex);
    headless_platform.enabled = on;
    headless_platform.boxes.clear();
    headless_platform.answers.clear();
    headless_platform.default_answer = box_answer_ok;
    for (uint16_t& s : headless_platform.key_states) s = 0;
    headless_platform.lock_toggles = 0;
}

// ---------------------------------------------------------------- keyboard state

namespace {

// A connection of our own, used only under key_state_mutex, so that asking for key
// states never touches the window library's connection.
std::mutex key_state_mutex;
Display* key_state_display = nullptr;
bool key_state_display_tried = false;

Display* key_display() {
    if (!key_state_display && !key_state_display_tried) {
        key_state_display_tried = true;
        key_state_display = XOpenDisplay(nullptr);
    }
    return key_state_display;
}

bool keysym_held(Display* d, const char keys[32], KeySym sym) {
    KeyCode code = XKeysymToKeycode(d, sym);
    return code != 0 && (keys[code / 8] & (1 << (code % 8)));
}

const char* indicator_name(PlatformKey key) {
    switch (key) {
        case PlatformKey::caps_lock: return "Caps Lock";
        case PlatformKey::num_lock: return "Num Lock";
        case PlatformKey::scroll_lock: return "Scroll Lock";
        default: return nullptr;
    }
}

KeySym key_symbol(PlatformKey key) {
    switch (key) {
        case PlatformKey::scroll_lock: return XK_Scroll_Lock;
        case PlatformKey::caps_lock: return XK_Caps_Lock;
        case PlatformKey::num_lock: return XK_Num_Lock;
        case PlatformKey::left_shift: return XK_Shift_L;
        case PlatformKey::right_shift: return XK_Shift_R;
        case PlatformKey::left_control: return XK_Control_L;
        case PlatformKey::right_control: return XK_Control_R;
        case PlatformKey::left_alt: return XK_Alt_L;
        case PlatformKey::right_alt: return XK_Alt_R;
    }
    return NoSymbol;
}

bool indicator_on(Display* d, const char* name) {
    Bool on = False;
    Atom atom = XInternAtom(d, name, False);
    if (!XkbGetNamedIndicator(d, atom, nullptr, &on, nullptr, nullptr)) return false;
    return on;
}

}  // namespace

uint16_t platform_key_state(PlatformKey key) {
    if (headless_platform.enabled) {
        std::lock_guard<std::mutex> guard(headless_platform.mutex);
        return headless_platform.key_states[static_cast<int>(key)];
    }
    std::lock_guard<std::mutex> guard(key_state_mutex);
    Display* d = key_display();
    if (!d) return 0;
    uint16_t state = 0;
    char keys[32] = {};
    XQueryKeymap(d, keys);
    if (keysym_held(d, keys, key_symbol(key))) state |= key_state_held;
    if (const char* name = indicator_name(key)) {
        if (indicator_on(d, name)) state |= key_state_toggled;
    }
    return state;
}

void platform_toggle_lock_key(PlatformKey key) {
    if (headless_platform.enabled) {
        std::lock_guard<std::mutex> guard(headless_platform.mutex);
        headless_platform.lock_toggles++;
        headless_platform.key_states[static_cast<int>(key)] ^= key_state_toggled;
        return;
    }
    std::lock_guard<std::mutex> guard(key_state_mutex);
    Display* d = key_display();
    if (!d) return;
    if (key == PlatformKey::caps_lock || key == PlatformKey::num_lock) {
        unsigned mask = XkbKeysymToModifiers(d, key_symbol(key));
        bool on = indicator_on(d, indicator_name(key));
        XkbLockModifiers(d, XkbUseCoreKbd, mask, on ? 0 : mask);
    } else if (key == PlatformKey::scroll_lock) {
        // The default keymap ties no modifier to Scroll Lock; its indicator holds the state.
        Atom atom = XInternAtom(d, "Scroll Lock", False);
        XkbSetNamedIndicator(d, atom, True, indicator_on(d, "Scroll Lock") ? False : True, False,
                             nullptr);
    }
    XSync(d, False);
}
