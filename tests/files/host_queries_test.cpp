// The environment, file and folder tests, the console on a pseudo-terminal, the window's
// visibility, the exit-request query, the debugging box and the network handles.

#include <fcntl.h>
#include <poll.h>
#include <termios.h>

#include <cstring>
#include <vector>

#include "files/host_fixture.h"
#include "runtime/core/display_state.h"
#include "runtime/core/lists.h"
#include "runtime/core/runtime_lists.h"
#include "runtime/files/host_queries.h"
#include "runtime/files/network.h"
#include "runtime/platform/console.h"

namespace {

using HostQueries = HostTest;

// ---------------------------------------------------------------- environment

TEST_F(HostQueries, EnvironmentStatementSetsAndRemoves) {
    // Each case gives the statement text, the expected pending error, and the value
    // VARNO_TEST_VALUE should have afterwards.
    struct Case {
        std::string statement;
        int32_t error;
        const char* value;  // VARNO_TEST_VALUE afterwards, null when unset
    };
    const Case cases[] = {
        {"VARNO_TEST_VALUE=one",                            0, "one"},
        {"VARNO_TEST_VALUE two",                            0, "two"},
        {"VARNO_TEST_VALUE=",                               0, nullptr},
        {"VARNO_TEST_VALUE=two words",                      0, "two words"},
        {"VARNO_TEST_VALUE a=b",                            0, "a=b"},
        {"VARNO_TEST_VALUE ",                               0, nullptr},
        {std::string("VARNO_TEST_VALUE=x\0hidden", 25),    0, "x"},
        {"VARNO_TEST_VALUE",                                5, nullptr},
        {"=value",                                          5, nullptr},
        {" value",                                          5, nullptr},
        {"",                                                5, nullptr},
    };
    // Before every case the variable is set to "before", so a failed statement can be told apart
    // from a removal. An error must leave "before" in place, while an empty value removes the
    // variable.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        set_environment("VARNO_TEST_VALUE", "before");
        // As the cases show, the name ends at the first "=" or blank, and the rest is the value
        // even if it holds blanks or "=". The value is cut at a zero byte. A statement with no
        // separator or with an empty name raises error 5.
        env_set(str(c.statement));
        EXPECT_EQ(take_error(), c.error);
        const char* value = std::getenv("VARNO_TEST_VALUE");
        if (c.error) {
            EXPECT_STREQ(value, "before");
        } else if (c.value) {
            EXPECT_STREQ(value, c.value);
        } else {
            EXPECT_EQ(value, nullptr);
        }
    }
}

TEST_F(HostQueries, EnvironmentFunctionReadsByNameAndPosition) {
    set_environment("VARNO_TEST_VALUE", "Gr\xC3\xBC\xC3\x9F" "e");
    set_environment("VARNO_TEST_UNSET", std::nullopt);
    // env_get converts the UTF-8 of the environment to code page 437, so each two-byte character
    // here becomes one byte.
    EXPECT_EQ(text_of(env_get(str("VARNO_TEST_VALUE"))), "Gr\x81\xE1" "e");
    // An unset name yields an empty string without an error.
    EXPECT_EQ(text_of(env_get(str("VARNO_TEST_UNSET"))), "");
    EXPECT_EQ(take_error(), 0);

    // Code page 437 in, UTF-8 in the environment.
    env_set(str("VARNO_TEST_VALUE=\x8E"));
    // env_set converts the other way, turning one code page 437 byte into a two-byte UTF-8
    // sequence.
    EXPECT_STREQ(std::getenv("VARNO_TEST_VALUE"), "\xC3\x84");

    int32_t count = env_count();
    ASSERT_GT(count, 0);
    bool found = false;
    // env_get_at is 1-based and returns whole "NAME=value" entries, converted like env_get. The
    // loop scans all entries, since the order of the environment is not fixed.
    for (int32_t i = 1; i <= count; ++i) found |= text_of(env_get_at(i)) == "VARNO_TEST_VALUE=\x8E";
    EXPECT_TRUE(found);
    // An index past the end gives an empty string with no error. Index 0 also gives an empty
    // string but raises error 5.
    EXPECT_EQ(text_of(env_get_at(count + 1)), "");
    EXPECT_EQ(take_error(), 0);
    EXPECT_EQ(text_of(env_get_at(0)), "");
    EXPECT_EQ(take_error(), 5);
}

// ---------------------------------------------------------------- files and folders

TEST_F(HostQueries, FileAndFolderTests) {
    fs::create_directory(root_ / "folder");
    write_file(root_ / "folder" / "file.txt");
    struct Case {
        std::string path;
        int32_t file;
        int32_t folder;
    };
    const Case cases[] = {
        {"folder/file.txt",                   -1, 0},
        {"folder\\file.txt",                  -1, 0},
        {(root_ / "folder/file.txt").string(), -1, 0},
        {"folder",                            0,  -1},
        {"folder/",                           0,  -1},
        {".",                                 0,  -1},
        {"missing",                           0,  0},
        {"folder/file.txt/more",              0,  0},
        {std::string("folder\0/x", 9),        0,  -1},
        {"",                                  0,  0},
    };
    // Both queries answer -1 for true and 0 for false. A file satisfies only file_exists and a
    // folder only dir_exists, and backslashes separate folders. A zero byte ends the path, so
    // "folder\0/x" is the folder, and the empty path is neither.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(file_exists(str(c.path)), c.file);
        EXPECT_EQ(dir_exists(str(c.path)), c.folder);
    }
    // Nothing is answered while an error waits.
    runtime_flags.pending_error = 5;
    // Without the pending error these calls would answer -1.
    EXPECT_EQ(file_exists(str("folder/file.txt")), 0);
    EXPECT_EQ(dir_exists(str("folder")), 0);
}

// ---------------------------------------------------------------- the console

class Console : public HostQueries {
protected:
    // The console is pointed at the slave side of a fresh pseudo-terminal, so what the runtime
    // writes can be read back from the master side by received. host_state_reset clears host state
    // left by earlier tests.
    void SetUp() override {
        HostQueries::SetUp();
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master_, 0);
        ASSERT_EQ(grantpt(master_), 0);
        ASSERT_EQ(unlockpt(master_), 0);
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave_, 0);
        // Raw mode stops the terminal from changing output bytes, such as turning a newline into
        // carriage return and newline.
        termios raw{};
        tcgetattr(slave_, &raw);
        cfmakeraw(&raw);
        tcsetattr(slave_, TCSANOW, &raw);
        platform_console_use(slave_);
        host_state_reset();
    }
    void TearDown() override {
        // The console is released before its descriptor is closed, so the runtime is never left
        // holding a closed descriptor.
        platform_console_use(-1);
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
        HostQueries::TearDown();
    }
    // What the terminal received so far.
    std::string received() {
        std::string out;
        // poll waits 50 ms for more data, so received returns once output has paused that long.
        // Reading consumes the bytes, so the next call sees only newer output.
        pollfd p{master_, POLLIN, 0};
        while (poll(&p, 1, 50) > 0) {
            char buffer[256];
            ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }
    int master_ = -1;
    int slave_ = -1;
};

TEST_F(Console, TitleGoesOutAsTheTerminalsTitleSequence) {
    console_title(str("Notes"));
    // The title goes out as the xterm sequence ESC ] 0 ; text BEL.
    EXPECT_EQ(received(), "\x1b]0;Notes\x07");
    // Code page 437 becomes UTF-8; only the text before a zero byte counts.
    console_title(str(std::string("\x8E\xC4 ok\0rest", 10)));
    EXPECT_EQ(received(), "\x1b]0;\xC3\x84\xE2\x94\x80 ok\x07");
    // Control characters cannot end the sequence early or start another one.
    console_title(str("a\x1b]2;b\x07\x1b[2tc\r\n"));
    // ESC, BEL, CR and LF are dropped while the other characters are kept, so "\x1b]2;b\x07"
    // arrives as the plain text "]2;b".
    EXPECT_EQ(received(), "\x1b]0;a]2;b[2tc\x07");
}

TEST_F(Console, HiddenConsoleTakesNoTitleUntilShownAgain) {
    // Hiding sends the xterm sequence ESC [ 2 t, and showing sends ESC [ 1 t.
    console_show(0);
    EXPECT_EQ(received(), "\x1b[2t");
    console_title(str("While hidden"));
    EXPECT_EQ(received(), "");
    console_show(1);
    console_title(str("Shown"));
    // Only "Shown" arrives, so the title given while hidden was dropped and is not replayed on
    // showing.
    EXPECT_EQ(received(), "\x1b[1t\x1b]0;Shown\x07");
    // Any value but 1 hides.
    console_show(7);
    EXPECT_EQ(received(), "\x1b[2t");
}

// ---------------------------------------------------------------- window, exit, box

TEST_F(HostQueries, WindowVisibilityIsRecordedAndHandedToTheDisplay) {
    // The handler is a captureless lambda stored as a plain function pointer, so it can only
    // record into a static vector. Clearing it keeps a repeated run from seeing earlier calls.
    static std::vector<bool> asked;
    asked.clear();
    // The handlers are saved and put back at the end, because host_state outlives the test.
    HostHandlers saved = host_state.handlers;
    host_state.handlers.window_visibility = [](bool shown) { asked.push_back(shown); };
    display_state.window_hidden = 0;
    // window_hidden answers -1 when hidden and 0 when shown, while display_state.window_hidden
    // itself holds 1 for hidden.
    EXPECT_EQ(window_hidden(), 0);
    window_hide();
    EXPECT_EQ(window_hidden(), -1);
    EXPECT_EQ(display_state.window_hidden.load(), 1);
    window_show();
    EXPECT_EQ(window_hidden(), 0);
    // The handler receives true for shown, so hiding and then showing records false, then true.
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));
    // Without a display handler the state is still kept.
    host_state.handlers.window_visibility = nullptr;
    window_hide();
    EXPECT_EQ(window_hidden(), -1);
    host_state.handlers = saved;
    display_state.window_hidden = 0;
}

// close_request_query returns the pending close requests and clears them. Its first call also sets
// program_handles_exit, so that from then on the program handles the requests.
TEST_F(HostQueries, CloseRequestQueryTakesTheRequestsAndHandlesThemFromThenOn) {
    runtime_flags.close_requests = 3;
    EXPECT_EQ(runtime_flags.program_handles_exit.load(), 0);
    EXPECT_EQ(close_request_query(), 3);
    EXPECT_EQ(runtime_flags.program_handles_exit.load(), 1);
    EXPECT_EQ(runtime_flags.close_requests.load(), 0);
    EXPECT_EQ(close_request_query(), 0);
    // A request that arrives after a query is returned by the next query.
    runtime_flags.close_requests.fetch_or(1);
    EXPECT_EQ(close_request_query(), 1);
}

TEST_F(HostQueries, ShowValueShowsTheNumberTextInASystemModalBox) {
    // Non-negative numbers get a leading blank. The headless platform records each box, and its
    // list is read under the platform's mutex.
    show_value(42);
    // The smallest int64 is written as a sum, because the literal 9223372036854775808 does not fit
    // in long long. Its text is shown in full.
    show_value(-9223372036854775807LL - 1);
    std::lock_guard<std::mutex> guard(headless_platform.mutex);
    ASSERT_EQ(headless_platform.boxes.size(), 2u);
    EXPECT_EQ(headless_platform.boxes[0].text, " 42");
    EXPECT_EQ(headless_platform.boxes[0].title, "showvalue");
    EXPECT_EQ(headless_platform.boxes[0].flags & box_system_modal, box_system_modal);
    EXPECT_EQ(headless_platform.boxes[1].text, "-9223372036854775808");
}

// ---------------------------------------------------------------- network handles

class Network : public HostQueries {
protected:
    void SetUp() override {
        HostQueries::SetUp();
        // Each test gets a fresh connection list, which TearDown deletes and sets back to null.
        // network_state_reset clears the network state between tests.
        runtime_lists.connections = list_new(sizeof(ConnectionRecord));
        network_state_reset();
    }
    void TearDown() override {
        list_delete(runtime_lists.connections);
        runtime_lists.connections = nullptr;
        HostQueries::TearDown();
    }
    static int32_t add(const ConnectionRecord& record) {
        int64_t index = list_add(runtime_lists.connections);
        *static_cast<ConnectionRecord*>(list_get(runtime_lists.connections, index)) = record;
        // The handle is the bitwise complement of the list index: index 0 becomes -1 and index 1
        // becomes -2, so the handles of list entries are always negative.
        return static_cast<int32_t>(~index);
    }
};

// Client addresses take the form protocol:port:host, and host addresses protocol:port. The
// protocol matches regardless of case, and only TCP/IP and VELKIDE are accepted. A wrong protocol
// or a wrong number of parts raises error 5, and every open returns handle 0.
TEST_F(Network, OpeningMakesNoConnectionAndRejectsMalformedAddresses) {
    struct Case {
        const char* address;
        bool host;
        int32_t error;
    };
    const Case cases[] = {
        {"TCP/IP:80:server",        false, 0},
        {"tcp/ip:80:server",        false, 0},
        {"TCP/IP:8.6:10.0.0.1",     false, 0},
        {"VELKIDE:4000:localhost",  false, 0},
        {"UDP:80:server",           false, 5},
        {"TCP/IP:80",               false, 5},
        {"TCP/IP:80:a:b",           false, 5},
        {"TCP/IP",                  false, 5},
        {"",                        false, 5},
        {"TCP/IP:8080",             true,  0},
        {"VELKIDE:8080",            true,  0},
        {"TCP/IP:8080:server",      true,  5},
        {"HTTP:8080",               true,  5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        int32_t handle = c.host ? net_open_host(str(c.address)) : net_open_client(str(c.address));
        EXPECT_EQ(handle, 0);
        EXPECT_EQ(take_error(), c.error);
    }
    // While the development channel is assigned its protocol name is not accepted.
    network_state.ide_channel = -2;
    EXPECT_EQ(net_open_client(str("VELKIDE:4000:localhost")), 0);
    EXPECT_EQ(take_error(), 5);
}

TEST_F(Network, HandlesThatAreNoConnection) {
    // -2 would be list index 1, and the list is empty. 0 and 5 are not negative, so they can be no
    // list entry either. net_accept reports 258 for them, the other queries report 52, and closing
    // an unknown handle raises nothing.
    EXPECT_EQ(net_accept(-2), 0);
    EXPECT_EQ(take_error(), 258);
    EXPECT_EQ(text_of(net_address(-2)), "");
    EXPECT_EQ(take_error(), 52);
    EXPECT_EQ(net_connected(0), 0);
    EXPECT_EQ(take_error(), 52);
    EXPECT_EQ(net_connected(5), 0);
    EXPECT_EQ(take_error(), 52);
    net_close(-7);
    EXPECT_EQ(take_error(), 0);
    // A client connection is no listening host.
    ConnectionRecord client{};
    client.kind = connection_client;
    // An existing entry of the wrong kind still makes net_accept fail with 258.
    EXPECT_EQ(net_accept(add(client)), 0);
    EXPECT_EQ(take_error(), 258);
}

// The three records cover a listening host, an outgoing client with a host name, and an accepted
// client whose IPv4 peer is stored byte by byte.
TEST_F(Network, AddressesAndStatesOfConnections) {
    ConnectionRecord host{};
    host.kind = connection_host;
    host.port = 8080;
    ConnectionRecord client{};
    client.kind = connection_client;
    client.port = 80;
    client.host = string_new(0, false);
    string_assign(client.host, str("example.org"));
    ConnectionRecord accepted{};
    accepted.kind = connection_client;
    accepted.port = 8080;
    accepted.accepted = 1;
    const uint8_t peer[4] = {10, 0, 0, 7};
    std::memcpy(&accepted.peer_address, peer, 4);

    int32_t h = add(host);
    int32_t c = add(client);
    int32_t a = add(accepted);
    EXPECT_LT(h, 0);
    EXPECT_EQ(text_of(net_address(h)), "TCP/IP:8080:127.0.0.1");
    EXPECT_EQ(text_of(net_address(c)), "TCP/IP:80:example.org");
    EXPECT_EQ(text_of(net_address(a)), "TCP/IP:8080:10.0.0.7");
    EXPECT_EQ(net_connected(h), -1);
    EXPECT_EQ(net_connected(c), 0);
    // With no connection waiting, net_accept on a host returns 0 without an error.
    EXPECT_EQ(net_accept(h), 0);
    EXPECT_EQ(take_error(), 0);

    network_state.ide_channel = c;
    // Closing the handle held as the development channel also clears ide_channel. Afterwards that
    // handle raises 52, while the host entry keeps working.
    net_close(c);
    EXPECT_EQ(network_state.ide_channel, 0);
    EXPECT_EQ(net_connected(c), 0);
    EXPECT_EQ(take_error(), 52);
    EXPECT_EQ(net_connected(h), -1);
}

}  // namespace
