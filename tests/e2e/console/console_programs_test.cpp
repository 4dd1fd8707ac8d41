// Whole BASIC programs in console mode: each program of the tables beside this file is
// translated by varno into one executable (console_programs), started without a display
// with its input on standard input, and must write exactly its output and error and end
// with its exit code, and leave the files its table names with exactly their contents.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "program_table.h"

extern char** environ;

namespace {

std::vector<ProgramCase> all_cases() {
    std::vector<ProgramCase> cases;
    std::vector<std::filesystem::path> tables;
    for (const auto& e : std::filesystem::directory_iterator(CONSOLE_TABLES_DIR)) {
        if (e.path().extension() == ".programs") tables.push_back(e.path());
    }
    std::sort(tables.begin(), tables.end());
    for (const auto& t : tables) {
        for (ProgramCase& c : read_program_table(t.string())) cases.push_back(std::move(c));
    }
    return cases;
}

std::string read_all(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Result {
    std::string output, error;
    int exit_code = -1;
    bool timed_out = false;
};

// Runs one program of the batch with DISPLAY unset; a program still running after 20 s
// is killed.
Result run(const ProgramCase& c) {
    // A fresh empty folder, which the program works in (rather than in the executable's).
    std::string folder = testing::TempDir() + "console_" + c.name;
    std::filesystem::remove_all(folder + "/work");
    std::filesystem::create_directories(folder + "/work");
    std::string in = folder + "/input", out = folder + "/output", err = folder + "/error";
    std::ofstream(in, std::ios::binary) << c.input;
    std::vector<std::string> env_text{"VARNO_BATCH_PROGRAM=" + c.name, "VARNO_PROGRAM_FOLDER=" + folder + "/work"};
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("VARNO_BATCH_PROGRAM=", 0) == 0 ||
            entry.rfind("VARNO_PROGRAM_FOLDER=", 0) == 0) {
            continue;
        }
        env_text.push_back(entry);
    }
    std::vector<char*> env;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, (folder + "/work").c_str());
    std::string program = CONSOLE_PROGRAMS;
    char* argv[] = {program.data(), nullptr};
    pid_t pid;
    Result r;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data()) != 0) return r;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) r.exit_code = 128 + WTERMSIG(status);
    r.output = read_all(out);
    r.error = read_all(err);
    return r;
}

class ConsoleProgram : public testing::TestWithParam<ProgramCase> {};

TEST_P(ConsoleProgram, PrintsItsTranscript) {
    const ProgramCase& c = GetParam();
    ASSERT_NE(c.name, "malformed_table") << c.file << ":" << c.line << ": " << c.program;
    Result r = run(c);
    std::string where = c.file + ":" + std::to_string(c.line);
    EXPECT_FALSE(r.timed_out) << where;
    EXPECT_EQ(r.output, c.output) << where;
    EXPECT_EQ(r.error, c.error) << where;
    EXPECT_EQ(r.exit_code, c.exit_code) << where;
    for (const auto& [name, lines] : c.files) {
        std::string expected;
        for (char ch : lines) expected += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        std::string path = testing::TempDir() + "console_" + c.name + "/work/" + name;
        EXPECT_TRUE(std::filesystem::exists(path)) << where << ": no file " << name;
        EXPECT_EQ(read_all(path), expected) << where << ": the file " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, ConsoleProgram, testing::ValuesIn(all_cases()),
                         [](const testing::TestParamInfo<ProgramCase>& info) { return info.param.name; });

}  // namespace
