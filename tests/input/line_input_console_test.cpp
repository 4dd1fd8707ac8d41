// Line input on the console image: lines read from standard input as a file or a pipe
// gives them (every kind of line end, the end of the input), and from a terminal.

#include <fcntl.h>
#include <pty.h>
#include <stdio_ext.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "input/line_input_fixture.h"
#include "runtime/screen/console_image.h"
#include "runtime/screen/print.h"

namespace {

constexpr uint32_t string_type = input_type_string;
constexpr uint32_t int16_type = 16;

class ConsoleLineInput : public LineInputTest {
protected:
    void SetUp() override {
        LineInputTest::SetUp();
        dest_set(console_image_handle());
        saved_in_ = dup(STDIN_FILENO);
    }
    void TearDown() override {
        use_as_stdin(saved_in_);
        close(saved_in_);
        std::filesystem::remove(input_path_);
        LineInputTest::TearDown();
    }
    // Standard input reads `fd` from now on, with nothing of the old input left over.
    static void use_as_stdin(int fd) {
        dup2(fd, STDIN_FILENO);
        __fpurge(stdin);
        std::clearerr(stdin);
    }
    void stdin_from_file(const std::string& bytes) {
        std::ofstream(input_path_, std::ios::binary) << bytes;
        int fd = open(input_path_.c_str(), O_RDONLY);
        use_as_stdin(fd);
        close(fd);
    }

    int saved_in_ = -1;
    std::filesystem::path input_path_ = std::filesystem::temp_directory_path() /
                                        ("varno-console-input-" + std::to_string(getpid()) + ".txt");
};

// LF, CR and CR LF are one Enter each; the end of the input ends a last line that has
// something in it, and a read with nothing left raises error 62. No terminal shows the
// Enter, so each line gets its line end from the statement.
TEST_F(ConsoleLineInput, LineEndsAndTheEndOfTheInput) {
    struct Case {
        const char* what;
        std::string input;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"line feeds", "one\ntwo\n", {"one", "two"}},
        {"CR LF pairs", "one\r\ntwo\r\n", {"one", "two"}},
        {"lone carriage returns and an empty line", "a\rb\n\nc\r\n", {"a", "b", "", "c"}},
        {"the last line without a line end", "one\nlast", {"one", "last"}},
        {"nothing at all", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        line_input_reset();
        line_input_state.output = &fake_output;
        fake_screen = FakeScreen{};
        stdin_from_file(c.input);
        one_variable(string_type, text_);
        for (const std::string& expected : c.lines) {
            line_input(1, 1);
            EXPECT_EQ(runtime_flags.pending_error.load(), 0);
            EXPECT_EQ(text(), expected);
        }
        EXPECT_EQ(fake_screen.line_ends, static_cast<int>(c.lines.size()));
        line_input(1, 1);
        EXPECT_EQ(runtime_flags.pending_error.exchange(0), 62);
        runtime_flags.check_pending = 0;
        EXPECT_EQ(fake_screen.line_ends, static_cast<int>(c.lines.size()));
        // The call that failed leaves the destination and the source as they were.
        EXPECT_TRUE(image_table.dest_record->is_console);
    }
}

// A last line whose characters the variable refused still ends as Enter: the input had
// something in it.
TEST_F(ConsoleLineInput, ALastLineOfRefusedCharactersStillEnds) {
    int16_t value = 5;
    stdin_from_file("xyz");
    one_variable(int16_type, &value);
    line_input(1, 1);
    EXPECT_EQ(runtime_flags.pending_error.load(), 0);
    EXPECT_EQ(value, 0);
}

// A terminal that is both standard input and standard output shows the Enter typed on
// it: the statement writes no line end of its own, and the next print starts a line.
TEST_F(ConsoleLineInput, OnATerminalTheTerminalEndsTheLine) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::fflush(stdout);
    int saved_out = dup(STDOUT_FILENO);
    dup2(slave, STDOUT_FILENO);
    use_as_stdin(slave);
    ASSERT_EQ(write(master, "hi\n", 3), 3);
    print_state.console_column = 7;  // after a prompt

    one_variable(string_type, text_);
    line_input(1, 1);

    dup2(saved_out, STDOUT_FILENO);
    close(saved_out);
    close(master);
    close(slave);
    EXPECT_EQ(runtime_flags.pending_error.load(), 0);
    EXPECT_EQ(text(), "hi");
    EXPECT_EQ(fake_screen.line_ends, 0);
    EXPECT_EQ(print_state.console_column, 1);
}

}  // namespace
