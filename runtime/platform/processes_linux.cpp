// Processes on Linux: posix_spawn, so that nothing runs between fork and exec in a
// process with other threads, and waitpid without waiting.

#include "runtime/platform/processes.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

extern char** environ;

int64_t platform_process_start(const std::vector<std::string>& argv, int& error) {
    error = 0;
    if (argv.empty() || argv[0].empty()) {
        error = ENOENT;
        return -1;
    }
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The runtime's own signal handlers and masks are not the new program's business.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    int result = posix_spawnp(&pid, args[0], nullptr, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        error = result;
        return -1;
    }
    return pid;
}

int platform_process_ended(int64_t process, int& exit_code) {
    int status = 0;
    pid_t pid;
    do pid = waitpid(static_cast<pid_t>(process), &status, WNOHANG);
    while (pid < 0 && errno == EINTR);
    if (pid < 0) return -1;
    if (pid == 0) return 0;
    exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
    return 1;
}

std::string platform_command_shell() { return "/bin/sh"; }

std::string platform_user_shell() {
    const char* shell = std::getenv("SHELL");
    return shell && *shell ? shell : platform_command_shell();
}
