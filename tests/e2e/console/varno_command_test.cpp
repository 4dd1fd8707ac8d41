// The varno command itself: its answers, its errors and exit codes, a program run and
// built in console mode, the build cache, and a fault of the C++ compiler reported as
// the translator's.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// code is the shell's exit status, or -1 when the shell did not exit normally.
struct Outcome {
    std::string out, err;
    int code = -1;
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class VarnoCommand : public testing::Test {
protected:
    fs::path folder;

    void SetUp() override {
        // The pid in the name keeps test processes running at once from sharing a folder.
        // remove_all clears what an earlier run with the same pid left.
        folder = fs::path(testing::TempDir()) / ("varno_command_" + std::to_string(getpid()));
        fs::remove_all(folder);
        // "cache" becomes XDG_CACHE_HOME for every run. "elsewhere" is the working folder for runs
        // that start outside the program's folder.
        fs::create_directories(folder / "cache");
        fs::create_directories(folder / "elsewhere");
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path write(const std::string& name, const std::string& text) {
        std::ofstream(folder / name, std::ios::binary) << text;
        return folder / name;
    }

    // Runs a shell command line with DISPLAY unset and the test's own cache.
    Outcome run(const std::string& args, const std::string& input = "", const std::string& from = "") {
        // Each run overwrites these three files and then reads the outputs back whole. So an
        // Outcome holds only its own run.
        fs::path in = folder / "stdin", out = folder / "stdout", err = folder / "stderr";
        std::ofstream(in, std::ios::binary) << input;
        // Paths and `from` are wrapped in single quotes, so none of them may hold a quote. An
        // empty `from` runs the command in the test folder.
        std::string command = "cd '" + (from.empty() ? folder.string() : from) + "' && env -u DISPLAY XDG_CACHE_HOME='" +
                              (folder / "cache").string() + "' " + args + " <'" + in.string() + "' >'" + out.string() +
                              "' 2>'" + err.string() + "'";
        int status = std::system(command.c_str());
        // WEXITSTATUS is read only after a normal exit; a command ended by a signal gives -1.
        return {read_file(out), read_file(err), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    }

    // VARNO_PATH comes from the build; it is quoted here because it is pasted into a shell line.
    std::string varno() { return std::string("'") + VARNO_PATH + "'"; }
};

TEST_F(VarnoCommand, VersionHelpAndUsageErrors) {
    Outcome v = run(varno() + " --version");
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out.rfind("varno ", 0), 0u) << v.out;
    Outcome h = run(varno() + " --help");
    EXPECT_EQ(h.code, 0);
    EXPECT_NE(h.out.find("Usage: varno"), std::string::npos);
    // Both a missing command and an unknown one are usage errors, with exit code 2, the same code
    // as a file that cannot be read.
    EXPECT_EQ(run(varno()).code, 2);
    EXPECT_EQ(run(varno() + " frobnicate x.bas").code, 2);
    Outcome missing = run(varno() + " run nothing_here.bas");
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("cannot read nothing_here.bas"), std::string::npos) << missing.err;
}

TEST_F(VarnoCommand, TranslationErrorsAreAllReportedWithExitCode2) {
    write("bad.bas", "PRINT \"ok\"\nx = (1 +\ny$ = 5\n");
    Outcome r = run(varno() + " run --console bad.bas");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    // Both errors are reported, not just the first. Columns count from 1: "x = (1 +" has 8
    // characters, so the end of the line is column 9, and the caret sits after 8 spaces.
    EXPECT_EQ(r.err,
              "bad.bas:2:9: error: expected an expression, found end of line\n"
              "x = (1 +\n"
              "        ^\n"
              "bad.bas:3:6: error: type mismatch: cannot assign a number to a string variable\n"
              "y$ = 5\n"
              "     ^\n"
              "2 errors\n");
}

TEST_F(VarnoCommand, RunBuildAndTheCache) {
    // The program reads a line and prints its arguments; a second answer raises an error.
    write("echo.bas",
          "LINE INPUT a$\n"
          "PRINT \"got \"; a$; \" with [\"; COMMAND$; \"]\"\n"
          "\n"
          "IF a$ = \"fail\" THEN x = SQR(-1)\n");
    // Started from another folder; the typed line is not echoed into the transcript, its
    // line end is.
    Outcome first = run(varno() + " run --console '" + (folder / "echo.bas").string() + "' one two", "hello\n",
                        (folder / "elsewhere").string());
    // The leading "\n" is LINE INPUT ending its prompt line while the answer itself is not echoed.
    // COMMAND$ holds the words after the file name.
    EXPECT_EQ(first.out, "\ngot hello with [one two]\n") << first.err;
    EXPECT_EQ(first.code, 0);

    std::vector<fs::path> programs;
    // After the first run the cache holds exactly one regular file named echo, the built program;
    // its write time is what later shows the cache being reused.
    for (const auto& e : fs::recursive_directory_iterator(folder / "cache")) {
        if (e.is_regular_file() && e.path().filename() == "echo") programs.push_back(e.path());
    }
    ASSERT_EQ(programs.size(), 1u);
    auto built = fs::last_write_time(programs[0]);

    Outcome second = run(varno() + " run --console echo.bas", "fail\n");
    EXPECT_EQ(second.out, "\ngot fail with []\n");
    // A run-time error names the file and BASIC line on standard error and exits with 1. This is
    // unlike the 2 of translation errors.
    EXPECT_EQ(second.err, "echo.bas:4: Illegal function call (error 5)\n");
    EXPECT_EQ(second.code, 1);
    // The same source run again must reuse the cached executable, so its write time is unchanged.
    EXPECT_EQ(fs::last_write_time(programs[0]), built) << "an unchanged program is not compiled again";

    Outcome build = run(varno() + " build --console echo.bas -o echo_program");
    EXPECT_EQ(build.code, 0) << build.err;
    // The built executable runs on its own from another folder and still sees its arguments and
    // input.
    Outcome alone = run("'" + (folder / "echo_program").string() + "' x", "built\n", (folder / "elsewhere").string());
    EXPECT_EQ(alone.out, "\ngot built with [x]\n");
    EXPECT_EQ(alone.code, 0);
}

TEST_F(VarnoCommand, ACompilerFailureIsTheTranslatorsFaultWithExitCode3) {
    // Copies the runtime config next to varno and replaces the compiler= value, up to the line
    // end, with /bin/false. Every compile then fails.
    std::string config = read_file(fs::path(VARNO_PATH).parent_path() / "varno-runtime.conf");
    size_t at = config.find("compiler=");
    size_t end = config.find('\n', at);
    config.replace(at, end - at, "compiler=/bin/false");
    write("broken.conf", config);
    write("fine.bas", "PRINT 1\n");
    // VARNO_RUNTIME_CONFIG points varno at the altered copy. The failure must give exit code 3 and
    // name the generated fine.cpp, not blame the BASIC source.
    Outcome r = run("VARNO_RUNTIME_CONFIG='" + (folder / "broken.conf").string() + "' " + varno() + " build fine.bas");
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("internal error"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("fine.cpp"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

}  // namespace
