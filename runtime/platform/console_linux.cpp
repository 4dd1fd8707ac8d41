// The console on Linux: the terminal on standard input, read in raw mode (termios) with
// the terminal's mouse reporting (X10 buttons, drags, SGR coordinates), put back on every
// way out.

#include "runtime/platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------- the decoder

namespace {

// The PC scan code of each ASCII byte a terminal sends for a key (a US layout): letters,
// digits and punctuation with and without Shift, control characters as Ctrl with their
// letter. 0 for bytes no key makes.
constexpr uint8_t ascii_scan_codes[128] = {
    // 0x00: Ctrl+Space, Ctrl+A .. Ctrl+G, Backspace, Tab, Ctrl+J, Ctrl+K, Ctrl+L, Enter, Ctrl+N, Ctrl+O
    0x39, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x0E, 0x0F, 0x1C, 0x25, 0x26, 0x1C, 0x31, 0x18,
    // 0x10: Ctrl+P .. Ctrl+Z, Escape, Ctrl+\, Ctrl+], Ctrl+^, Ctrl+_
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x01, 0x2B, 0x1B, 0x07, 0x0C,
    // 0x20: space ! " # $ % & ' ( ) * + , - . /
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    // 0x30: 0 1 2 3 4 5 6 7 8 9 : ; < = > ?
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    // 0x40: @ A B C D E F G H I J K L M N O
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    // 0x50: P Q R S T U V W X Y Z [ \ ] ^ _
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    // 0x60: ` a b c d e f g h i j k l m n o
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    // 0x70: p q r s t u v w x y z { | } ~ Backspace
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,
};
static_assert(sizeof ascii_scan_codes == 128, "one scan code per ASCII byte");

// Keys sent as ESC [ n ~ : the number and the key's scan code.
struct TildeKey {
    int32_t number;
    uint8_t scan_code;
};
constexpr TildeKey tilde_keys[] = {
    {1,  0x47},  // Home
    {2,  0x52},  // Insert
    {3,  0x53},  // Delete
    {4,  0x4F},  // End
    {5,  0x49},  // Page Up
    {6,  0x51},  // Page Down
    {7,  0x47},  // Home
    {8,  0x4F},  // End
    {11, 0x3B},  // F1
    {12, 0x3C},  // F2
    {13, 0x3D},  // F3
    {14, 0x3E},  // F4
    {15, 0x3F},  // F5
    {17, 0x40},  // F6
    {18, 0x41},  // F7
    {19, 0x42},  // F8
    {20, 0x43},  // F9
    {21, 0x44},  // F10
    {23, 0x57},  // F11
    {24, 0x58},  // F12
};
static_assert(sizeof tilde_keys / sizeof tilde_keys[0] == 20, "the keys sent as ESC [ n ~");

// Keys whose sequence ends in a letter (ESC [ x, ESC O x, with or without modifiers).
uint8_t letter_key_scan_code(uint8_t final) {
    switch (final) {
    case 'A': return 0x48;  // Up
    case 'B': return 0x50;  // Down
    case 'C': return 0x4D;  // Right
    case 'D': return 0x4B;  // Left
    case 'E': return 0x4C;  // the keypad's middle key
    case 'F': return 0x4F;  // End
    case 'H': return 0x47;  // Home
    case 'P': return 0x3B;  // F1
    case 'Q': return 0x3C;  // F2
    case 'R': return 0x3D;  // F3
    case 'S': return 0x3E;  // F4
    case 'Z': return 0x0F;  // Shift+Tab
    default: return 0;
    }
}

void consume(ConsoleDecoder& d, int32_t n) {
    if (n > d.length) n = d.length;
    std::memmove(d.bytes, d.bytes + n, static_cast<size_t>(d.length - n));
    d.length -= n;
}

ConsoleEvent key_event(uint8_t scan_code) {
    ConsoleEvent e;
    e.kind = console_event_key;
    e.scan_code = scan_code;
    return e;
}

constexpr int32_t mouse_bit_of_button[3] = {1, 4, 2};  // left, middle, right

// A mouse report: b the button word, x and y 1-based, pressed false for a release.
ConsoleEvent mouse_event(ConsoleDecoder& d, int32_t b, int32_t x, int32_t y, bool pressed, bool sgr) {
    int32_t button = b & 3;
    bool wheel = (b & 64) != 0;
    bool motion = (b & 32) != 0;
    if (!wheel && !motion) {
        if (!sgr && button == 3) {
            d.buttons = 0;  // the older form names no button on release
        } else if (button < 3) {
            if (pressed) {
                d.buttons |= mouse_bit_of_button[button];
            } else {
                d.buttons &= ~mouse_bit_of_button[button];
            }
        }
    }
    ConsoleEvent e;
    e.kind = console_event_mouse;
    e.column = x;
    e.row = y;
    e.buttons = d.buttons;
    return e;
}

// Reads decimal parameters separated by ';' from bytes[from..]; stops at the first other
// byte and returns its index (length when the bytes end first).
int32_t read_parameters(const ConsoleDecoder& d, int32_t from, int32_t* values, int32_t capacity, int32_t& count) {
    count = 0;
    int32_t i = from;
    int64_t value = 0;
    bool any = false;
    for (; i < d.length; ++i) {
        uint8_t c = d.bytes[i];
        if (c >= '0' && c <= '9') {
            if (value < 100000) value = value * 10 + (c - '0');
            any = true;
        } else if (c == ';') {
            if (count < capacity) values[count++] = static_cast<int32_t>(value);
            value = 0;
            any = false;
        } else {
            break;
        }
    }
    if ((any || count > 0) && count < capacity) values[count++] = static_cast<int32_t>(value);
    return i;
}

// The longest control sequence taken as one; anything longer is noise.
constexpr int32_t longest_sequence = 32;

// ESC [ ...: true with an event (or noise consumed as an 'other' event); false when the
// sequence is not complete yet.
bool decode_csi(ConsoleDecoder& d, ConsoleEvent& event, bool complete) {
    if (d.length < 3) {
        if (!complete) return false;
        consume(d, d.length);
        event = key_event(0x01);  // ESC [ alone: Escape, then '['
        return true;
    }
    uint8_t third = d.bytes[2];
    if (third == 'M') {  // ESC [ M b x y, each byte 32 more than its value
        if (d.length < 6) {
            if (!complete) return false;
            consume(d, d.length);
            event = ConsoleEvent{};
            return true;
        }
        int32_t b = d.bytes[3] - 32, x = d.bytes[4] - 32, y = d.bytes[5] - 32;
        consume(d, 6);
        event = mouse_event(d, b, x, y, (b & 3) != 3, false);
        return true;
    }
    if (third == '[') {  // the Linux console's F1 .. F5: ESC [ [ A .. E
        if (d.length < 4) {
            if (!complete) return false;
            consume(d, d.length);
            event = ConsoleEvent{};
            return true;
        }
        uint8_t final = d.bytes[3];
        consume(d, 4);
        event = final >= 'A' && final <= 'E' ? key_event(static_cast<uint8_t>(0x3B + (final - 'A'))) : ConsoleEvent{};
        return true;
    }
    bool sgr_mouse = third == '<';
    // '<' starts a mouse report; '?', '=' and '>' start answers that carry no key.
    bool marked = third >= '<' && third <= '?';
    int32_t values[4] = {};
    int32_t count = 0;
    int32_t end = read_parameters(d, marked ? 3 : 2, values, 4, count);
    if (end >= d.length) {
        if (!complete && end < longest_sequence) return false;
        consume(d, d.length);
        event = ConsoleEvent{};
        return true;
    }
    uint8_t final = d.bytes[end];
    consume(d, end + 1);
    event = ConsoleEvent{};
    if (marked) {
        if (sgr_mouse && count == 3 && (final == 'M' || final == 'm')) {
            event = mouse_event(d, values[0], values[1], values[2], final == 'M', true);
        }
        return true;
    }
    if (final == '~') {
        int32_t number = count > 0 ? values[0] : 0;
        for (const TildeKey& k : tilde_keys) {
            if (k.number == number) event = key_event(k.scan_code);
        }
        return true;
    }
    if (uint8_t scan = letter_key_scan_code(final)) event = key_event(scan);
    return true;
}

}  // namespace

int32_t console_decoder_feed(ConsoleDecoder& decoder, const uint8_t* bytes, int32_t count) {
    int32_t room = console_decoder_capacity - decoder.length;
    int32_t n = count < room ? count : room;
    if (n > 0) std::memcpy(decoder.bytes + decoder.length, bytes, static_cast<size_t>(n));
    decoder.length += n > 0 ? n : 0;
    return n > 0 ? n : 0;
}

bool console_decode(ConsoleDecoder& d, ConsoleEvent& event, bool complete) {
    if (d.length == 0) return false;
    uint8_t first = d.bytes[0];
    if (first >= 0x80) {
        // A character beyond ASCII: one key without a PC scan code; its UTF-8 sequence is
        // taken whole, once all of it has come.
        int32_t expected = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
        if (expected > d.length && !complete) return false;
        int32_t n = 1;
        while (n < d.length && n < expected && (d.bytes[n] & 0xC0) == 0x80) ++n;
        consume(d, n);
        event = key_event(0);
        return true;
    }
    if (first != 0x1B) {
        consume(d, 1);
        event = key_event(ascii_scan_codes[first]);
        return true;
    }
    if (d.length == 1) {
        if (!complete) return false;
        consume(d, 1);
        event = key_event(0x01);
        return true;
    }
    uint8_t second = d.bytes[1];
    if (second == '[') return decode_csi(d, event, complete);
    if (second == 'O') {
        if (d.length < 3) {
            if (!complete) return false;
            consume(d, 2);
            event = key_event(0x01);
            return true;
        }
        uint8_t final = d.bytes[2];
        consume(d, 3);
        uint8_t scan = letter_key_scan_code(final);
        event = scan ? key_event(scan) : ConsoleEvent{};
        return true;
    }
    if (second == 0x1B) {
        consume(d, 1);
        event = key_event(0x01);
        return true;
    }
    // ESC and a character: the character typed with Alt.
    consume(d, 1);
    return console_decode(d, event, complete);
}

// ---------------------------------------------------------------- the terminal

namespace {

constexpr char mouse_on[] = "\x1b[?1000h\x1b[?1002h\x1b[?1006h";
constexpr char mouse_off[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l";
// The Escape key arrives alone; an escape sequence arrives in one piece. Bytes that
// follow an ESC within this time belong to it.
constexpr int escape_wait_ms = 25;

struct ConsoleTerminal {
    int attached_fd = -1;           // a test's terminal, else standard input
    int output_fd = -1;             // where the mouse-mode sequences go
    bool output_owned = false;
    int depth = 0;                  // nested begins
    bool ended = false;             // the terminal hung up
    ConsoleDecoder decoder;
    termios found {};               // the modes as found
    termios raw {};
    std::atomic<int> raw_fd{-1};    // the terminal in raw mode, -1 while none is
    bool exit_hook_installed = false;
};
ConsoleTerminal terminal;

constexpr int restored_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGILL, SIGTSTP};
constexpr int signal_count = sizeof restored_signals / sizeof restored_signals[0];
struct sigaction previous_actions[signal_count];

int input_fd() { return terminal.attached_fd >= 0 ? terminal.attached_fd : STDIN_FILENO; }

void write_all(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= static_cast<size_t>(n);
    }
}

int previous_index(int sig) {
    for (int i = 0; i < signal_count; ++i) {
        if (restored_signals[i] == sig) return i;
    }
    return -1;
}

void install_handler(int sig, void (*handler)(int));

// Ctrl+Z: the terminal as found while the process is stopped, raw again when it goes on.
void on_stop(int sig) {
    int saved_errno = errno;
    int fd = terminal.raw_fd.load();
    platform_console_restore();
    signal(sig, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, sig);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    raise(sig);
    // Going on.
    install_handler(sig, on_stop);
    if (fd >= 0) {
        tcsetattr(fd, TCSANOW, &terminal.raw);
        if (terminal.output_fd >= 0) write_all(terminal.output_fd, mouse_on, sizeof mouse_on - 1);
        terminal.raw_fd.store(fd);
    }
    errno = saved_errno;
}

// A signal that ends the process: the terminal is put back, then the signal goes on to
// what handled it before (by default: the end of the process). A fault the processor
// raised recurs by itself when the handler returns; any other signal is raised again.
void on_ending_signal(int sig, siginfo_t* info, void*) {
    platform_console_restore();
    int i = previous_index(sig);
    if (i >= 0) sigaction(sig, &previous_actions[i], nullptr);
    bool fault = (sig == SIGSEGV || sig == SIGBUS || sig == SIGILL) && info && info->si_code > 0;
    if (!fault) raise(sig);
}

void install_handler(int sig, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(sig, &action, nullptr);
}

void install_info_handler(int sig, void (*handler)(int, siginfo_t*, void*)) {
    struct sigaction action {};
    action.sa_sigaction = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(sig, &action, nullptr);
}

// Checked whenever raw mode starts, so that a handler the process set meanwhile is kept
// as the one the signal goes on to.
void install_handlers() {
    for (int i = 0; i < signal_count; ++i) {
        int sig = restored_signals[i];
        struct sigaction current {};
        sigaction(sig, nullptr, &current);
        bool ours = (current.sa_flags & SA_SIGINFO) ? current.sa_sigaction == on_ending_signal
                                                    : current.sa_handler == on_stop;
        // A signal the process ignores stays ignored.
        if (ours || (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN)) continue;
        previous_actions[i] = current;
        if (sig == SIGTSTP) {
            install_handler(sig, on_stop);
        } else {
            install_info_handler(sig, on_ending_signal);
        }
    }
}

void restore_at_exit() { platform_console_restore(); }

// The descriptor the mouse-mode sequences are written to: the terminal itself.
int output_for(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) == O_RDWR) return fd;
    char name[256];
    if (ttyname_r(fd, name, sizeof name) != 0) return -1;
    int out = open(name, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    terminal.output_owned = out >= 0;
    return out;
}

bool take_bytes(int fd) {
    uint8_t buffer[console_decoder_capacity];
    int32_t room = console_decoder_capacity - terminal.decoder.length;
    if (room <= 0) return true;
    ssize_t n = read(fd, buffer, static_cast<size_t>(room));
    if (n == 0) {
        terminal.ended = true;
        return false;
    }
    if (n < 0) {
        if (errno != EINTR && errno != EAGAIN) terminal.ended = true;
        return !terminal.ended;
    }
    console_decoder_feed(terminal.decoder, buffer, static_cast<int32_t>(n));
    return true;
}

// Waits up to ms for input: 1 readable, 0 nothing, -1 hung up.
int wait_readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, ms);
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (r == 0) return 0;
    if (p.revents & POLLIN) return 1;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) ? -1 : 0;
}

}  // namespace

bool platform_console_is_terminal() { return isatty(input_fd()) == 1; }

bool platform_console_output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool platform_console_begin() {
    int fd = input_fd();
    if (terminal.depth > 0) {
        ++terminal.depth;
        return true;
    }
    if (isatty(fd) != 1 || tcgetattr(fd, &terminal.found) != 0) return false;
    terminal.raw = terminal.found;
    // Keys arrive one by one, unechoed and untranslated (Enter stays 13); Ctrl+C and
    // Ctrl+Z keep their signals, and output keeps its line ends.
    terminal.raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | ISTRIP);
    terminal.raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
    terminal.raw.c_cc[VMIN] = 1;
    terminal.raw.c_cc[VTIME] = 0;
    if (!terminal.exit_hook_installed) {
        terminal.exit_hook_installed = true;
        std::atexit(restore_at_exit);
    }
    install_handlers();
    if (terminal.output_fd < 0) terminal.output_fd = output_for(fd);
    if (tcsetattr(fd, TCSANOW, &terminal.raw) != 0) return false;
    terminal.raw_fd.store(fd);
    if (terminal.output_fd >= 0) write_all(terminal.output_fd, mouse_on, sizeof mouse_on - 1);
    terminal.depth = 1;
    return true;
}

void platform_console_end() {
    if (terminal.depth == 0) return;
    if (--terminal.depth == 0) platform_console_restore();
}

void platform_console_restore() {
    int fd = terminal.raw_fd.exchange(-1);
    if (fd < 0) return;
    if (terminal.output_fd >= 0) write_all(terminal.output_fd, mouse_off, sizeof mouse_off - 1);
    tcsetattr(fd, TCSANOW, &terminal.found);
}

int platform_console_read(ConsoleEvent& event, int timeout_ms) {
    ConsoleDecoder& d = terminal.decoder;
    if (console_decode(d, event, false)) return 1;
    int fd = input_fd();
    if (terminal.ended || isatty(fd) != 1) return d.length > 0 && console_decode(d, event, true) ? 1 : -1;
    // The start of an escape sequence waits only briefly for its rest: it follows at
    // once, or the ESC was the Escape key.
    int wait = d.length > 0 ? escape_wait_ms : (timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        int ready = wait_readable(fd, wait);
        if (ready < 0 || (ready > 0 && !take_bytes(fd))) {
            terminal.ended = true;
            return console_decode(d, event, true) ? 1 : -1;
        }
        if (ready == 0) return d.length > 0 && console_decode(d, event, true) ? 1 : 0;
        if (console_decode(d, event, false)) return 1;
        wait = escape_wait_ms;
    }
}

void platform_console_flush() {
    terminal.decoder.length = 0;
    int fd = input_fd();
    if (isatty(fd) == 1) tcflush(fd, TCIFLUSH);
}

namespace {

// Recognises the terminal's answer to a cursor query, ESC [ row ; column R, in a stream
// that may hold typed keys too: bytes that turn out not to be the answer go on to the
// decoder.
struct CursorAnswer {
    uint8_t bytes[24] = {};
    int32_t length = 0;
    int32_t row = 0;
    int32_t column = 0;
    bool after_semicolon = false;

    void give_up() {
        console_decoder_feed(terminal.decoder, bytes, length);
        *this = CursorAnswer{};
    }
    // True once the whole answer has come.
    bool take(uint8_t c) {
        if (length == static_cast<int32_t>(sizeof bytes)) give_up();
        bytes[length++] = c;
        bool fits = false;
        if (length == 1) {
            fits = c == 0x1B;
        } else if (length == 2) {
            fits = c == '[';
        } else if (c >= '0' && c <= '9') {
            int32_t& value = after_semicolon ? column : row;
            if (value < 100000) value = value * 10 + (c - '0');
            fits = true;
        } else if (c == ';') {
            fits = !after_semicolon && row > 0;
            after_semicolon = true;
        } else if (c == 'R') {
            if (after_semicolon && row > 0 && column > 0) return true;
        }
        if (!fits) give_up();
        return false;
    }
};

}  // namespace

bool platform_console_cursor(int32_t& row, int32_t& column) {
    int fd = input_fd();
    if (terminal.ended || !platform_console_begin()) return false;
    bool found = false;
    if (terminal.output_fd >= 0) {
        static const char ask[] = "\x1b[6n";
        write_all(terminal.output_fd, ask, sizeof ask - 1);
        CursorAnswer answer;
        // A terminal answers at once; one that does not is given 200 ms.
        for (int waits = 0; waits < 20 && !found; ++waits) {
            while (!found && wait_readable(fd, 10) > 0) {
                uint8_t c;
                if (read(fd, &c, 1) != 1) break;
                found = answer.take(c);
            }
        }
        if (found) {
            row = answer.row;
            column = answer.column;
        } else {
            answer.give_up();
        }
    }
    platform_console_end();
    return found;
}

void platform_console_attach(int fd) {
    platform_console_restore();
    terminal.depth = 0;
    if (terminal.output_owned) close(terminal.output_fd);
    terminal.output_fd = -1;
    terminal.output_owned = false;
    terminal.attached_fd = fd;
    terminal.ended = false;
    terminal.decoder = ConsoleDecoder{};
}
