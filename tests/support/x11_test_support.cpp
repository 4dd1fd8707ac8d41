/*
 * Drives a live X server for tests through plain Xlib requests and the XTest extension.
 * test_display opens one shared connection on first use and installs an error handler that ignores
 * errors, so requests about windows that have vanished return instead of ending the process.
 * Window lookup walks the whole window tree by title and polls until a deadline. Key input fakes
 * press and release events, first giving a window the focus when one is named. XSync after each
 * batch waits until the server has processed the requests before the caller goes on.
 */
#include "support/x11_test_support.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

namespace {

// A window of the program under test may go away at any moment; a request about it must
// then fail quietly instead of ending the test program.
int ignore_x_errors(Display*, XErrorEvent*) { return 0; }

}  // namespace

Display* test_display() {
    // The lambda runs only once, and a null result is kept too, so without a display every call
    // returns null.
    static Display* d = [] {
        Display* opened = XOpenDisplay(nullptr);
        if (opened) XSetErrorHandler(ignore_x_errors);
        return opened;
    }();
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
    // Asks for up to 4096 32-bit units of the UTF-8 name. When that call fails or gives no data,
    // the legacy name from XFetchName is tried instead.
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

// Searches depth-first, checking w itself before its children, and returns the first match in
// child order. It returns 0 when the subtree has no match or the tree query fails.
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
    // Searches again every 20 ms until the deadline, so a window that appears late is still found.
    // A timeout of 0 or less returns 0 without searching at all.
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
            // Focus is given only to a viewable window; with w 0, or an unviewable one, the keys
            // go to whatever window holds the focus.
            XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
        }
    }
    XSync(d, False);
    std::vector<KeyCode> held;
    for (const std::string& m : modifiers) {
        // Modifiers go down in the order given and come up in reverse after the key, so the key
        // press and release see all of them held.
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

void hold_key(Display* d, Window w, const std::string& keysym_name, int ms) {
    if (w) {
        // Unlike press_key, this sets the focus without first checking that the window is
        // viewable.
        XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
        XSync(d, False);
    }
    KeyCode code = XKeysymToKeycode(d, XStringToKeysym(keysym_name.c_str()));
    XTestFakeKeyEvent(d, code, True, 0);
    // Syncing after the press makes the server take the key down before the wait begins, so the
    // server sees the key held for the whole time and auto-repeat can start.
    XSync(d, False);
    pause_ms(ms);
    XTestFakeKeyEvent(d, code, False, 0);
    XSync(d, False);
}

void send_close_request(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    // Built in the WM_PROTOCOLS form: data.l[0] names WM_DELETE_WINDOW and data.l[1] a time. Sent
    // with an empty event mask, the event goes to the client that created the window.
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XSync(d, False);
}

namespace {

struct TypedKey {
    const char* keysym;
    bool shift;
};

// The key that types a character on a US keyboard.
TypedKey key_for(char c) {
    // Signs that need a keysym name of their own, with Shift set for those typed shifted. Any
    // other character is sent under its own one-character keysym name.
    static const struct {
        char c;
        TypedKey key;
    } signs[] = {
        {' ', {"space", false}},     {'.', {"period", false}},     {',', {"comma", false}},
        {':', {"colon", true}},      {'-', {"minus", false}},      {'&', {"ampersand", true}},
        {'(', {"parenleft", true}},  {')', {"parenright", true}},  {'"', {"quotedbl", true}},
        {'\n', {"Return", false}},
    };
    for (const auto& s : signs) {
        if (s.c == c) return s.key;
    }
    // The returned keysym points into this static buffer and holds only until the next call;
    // type_text uses each result before it asks for the next.
    static char letter[2];
    if (c >= 'A' && c <= 'Z') {
        // A capital uses the lower-case keysym with Shift, so 'Q' gives "q" with shift true.
        letter[0] = static_cast<char>(c - 'A' + 'a');
        letter[1] = 0;
        return {letter, true};
    }
    letter[0] = c;
    letter[1] = 0;
    return {letter, false};
}

}  // namespace

void type_text(Display* d, Window w, const std::string& text) {
    if (w) {
        XWindowAttributes a;
        if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
            XSetInputFocus(d, w, RevertToPointerRoot, CurrentTime);
        }
    }
    // All keys go out in one batch, so the program receives them together, as from a
    // fast typist.
    KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    // Shift_L goes down and up around each shifted character alone, so "Ab" sends Shift down, a,
    // Shift up, then b.
    for (char c : text) {
        TypedKey k = key_for(c);
        KeyCode code = XKeysymToKeycode(d, XStringToKeysym(k.keysym));
        if (k.shift) XTestFakeKeyEvent(d, shift, True, 0);
        XTestFakeKeyEvent(d, code, True, 0);
        XTestFakeKeyEvent(d, code, False, 0);
        if (k.shift) XTestFakeKeyEvent(d, shift, False, 0);
    }
    XSync(d, False);
}
