// The console: the terminal's bytes decoded into keys and mouse events, raw mode and
// mouse reporting on a pseudo-terminal, and the terminal put back on every way out.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "runtime/platform/console.h"
#include "runtime/platform/host.h"

namespace {

// All bytes are fed at once, and console_decode is told with true to settle what is left
// incomplete, so a lone trailing Escape comes out as a key instead of waiting.
std::vector<ConsoleEvent> decode_all(const std::string& bytes, ConsoleDecoder& d) {
    console_decoder_feed(d, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    std::vector<ConsoleEvent> events;
    ConsoleEvent e;
    while (console_decode(d, e, true)) events.push_back(e);
    return events;
}

// Writes each event as k<scan code>, m<column>,<row>:<buttons> or o for anything else, each
// followed by a space.
std::string describe(const std::vector<ConsoleEvent>& events) {
    std::string out;
    for (const ConsoleEvent& e : events) {
        if (e.kind == console_event_key) {
            out += "k" + std::to_string(e.scan_code) + " ";
        } else if (e.kind == console_event_mouse) {
            out += "m" + std::to_string(e.column) + "," + std::to_string(e.row) + ":" + std::to_string(e.buttons) + " ";
        } else {
            out += "o ";
        }
    }
    return out;
}

TEST(ConsoleDecoder, KeysAndMouseReports) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string events;
    };
    // Inputs that share a scan code show that Shift and Ctrl are dropped. Mouse buttons are a mask
    // kept across reports: a right press gives 2, a middle press adds 4 for 6, and a right release
    // leaves 4. The older mouse form carries each value plus 32: char(33 + 9) is column 10,
    // char(33 + 4) is row 5, and char(35) is a release.
    const Case cases[] = {
        {"letters, shifted and with Ctrl", "aA\x01", "k30 k30 k30 "},
        {"digits and signs", "1!=+/", "k2 k2 k13 k13 k53 "},
        {"Enter, Tab, Backspace both ways, space", "\r\t\x7f\x08 ", "k28 k15 k14 k14 k57 "},
        {"Escape alone", "\x1b", "k1 "},
        {"Escape twice", "\x1b\x1b", "k1 k1 "},
        {"Alt+x is x", "\x1bx", "k45 "},
        {"arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", "k72 k80 k77 k75 "},
        {"arrows in application mode", "\x1bOA\x1bOD", "k72 k75 "},
        {"modified arrow", "\x1b[1;5C", "k77 "},
        {"Home End Insert Delete PgUp PgDn", "\x1b[H\x1b[F\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "k71 k79 k82 k83 k73 k81 "},
        {"function keys", "\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[24~\x1b[[A", "k59 k62 k63 k68 k88 k59 "},
        {"unknown sequence", "\x1b[99~\x1b[?1;2c", "o o "},
        {"a character beyond ASCII", "\xc3\xa4x", "k0 k45 "},
        {"SGR left press, drag, release", "\x1b[<0;10;5M\x1b[<32;11;5M\x1b[<0;11;6m", "m10,5:1 m11,5:1 m11,6:0 "},
        {"SGR right and middle", "\x1b[<2;1;1M\x1b[<1;1;1M\x1b[<2;1;1m", "m1,1:2 m1,1:6 m1,1:4 "},
        {"SGR wheel keeps the buttons", "\x1b[<64;3;4M", "m3,4:0 "},
        {"older mouse form", std::string("\x1b[M") + char(32) + char(33 + 9) + char(33 + 4) +
                                 "\x1b[M" + char(35) + char(33 + 9) + char(33 + 4),
         "m10,5:1 m10,5:0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleDecoder d;
        EXPECT_EQ(describe(decode_all(c.bytes, d)), c.events);
        // Each case must use up all its bytes, unknown sequences included.
        EXPECT_EQ(d.length, 0);
    }
}

TEST(ConsoleDecoder, SequencesSplitAcrossReadsWaitForTheirRest) {
    ConsoleDecoder d;
    ConsoleEvent e;
    const std::string whole = "\x1b[<0;12;7M";
    // Fed one byte at a time with false: nothing is decoded until the final 'M' arrives.
    for (size_t i = 0; i < whole.size(); ++i) {
        console_decoder_feed(d, reinterpret_cast<const uint8_t*>(&whole[i]), 1);
        bool got = console_decode(d, e, false);
        EXPECT_EQ(got, i + 1 == whole.size()) << i;
    }
    EXPECT_EQ(e.kind, console_event_mouse);
    EXPECT_EQ(e.column, 12);
    // A character beyond ASCII split between reads is one key.
    console_decoder_feed(d, reinterpret_cast<const uint8_t*>("\xe2\x82"), 2);
    EXPECT_FALSE(console_decode(d, e, false));
    console_decoder_feed(d, reinterpret_cast<const uint8_t*>("\xac"), 1);
    EXPECT_TRUE(console_decode(d, e, false));
    EXPECT_EQ(d.length, 0);
    // Noise never stalls the decoder: an endless parameter list is taken as noise.
    std::string noise = "\x1b[" + std::string(100, '1');
    console_decoder_feed(d, reinterpret_cast<const uint8_t*>(noise.data()), static_cast<int32_t>(noise.size()));
    EXPECT_TRUE(console_decode(d, e, false));
    EXPECT_EQ(e.kind, console_event_other);
    // The bytes cannot overrun the decoder.
    std::string flood(1000, 'a');
    // The decoder accepts at most console_decoder_capacity bytes, and feed's result never exceeds
    // it.
    EXPECT_LE(console_decoder_feed(d, reinterpret_cast<const uint8_t*>(flood.data()), 1000), console_decoder_capacity);
    EXPECT_LE(d.length, console_decoder_capacity);
}

// A pseudo-terminal whose terminal side the console reads.
class PseudoTerminal : public ::testing::Test {
protected:
    // The console reads the terminal side; found_ keeps its modes from before begin for later
    // comparison.
    void SetUp() override {
        ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
        ASSERT_EQ(tcgetattr(slave_, &found_), 0);
        platform_console_attach(slave_);
    }
    void TearDown() override {
        // -1 detaches the console before the descriptors are closed.
        platform_console_attach(-1);
        close(master_);
        close(slave_);
    }
    void send(const std::string& bytes) const {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // What the program wrote to the terminal (the mouse-mode sequences).
    std::string written() const {
        std::string out;
        char buffer[256];
        pollfd p{master_, POLLIN, 0};
        // Reads until 50 ms pass with nothing new, so it gathers all output so far and leaves the
        // master empty for the next check.
        while (poll(&p, 1, 50) > 0) {
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }
    // Compares the local, input and output flags and the control characters; the control flags are
    // not compared.
    bool modes_as_found() const {
        termios now{};
        tcgetattr(slave_, &now);
        return now.c_lflag == found_.c_lflag && now.c_iflag == found_.c_iflag && now.c_oflag == found_.c_oflag &&
               std::memcmp(now.c_cc, found_.c_cc, sizeof now.c_cc) == 0;
    }
    int master_ = -1;
    int slave_ = -1;
    termios found_{};
};

TEST_F(PseudoTerminal, RawModeWithMouseReportingAndBackAsFound) {
    EXPECT_TRUE(platform_console_is_terminal());
    ASSERT_TRUE(platform_console_begin());
    termios raw{};
    tcgetattr(slave_, &raw);
    // ICANON and ECHO are off, so bytes arrive at once and unechoed; ICRNL is off, so Enter
    // arrives as '\r', the decoder's Enter case.
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_NE(raw.c_lflag & ISIG, 0u);  // Ctrl+C still interrupts
    EXPECT_EQ(raw.c_iflag & ICRNL, 0u);
    // Begin enables mouse modes 1000, 1002 and 1006; the last end disables them in reverse order.
    EXPECT_EQ(written(), "\x1b[?1000h\x1b[?1002h\x1b[?1006h");
    // Nested use keeps raw mode until the last end.
    ASSERT_TRUE(platform_console_begin());
    platform_console_end();
    EXPECT_FALSE(modes_as_found());
    platform_console_end();
    EXPECT_TRUE(modes_as_found());
    EXPECT_EQ(written(), "\x1b[?1006l\x1b[?1002l\x1b[?1000l");
}

TEST_F(PseudoTerminal, KeysAndClicksArriveAsEvents) {
    ASSERT_TRUE(platform_console_begin());
    // Drains the mouse-mode sequences written by begin.
    written();
    ConsoleEvent e;
    // A zero timeout with nothing typed gives 0; an event gives 1, and -1 comes only without a
    // terminal.
    EXPECT_EQ(platform_console_read(e, 0), 0);
    // The trailing lone Escape is decoded within the read's wait as k1.
    send("q\x1b[<0;7;3M\x1b");
    std::vector<ConsoleEvent> events;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(platform_console_read(e, 1000), 1) << i;
        events.push_back(e);
    }
    EXPECT_EQ(describe(events), "k16 m7,3:1 k1 ");
    // The cursor query: the terminal's answer is taken, a key typed before it stays.
    std::thread answer([this] {
        std::string asked;
        char c;
        while (asked.find("\x1b[6n") == std::string::npos && read(master_, &c, 1) == 1) asked += c;
        send("z\x1b[12;34R");
    });
    int32_t row = 0, column = 0;
    // The cursor call takes the answer and keeps 'z' queued for the next read (k44).
    EXPECT_TRUE(platform_console_cursor(row, column));
    answer.join();
    EXPECT_EQ(row, 12);
    EXPECT_EQ(column, 34);
    ASSERT_EQ(platform_console_read(e, 1000), 1);
    EXPECT_EQ(describe(std::vector<ConsoleEvent>{e}), "k44 ");
    // Flushing drops what was typed.
    send("a");
    // Waits until 'a' has reached the terminal side, so the flush has something to drop.
    pollfd p{slave_, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    platform_console_flush();
    EXPECT_EQ(platform_console_read(e, 50), 0);
    platform_console_end();
    EXPECT_TRUE(modes_as_found());
}

// Each way the process can end leaves the terminal as it was found: the child takes the
// terminal into raw mode and ends; the parent looks at the modes afterwards.
TEST_F(PseudoTerminal, EveryWayOutRestoresTheTerminal) {
    struct Case {
        const char* what;
        void (*end)();
    };
    const Case cases[] = {
        {"exit", [] { std::exit(3); }},
        {"platform_exit", [] { platform_exit(0); }},
        {"SIGTERM", [] { raise(SIGTERM); }},
        {"SIGINT", [] { raise(SIGINT); }},
        {"abort", [] { std::abort(); }},
        {"a fault", [] {
             // A page that may not be written: a real fault, which no sanitizer takes first.
             void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             *static_cast<volatile int*>(page) = 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pid_t child = fork();
        // The child takes the terminal into raw mode and ends through the case's path.
        if (child == 0) {
            // The signals' default actions (a test runner may ignore some), and no
            // sanitizer report for the deliberate fault.
            for (int sig : {SIGSEGV, SIGINT, SIGTERM, SIGABRT}) signal(sig, SIG_DFL);
            // Exit 99 means begin failed and 98 that the ending returned; the parent counts both
            // as failures.
            if (!platform_console_begin()) _exit(99);
            c.end();
            _exit(98);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // Any other exit code and any death by signal pass.
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) >= 98) << status;
        EXPECT_TRUE(modes_as_found());
        // Drains the mouse-mode sequences the child wrote.
        written();
    }
}

// On a pipe, begin fails, a read gives -1 and the cursor query fails. Flush, end and restore are
// still called, so the path without a terminal is exercised.
TEST(ConsoleWithoutTerminal, ChangesNothingAndReadsNothing) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    platform_console_attach(pipe_ends[0]);
    EXPECT_FALSE(platform_console_is_terminal());
    EXPECT_FALSE(platform_console_begin());
    ConsoleEvent e;
    EXPECT_EQ(platform_console_read(e, 10), -1);
    int32_t row = 0, column = 0;
    EXPECT_FALSE(platform_console_cursor(row, column));
    platform_console_flush();
    platform_console_end();
    platform_console_restore();
    platform_console_attach(-1);
    close(pipe_ends[0]);
    close(pipe_ends[1]);
}

}  // namespace
