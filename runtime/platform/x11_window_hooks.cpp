// Hooks on the window library's own X connection.
//
// The close button: the window library destroys its window when the window manager's
// WM_DELETE_WINDOW arrives, whatever its close callback says; so the message is
// intercepted while Xlib converts it from the wire, on the library's own connection,
// and rewritten to an atom the library does not know.
//
// Key repeat: without detectable auto-repeat the server sends a release before every
// repeated press, and the library reports each repeat as a release plus a press.

#include <atomic>

#include <GL/glx.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
// XESetWireToEvent lives in Xlib's internal header, which also defines min and max.
#include <X11/Xlibint.h>
#undef min
#undef max

#include "runtime/platform/user_interface.h"

namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

// Written once on the window thread before the hook can run, read by the hook on the
// same thread (Xlib converts events on the thread that reads them).
Display* hooked_display = nullptr;
WireToEvent previous_converter = nullptr;
Atom wm_protocols = 0;
Atom wm_delete_window = 0;
Atom close_intercepted = 0;
std::atomic<void (*)()> close_report{nullptr};

Bool convert_client_message(Display* d, XEvent* event, xEvent* wire) {
    Bool result = previous_converter ? previous_converter(d, event, wire) : True;
    // Atoms were interned when the hook was installed: asking the server from inside
    // the conversion would need the display lock, which Xlib holds here.
    if (event->type == ClientMessage && event->xclient.message_type == wm_protocols &&
        event->xclient.format == 32 && static_cast<Atom>(event->xclient.data.l[0]) == wm_delete_window) {
        event->xclient.data.l[0] = static_cast<long>(close_intercepted);
        if (auto report = close_report.load()) report();
    }
    return result;
}

}  // namespace

bool platform_close_hook_install(void (*on_close)()) {
    Display* d = glXGetCurrentDisplay();
    if (!d) return false;
    close_report.store(on_close);
    if (hooked_display == d) return true;
    wm_protocols = XInternAtom(d, "WM_PROTOCOLS", False);
    wm_delete_window = XInternAtom(d, "WM_DELETE_WINDOW", False);
    close_intercepted = XInternAtom(d, "_VARNO_CLOSE_INTERCEPTED", False);
    previous_converter = XESetWireToEvent(d, ClientMessage, convert_client_message);
    hooked_display = d;
    return true;
}

bool platform_detectable_key_repeat() {
    Display* d = glXGetCurrentDisplay();
    if (!d) return false;
    Bool supported = False;
    XkbSetDetectableAutoRepeat(d, True, &supported);
    return supported == True;
}
