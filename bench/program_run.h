#pragma once
// Running a program to its end for the measurements that compare whole programs: its
// standard output captured, its processor time (user and system, of the process and the
// children it waited for) taken from the kernel.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

struct ProgramRun {
    double seconds = -1;  // processor time; -1 when the program failed or ran too long
    double wall = 0;      // seconds from start to end
    std::string output;   // standard output
};

// Runs the command (argv[0] is a path) with standard input from /dev/null and standard
// error discarded; killed after `limit_seconds`.
inline ProgramRun run_program(const std::vector<std::string>& args, int limit_seconds = 600) {
    ProgramRun r;
    char out_path[] = "/tmp/varno-measure-XXXXXX";
    int fd = mkstemp(out_path);
    if (fd < 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> text = args;
    std::vector<char*> argv;
    for (std::string& a : text) argv.push_back(a.data());
    argv.push_back(nullptr);
    auto begin = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        // The wait blocks; a watchdog kills a program that runs too long. Waking every
        // few hundred microseconds to poll instead took processor time from the program
        // measured, which on a virtual machine made a 4 ms start read as 7 ms.
        std::mutex m;
        std::condition_variable ended;
        bool done = false, killed = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> lock(m);
            if (!ended.wait_for(lock, std::chrono::seconds(limit_seconds), [&] { return done; })) {
                kill(pid, SIGKILL);
                killed = true;
            }
        });
        wait4(pid, &status, 0, &usage);
        {
            std::lock_guard<std::mutex> lock(m);
            done = true;
        }
        ended.notify_one();
        watchdog.join();
        r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        if (!killed && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            r.seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    std::ifstream in(out_path, std::ios::binary);
    std::ostringstream captured;
    captured << in.rdbuf();
    r.output = captured.str();
    unlink(out_path);
    return r;
}

inline double median_of(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
