// Serial ports on a pseudo-terminal pair: the program's side is the port "COM7:", the
// test plays the device on the other side.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "files_fixture.h"
#include "runtime/core/errors.h"
#include "runtime/files/file_input.h"

namespace {

class Serial : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        char name[256] = {};
        ASSERT_EQ(openpty(&device_, &port_, name, nullptr, nullptr), 0);
        setenv("VARNOOS_COM7", name, 1);
    }
    void TearDown() override {
        unsetenv("VARNOOS_COM7");
        close(device_);
        close(port_);
        FilesTest::TearDown();
    }
    // What the device receives within a short time.
    std::string received(size_t expected) {
        std::string out;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (out.size() < expected && std::chrono::steady_clock::now() < end) {
            pollfd p{device_, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buffer[256];
            ssize_t n = read(device_, buffer, sizeof buffer);
            if (n > 0) out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }
    termios port_settings() {
        termios t{};
        tcgetattr(files_state.hosts[static_cast<size_t>(file_index_of(1))].fd, &t);
        return t;
    }
    int device_ = -1;
    int port_ = -1;
};

TEST_F(Serial, SettingsBytesOutAndBytesIn) {
    file_open(text("COM7:9600,N,8,1,DS300"), file_mode_random, 0, 0, 1, 0, false);
    ASSERT_EQ(take_error(), 0);
    termios t = port_settings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);

    file_print(1, text("AT"), 0, 0, 1);
    uint8_t bytes[3] = {0, 0x80, 0xFF};
    file_put(1, 0, bytes, 3, false);
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(received(7), std::string("AT\r\n\0\x80\xFF", 7));

    ASSERT_EQ(write(device_, "OK\r\nREADY", 9), 9);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (file_loc(1) < 9 && std::chrono::steady_clock::now() < until) usleep(1000);
    EXPECT_EQ(file_loc(1), 9);
    EXPECT_EQ(file_eof(1), 0);
    BasicString* line = variable();
    file_line_input(1, line);
    EXPECT_EQ(text_of(line), "OK");
    EXPECT_EQ(text_of(file_input_chars(3, 1, true)), "REA");
    // Fewer bytes than asked for: what came within the read time-out.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(text_of(file_input_chars(10, 1, true)), "DY");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    EXPECT_EQ(file_eof(1), -1);
    EXPECT_EQ(take_error(), 0);
}

TEST_F(Serial, InputFieldsFromThePort) {
    // The port cannot step back: the character after a blank run that begins the next
    // field is held and read again, by INPUT # and by INPUT$ alike.
    file_open(text("COM7:9600,N,8,1,DS300"), file_mode_random, 0, 0, 1, 0, false);
    ASSERT_EQ(take_error(), 0);
    ASSERT_EQ(write(device_, "12 34 \"a, b\"\r\n5 xyz", 19), 19);
    EXPECT_EQ(input_file_int64(1), 12);
    EXPECT_EQ(input_file_int64(1), 34);
    BasicString* s = variable();
    input_file_string(1, s);
    EXPECT_EQ(text_of(s), "a, b");
    EXPECT_EQ(input_file_int64(1), 5);
    EXPECT_EQ(text_of(file_input_chars(3, 1, true)), "xyz");
    EXPECT_EQ(take_error(), 0);
    // Nothing more comes within the read time-out: the end of the input.
    input_file_string(1, s);
    EXPECT_EQ(take_error(), error_number(ErrorCode::input_past_end_of_file));
    string_free(s);
}

TEST_F(Serial, OtherSettings) {
    // A pseudo-terminal keeps the speed, the stop bits and the kind of parity, but always
    // runs eight data bits without a parity bit: those two are not seen here.
    struct Case {
        const char* name;
        speed_t speed;
        tcflag_t parity_kind;  // PARODD and CMSPAR
        bool two_stop_bits;
    };
    const Case cases[] = {
        {"COM7:", B300, 0, false},
        {"COM7:1200,O,7,2", B1200, PARODD, true},
        {"com7:110,n,8", B110, 0, true},
        {"COM7:110,N,5", B110, 0, true},
        {"COM7:2400,M,8,1,RS,CS0,DS0", B2400, PARODD | CMSPAR, false},
        {"COM7:19200,S,6,1.5", B19200, CMSPAR, true},
        {"COM7:115200,PE,8,1,BIN,LF", B115200, 0, false},
    };
    for (const Case& c : cases) {
        file_open(text(c.name), file_mode_random, 0, 0, 1, 0, false);
        ASSERT_EQ(take_error(), 0) << c.name;
        termios t = port_settings();
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.name;
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parity_kind) << c.name;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stop_bits) << c.name;
        file_close(1, true);
    }
    // A speed the line cannot run at, and a port without a device.
    file_open(text("COM7:12345"), file_mode_random, 0, 0, 1, 0, false);
    EXPECT_EQ(take_error(), error_number(ErrorCode::device_unavailable));
    unsetenv("VARNOOS_COM7");
    file_open(text("COM200:"), file_mode_random, 0, 0, 1, 0, false);
    EXPECT_EQ(take_error(), error_number(ErrorCode::device_unavailable));
}

}  // namespace
