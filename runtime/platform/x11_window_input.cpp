// The window-input watch: a display connection of the runtime's own, on its own thread,
// beside the window library's connection. It reads the input extension's raw motion
// events (on the root window, where the server delivers them) and takes part in the
// drag and drop protocol through a proxy window it creates: the window announces
// itself (XdndAware, version 5) and names the proxy (XdndProxy), so every protocol
// message, the selection transfer and its replies stay on this connection.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

#include "runtime/platform/window_input.h"
#include "runtime/platform/x11_side_connection.h"

namespace {

constexpr int32_t window_event_raw_movement = 3;
constexpr int32_t window_event_drop = 4;
constexpr int32_t window_event_exposed = 5;
constexpr long protocol_version = 5;
// A selection owner that does not answer gives up the drop after this long.
constexpr int selection_timeout_ms = 5000;
// Larger transfers than this are refused (a URI list of many thousand files fits).
constexpr size_t largest_uri_list = 16u << 20;

using Clock = std::chrono::steady_clock;

struct Atoms {
    Atom aware, proxy, enter, position, status, leave, drop, finished, selection, type_list, action_copy,
        uri_list, incr, transfer;
};

// How one source device reports its first two valuators.
struct SourceDevice {
    bool relative = true;
    bool has_last = false;
    double last_x = 0, last_y = 0;
};

// The drop between XdndEnter and XdndFinished.
struct DropSession {
    Window source = 0;
    long version = 0;
    bool offers_uri_list = false;
    bool fetching = false;          // the selection was asked for
    bool incremental = false;       // it comes in pieces
    Clock::time_point deadline;
    std::string data;
};

struct InputWatch {
    std::mutex control;  // start and stop
    std::thread thread;
    SideConnection connection;
    Window window = 0;
    Window proxy = 0;
    PlatformWindowInputReports reports;
    // Only the watch thread touches what follows.
    Atoms atoms{};
    int xi_opcode = -1;
    bool pointer_inside = false;
    bool focused = false;
    std::map<int, SourceDevice> devices;
    double rest_x = 0, rest_y = 0;  // movement below a whole unit, carried forward
    bool announced = false;
    DropSession session;
    std::string host_name;
};
InputWatch watch;

std::atomic<bool> accept_wanted{false};
std::atomic<bool> redraw_wanted{false};
std::atomic<bool> announced_now{false};

void intern_atoms(Display* d, Atoms& a) {
    const char* names[] = {"XdndAware",  "XdndProxy",     "XdndEnter",         "XdndPosition",
                           "XdndStatus", "XdndLeave",     "XdndDrop",          "XdndFinished",
                           "XdndSelection", "XdndTypeList", "XdndActionCopy",  "text/uri-list",
                           "INCR",       "_VARNO_DROP_TRANSFER"};
    Atom values[std::size(names)];
    XInternAtoms(d, const_cast<char**>(names), static_cast<int>(std::size(names)), False, values);
    a = {values[0], values[1], values[2],  values[3],  values[4],  values[5],  values[6],
         values[7], values[8], values[9], values[10], values[11], values[12], values[13]};
}

// ---------------------------------------------------------------- raw movement

SourceDevice& source_device(Display* d, int id) {
    auto found = watch.devices.find(id);
    if (found != watch.devices.end()) return found->second;
    SourceDevice device;
    int count = 0;
    if (XIDeviceInfo* info = XIQueryDevice(d, id, &count)) {
        for (int c = 0; c < info->num_classes; ++c) {
            if (info->classes[c]->type != XIValuatorClass) continue;
            auto* valuator = reinterpret_cast<XIValuatorClassInfo*>(info->classes[c]);
            if (valuator->number == 0) device.relative = valuator->mode == XIModeRelative;
        }
        XIFreeDeviceInfo(info);
    }
    return watch.devices[id] = device;
}

void raw_motion(Display* d, const XIRawEvent& raw) {
    // The raw values follow the mask's set bits in order; valuators 0 and 1 are x and y.
    double value[2] = {0, 0};
    bool present[2] = {false, false};
    const double* next = raw.raw_values;
    for (int bit = 0; bit < raw.valuators.mask_len * 8; ++bit) {
        if (!XIMaskIsSet(raw.valuators.mask, bit)) continue;
        if (bit < 2) {
            value[bit] = *next;
            present[bit] = true;
        }
        ++next;
    }
    SourceDevice& device = source_device(d, raw.sourceid);
    double dx = 0, dy = 0;
    if (device.relative) {
        dx = present[0] ? value[0] : 0;
        dy = present[1] ? value[1] : 0;
    } else {
        // An absolute device (a tablet): the movement is the change of its position.
        if (device.has_last) {
            dx = present[0] ? value[0] - device.last_x : 0;
            dy = present[1] ? value[1] - device.last_y : 0;
        }
        if (present[0]) device.last_x = value[0];
        if (present[1]) device.last_y = value[1];
        device.has_last = true;
    }
    if (!watch.pointer_inside && !watch.focused) return;
    watch.rest_x += dx;
    watch.rest_y += dy;
    double whole_x = std::trunc(watch.rest_x);
    double whole_y = std::trunc(watch.rest_y);
    watch.rest_x -= whole_x;
    watch.rest_y -= whole_y;
    if (whole_x == 0 && whole_y == 0) return;
    if (auto report = watch.reports.window_event) {
        report(window_event_raw_movement, static_cast<int32_t>(whole_x), static_cast<int32_t>(whole_y), 0);
    }
}

bool select_events(Display* d, Window w, std::initializer_list<int> events) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    for (int event : events) XISetMask(bits, event);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;
    return XISelectEvents(d, w, &mask, 1) == Success;
}

// Raw motion on the root window, and the pointer entering and leaving the program
// window. The crossings are asked of the input extension too: a window whose owner
// selected the extension's crossing events (as the window library does) gets no core
// crossing events delivered to anyone.
bool select_pointer_events(Display* d) {
    int event = 0, error = 0;
    if (!XQueryExtension(d, "XInputExtension", &watch.xi_opcode, &event, &error)) return false;
    // Raw events reach every client that selects them on the root window from version
    // 2.1 on, grabs or not.
    int major = 2, minor = 2;
    if (XIQueryVersion(d, &major, &minor) != Success) return false;
    return select_events(d, DefaultRootWindow(d), {XI_RawMotion}) &&
           select_events(d, watch.window, {XI_Enter, XI_Leave});
}

// Where the pointer and the focus are when the watch starts; events keep it current.
void read_pointer_and_focus(Display* d) {
    Window root = 0, child = 0;
    int root_x = 0, root_y = 0, x = 0, y = 0;
    unsigned int buttons = 0;
    XWindowAttributes a;
    if (XGetWindowAttributes(d, watch.window, &a) &&
        XQueryPointer(d, watch.window, &root, &child, &root_x, &root_y, &x, &y, &buttons)) {
        watch.pointer_inside = x >= 0 && y >= 0 && x < a.width && y < a.height;
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    watch.focused = focus == watch.window;
}

// ---------------------------------------------------------------- drops

void send_to_source(Display* d, Atom type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = d;
    e.xclient.window = watch.session.source;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(watch.window);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(d, watch.session.source, False, NoEventMask, &e);
    XFlush(d);
}

void finish_session(Display* d, bool accepted) {
    const Atoms& a = watch.atoms;
    if (watch.session.source) {
        send_to_source(d, a.finished, accepted ? 1 : 0, accepted ? static_cast<long>(a.action_copy) : 0, 0, 0);
    }
    watch.session = DropSession{};
}

bool accepting_drop() { return watch.announced && watch.session.offers_uri_list; }

void drag_entered(Display* d, const XClientMessageEvent& m) {
    DropSession& s = watch.session;
    s = DropSession{};
    s.source = static_cast<Window>(m.data.l[0]);
    s.version = (m.data.l[1] >> 24) & 0xFF;
    auto offered = [&s](Atom type) {
        if (type == watch.atoms.uri_list) s.offers_uri_list = true;
    };
    if (m.data.l[1] & 1) {
        // More than three types: the source lists them on its window.
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, s.source, watch.atoms.type_list, 0, 1024, False, XA_ATOM, &type, &format, &count,
                               &after, &data) == Success &&
            data) {
            if (format == 32) {
                const auto* types = reinterpret_cast<const Atom*>(data);
                for (unsigned long i = 0; i < count; ++i) offered(types[i]);
            }
            XFree(data);
        }
    } else {
        for (int i = 2; i <= 4; ++i) offered(static_cast<Atom>(m.data.l[i]));
    }
}

void drag_moved(Display* d, const XClientMessageEvent& m) {
    if (static_cast<Window>(m.data.l[0]) != watch.session.source) return;
    bool accept = accepting_drop();
    send_to_source(d, watch.atoms.status, accept ? 1 : 0, 0, 0, accept ? static_cast<long>(watch.atoms.action_copy) : 0);
}

void dropped(Display* d, const XClientMessageEvent& m) {
    DropSession& s = watch.session;
    if (static_cast<Window>(m.data.l[0]) != s.source || s.fetching) return;
    if (!accepting_drop()) {
        finish_session(d, false);
        return;
    }
    Time time = s.version >= 1 ? static_cast<Time>(m.data.l[2]) : CurrentTime;
    XDeleteProperty(d, watch.proxy, watch.atoms.transfer);
    XConvertSelection(d, watch.atoms.selection, watch.atoms.uri_list, watch.atoms.transfer, watch.proxy, time);
    XFlush(d);
    s.fetching = true;
    s.deadline = Clock::now() + std::chrono::milliseconds(selection_timeout_ms);
}

void transfer_complete(Display* d) {
    std::vector<std::string> paths = platform_uri_list_paths(watch.session.data, watch.host_name);
    if (paths.empty()) {
        finish_session(d, false);
        return;
    }
    int64_t handle = platform_drop_add(std::move(paths));
    finish_session(d, true);
    if (auto report = watch.reports.window_event) report(window_event_drop, 0, 0, handle);
}

// Reads the transfer property (and deletes it, which also asks an incremental sender
// for its next piece). Returns false when it cannot be read.
bool read_transfer(Display* d, Atom& type, std::string& piece) {
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, watch.proxy, watch.atoms.transfer, 0, static_cast<long>(largest_uri_list / 4), True,
                           AnyPropertyType, &type, &format, &count, &after, &data) != Success) {
        return false;
    }
    bool ok = after == 0;
    if (data) {
        if (ok && format == 8) piece.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
    }
    return ok;
}

void selection_arrived(Display* d, const XSelectionEvent& e) {
    DropSession& s = watch.session;
    if (!s.fetching || e.selection != watch.atoms.selection || e.requestor != watch.proxy) return;
    if (e.property == None) {
        finish_session(d, false);
        return;
    }
    Atom type = None;
    std::string piece;
    if (!read_transfer(d, type, piece)) {
        finish_session(d, false);
        return;
    }
    if (type == watch.atoms.incr) {
        // Deleting the property above told the owner to send the first piece.
        s.incremental = true;
        s.deadline = Clock::now() + std::chrono::milliseconds(selection_timeout_ms);
        return;
    }
    s.data = piece;
    transfer_complete(d);
}

void transfer_piece(Display* d, const XPropertyEvent& e) {
    DropSession& s = watch.session;
    if (!s.incremental || e.atom != watch.atoms.transfer || e.state != PropertyNewValue) return;
    Atom type = None;
    std::string piece;
    if (!read_transfer(d, type, piece) || s.data.size() + piece.size() > largest_uri_list) {
        finish_session(d, false);
        return;
    }
    if (piece.empty()) {
        transfer_complete(d);
        return;
    }
    s.data += piece;
    s.deadline = Clock::now() + std::chrono::milliseconds(selection_timeout_ms);
}

void client_message(Display* d, const XClientMessageEvent& m) {
    const Atoms& a = watch.atoms;
    if (m.format != 32) return;
    if (m.message_type == a.enter) {
        drag_entered(d, m);
    } else if (m.message_type == a.position) {
        drag_moved(d, m);
    } else if (m.message_type == a.leave) {
        if (static_cast<Window>(m.data.l[0]) == watch.session.source && !watch.session.fetching) {
            watch.session = DropSession{};
        }
    } else if (m.message_type == a.drop) {
        dropped(d, m);
    }
}

// Announces the window (and the proxy) as a drop target, or withdraws it.
void apply_accept(Display* d) {
    bool want = accept_wanted.load();
    if (want == watch.announced) return;
    const Atoms& a = watch.atoms;
    if (want) {
        long version = protocol_version;
        long proxy = static_cast<long>(watch.proxy);
        for (Window w : {watch.window, watch.proxy}) {
            XChangeProperty(d, w, a.aware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&version), 1);
            XChangeProperty(d, w, a.proxy, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&proxy), 1);
        }
    } else {
        for (Window w : {watch.window, watch.proxy}) {
            XDeleteProperty(d, w, a.aware);
            XDeleteProperty(d, w, a.proxy);
        }
    }
    XSync(d, False);
    watch.announced = want;
    announced_now.store(want);
}

// ---------------------------------------------------------------- the thread

// A synthetic Expose sent with an empty event mask reaches only the window's creator,
// the window library, which then calls its display callback at once.
void request_redraw(Display* d) {
    XEvent e{};
    e.xexpose.type = Expose;
    e.xexpose.display = d;
    e.xexpose.window = watch.window;
    e.xexpose.width = 1;
    e.xexpose.height = 1;
    e.xexpose.count = 0;
    XSendEvent(d, watch.window, False, 0, &e);
    XFlush(d);
}

void handle_event(Display* d, XEvent& event) {
    switch (event.type) {
    case Expose:
        // The server's own Expose: part of the window lost its picture. The window library
        // sees it too, but may have drawn before the report arrived; the redraw asked for
        // after the report makes sure a render sees it.
        if (!event.xexpose.send_event && event.xexpose.count == 0) {
            if (auto report = watch.reports.window_event) report(window_event_exposed, 0, 0, 0);
            request_redraw(d);
        }
        break;
    case GenericEvent:
        if (event.xcookie.extension == watch.xi_opcode && XGetEventData(d, &event.xcookie)) {
            const int type = event.xcookie.evtype;
            if (type == XI_RawMotion) {
                raw_motion(d, *static_cast<XIRawEvent*>(event.xcookie.data));
            } else if (type == XI_Enter) {
                watch.pointer_inside = true;
            } else if (type == XI_Leave) {
                if (static_cast<XILeaveEvent*>(event.xcookie.data)->detail != XINotifyInferior) {
                    watch.pointer_inside = false;
                }
            }
            XFreeEventData(d, &event.xcookie);
        }
        break;
    case FocusIn:
        // With the focus following the pointer, being inside says it already.
        if (event.xfocus.detail != NotifyPointer) watch.focused = true;
        break;
    case FocusOut:
        if (event.xfocus.detail != NotifyPointer && event.xfocus.detail != NotifyInferior) watch.focused = false;
        break;
    case ClientMessage:
        client_message(d, event.xclient);
        break;
    case SelectionNotify:
        selection_arrived(d, event.xselection);
        break;
    case PropertyNotify:
        transfer_piece(d, event.xproperty);
        break;
    default:
        break;
    }
}

void watch_loop() {
    Display* d = watch.connection.display;
    for (;;) {
        apply_accept(d);
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            handle_event(d, event);
        }
        if (watch.session.fetching && Clock::now() >= watch.session.deadline) finish_session(d, false);
        if (redraw_wanted.exchange(false)) request_redraw(d);
        // Only this thread reads the connection and every request to it writes to the
        // wake pipe, so the thread sleeps until one of them wakes it, or until a drop's
        // selection transfer runs out of time.
        int timeout_ms = -1;
        if (watch.session.fetching) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(watch.session.deadline - Clock::now());
            timeout_ms = static_cast<int>(std::max<int64_t>(left.count(), 1));
        }
        if (side_connection_wait(watch.connection, timeout_ms) == 'q') return;
    }
}

void close_watch() {
    if (watch.connection.display && watch.proxy) XDestroyWindow(watch.connection.display, watch.proxy);
    watch.proxy = 0;
    side_connection_close(watch.connection);
    watch.reports = PlatformWindowInputReports{};
}

void stop_locked() {
    if (!watch.thread.joinable()) return;
    side_connection_wake(watch.connection, 'q');
    watch.thread.join();
    // The window stops naming a proxy that is about to go.
    Display* d = watch.connection.display;
    if (watch.announced) {
        for (Atom property : {watch.atoms.aware, watch.atoms.proxy}) XDeleteProperty(d, watch.window, property);
        XSync(d, False);
    }
    watch.announced = false;
    announced_now.store(false);
    close_watch();
}

}  // namespace

bool platform_window_input_start(uint64_t window, const PlatformWindowInputReports& reports) {
    std::lock_guard<std::mutex> guard(watch.control);
    stop_locked();
    if (!side_connection_open(watch.connection)) return false;
    Display* d = watch.connection.display;
    watch.window = static_cast<Window>(window);
    watch.reports = reports;
    watch.devices.clear();
    watch.rest_x = watch.rest_y = 0;
    watch.session = DropSession{};
    watch.announced = false;
    watch.host_name = platform_host_name();
    intern_atoms(d, watch.atoms);
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    watch.proxy = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                CWEventMask, &attributes);
    select_pointer_events(d);
    XSelectInput(d, watch.window, FocusChangeMask | ExposureMask);
    read_pointer_and_focus(d);
    XSync(d, False);
    try {
        watch.thread = std::thread(watch_loop);
    } catch (...) {
        close_watch();
        return false;
    }
    return true;
}

void platform_window_input_stop() {
    std::lock_guard<std::mutex> guard(watch.control);
    stop_locked();
}

void platform_drop_accept(bool accept) {
    accept_wanted.store(accept);
    std::lock_guard<std::mutex> guard(watch.control);
    if (!watch.thread.joinable()) return;
    side_connection_wake(watch.connection, 'a');
}

bool platform_drop_announced() { return announced_now.load(); }

void platform_window_redraw_soon() {
    // One wake-up for any number of frames that arrive before the watch gets to it.
    if (redraw_wanted.exchange(true)) return;
    std::lock_guard<std::mutex> guard(watch.control);
    if (!watch.thread.joinable()) return;
    side_connection_wake(watch.connection, 'r');
}
