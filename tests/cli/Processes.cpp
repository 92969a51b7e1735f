/*
 * Starts the real executables for end-to-end tests and collects what they print. Spawn forks a
 * child with stdout, and stderr when asked, on pipes and stdin on /dev/null. RunProcess reads both
 * pipes with poll until each reaches end of file or the time limit passes, and can send a signal
 * once given text has appeared. RunOnTerminal does the same over a pseudo-terminal and types a
 * reply instead of signalling. BackgroundProcess keeps a spawned child running and reads its
 * stdout one line at a time until Stop, which, like the two runners, reaps the child with waitpid.
 */
#include "tests/cli/Processes.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {
// The environment with `extra` (NAME=VALUE) added, replacing a variable of the same name.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& extra)
{
    std::vector<std::string> env;
    // The name is cut to include its '=', so that an entry "PATH=/bin" gives "PATH=": an extra
    // "PATH=/x" replaces it, while an extra "PATHEXT=..." does not.
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& x : extra) replaced = replaced || x.compare(0, name.size(), name) == 0;
        if (!replaced) env.push_back(entry);
    }
    // The extras go after the kept entries, each one once, whether or not it replaced anything.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers point into the strings themselves, so `strings` must outlive them and must not be
// resized. The trailing nullptr ends the array as execve requires for argv and envp.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Forks `argv` with stdout on a pipe, and stderr on another when `err` is given; returns the pid
// and the pipes' read ends. Everything the child needs is made before the fork: tests fork from
// several threads, and a child of a threaded process must not allocate.
int Spawn(std::vector<std::string> argv, const std::vector<std::string>& extraEnv, int& out, int* err = nullptr)
{
    // Environment, argument strings and their pointer arrays are all built here, in the parent, so
    // the child only has to call dup2, open, execve and _exit.
    std::vector<std::string> env = EnvironmentWith(extraEnv);
    std::vector<char*> args = Pointers(argv), envp = Pointers(env);
    int fds[2], errFds[2] = {-1, -1};
    // O_CLOEXEC keeps these pipe ends from leaking into this program after exec, or into children
    // that other threads fork meanwhile. The copies that dup2 makes on 1 and 2 do not carry the
    // flag, so the child's stdout and stderr stay open across execve.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    if (err && pipe2(errFds, O_CLOEXEC) != 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    int pid = fork();
    if (pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        if (err) dup2(errFds[1], STDERR_FILENO);
        int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
        dup2(null, STDIN_FILENO);
        execve(args[0], args.data(), envp.data());
        // Reached only when execve failed; 127 is the status a shell uses for a command it cannot
        // run.
        _exit(127);
    }
    // The parent drops its write ends, so read returns end of file once the child and anything
    // else holding those ends has closed them.
    close(fds[1]);
    if (err) close(errFds[1]);
    // When fork fails the read ends are closed as well, and -1 is returned; callers go by the pid
    // and never use the descriptors.
    if (pid < 0) {
        close(fds[0]);
        if (err) close(errFds[0]);
    }
    out = fds[0];
    if (err) *err = errFds[0];
    return pid;
}

// Blocks until the child ends. A child ended by a signal, such as the SIGKILL sent on a timeout,
// gives -1 rather than an exit code.
int ExitStatus(int pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
}   // namespace

RunResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     std::chrono::milliseconds limit)
{
    // An empty SignalAt text means no signal is ever sent.
    return RunProcess(argv, env, limit, {});
}

RunResult RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                     std::chrono::milliseconds limit, const SignalAt& signalAt)
{
    using Steady = std::chrono::steady_clock;
    RunResult result;
    const Steady::time_point start = Steady::now();
    int out = -1, err = -1;
    int pid = Spawn(argv, env, out, &err);
    if (pid < 0) return result;
    // With no text to wait for, the run counts as already signalled, so kill is never reached
    // below.
    bool signalled = signalAt.Text.empty();
    pollfd p[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* sinks[2] = {&result.Out, &result.Err};
    char buf[4096];
    // Reading goes on until both pipes have reached end of file, not merely until the child has
    // exited.
    while (p[0].fd >= 0 || p[1].fd >= 0) {
        int wait = -1;
        // A zero limit leaves poll's timeout at -1, which waits without end. Otherwise the wait is
        // the time left: with a 60 s limit and 59.9 s gone, poll waits 100 ms.
        if (limit > limit.zero()) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + limit - Steady::now());
            if (left <= left.zero()) {
                result.TimedOut = true;
                // Killed outright and the loop is left. The pipes are closed after the loop and
                // waitpid then reaps the child, so Status comes out as -1 with TimedOut set.
                kill(pid, SIGKILL);
                break;
            }
            wait = static_cast<int>(left.count());
        }
        // A poll timeout or an interrupted poll goes back to the top, where the deadline is
        // checked again.
        if (poll(p, 2, wait) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || p[i].revents == 0) continue;
            ssize_t n = read(p[i].fd, buf, sizeof buf);
            // End of file or a read error: the pipe is closed, and its negative fd makes poll
            // ignore that slot from now on.
            if (n <= 0) {
                close(p[i].fd);
                p[i].fd = -1;   // poll skips it
                continue;
            }
            sinks[i]->append(buf, static_cast<size_t>(n));
        }
        // The text is searched for in everything gathered so far, so it is still found when it
        // arrives split across two reads. The signal goes out at most once.
        if (!signalled && (result.Out.find(signalAt.Text) != std::string::npos ||
                           result.Err.find(signalAt.Text) != std::string::npos)) {
            kill(pid, signalAt.Signal);
            signalled = true;
        }
    }
    for (pollfd& f : p)
        if (f.fd >= 0) close(f.fd);
    result.Status = ExitStatus(pid);
    result.Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start);
    return result;
}

RunResult RunOnTerminal(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                        std::chrono::milliseconds limit, const TypeAt& typeAt)
{
    using Steady = std::chrono::steady_clock;
    RunResult result;
    const Steady::time_point start = Steady::now();
    std::vector<std::string> env = EnvironmentWith(extraEnv), args = argv;
    std::vector<char*> argp = Pointers(args), envp = Pointers(env);
    int terminal = -1;
    // forkpty gives the child the pseudo-terminal as its controlling terminal, with stdin, stdout
    // and stderr all on it, so Out holds both streams merged in the order they were written.
    int pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    if (pid < 0) return result;
    // With no text to wait for, nothing is ever typed.
    bool typed = typeAt.Text.empty();
    char buf[4096];
    for (;;) {
        // Unlike RunProcess, this runner requires a limit: with a zero limit the time left is
        // already used up and the child is killed at once.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(start + limit - Steady::now());
        if (left <= left.zero()) {
            result.TimedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        pollfd p{terminal, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
        ssize_t n = read(terminal, buf, sizeof buf);
        // Here a failed or empty read is the only way the loop ends short of the limit; both
        // streams share this one descriptor.
        if (n <= 0) break;   // EIO once the program has ended and closed the terminal
        result.Out.append(buf, static_cast<size_t>(n));
        // The reply is typed once. A short write leaves `typed` false, so it is tried again when
        // more output arrives and still contains the text.
        if (!typed && result.Out.find(typeAt.Text) != std::string::npos) {
            typed = write(terminal, typeAt.Typed.data(), typeAt.Typed.size()) ==
                    static_cast<ssize_t>(typeAt.Typed.size());
        }
    }
    close(terminal);
    result.Status = ExitStatus(pid);
    result.Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start);
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv)
{
    // The constructor blocks until the child has printed its first line, or has closed stdout.
    pid_ = Spawn(argv, {}, out_);
    firstLine_ = NextLine();
}

std::string BackgroundProcess::NextLine()
{
    // Bytes are read one at a time, so nothing after the newline is taken from the pipe; it is
    // left for the next call. At end of file, what has been gathered so far is returned, which is
    // empty when nothing was pending.
    std::string line;
    char c;
    while (pid_ > 0 && read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

BackgroundProcess::~BackgroundProcess() { Stop(); }

void BackgroundProcess::Signal(int signal) const
{
    if (pid_ > 0) kill(pid_, signal);
}

int BackgroundProcess::Stop()
{
    if (pid_ <= 0) return -1;
    // SIGTERM is sent and the child is then waited for. Resetting pid_ makes a second Stop,
    // including the one the destructor runs, return -1 without touching the process.
    kill(pid_, SIGTERM);
    int status = ExitStatus(pid_);
    close(out_);
    pid_ = -1;
    return status;
}
