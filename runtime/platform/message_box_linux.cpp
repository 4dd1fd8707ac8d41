// Message boxes on Linux, drawn with SDL2 by a process of their own.

#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/platform/headless.h"
#include "runtime/platform/user_interface.h"

HeadlessPlatform headless_platform;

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

    // The box library is loaded here, in the box process, and linked into no program:
    // with its sound, Wayland and D-Bus libraries it would double the libraries every
    // program loads at start-up, console programs included.
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!library) return box_failed;
    using ShowBox = int (*)(const SDL_MessageBoxData*, int*);
    auto show = reinterpret_cast<ShowBox>(dlsym(library, "SDL_ShowMessageBox"));
    if (!show) return box_failed;
    int pressed = -1;
    showing_message_box = true;
    int result = show(&data, &pressed);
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
    int answer;
    {
        std::lock_guard<std::mutex> guard(message_box_mutex);
        answer = show_box_in_own_process(text ? text : "", title ? title : "", flags);
    }
    // No box could be shown (no display, no fonts for the box library, no process): the
    // message still reaches the user on standard error, and the caller acts on the
    // failed answer as it would on any other.
    if (answer == box_failed) {
        std::fprintf(stderr, "%s\n%s\n", title ? title : "", text ? text : "");
        std::fflush(stderr);
    }
    return answer;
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
