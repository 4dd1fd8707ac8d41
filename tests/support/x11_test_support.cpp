#include "support/x11_test_support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

Display* test_display() {
    static Display* d = XOpenDisplay(nullptr);
    return d;
}

std::string window_title(Display* d, Window w) {
    Atom net_wm_name = XInternAtom(d, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, w, net_wm_name, 0, 4096, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        title.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

namespace {

Window find_titled(Display* d, Window w, const std::string& title) {
    if (window_title(d, w) == title) return w;
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) found = find_titled(d, children[i], title);
    if (children) XFree(children);
    return found;
}

}  // namespace

Window wait_for_window_titled(Display* d, const std::string& title, int timeout_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < end) {
        XSync(d, False);
        if (Window w = find_titled(d, DefaultRootWindow(d), title)) return w;
        pause_ms(20);
    }
    return 0;
}

void press_key(Display* d, Window w, const std::string& keysym_name, const std::vector<std::string>& modifiers) {
    if (w) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
            XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
        }
    }
    XSync(d, False);
    std::vector<KeyCode> held;
    for (const std::string& m : modifiers) {
        KeyCode code = XKeysymToKeycode(d, XStringToKeysym(m.c_str()));
        XTestFakeKeyEvent(d, code, True, 0);
        held.push_back(code);
    }
    KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym_name.c_str()));
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    for (auto it = held.rbegin(); it != held.rend(); ++it) XTestFakeKeyEvent(d, *it, False, 0);
    XSync(d, False);
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
