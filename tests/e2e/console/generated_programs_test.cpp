// Random well-typed programs from a fixed list of seeds (program_generator.h): every one
// translates, all of them compile as one batch (one compiler run, one link, on the
// runtime this build made), and each runs to its end in console mode. A program may end
// early only on an overflow, with the console's error line. A failure names the seed and
// shows the program.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "program_generator.h"
#include "translator/translate.h"

// The process's own environment, copied into each child without DISPLAY and VARNO_BATCH_PROGRAM.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Seeds 1 .. program_count, so every run generates the same programs.
constexpr int program_count = 40;

// One generated program with the seed that makes it, kept so that a failure can name both.
struct Case {
    uint64_t seed = 0;
    std::string name;  // the file's name without ".bas", also its entry in the batch
    GeneratedProgram program;
};

// The whole file as bytes; a file that cannot be opened gives an empty string.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a failure shows: the seed, the program with its line numbers, its input.
std::string describe(const Case& c) {
    std::string out = "seed " + std::to_string(c.seed) + " (" + c.name + ".bas):\n";
    std::istringstream lines(c.program.text);
    int n = 0;
    // Each line numbered from 1, the count the overflow check below uses for the error's line.
    for (std::string line; std::getline(lines, line);) out += std::to_string(++n) + "| " + line + "\n";
    if (!c.program.input.empty()) out += "input:\n" + c.program.input;
    return out;
}

// The command line that compiles C++ on the runtime, from the configuration varno reads.
std::vector<std::string> compile_command(const std::string& cpp, const std::string& executable) {
    // c++ when the configuration names no compiler.
    std::string compiler = "c++";
    std::vector<std::string> flags, includes, archives, links;
    std::ifstream in(VARNO_RUNTIME_CONFIG_FILE);
    auto words = [](const std::string& s) {
        std::vector<std::string> out;
        std::istringstream w(s);
        for (std::string x; w >> x;) out.push_back(x);
        return out;
    };
    // Lines are key=value; empty lines, lines starting with # and lines without = are skipped.
    // compile and link replace earlier values, include and archive add to them.
    for (std::string line; std::getline(in, line);) {
        size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "compiler") compiler = value;
        else if (key == "compile") flags = words(value);
        else if (key == "include") includes.push_back("-I" + value);
        else if (key == "archive") archives.push_back(value);
        else if (key == "link") links = words(value);
    }
    // Compiler, flags, -I paths, -o executable, the source, then the archives and link options
    // after the source that uses them.
    std::vector<std::string> args{compiler};
    args.insert(args.end(), flags.begin(), flags.end());
    args.insert(args.end(), includes.begin(), includes.end());
    args.insert(args.end(), {"-o", executable, cpp});
    args.insert(args.end(), archives.begin(), archives.end());
    args.insert(args.end(), links.begin(), links.end());
    return args;
}

struct Outcome {
    int exit_code = -1;
    bool timed_out = false;
};

// Runs a command with DISPLAY unset and the given environment entries, its standard
// streams from and into files; killed when still running after `seconds`.
Outcome run(const std::vector<std::string>& args, const std::vector<std::string>& extra_env, const fs::path& in,
            const fs::path& out, const fs::path& err, int seconds) {
    // extra_env comes first; the inherited DISPLAY and VARNO_BATCH_PROGRAM are dropped, so the
    // child has no display and only the batch entry given here.
    std::vector<std::string> env_text = extra_env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("VARNO_BATCH_PROGRAM=", 0) == 0) continue;
        env_text.push_back(entry);
    }
    std::vector<char*> env, argv;
    for (std::string& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> arg_text = args;
    for (std::string& a : arg_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // One file for both streams: standard error becomes a copy of standard output, as the
    // compiler's log needs.
    if (err == out) posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid;
    Outcome o;
    // posix_spawnp searches PATH, so a compiler given by bare name is found.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // A failed spawn reports exit code -1.
    if (rc != 0) return o;
    int status = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Polls every 2 ms; past the deadline the child is killed, reaped and marked timed out.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            o.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A death by signal is reported as 128 plus the signal, e.g. 137 for SIGKILL.
    if (WIFEXITED(status)) o.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) o.exit_code = 128 + WTERMSIG(status);
    return o;
}

TEST(GeneratedPrograms, TranslateCompileInOneBatchAndRunToTheirEnd) {
    // A folder per process id, so runs at the same time do not share files.
    fs::path folder = fs::path(testing::TempDir()) / ("generated_programs_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);

    // Each program on its own first, so that an error is laid at its seed's door.
    std::vector<Case> cases;
    std::vector<SourceFile> files;
    for (uint64_t seed = 1; seed <= program_count; ++seed) {
        Case c;
        c.seed = seed;
        c.name = "gen_" + std::to_string(seed);
        // 30 to 80 lines: seed 1 asks for 30 + 37 = 67, seed 2 for 30 + 74 % 51 = 53.
        c.program = generate_program(seed, 30 + static_cast<int>(seed * 37 % 51));
        SourceFile file = make_source(c.name + ".bas", c.program.text);
        EmitOptions options;
        options.console = true;
        Translation t = translate_source(file, options);
        // A program that does not translate on its own is reported and left out of the batch.
        if (!t.ok) {
            ADD_FAILURE() << "does not translate:\n" << t.diagnostics << describe(c);
            continue;
        }
        std::ofstream(folder / (c.name + ".in"), std::ios::binary) << c.program.input;
        files.push_back(std::move(file));
        cases.push_back(std::move(c));
    }
    // Every program that translated goes into one C++ file; each run below picks its program
    // through VARNO_BATCH_PROGRAM.
    Translation batch = translate_batch(files, true);
    ASSERT_TRUE(batch.ok) << batch.diagnostics;
    fs::path cpp = folder / "generated_programs.cpp", executable = folder / "generated_programs";
    std::ofstream(cpp, std::ios::binary) << batch.cpp;

    fs::path log = folder / "compiler.log", none = folder / "no_input";
    // An empty file as the compiler's standard input.
    std::ofstream(none).flush();
    // The compiler's output and errors both go to compiler.log; it gets up to 240 s.
    Outcome built = run(compile_command(cpp.string(), executable.string()), {}, none, log, log, 240);
    if (built.exit_code != 0) {
        // The programs the compiler's messages name.
        std::string messages = read_all(log);
        std::string named;
        for (const Case& c : cases) {
            // A program is named when its namespace, varno_program_ followed by its name and ::,
            // appears in the messages.
            if (messages.find("varno_program_" + c.name + "::") != std::string::npos) named += describe(c);
        }
        FAIL() << "the translated programs do not compile (a fault of the translator); the C++ is " << cpp.string()
               << "\n" << messages.substr(0, 6000) << "\n" << named;
    }

    int overflows = 0;
    for (const Case& c : cases) {
        fs::path out = folder / (c.name + ".out"), err = folder / (c.name + ".err");
        Outcome r = run({executable.string()}, {"VARNO_BATCH_PROGRAM=" + c.name}, folder / (c.name + ".in"), out, err, 20);
        std::string output = read_all(out), error = read_all(err);
        std::string ending = std::string(generated_program_end_marker) + "\n";
        // Success: exit code 0, nothing on standard error, and output ending with the end marker's
        // line.
        if (r.exit_code == 0 && error.empty() && output.size() >= ending.size() &&
            output.compare(output.size() - ending.size(), ending.size(), ending) == 0) {
            continue;
        }
        std::smatch m;
        // An overflow stop counts only as exit code 1 with exactly this program's one error line,
        // whose line number lies within the program.
        if (r.exit_code == 1 && std::regex_match(error, m, std::regex(c.name + "\\.bas:([0-9]+): Overflow \\(error 6\\)\n")) &&
            std::stoi(m[1]) >= 1 && std::stoi(m[1]) <= c.program.line_count) {
            ++overflows;
            continue;
        }
        ADD_FAILURE() << (r.timed_out ? "still running after 20 s" : "exit code " + std::to_string(r.exit_code))
                      << "\nstandard error:\n" << error << "last output:\n"
                      << output.substr(output.size() > 400 ? output.size() - 400 : 0) << "\n" << describe(c);
    }
    // A summary on standard output, apart from the assertions.
    std::printf("%zu programs run, %d of them ended with an overflow\n", cases.size(), overflows);
    // After any failure the folder stays, with the C++ file the failure message names.
    if (!HasFailure()) fs::remove_all(folder);
}

}  // namespace
