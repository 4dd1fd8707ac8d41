// The clipboard against a real other X client (xclip), each test on an X server of its
// own so that no other test's clipboard gets in the way.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <string>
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

}  // namespace
