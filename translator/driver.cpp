/*
 * Drives the varno command line: it parses the arguments into Options, translates a BASIC source
 * to C++ and, for build and run, compiles that C++ with the compiler and flags read from the
 * runtime's configuration file. Compiled programs are kept in a cache folder named by a hash of
 * the source, the translator executable, the configuration and the console flag, so an unchanged
 * program is not compiled again while its cached executable exists. run then replaces varno's
 * process with the cached executable, and build copies it to the output path. Failures end in exit
 * code 2 for errors in the program, the command line or files, and 3 when the compiler refuses the
 * generated C++.
 */
#include "translator/driver.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "translator/translate.h"

// The current environment, handed unchanged to every program started by run_and_wait.
extern char** environ;

#ifndef VARNO_VERSION
#define VARNO_VERSION "1.0"
#endif

// Folds each byte into the running hash by XOR, then multiplies by the FNV-1a 64-bit prime;
// passing one call's result as the next call's hash chains several strings into one digest, as
// cache_key does.
uint64_t fnv1a(std::string_view bytes, uint64_t hash) {
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

namespace {

const char* const usage_text =
    "Usage: varno COMMAND [OPTIONS] FILE.bas\n"
    "\n"
    "Commands:\n"
    "  run FILE.bas [ARGS...]     translate, compile and start the program (compiled\n"
    "                             programs are kept in $XDG_CACHE_HOME/varno)\n"
    "  build FILE.bas [-o OUT]    make a native executable (OUT defaults to FILE)\n"
    "  translate FILE.bas [-o OUT.cpp]\n"
    "                             write the generated C++ (to standard output without -o)\n"
    "  translate --batch OUT.cpp FILE.bas...\n"
    "                             several programs in one C++ file; the environment\n"
    "                             variable VARNO_BATCH_PROGRAM names the one to run\n"
    "\n"
    "Options:\n"
    "  --console                  a console program: PRINT writes to standard output,\n"
    "                             INPUT reads standard input, no window is opened\n"
    "  -o OUT                     the executable that build writes\n"
    "  --help                     this text\n"
    "  --version                  the version\n"
    "\n"
    "Exit codes: 0 done (run: the program's own exit code), 2 errors in the program or\n"
    "the command line, 3 a fault of the translator (its C++ did not compile).\n";

// Reads the whole file as bytes; false when it cannot be opened or when reading stops on an error
// other than reaching the end.
bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return static_cast<bool>(in) || in.eof();
}

// Replaces the file's contents; the stream is checked after close, so a failure to write out the
// last buffered bytes also answers false.
bool write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

bool file_exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A file's identity for the cache key: size and modification time.
std::string file_stamp(const std::string& path) {
    struct stat st;
    // A missing file still gives a stamp, so the key can always be computed; the nanoseconds make
    // an edit within the same second change the key too.
    if (stat(path.c_str(), &st) != 0) return path + ":missing";
    return path + ":" + std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
           std::to_string(st.st_mtim.tv_nsec);
}

std::string self_path() {
    std::string path(4096, '\0');
    // readlink adds no terminating zero, so the string is cut to the n bytes it wrote; on failure
    // the bare name is used, and folder_of turns it into ".".
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n <= 0) return "varno";
    path.resize(static_cast<size_t>(n));
    return path;
}

// The folder part of a path: "src/a.bas" gives "src", "a.bas" gives ".", and "/a.bas" gives "/".
std::string folder_of(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string absolute(const std::string& path) {
    // A relative path is joined to the current folder without removing "." or ".." parts; if the
    // current folder cannot be read, the path comes back unchanged.
    if (!path.empty() && path[0] == '/') return path;
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer)) return path;
    return std::string(buffer) + "/" + path;
}

// Creates each prefix of the path in turn: for "/c/v/k" it makes "/c", then "/c/v", then "/c/v/k".
// The empty prefix before a leading slash is skipped, and folders that already exist are accepted.
bool make_folders(const std::string& path) {
    std::string partial;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/') {
            if (!partial.empty() && mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
        }
        if (i < path.size()) partial.push_back(path[i]);
    }
    return true;
}

// What the compiler needs to build a program on the runtime, read from the runtime's
// configuration file: lines of KEY=VALUE.
struct RuntimeConfig {
    // The file actually read, which is the first candidate that could be opened.
    std::string path;
    std::string compiler = "c++";
    // A compile line replaces the whole list, and so does a link line for link_flags, so the last
    // such line wins; include and archive lines each add one entry.
    std::vector<std::string> compile_flags;
    std::vector<std::string> include_folders;
    // Passed to the compiler after the C++ file, so the linker meets them after the references
    // they must resolve.
    std::vector<std::string> archives;
    std::vector<std::string> link_flags;
    std::string text;  // the whole file, for the cache key
};

// Splits on whitespace only; quotes have no meaning, so a single flag cannot contain a space.
std::vector<std::string> split_words(const std::string& s) {
    std::vector<std::string> words;
    std::istringstream in(s);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The configuration: $VARNO_RUNTIME_CONFIG, else beside the varno executable (a build
// tree), else in ../lib/varno/ from it (an installation).
bool load_config(RuntimeConfig& config, std::string& error) {
    // The order of the candidates is their priority: the first readable one is used, and the rest
    // are never looked at.
    std::vector<std::string> candidates;
    if (const char* env = std::getenv("VARNO_RUNTIME_CONFIG")) candidates.push_back(env);
    std::string here = folder_of(self_path());
    candidates.push_back(here + "/varno-runtime.conf");
    candidates.push_back(here + "/../lib/varno/varno-runtime.conf");
    for (const std::string& c : candidates) {
        std::string text;
        if (!read_file(c, text)) continue;
        config.path = c;
        config.text = text;
        // Paths in the file may be relative to the file's own folder (an installation).
        std::string base = folder_of(c);
        // For example, "rt/include" in /opt/lib/varno/varno-runtime.conf becomes
        // /opt/lib/varno/rt/include.
        auto resolve = [&](const std::string& p) { return p.empty() || p[0] == '/' ? p : base + "/" + p; };
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            size_t eq = line.find('=');
            // The key is everything before the first '=', taken as it stands, so a space before
            // the '=' makes the line unrecognised; comments, lines without '=' and unknown keys
            // are all ignored.
            if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
            std::string key = line.substr(0, eq), value = line.substr(eq + 1);
            if (key == "compiler") config.compiler = value;
            else if (key == "compile") config.compile_flags = split_words(value);
            else if (key == "include") config.include_folders.push_back(resolve(value));
            else if (key == "archive") config.archives.push_back(resolve(value));
            else if (key == "link") config.link_flags = split_words(value);
        }
        return true;
    }
    error = "cannot find the runtime's configuration (varno-runtime.conf) beside " + self_path() +
            " or in its ../lib/varno/";
    return false;
}

// Runs a program and waits for it; its exit code, or 128 + signal.
int run_and_wait(const std::vector<std::string>& args, const std::string& output_file) {
    // argv points into the strings of args, which outlive the spawn; the const_cast only matches
    // the type posix_spawnp takes.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output_file.empty()) {
        // With an output file, the child's standard output is opened on it and standard error is
        // made a copy of that descriptor, so both streams land in the one file.
        posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid;
    // posix_spawnp searches PATH for a name without a slash, so a bare "c++" works; a program that
    // cannot be started gives -1.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int status = 0;
    // waitpid is retried when a signal interrupts it, so the status examined is the child's real
    // one.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // For example, a child killed by signal 9 gives 137, following the shell's convention.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

struct Options {
    std::string command;
    std::string file;
    std::string output;
    std::string batch_output;
    std::vector<std::string> batch_files;
    std::vector<std::string> program_args;
    bool console = false;
};

// Every command-line error is reported here and ends with exit code 2.
int usage_error(const std::string& message) {
    std::fprintf(stderr, "varno: %s\nTry 'varno --help'.\n", message.c_str());
    return 2;
}

bool load_source(const std::string& path, SourceFile& file) {
    std::string text;
    if (!read_file(path, text)) {
        // A failed ifstream need not set errno, so a zero errno is reported as a missing file.
        std::fprintf(stderr, "varno: cannot read %s: %s\n", path.c_str(), std::strerror(errno ? errno : ENOENT));
        return false;
    }
    file = make_source(path, std::move(text));
    return true;
}

// Translates; on errors prints them and answers false.
bool translate_file(const SourceFile& file, bool console, std::string& cpp) {
    EmitOptions options;
    options.console = console;
    Translation t = translate_source(file, options);
    if (!t.ok) {
        std::fputs(t.diagnostics.c_str(), stderr);
        // The diagnostics come first, then a count such as "1 error" or "3 errors".
        std::fprintf(stderr, "%d error%s\n", t.error_count, t.error_count == 1 ? "" : "s");
        return false;
    }
    cpp = std::move(t.cpp);
    return true;
}

// Compiles generated C++ into an executable; 0, or 3 after telling the user that the
// translator made C++ the compiler refused (the C++ and the compiler's messages stay).
int compile(const RuntimeConfig& config, const std::string& cpp_path, const std::string& executable,
            const std::string& source_name) {
    // The command is built in this order: compiler, compile flags, -I for each include folder, -o
    // and the executable, the C++ file, archives, link flags.
    std::vector<std::string> args{config.compiler};
    for (const std::string& f : config.compile_flags) args.push_back(f);
    for (const std::string& i : config.include_folders) args.push_back("-I" + i);
    args.push_back("-o");
    args.push_back(executable);
    args.push_back(cpp_path);
    for (const std::string& a : config.archives) args.push_back(a);
    for (const std::string& l : config.link_flags) args.push_back(l);
    // The compiler's messages go to a log beside the C++ file, removed only on success; any
    // nonzero result, including -1 when the compiler cannot be started, is reported with code 3.
    std::string log = cpp_path + ".log";
    int rc = run_and_wait(args, log);
    if (rc == 0) {
        unlink(log.c_str());
        return 0;
    }
    std::fprintf(stderr,
                 "varno: internal error: the C++ made from %s did not compile (a fault of the translator, "
                 "not of your program).\nvarno: the C++ is kept in %s and the compiler's messages in %s\n",
                 source_name.c_str(), cpp_path.c_str(), log.c_str());
    return 3;
}

std::string cache_root() {
    // An empty XDG_CACHE_HOME or HOME counts as unset.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return std::string(xdg) + "/varno";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.cache/varno";
    return "/tmp/varno-cache";
}

// Always 16 lowercase, zero-padded digits, so two of them give a fixed 32-character folder name.
std::string hex64(uint64_t v) {
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(v));
    return buffer;
}

// The cache key of a program: its source, the translator, the runtime and the flags.
std::string cache_key(const std::string& source, const RuntimeConfig& config, bool console) {
    // Everything that can change the compiled result goes in: the version, the stamp of the
    // translator's own executable, the configuration text, the console flag and the stamp of each
    // archive.
    std::string identity = std::string(VARNO_VERSION) + "\n" + file_stamp(self_path()) + "\n" + config.text + "\n" +
                           (console ? "console" : "window") + "\n";
    for (const std::string& a : config.archives) identity += file_stamp(a) + "\n";
    // Two hashes over the same strings, in opposite orders and from different seeds, form a
    // 128-bit key, so a false cache hit needs both to collide.
    uint64_t a = fnv1a(source, fnv1a(identity));
    uint64_t b = fnv1a(identity, fnv1a(source, 0x9E3779B97F4A7C15ull));
    return hex64(a) + hex64(b);
}

int command_translate(const Options& o) {
    // In batch mode every file must load before any is translated, and the first unreadable one
    // ends the command with 2; batch failures print the diagnostics without an error count.
    if (!o.batch_output.empty()) {
        std::vector<SourceFile> files;
        for (const std::string& path : o.batch_files) {
            SourceFile f;
            if (!load_source(path, f)) return 2;
            files.push_back(std::move(f));
        }
        Translation t = translate_batch(files, o.console);
        if (!t.ok) {
            std::fputs(t.diagnostics.c_str(), stderr);
            return 2;
        }
        if (!write_file(o.batch_output, t.cpp)) {
            std::fprintf(stderr, "varno: cannot write %s\n", o.batch_output.c_str());
            return 2;
        }
        return 0;
    }
    SourceFile file;
    if (!load_source(o.file, file)) return 2;
    std::string cpp;
    if (!translate_file(file, o.console, cpp)) return 2;
    if (!o.output.empty()) {
        if (write_file(o.output, cpp)) return 0;
        std::fprintf(stderr, "varno: cannot write %s\n", o.output.c_str());
        return 2;
    }
    // Without -o the C++ goes to standard output, and a failure to flush it is an error too.
    std::fwrite(cpp.data(), 1, cpp.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 2;
}

// Makes (or finds) the program's executable in the cache; its path, or "" with the
// exit code in `code`.
std::string cached_executable(const Options& o, const RuntimeConfig& config, int& code) {
    SourceFile file;
    if (!load_source(o.file, file)) {
        code = 2;
        return "";
    }
    // Each key has its own folder, so a changed source or runtime leads to a new folder, and the
    // executable in an old one is simply no longer found.
    std::string folder = cache_root() + "/" + cache_key(file.text, config, o.console);
    std::string executable = folder + "/" + entry_name_of(o.file);
    // A cache hit needs only the executable to exist, and then translation is skipped. The
    // executable is only ever placed by the rename below, so no half-written file stands at this
    // path.
    if (file_exists(executable)) return executable;
    std::string cpp;
    if (!translate_file(file, o.console, cpp)) {
        code = 2;
        return "";
    }
    if (!make_folders(folder)) {
        std::fprintf(stderr, "varno: cannot make the cache folder %s\n", folder.c_str());
        code = 2;
        return "";
    }
    std::string cpp_path = folder + "/" + entry_name_of(o.file) + ".cpp";
    // The process id keeps concurrent builds of the same program from writing the same temporary
    // executable.
    std::string partial = executable + ".partial." + std::to_string(getpid());
    if (!write_file(cpp_path, cpp)) {
        std::fprintf(stderr, "varno: cannot write %s\n", cpp_path.c_str());
        code = 2;
        return "";
    }
    // On failure compile returns 3 and has left the C++ and its log in the folder for inspection.
    code = compile(config, cpp_path, partial, o.file);
    if (code != 0) return "";
    // Whole or not at all: another varno may be building the same program.
    if (rename(partial.c_str(), executable.c_str()) != 0) {
        std::fprintf(stderr, "varno: cannot place %s\n", executable.c_str());
        code = 2;
        return "";
    }
    return executable;
}

// The program's executable, from the cache or built now; "" with the exit code in `code`.
std::string built_program(const Options& o, int& code) {
    RuntimeConfig config;
    std::string error;
    if (!load_config(config, error)) {
        std::fprintf(stderr, "varno: %s\n", error.c_str());
        code = 2;
        return "";
    }
    return cached_executable(o, config, code);
}

int command_run(const Options& o) {
    int code = 0;
    std::string executable = built_program(o, code);
    if (executable.empty()) return code;
    // The program works in its source's folder, as a program built beside it would.
    setenv("VARNO_PROGRAM_FOLDER", folder_of(absolute(o.file)).c_str(), 1);
    std::vector<char*> argv;
    // argv[0] is the absolute source path, not the cached executable's path, so the program sees
    // the name of its source.
    std::string program = absolute(o.file);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : o.program_args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // On success execv never returns: varno's process becomes the program, so the program's exit
    // code is the exit code of varno run.
    execv(executable.c_str(), argv.data());
    std::fprintf(stderr, "varno: cannot start %s: %s\n", executable.c_str(), std::strerror(errno));
    return 2;
}

int command_build(const Options& o) {
    int code = 0;
    std::string executable = built_program(o, code);
    if (executable.empty()) return code;
    std::string output = o.output;
    // Without -o the output is the source path minus its extension, so "game.bas" gives "game";
    // "v1.d/game" keeps its name because its dot comes before the last slash, and it then gets
    // ".out" so as not to overwrite the source.
    if (output.empty()) {
        output = o.file;
        size_t dot = output.rfind('.');
        size_t slash = output.find_last_of('/');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) output.resize(dot);
        if (output == o.file) output += ".out";
    }
    std::string text;
    // The executable is copied through a ".partial" file that is made executable before the
    // rename, so the output path never holds a half-written or non-executable file.
    if (!read_file(executable, text) || !write_file(output + ".partial", text) ||
        chmod((output + ".partial").c_str(), 0755) != 0 || rename((output + ".partial").c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "varno: cannot write %s\n", output.c_str());
        return 2;
    }
    return 0;
}

}  // namespace

int varno_main(int argc, char** argv) {
    Options o;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage_error("no command given");
    size_t i = 0;
    // --help, -h and --version are recognised only as the first argument; later, --help still
    // works but -h is an unknown option.
    if (args[0] == "--help" || args[0] == "-h") {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (args[0] == "--version") {
        std::printf("varno %s\n", VARNO_VERSION);
        return 0;
    }
    o.command = args[i++];
    if (o.command != "run" && o.command != "build" && o.command != "translate") {
        return usage_error("unknown command '" + o.command + "'");
    }
    for (; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Everything after the program's file belongs to the program (run).
        if (!o.file.empty() && o.command == "run") {
            // This includes options such as --console, which then reach the program instead of
            // varno.
            o.program_args.push_back(a);
            continue;
        }
        if (a == "--console") {
            o.console = true;
        } else if (a == "-o" && (o.command == "build" || o.command == "translate")) {
            if (++i == args.size()) return usage_error("-o needs a file name");
            o.output = args[i];
        } else if (a == "--batch" && o.command == "translate") {
            if (++i == args.size()) return usage_error("--batch needs an output file");
            o.batch_output = args[i];
        } else if (a == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return usage_error("unknown option '" + a + "'");
        } else if (!o.batch_output.empty()) {
            o.batch_files.push_back(a);
        } else if (o.file.empty()) {
            o.file = a;
        } else {
            return usage_error("more than one program file given");
        }
    }
    // Batch mode is tested before the single-file check, so --batch needs no plain file argument.
    if (!o.batch_output.empty()) {
        if (o.batch_files.empty()) return usage_error("--batch needs program files");
        return command_translate(o);
    }
    if (o.file.empty()) return usage_error("no program file given");
    if (o.command == "translate") return command_translate(o);
    if (o.command == "build") return command_build(o);
    // Only run is left here, since any other command was rejected above.
    return command_run(o);
}
