// The clipboard against a real other X client (xclip), each test on an X server of its
// own so that no other test's clipboard gets in the way.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "files/host_fixture.h"
#include "runtime/files/clipboard.h"
#include "runtime/files/code_page_437.h"
#include "runtime/platform/clipboard.h"

// Xlib's macros (None, Bool, ...) clash with names in the test framework: last.
#include <X11/Xlib.h>

namespace {

using Clock = std::chrono::steady_clock;

int elapsed_ms(Clock::time_point since) {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

pid_t spawn(const std::vector<std::string>& args, int in, int out, int extra_fd = -1) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int null = open("/dev/null", O_RDWR);
    dup2(in >= 0 ? in : null, 0);
    dup2(out >= 0 ? out : null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (int fd = 3; fd < 256; ++fd) {
        if (fd != extra_fd) close(fd);
    }
    execvp(argv[0], argv.data());
    _exit(127);
}

// Reads what a descriptor delivers until it closes or the time is up.
std::string read_all(int fd, int timeout_ms) {
    std::string out;
    auto start = Clock::now();
    for (;;) {
        int left = timeout_ms - elapsed_ms(start);
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || poll(&p, 1, left) <= 0) break;
        char buffer[65536];
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    return out;
}

// What `xclip -o` prints for the clipboard (with a target when given).
std::string xclip_read(const std::string& target = "") {
    int out[2];
    if (pipe(out) != 0) return "<no pipe>";
    std::vector<std::string> args = {"xclip", "-selection", "clipboard", "-o"};
    if (!target.empty()) args.insert(args.end(), {"-t", target});
    pid_t pid = spawn(args, -1, out[1]);
    close(out[1]);
    std::string text = read_all(out[0], 10000);
    close(out[0]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return text;
}

class ClipboardTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        if (system("command -v Xvfb >/dev/null && command -v xclip >/dev/null") != 0) {
            GTEST_SKIP() << "Xvfb and xclip are needed";
        }
        // The server picks a free display number and reports it.
        int number[2];
        ASSERT_EQ(pipe(number), 0);
        server_ = spawn({"Xvfb", "-displayfd", std::to_string(number[1]), "-screen", "0", "320x200x24", "-nolisten",
                         "tcp", "-noreset"},
                        -1, -1, number[1]);
        close(number[1]);
        std::string reported = read_all(number[0], 10000);
        close(number[0]);
        ASSERT_FALSE(reported.empty()) << "Xvfb did not start";
        display_name_ = ":" + reported.substr(0, reported.find('\n'));
        set_environment("DISPLAY", display_name_);
        platform_clipboard_stop();
        platform_clipboard_chunk_size(0);
    }
    void TearDown() override {
        platform_clipboard_stop();
        platform_clipboard_chunk_size(0);
        for (pid_t pid : clients_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
        HostTest::TearDown();
    }

    // Another program owns the clipboard with this text (offered as `target` when
    // given), until the test ends.
    void xclip_owns(const std::string& text, const std::string& target = "") {
        Window before = owner();
        int in[2];
        ASSERT_EQ(pipe(in), 0);
        std::vector<std::string> args = {"xclip", "-quiet", "-selection", "clipboard", "-i"};
        if (!target.empty()) args.insert(args.end(), {"-t", target});
        clients_.push_back(spawn(args, in[0], -1));
        close(in[0]);
        ASSERT_EQ(write(in[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(in[1]);
        auto start = Clock::now();
        while ((owner() == before || owner() == None) && elapsed_ms(start) < 5000) pause(10);
        ASSERT_NE(owner(), before) << "xclip did not take the clipboard";
    }

    // The clipboard's owner now.
    Window owner() {
        Display* d = XOpenDisplay(display_name_.c_str());
        if (!d) return None;
        Window w = XGetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False));
        XCloseDisplay(d);
        return w;
    }

    static void pause(int ms) { usleep(static_cast<useconds_t>(ms) * 1000); }

    std::string display_name_;
    pid_t server_ = -1;
    std::vector<pid_t> clients_;
};

TEST_F(ClipboardTest, TextSetByTheProgramIsReadByAnotherClient) {
    // Code page 437: "Grüße ÄÖÜ", a box, shades, a line end.
    clipboard_set(str("Gr\x81\xE1" "e \x8E\x99\x9A \xC9\xCD\xBB \xB0\xB1\xB2\r\nnext"));
    EXPECT_EQ(xclip_read(), "Grüße ÄÖÜ ╔═╗ ░▒▓\r\nnext");
    EXPECT_EQ(xclip_read("UTF8_STRING"), "Grüße ÄÖÜ ╔═╗ ░▒▓\r\nnext");
    EXPECT_EQ(xclip_read("TEXT"), "Grüße ÄÖÜ ╔═╗ ░▒▓\r\nnext");
    // STRING is Latin-1, which has no box drawing.
    EXPECT_EQ(xclip_read("STRING"), "Gr\xFC\xDF" "e \xC4\xD6\xDC ??? ???\r\nnext");
    std::string targets = xclip_read("TARGETS");
    for (const char* name : {"UTF8_STRING", "STRING", "TEXT", "TARGETS"}) {
        EXPECT_NE(targets.find(name), std::string::npos) << targets;
    }
    // The text ends at a zero byte; the program reads its own text back.
    clipboard_set(str(std::string("kept\0dropped", 12)));
    EXPECT_EQ(xclip_read(), "kept");
    EXPECT_EQ(text_of(clipboard_get()), "kept");
}

TEST_F(ClipboardTest, TextSetByAnotherClientIsReadByTheProgram) {
    xclip_owns("Grüße ÄÖÜ ╔═╗ ─│┼ 5 € ☺\n");
    EXPECT_EQ(text_of(clipboard_get()), "Gr\x81\xE1" "e \x8E\x99\x9A \xC9\xCD\xBB \xC4\xB3\xC5 5 ? \x01\n");

    // The program's text is replaced when another program takes the clipboard over.
    clipboard_set(str("mine"));
    EXPECT_EQ(xclip_read(), "mine");
    xclip_owns("theirs");
    EXPECT_EQ(text_of(clipboard_get()), "theirs");
}

TEST_F(ClipboardTest, OwnerOfferingOnlyLatin1IsReadToo) {
    xclip_owns("Gr\xFC\xDF" "e", "STRING");
    EXPECT_EQ(text_of(clipboard_get()), "Gr\x81\xE1" "e");
}

TEST_F(ClipboardTest, WithoutAnOwnerTheReadGivesNothingAtOnce) {
    auto start = Clock::now();
    EXPECT_EQ(text_of(clipboard_get()), "");
    EXPECT_LT(elapsed_ms(start), 500);
    EXPECT_EQ(take_error(), 0);
}

TEST_F(ClipboardTest, OwnerThatNeverAnswersIsGivenUp) {
    // A client that takes the clipboard and then reads no events.
    Display* d = XOpenDisplay(display_name_.c_str());
    ASSERT_NE(d, nullptr);
    Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, XInternAtom(d, "CLIPBOARD", False), w, CurrentTime);
    XSync(d, False);
    auto start = Clock::now();
    EXPECT_EQ(platform_clipboard_get(300), "");
    int waited = elapsed_ms(start);
    EXPECT_GE(waited, 300);
    EXPECT_LT(waited, 1500);
    // The program's own text is served again once it owns the clipboard.
    clipboard_set(str("after"));
    EXPECT_EQ(xclip_read(), "after");
    XCloseDisplay(d);
}

TEST_F(ClipboardTest, LargeTextsGoInPieces) {
    // Beyond what one request carries, here and in xclip (about a megabyte).
    std::string large;
    for (int i = 0; large.size() < 1500 * 1024; ++i) large += "line " + std::to_string(i) + " \xC4\xC4\r\n";
    clipboard_set(str(large));
    std::string expected = cp437_to_utf8(large);
    EXPECT_EQ(xclip_read(), expected);
    // With small pieces a text of a few pieces arrives whole as well.
    platform_clipboard_chunk_size(1000);
    clipboard_set(str(large.substr(0, 4500)));
    EXPECT_EQ(xclip_read(), cp437_to_utf8(large.substr(0, 4500)));
    // And a large text of another program is read whole.
    xclip_owns(expected);
    EXPECT_EQ(text_of(clipboard_get()), large);
}

TEST_F(ClipboardTest, AReaderThatDiesMidwayLeavesTheNextReaderItsOwnText) {
    // 8 MB go in pieces; the first reader dies after 50 ms, in the middle of them, and the
    // display gives its window's number to the next reader at once.
    std::string large;
    for (int i = 0; large.size() < 8 * 1024 * 1024; ++i) large += "line " + std::to_string(i) + "\r\n";
    clipboard_set(str(large));
    for (int trial = 0; trial < 4; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_t first = spawn({"xclip", "-selection", "clipboard", "-o"}, -1, out[1]);
        close(out[1]);
        pause(50);
        kill(first, SIGKILL);
        waitpid(first, nullptr, 0);
        close(out[0]);
        std::string read = xclip_read();
        EXPECT_EQ(read.size(), large.size());
        size_t differs = static_cast<size_t>(
            std::mismatch(read.begin(), read.end(), large.begin(), large.end()).first - read.begin());
        EXPECT_TRUE(read == large) << "the text differs from byte " << differs << ": \""
                                   << read.substr(differs > 20 ? differs - 20 : 0, 60) << "\"";
    }
}

// Another program that owns the clipboard and hands its text over in pieces, one every
// `gap_ms`, stopping after `pieces_sent` pieces (the end of the text when that is never
// reached), as a slow program over a slow connection would.
class SlowOwner {
public:
    SlowOwner(const std::string& display, std::string text, size_t piece, int gap_ms, size_t pieces_sent)
        : text_(std::move(text)), piece_(piece), gap_ms_(gap_ms), pieces_sent_(pieces_sent) {
        d_ = XOpenDisplay(display.c_str());
        if (!d_) return;
        w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(d_, XInternAtom(d_, "CLIPBOARD", False), w_, CurrentTime);
        XSync(d_, False);
        thread_ = std::thread([this] { serve(); });
    }
    ~SlowOwner() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (d_) XCloseDisplay(d_);
    }
    bool ready() const { return d_ != nullptr; }
    // Pieces the reader asked for by deleting the property, the first asking included.
    int deletions() const { return deletions_.load(); }

private:
    void serve() {
        Atom utf8 = XInternAtom(d_, "UTF8_STRING", False);
        Atom incr = XInternAtom(d_, "INCR", False);
        Window requestor = 0;
        Atom property = 0;
        size_t sent = 0, pieces = 0;
        bool sending = false;
        while (!stop_) {
            if (!XPending(d_)) {
                pollfd p{ConnectionNumber(d_), POLLIN, 0};
                poll(&p, 1, 20);
                continue;
            }
            XEvent event;
            XNextEvent(d_, &event);
            if (event.type == SelectionRequest) {
                const XSelectionRequestEvent& r = event.xselectionrequest;
                XSelectionEvent reply{};
                reply.type = SelectionNotify;
                reply.requestor = r.requestor;
                reply.selection = r.selection;
                reply.target = r.target;
                reply.time = r.time;
                reply.property = None;
                if (r.target == utf8) {
                    requestor = r.requestor;
                    property = r.property;
                    XSelectInput(d_, requestor, PropertyChangeMask);
                    long size = static_cast<long>(text_.size());
                    XChangeProperty(d_, requestor, property, incr, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(&size), 1);
                    reply.property = property;
                    sent = pieces = 0;
                    sending = true;
                }
                XSendEvent(d_, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
                XFlush(d_);
            } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete && sending &&
                       event.xproperty.window == requestor && event.xproperty.atom == property) {
                ++deletions_;
                if (pieces == pieces_sent_) continue;
                if (pieces > 0) std::this_thread::sleep_for(std::chrono::milliseconds(gap_ms_));
                size_t n = std::min(piece_, text_.size() - sent);
                XChangeProperty(d_, requestor, property, utf8, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(text_.data() + sent), static_cast<int>(n));
                XFlush(d_);
                sent += n;
                ++pieces;
                if (n == 0) sending = false;
            }
        }
    }

    std::string text_;
    size_t piece_;
    int gap_ms_;
    size_t pieces_sent_;
    Display* d_ = nullptr;
    Window w_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> deletions_{0};
};

TEST_F(ClipboardTest, ATextThatKeepsComingIsWaitedForHoweverLongItTakes) {
    // Twelve pieces 300 ms apart: 3.3 s in all, never a second without a piece.
    std::string text;
    for (int i = 0; text.size() < 12 * 1000; ++i) text += "piece of text " + std::to_string(i) + "\n";
    text.resize(12 * 1000);
    SlowOwner owner(display_name_, text, 1000, 300, SIZE_MAX);
    ASSERT_TRUE(owner.ready());
    auto start = Clock::now();
    EXPECT_EQ(text_of(clipboard_get()), text);
    EXPECT_GE(elapsed_ms(start), 3000);
}

TEST_F(ClipboardTest, AnOwnerThatFallsSilentMidwayIsGivenUpAfterASecondOfSilence) {
    SlowOwner owner(display_name_, std::string(20000, 'x'), 1000, 300, 8);
    ASSERT_TRUE(owner.ready());
    auto start = Clock::now();
    EXPECT_EQ(text_of(clipboard_get()), "");
    int waited = elapsed_ms(start);
    // Seven gaps of 300 ms, then a second without a piece.
    EXPECT_GE(waited, 2900);
    EXPECT_LT(waited, 5000);
    // The read was given up: the owner is asked for nothing more.
    int asked = owner.deletions();
    pause(1000);
    EXPECT_EQ(owner.deletions(), asked);
}

}  // namespace
