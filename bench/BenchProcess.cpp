/*
 * Starts benchmark children by fork and execv with stdin from /dev/null and stdout into a file, a
 * pipe or /dev/null; Run waits with wait4 to read the child's CPU time and peak memory.
 */
#include "BenchProcess.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

pid_t Spawn(const std::vector<std::string>& argv, const std::string& out)
{
    std::fflush(stdout);   // or the child would print what is still buffered here
    pid_t pid = fork();
    if (pid == 0) {
        FILE* f = std::freopen(out.c_str(), "w", stdout);
        (void)f;
        f = std::freopen("/dev/null", "r", stdin);
        (void)f;
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Only reached when execv failed; _exit skips flushing the stdio buffers copied from the
        // parent.
        _exit(127);
    }
    return pid;
}

Usage Run(const std::vector<std::string>& argv, const std::string& out)
{
    auto start = std::chrono::steady_clock::now();
    pid_t pid = Spawn(argv, out);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    Usage u;
    u.WallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    u.CpuSeconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                   static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    // ru_maxrss is in kilobytes on Linux, so 2048 gives 2.0 MB.
    u.PeakMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
    // A child ended by a signal reports -1.
    u.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return u;
}

pid_t StartChild(const std::vector<std::string>& argv, int* out, const std::vector<std::string>& env)
{
    int fds[2] = {-1, -1};
    if (out && pipe(fds) != 0) return -1;
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        if (out) dup2(fds[1], STDOUT_FILENO);
        else if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
        if (!std::freopen("/dev/null", "r", stdin)) _exit(127);
        // putenv keeps the pointer itself, which stays valid until execv in this child.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    if (out) {
        // The parent closes its copy of the write end, so the reader sees end of file once the
        // child's stdout closes.
        close(fds[1]);
        *out = fds[0];
    }
    return pid;
}
