/*
 * Acts as the drag source of an Xdnd exchange for tests, on a display connection of its own.
 * drag_and_drop finds the target's proxy and protocol version and creates a hidden input-only
 * window that owns XdndSelection. It then sends XdndEnter and one XdndPosition, and pumps events
 * until XdndFinished arrives or time runs out. serve_request answers selection requests, property
 * deletions drive next_piece for INCR transfers, and the first XdndStatus decides between XdndDrop
 * and XdndLeave. The Incremental record is shared by those two helpers: serve_request starts it
 * and next_piece advances it until an empty piece ends the transfer.
 */
#include "support/xdnd_source.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Filled in the order of the names array in drag_and_drop. type is the atom of the dragged data's
// type, and stamp is a property used only to obtain a server time.
struct Atoms {
    Atom aware, proxy, enter, position, status, leave, drop, finished, selection, action_copy, type, stamp, incr;
};

// An incremental hand-over in progress: the next piece goes when the requestor has
// deleted the last one.
struct Incremental {
    Window requestor = 0;
    Atom property = 0;
    size_t offset = 0;
    // Starts true, so property events are ignored until serve_request begins a transfer.
    bool done = true;
};

// ok is set only when exactly one format-32 item of the requested type comes back; otherwise it
// stays false and 0 is returned. Xlib hands format-32 data back as long, hence the cast.
long read_long(Display* d, Window w, Atom property, Atom type, bool& ok) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    ok = false;
    long value = 0;
    if (XGetWindowProperty(d, w, property, 0, 1, False, type, &actual, &format, &count, &after, &data) == Success &&
        data) {
        if (format == 32 && count == 1) {
            value = *reinterpret_cast<long*>(data);
            ok = true;
        }
        XFree(data);
    }
    return value;
}

// The window field carries about, the target, because Xdnd messages name the target there even
// when they are delivered to a proxy. The flush sends the message at once, since the caller may
// next wait for a reply.
void send(Display* d, Window to, Window about, Atom type, long l0, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = d;
    e.xclient.window = about;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = l0;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, to, False, NoEventMask, &e);
    XFlush(d);
}

// A server timestamp: the time of a property change on our own window.
Time server_time(Display* d, Window w, Atom stamp) {
    // Appending zero bytes changes nothing, yet the server still sends PropertyNotify with its
    // current time. XWindowEvent blocks for that event, which needs PropertyChangeMask selected on
    // w, as drag_and_drop does when it creates the window.
    unsigned char nothing = 0;
    XChangeProperty(d, w, stamp, XA_STRING, 8, PropModeAppend, &nothing, 0);
    XEvent e;
    XWindowEvent(d, w, PropertyChangeMask, &e);
    return e.xproperty.time;
}

void serve_request(Display* d, const XSelectionRequestEvent& r, const Atoms& a, const std::string& data,
                   size_t chunk, Incremental& incremental) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = d;
    reply.xselection.requestor = r.requestor;
    reply.xselection.selection = r.selection;
    reply.xselection.target = r.target;
    reply.xselection.time = r.time;
    reply.xselection.property = None;
    // Only a request for the drag selection, in the offered type and naming a property, gets data.
    // Any other request is answered with property None, which tells the requestor the conversion
    // failed.
    if (r.selection == a.selection && r.target == a.type && r.property != None) {
        if (chunk > 0 && data.size() > chunk) {
            // Selecting property events on the requestor lets the source see it delete the
            // property, which is the signal to send the next piece.
            XSelectInput(d, r.requestor, PropertyChangeMask);
            long size = static_cast<long>(data.size());
            // The INCR property holds the total size as one 32-bit item. For example, 10000 bytes
            // with chunk 4096 then go as pieces of 4096, 4096 and 1808 bytes, followed by an empty
            // one.
            XChangeProperty(d, r.requestor, r.property, a.incr, 32, PropModeReplace,
                            reinterpret_cast<unsigned char*>(&size), 1);
            incremental = {r.requestor, r.property, 0, false};
        } else {
            XChangeProperty(d, r.requestor, r.property, a.type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
        }
        reply.xselection.property = r.property;
    }
    XSendEvent(d, r.requestor, False, NoEventMask, &reply);
    XFlush(d);
}

// The requestor took the last piece: the next one, or an empty one at the end.
void next_piece(Display* d, const XPropertyEvent& e, const Atoms& a, const std::string& data, size_t chunk,
                Incremental& incremental) {
    if (incremental.done || e.window != incremental.requestor || e.atom != incremental.property ||
        e.state != PropertyDelete) {
        return;
    }
    // Each step adds at most what remains, so offset never passes the size. The last call gets
    // length 0, writes an empty property and marks the transfer done.
    size_t length = std::min(chunk, data.size() - incremental.offset);
    XChangeProperty(d, e.window, e.atom, a.type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(data.data() + incremental.offset), static_cast<int>(length));
    XFlush(d);
    incremental.offset += length;
    if (length == 0) incremental.done = true;
}

}  // namespace

DragOutcome drag_and_drop(unsigned long target_window, int x, int y, const std::string& type,
                          const std::string& data, bool drop_when_refused, int timeout_ms, size_t chunk) {
    DragOutcome out;
    Display* d = XOpenDisplay(nullptr);
    if (!d) {
        out.error = "no display";
        return out;
    }
    const char* names[] = {"XdndAware", "XdndProxy", "XdndEnter", "XdndPosition", "XdndStatus", "XdndLeave",
                           "XdndDrop", "XdndFinished", "XdndSelection", "XdndActionCopy", type.c_str(),
                           "_TEST_STAMP", "INCR"};
    Atom v[13];
    XInternAtoms(d, const_cast<char**>(names), 13, False, v);
    const Atoms a{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12]};
    Incremental incremental;
    const Window target = static_cast<Window>(target_window);

    // Messages go to the proxy the target names, when the proxy names itself too.
    bool ok = false;
    Window to = target;
    // The proxy is used only when the proxy window names itself as its own proxy; otherwise
    // messages go straight to the target.
    long proxy = read_long(d, target, a.proxy, XA_WINDOW, ok);
    if (ok) {
        bool proxy_ok = false;
        if (read_long(d, static_cast<Window>(proxy), a.proxy, XA_WINDOW, proxy_ok) == proxy && proxy_ok) {
            to = static_cast<Window>(proxy);
        }
    }
    // The version is read from the proxy first and then from the target. If neither has XdndAware,
    // the drag stops with target_found false and error left empty.
    long version = read_long(d, to, a.aware, XA_ATOM, ok);
    if (!ok) version = read_long(d, target, a.aware, XA_ATOM, ok);
    out.target_found = ok;
    if (!ok) {
        XCloseDisplay(d);
        return out;
    }
    // This source speaks at most version 5, so a target announcing a newer version is addressed as
    // version 5.
    if (version > 5) version = 5;

    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    Window source = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                  CWEventMask, &attributes);
    // One server time is used for selection ownership, the position and the drop, so the target's
    // selection request can name the same time.
    const Time time = server_time(d, source, a.stamp);
    XSetSelectionOwner(d, a.selection, source, time);

    Window child = 0;
    int root_x = 0, root_y = 0;
    XTranslateCoordinates(d, target, DefaultRootWindow(d), x, y, &root_x, &root_y, &child);
    const long src = static_cast<long>(source);
    // Enter carries the version in the top byte of data.l[1] (e.g. 5 << 24) and the single offered
    // type in l[2]. Position packs root coordinates as x << 16 | y, so x 100 and y 40 give
    // 0x640028.
    send(d, to, target, a.enter, src, version << 24, static_cast<long>(a.type), 0, 0);
    send(d, to, target, a.position, src, 0, (long{root_x} << 16) | root_y, static_cast<long>(time),
         static_cast<long>(a.action_copy));

    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    bool dropped = false;
    while (Clock::now() < end && !out.finished) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == SelectionRequest) {
                serve_request(d, e.xselectionrequest, a, data, chunk, incremental);
            } else if (e.type == PropertyNotify) {
                next_piece(d, e.xproperty, a, data, chunk, incremental);
            } else if (e.type == ClientMessage && e.xclient.message_type == a.status) {
                out.status_seen = true;
                // Bit 0 of data.l[1] is the target's accept flag; a later status overwrites the
                // earlier result.
                out.status_accepted = (e.xclient.data.l[1] & 1) != 0;
            } else if (e.type == ClientMessage && e.xclient.message_type == a.finished) {
                out.finished = true;
                // Before version 5, XdndFinished carries no accept flag, so it counts as accepted.
                out.finished_accepted = version < 5 || (e.xclient.data.l[1] & 1) != 0;
                out.action_copy = static_cast<Atom>(e.xclient.data.l[2]) == a.action_copy;
            }
        }
        // Acts once, on the first status. The drop is sent when the target accepted or the caller
        // forces it; otherwise XdndLeave ends the drag at once, without waiting for XdndFinished.
        if (out.status_seen && !dropped) {
            dropped = true;
            if (out.status_accepted || drop_when_refused) {
                send(d, to, target, a.drop, src, 0, static_cast<long>(time), 0, 0);
            } else {
                send(d, to, target, a.leave, src, 0, 0, 0, 0);
                break;
            }
        }
        // A 1 ms sleep between polls keeps the loop from spinning while it still serves selection
        // requests promptly.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A refused drag still has status_seen, so only a silent target sets an error. A drop whose
    // XdndFinished never came leaves error empty and finished false.
    if (!out.status_seen) out.error = "no status";
    XDestroyWindow(d, source);
    XCloseDisplay(d);
    return out;
}

std::string file_uri(const std::string& path) {
    std::string uri = "file://";
    for (unsigned char c : path) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            uri += escape;
        }
    }
    return uri;
}
