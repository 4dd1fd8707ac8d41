// A console program as a script runs it: standard input from a file, standard output and
// standard error into files, no display. The whole transcript, the error line and the
// exit code of each run are checked.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

struct ConsoleRun {
    int exit_code = -1;  // -1: still running after the time limit (then killed)
    std::string out;
    std::string err;
};

std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Runs the program with `input` as its standard input; DISPLAY is unset, or `display`
// when one is given.
ConsoleRun run_console(const std::string& input, const char* display = nullptr) {
    char pattern[] = "/tmp/varno-console-XXXXXX";
    const std::filesystem::path folder = mkdtemp(pattern);
    const std::filesystem::path in = folder / "in.txt", out = folder / "out.txt", err = folder / "err.txt";
    std::ofstream(in, std::ios::binary) << input;

    pid_t child = fork();
    if (child == 0) {
        int fds[] = {open(in.c_str(), O_RDONLY), open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                     open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
        for (int i = 0; i < 3; ++i) dup2(fds[i], i);
        if (display) {
            setenv("DISPLAY", display, 1);
        } else {
            unsetenv("DISPLAY");
        }
        execl(VARNO_CONSOLE_ECHO_PATH, VARNO_CONSOLE_ECHO_PATH, static_cast<char*>(nullptr));
        _exit(127);
    }
    ConsoleRun run;
    int status = 0;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (status != -1) run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = file_text(out);
    run.err = file_text(err);
    std::filesystem::remove_all(folder);
    return run;
}

// What the program prints up to each of its input statements. Nothing shows the
// answers: no terminal echoes them, and each statement ends its prompt's line itself.
const std::string heading = "Console echo\n";
const std::string both_prompts = heading + "Name? \nNumber? \n";

TEST(ConsoleProgram, ATranscriptOfEachWayItEnds) {
    struct Case {
        const char* what;
        std::string input;
        int exit_code;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {"both answers", "Ada\n42\n", 0,
         both_prompts + "Hello, Ada\nNumber: 42\nCharacter: *\n", ""},
        {"CR LF line ends, the last line without one", "Ada\r\n42", 0,
         both_prompts + "Hello, Ada\nNumber: 42\nCharacter: *\n", ""},
        {"a run-time error", "Ada\n300\n", 1,
         both_prompts + "Hello, Ada\nNumber: 300\n", "echo.bas:80: Illegal function call (error 5)\n"},
        {"input ends before the number", "Ada\n", 1,
         heading + "Name? \nNumber? ", "echo.bas:50: Input past end of file (error 62)\n"},
        {"no input at all", "", 1,
         heading + "Name? ", "echo.bas:40: Input past end of file (error 62)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConsoleRun run = run_console(c.input);
        EXPECT_EQ(run.exit_code, c.exit_code);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// A display that is there but must never be spoken to: a listening socket where the X
// server of DISPLAY would be. Neither the start nor the error report (no message box)
// may connect to it.
TEST(ConsoleProgram, NeverConnectsToTheDisplay) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    int display_number = -1;
    for (int n = 40; n < 100 && display_number < 0; ++n) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(6000 + n));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) display_number = n;
    }
    ASSERT_GE(display_number, 0) << "no free display port";
    ASSERT_EQ(listen(listener, 4), 0);
    const std::string display = "127.0.0.1:" + std::to_string(display_number);

    ConsoleRun run = run_console("Ada\n300\n", display.c_str());
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "echo.bas:80: Illegal function call (error 5)\n");
    EXPECT_LT(accept(listener, nullptr, nullptr), 0) << "the program connected to the display";
    close(listener);
}

}  // namespace
