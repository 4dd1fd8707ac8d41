// The clipboard on X11: the CLIPBOARD selection, on a display connection of the
// clipboard's own with an unmapped window of its own. One thread makes every Xlib call
// on that connection: it serves the owned text to other programs (as UTF8_STRING, STRING
// and TEXT, large texts in pieces) and carries out the jobs that callers hand it through
// a pipe, answering through a second pipe that the caller waits on with a time limit.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "runtime/platform/clipboard.h"

namespace {

// A requestor that stops taking the pieces of a large text is given up after this long.
constexpr int transfer_timeout_ms = 5000;
// Pieces are at most this large, and smaller when the display's requests must be.
constexpr size_t chunk_limit = 256 * 1024;
// A text read from another program is given up beyond this size.
constexpr size_t read_limit = 64 * 1024 * 1024;
// How long a caller waits for the thread beyond the job's own time limit.
constexpr int answer_margin_ms = 1000;

int64_t now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

enum class JobKind { none, set, get, stop };

struct Atoms {
    Atom clipboard;
    Atom targets;
    Atom timestamp;
    Atom utf8_string;
    Atom text;
    Atom incr;
    Atom property;    // where other programs put what we ask them for
    Atom time_probe;  // changed on our window to learn the server's time
};

constexpr const char* atom_names[] = {
    "CLIPBOARD", "TARGETS", "TIMESTAMP", "UTF8_STRING", "TEXT", "INCR", "VARNO_CLIPBOARD", "VARNO_CLIPBOARD_TIME",
};
static_assert(std::size(atom_names) == sizeof(Atoms) / sizeof(Atom), "one name per atom");

// A large text going to another program in pieces: each piece follows the requestor's
// deletion of the previous one; an empty piece ends it.
struct Transfer {
    Window requestor = 0;
    Atom property = 0;
    Atom type = 0;
    std::shared_ptr<const std::string> data;  // shared with the clipboard's own text
    size_t sent = 0;
    int64_t deadline = 0;
};

// A text being read from the owning program.
struct Reading {
    bool active = false;
    Atom target = 0;           // UTF8_STRING first, STRING when the owner refuses it
    bool incremental = false;  // the owner sends pieces
    Atom piece_type = 0;
    std::string data;
    int timeout_ms = 0;
    int64_t deadline = 0;
};

struct Clipboard {
    std::mutex calls;     // one public call at a time
    std::mutex exchange;  // the job and its answer, between the caller and the thread
    std::thread thread;
    int wake[2] = {-1, -1};  // caller to thread
    int done[2] = {-1, -1};  // thread to caller
    Display* display = nullptr;
    Window window = 0;
    Atoms atoms{};
    size_t chunk_override = 0;
    size_t display_limit = chunk_limit;       // the display's request limit, less room
    std::atomic<size_t> chunk_size{chunk_limit};  // tests change it between transfers

    // Under `exchange`.
    JobKind job = JobKind::none;
    std::string job_text;
    int job_timeout_ms = 0;
    uint64_t job_number = 0;
    uint64_t answer_number = 0;
    bool answer_ok = false;
    std::string answer_text;
    // A read in pieces tells its caller that it is still going: the job and when its last
    // piece came. A caller that gives up on its job says so, and the thread drops it.
    uint64_t progress_job = 0;
    int64_t progress_ms = 0;
    uint64_t abandoned_job = 0;

    // The thread's own.
    uint64_t current_job = 0;
    bool owning = false;
    Time owned_since = CurrentTime;
    // Shared, not copied, by every transfer of it: a request is answered at once
    // however large the text, before the requestor has time to go away.
    std::shared_ptr<const std::string> owned = std::make_shared<const std::string>();
    std::vector<Transfer> transfers;
    Reading reading;
};

// Never destroyed: the serving thread may outlive static destruction at process end.
Clipboard& clipboard() {
    static Clipboard* c = new Clipboard;
    return *c;
}

// Errors on the clipboard's connection (a requestor's window gone in the middle of a
// transfer) are no fault of the program and are dropped; others go to the handler that
// was there before.
std::atomic<Display*> clipboard_display{nullptr};
XErrorHandler previous_error_handler = nullptr;

int clipboard_error_handler(Display* d, XErrorEvent* e) {
    if (d == clipboard_display.load()) return 0;
    return previous_error_handler ? previous_error_handler(d, e) : 0;
}

// ---------------------------------------------------------------- text encodings

// ISO 8859-1, the encoding of the STRING type, from UTF-8: characters beyond it, and
// malformed bytes, become "?".
std::string utf8_to_latin1(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
            i += 2;
            continue;
        }
        out += '?';
        // Skip the continuation bytes of the character given up.
        size_t end = std::min(text.size(), i + length);
        for (++i; i < end && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80; ++i) {
        }
    }
    return out;
}

std::string latin1_to_utf8(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// ---------------------------------------------------------------- the thread's side

void answer(Clipboard& c, bool ok, std::string text) {
    {
        std::lock_guard<std::mutex> guard(c.exchange);
        c.answer_number = c.current_job;
        c.answer_ok = ok;
        c.answer_text = std::move(text);
    }
    char byte = 1;
    [[maybe_unused]] ssize_t written = write(c.done[1], &byte, 1);
}

// A piece of the text being read arrived: its caller waits on.
void note_progress(Clipboard& c) {
    std::lock_guard<std::mutex> guard(c.exchange);
    c.progress_job = c.current_job;
    c.progress_ms = now_ms();
}

void drain(int fd) {
    char bytes[64];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
}

void handle_event(Clipboard& c, XEvent& event);

// The server's time now: a property change on our window comes back with it. Other
// events that arrive first are handled as usual.
Time server_time(Clipboard& c) {
    Display* d = c.display;
    XChangeProperty(d, c.window, c.atoms.time_probe, XA_INTEGER, 8, PropModeAppend, nullptr, 0);
    for (;;) {
        XEvent event;
        XNextEvent(d, &event);
        if (event.type == PropertyNotify && event.xproperty.window == c.window &&
            event.xproperty.atom == c.atoms.time_probe) {
            return event.xproperty.time;
        }
        handle_event(c, event);
    }
}

void start_set(Clipboard& c, std::string text) {
    Display* d = c.display;
    Time time = server_time(c);
    XSetSelectionOwner(d, c.atoms.clipboard, c.window, time);
    c.owning = XGetSelectionOwner(d, c.atoms.clipboard) == c.window;
    c.owned_since = time;
    c.owned = std::make_shared<const std::string>(c.owning ? std::move(text) : std::string());
    answer(c, c.owning, "");
}

void finish_read(Clipboard& c, std::string text) {
    c.reading = Reading{};
    answer(c, true, std::move(text));
}

void ask_owner(Clipboard& c, Atom target) {
    Reading& r = c.reading;
    r.active = true;
    r.target = target;
    r.deadline = now_ms() + r.timeout_ms;
    XDeleteProperty(c.display, c.window, c.atoms.property);
    XConvertSelection(c.display, c.atoms.clipboard, target, c.atoms.property, c.window, CurrentTime);
}

void start_get(Clipboard& c, int timeout_ms) {
    c.reading = Reading{};
    Window owner = XGetSelectionOwner(c.display, c.atoms.clipboard);
    if (owner == None) {
        finish_read(c, "");
        return;
    }
    if (c.owning && owner == c.window) {
        finish_read(c, *c.owned);
        return;
    }
    c.reading.timeout_ms = timeout_ms;
    ask_owner(c, c.atoms.utf8_string);
}

// Reads and deletes the property other programs answer into. False when it is missing.
bool take_property(Clipboard& c, std::string& bytes, Atom& type) {
    Display* d = c.display;
    bytes.clear();
    long offset = 0;
    for (;;) {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, c.window, c.atoms.property, offset, 1L << 20, False, AnyPropertyType, &actual,
                               &format, &count, &after, &data) != Success) {
            return false;
        }
        if (actual == None) {
            if (data) XFree(data);
            return false;
        }
        type = actual;
        // Text comes in bytes; the size of an incremental transfer (format 32) is not needed.
        if (format == 8 && data) bytes.append(reinterpret_cast<const char*>(data), count);
        if (data) XFree(data);
        if (after == 0 || format != 8 || bytes.size() > read_limit) break;
        offset += static_cast<long>(count / 4);
    }
    XDeleteProperty(d, c.window, c.atoms.property);
    return true;
}

std::string as_utf8(std::string bytes, Atom type) {
    return type == XA_STRING ? latin1_to_utf8(bytes) : bytes;
}

void selection_arrived(Clipboard& c, const XSelectionEvent& e) {
    Reading& r = c.reading;
    if (!r.active || r.incremental || e.requestor != c.window || e.selection != c.atoms.clipboard) return;
    if (e.property == None) {
        // An owner of the older kind may offer only Latin-1 text.
        if (r.target == c.atoms.utf8_string) {
            ask_owner(c, XA_STRING);
        } else {
            finish_read(c, "");
        }
        return;
    }
    std::string bytes;
    Atom type = None;
    if (!take_property(c, bytes, type)) {
        finish_read(c, "");
        return;
    }
    if (type == c.atoms.incr) {
        // Deleting the property asked the owner for the first piece.
        r.incremental = true;
        r.data.clear();
        r.deadline = now_ms() + r.timeout_ms;
        note_progress(c);
        return;
    }
    finish_read(c, bytes.size() > read_limit ? std::string() : as_utf8(std::move(bytes), type));
}

void piece_arrived(Clipboard& c) {
    Reading& r = c.reading;
    std::string bytes;
    Atom type = None;
    if (!take_property(c, bytes, type)) return;
    if (bytes.empty()) {
        finish_read(c, as_utf8(std::move(r.data), r.piece_type));
        return;
    }
    r.piece_type = type;
    r.data += bytes;
    // The limit is on silence between pieces: each piece renews it.
    r.deadline = now_ms() + r.timeout_ms;
    if (r.data.size() > read_limit) {
        finish_read(c, "");
        return;
    }
    note_progress(c);
}

// A read whose caller gave up stops: nothing more is asked of the owner, and what came
// so far is let go.
void drop_abandoned_read(Clipboard& c) {
    bool abandoned;
    {
        std::lock_guard<std::mutex> guard(c.exchange);
        abandoned = c.abandoned_job != 0 && c.abandoned_job == c.current_job;
    }
    if (abandoned && c.reading.active) c.reading = Reading{};
}

void stop_watching(Clipboard& c, Window requestor) {
    for (const Transfer& t : c.transfers) {
        if (t.requestor == requestor) return;
    }
    XSelectInput(c.display, requestor, NoEventMask);
}

// Forgets the unfinished transfers to a window (to one property of it, when given).
void drop_transfers(Clipboard& c, Window requestor, Atom property) {
    c.transfers.erase(std::remove_if(c.transfers.begin(), c.transfers.end(),
                                     [&](const Transfer& t) {
                                         return t.requestor == requestor && (property == None || t.property == property);
                                     }),
                      c.transfers.end());
}

// The text into the requestor's property, in pieces when it is too large for one request.
void put_text(Clipboard& c, Window requestor, Atom property, Atom type, std::shared_ptr<const std::string> data) {
    Display* d = c.display;
    if (data->size() <= c.chunk_size) {
        XChangeProperty(d, requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data->data()), static_cast<int>(data->size()));
        return;
    }
    // The requestor's deletions of the property ask for the pieces; its window's end
    // ends the transfer, for the display gives the window's number to the next program
    // that makes one, and that program's pieces must be its own. A new request into the
    // same property replaces an unfinished one.
    drop_transfers(c, requestor, property);
    XSelectInput(d, requestor, PropertyChangeMask | StructureNotifyMask);
    long size = static_cast<long>(data->size());
    XChangeProperty(d, requestor, property, c.atoms.incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    c.transfers.push_back({requestor, property, type, std::move(data), 0, now_ms() + transfer_timeout_ms});
}

void next_piece(Clipboard& c, Window requestor, Atom property) {
    for (size_t i = 0; i < c.transfers.size(); ++i) {
        Transfer& t = c.transfers[i];
        if (t.requestor != requestor || t.property != property) continue;
        size_t n = std::min(c.chunk_size.load(), t.data->size() - t.sent);
        XChangeProperty(c.display, t.requestor, t.property, t.type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(t.data->data() + t.sent), static_cast<int>(n));
        t.sent += n;
        t.deadline = now_ms() + transfer_timeout_ms;
        if (n == 0) {
            c.transfers.erase(c.transfers.begin() + static_cast<std::ptrdiff_t>(i));
            stop_watching(c, requestor);
        }
        return;
    }
}

void serve_request(Clipboard& c, const XSelectionRequestEvent& r) {
    Display* d = c.display;
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = d;
    reply.requestor = r.requestor;
    reply.selection = r.selection;
    reply.target = r.target;
    reply.time = r.time;
    reply.property = None;
    // Clients of the oldest kind name no property: the target's name is used.
    Atom property = r.property != None ? r.property : r.target;
    const Atoms& a = c.atoms;
    bool ours = c.owning && r.selection == a.clipboard && r.owner == c.window &&
                (r.time == CurrentTime || r.time >= c.owned_since);
    if (ours) {
        if (r.target == a.targets) {
            Atom offered[] = {a.targets, a.timestamp, a.utf8_string, a.text, XA_STRING};
            XChangeProperty(d, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), static_cast<int>(std::size(offered)));
            reply.property = property;
        } else if (r.target == a.timestamp) {
            long time = static_cast<long>(c.owned_since);
            XChangeProperty(d, r.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&time), 1);
            reply.property = property;
        } else if (r.target == a.utf8_string || r.target == a.text) {
            put_text(c, r.requestor, property, a.utf8_string, c.owned);
            reply.property = property;
        } else if (r.target == XA_STRING) {
            put_text(c, r.requestor, property, XA_STRING, std::make_shared<const std::string>(utf8_to_latin1(*c.owned)));
            reply.property = property;
        }
    }
    XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

void handle_event(Clipboard& c, XEvent& event) {
    switch (event.type) {
    case SelectionRequest:
        serve_request(c, event.xselectionrequest);
        break;
    case SelectionClear:
        // Another program took the clipboard over.
        if (event.xselectionclear.window == c.window && event.xselectionclear.selection == c.atoms.clipboard) {
            c.owning = false;
            c.owned = std::make_shared<const std::string>();
        }
        break;
    case SelectionNotify:
        selection_arrived(c, event.xselection);
        break;
    case DestroyNotify:
        // A requestor that went away midway: its transfers go with it.
        drop_transfers(c, event.xdestroywindow.window, None);
        break;
    case PropertyNotify: {
        const XPropertyEvent& p = event.xproperty;
        if (p.window == c.window) {
            if (p.state == PropertyNewValue && p.atom == c.atoms.property && c.reading.active &&
                c.reading.incremental) {
                piece_arrived(c);
            }
        } else if (p.state == PropertyDelete) {
            next_piece(c, p.window, p.atom);
        }
        break;
    }
    default:
        break;
    }
}

// Gives up on readers and requestors that stopped answering; the time until the next
// such limit, -1 when there is none.
int expire(Clipboard& c) {
    int64_t now = now_ms();
    if (c.reading.active && now >= c.reading.deadline) finish_read(c, "");
    for (size_t i = c.transfers.size(); i-- > 0;) {
        if (now < c.transfers[i].deadline) continue;
        Window requestor = c.transfers[i].requestor;
        c.transfers.erase(c.transfers.begin() + static_cast<std::ptrdiff_t>(i));
        stop_watching(c, requestor);
    }
    int64_t next = -1;
    if (c.reading.active) next = c.reading.deadline;
    for (const Transfer& t : c.transfers) next = next < 0 ? t.deadline : std::min(next, t.deadline);
    return next < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, next - now));
}

void serve(Clipboard* clipboard_state) {
    Clipboard& c = *clipboard_state;
    Display* d = c.display;
    pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {c.wake[0], POLLIN, 0}};
    for (;;) {
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            handle_event(c, event);
        }
        JobKind kind;
        std::string text;
        int timeout_ms;
        {
            std::lock_guard<std::mutex> guard(c.exchange);
            kind = c.job;
            c.job = JobKind::none;
            text = std::move(c.job_text);
            timeout_ms = c.job_timeout_ms;
            if (kind != JobKind::none) c.current_job = c.job_number;
        }
        if (kind == JobKind::stop) {
            answer(c, true, "");
            return;
        }
        if (kind == JobKind::set) start_set(c, std::move(text));
        if (kind == JobKind::get) start_get(c, timeout_ms);
        drop_abandoned_read(c);
        int wait = expire(c);
        XFlush(d);
        if (kind != JobKind::none || XPending(d)) continue;
        if (poll(fds, 2, wait) > 0 && (fds[1].revents & POLLIN)) drain(c.wake[0]);
    }
}

// ---------------------------------------------------------------- the callers' side

void close_pipes(Clipboard& c) {
    for (int* fds : {c.wake, c.done}) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i] >= 0) close(fds[i]);
            fds[i] = -1;
        }
    }
}

// Opens the connection and starts the thread (calls held); false without a display.
bool ensure_started(Clipboard& c) {
    if (c.display) return true;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    if (pipe2(c.wake, O_CLOEXEC | O_NONBLOCK) != 0 || pipe2(c.done, O_CLOEXEC | O_NONBLOCK) != 0) {
        close_pipes(c);
        XCloseDisplay(d);
        return false;
    }
    static bool handler_installed = false;
    if (!handler_installed) {
        previous_error_handler = XSetErrorHandler(clipboard_error_handler);
        handler_installed = true;
    }
    clipboard_display.store(d);
    c.window = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(d, c.window, PropertyChangeMask);
    Atom atoms[std::size(atom_names)];
    XInternAtoms(d, const_cast<char**>(atom_names), static_cast<int>(std::size(atom_names)), False, atoms);
    c.atoms = {atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5], atoms[6], atoms[7]};
    // Room for the request's own fields below the display's limit (in 4-byte units).
    c.display_limit = std::min(chunk_limit, static_cast<size_t>(XMaxRequestSize(d)) * 4 - 256);
    c.chunk_size = c.chunk_override ? c.chunk_override : c.display_limit;
    c.display = d;
    try {
        c.thread = std::thread(serve, &c);
    } catch (...) {
        clipboard_display.store(nullptr);
        XCloseDisplay(d);
        c.display = nullptr;
        close_pipes(c);
        return false;
    }
    return true;
}

// Hands a job to the thread and waits up to wait_ms for its answer, and on while the job
// reports progress (a read in pieces: up to wait_ms after its last piece); false when
// none came or the job failed. A job given up on is dropped by the thread.
bool run_job(Clipboard& c, JobKind kind, std::string text, int timeout_ms, int wait_ms, std::string* result) {
    uint64_t number;
    {
        std::lock_guard<std::mutex> guard(c.exchange);
        c.job = kind;
        c.job_text = std::move(text);
        c.job_timeout_ms = timeout_ms;
        number = ++c.job_number;
    }
    char byte = 1;
    [[maybe_unused]] ssize_t written = write(c.wake[1], &byte, 1);
    int64_t deadline = now_ms() + wait_ms;
    for (;;) {
        int64_t left = deadline - now_ms();
        if (left <= 0) {
            std::lock_guard<std::mutex> guard(c.exchange);
            if (c.progress_job == number && c.progress_ms + wait_ms > deadline) {
                deadline = c.progress_ms + wait_ms;
                continue;
            }
            c.abandoned_job = number;
            char wake = 1;
            [[maybe_unused]] ssize_t woken = write(c.wake[1], &wake, 1);
            return false;
        }
        pollfd p{c.done[0], POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(left));
        if (ready < 0 && errno != EINTR) return false;
        if (ready <= 0) continue;
        drain(c.done[0]);
        std::lock_guard<std::mutex> guard(c.exchange);
        // An answer to an earlier job whose caller gave up is not ours.
        if (c.answer_number != number) continue;
        if (result) *result = std::move(c.answer_text);
        return c.answer_ok;
    }
}

}  // namespace

bool platform_clipboard_set(const std::string& text) {
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.calls);
    if (!ensure_started(c)) return false;
    return run_job(c, JobKind::set, text, 0, answer_margin_ms * 2, nullptr);
}

std::string platform_clipboard_get(int timeout_ms) {
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.calls);
    if (!ensure_started(c)) return "";
    std::string text;
    if (!run_job(c, JobKind::get, "", timeout_ms, timeout_ms + answer_margin_ms, &text)) return "";
    return text;
}

void platform_clipboard_stop() {
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.calls);
    if (!c.display) return;
    run_job(c, JobKind::stop, "", 0, answer_margin_ms, nullptr);
    c.thread.join();
    clipboard_display.store(nullptr);
    XCloseDisplay(c.display);
    c.display = nullptr;
    c.window = 0;
    close_pipes(c);
    c.owning = false;
    c.owned = std::make_shared<const std::string>();
    c.transfers.clear();
    c.reading = Reading{};
    c.job = JobKind::none;
    c.progress_job = c.abandoned_job = 0;
}

void platform_clipboard_chunk_size(size_t bytes) {
    Clipboard& c = clipboard();
    std::lock_guard<std::mutex> guard(c.calls);
    c.chunk_override = bytes;
    if (c.display) c.chunk_size = bytes ? bytes : c.display_limit;
}
