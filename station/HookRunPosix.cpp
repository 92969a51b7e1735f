#include "station/HookRun.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
// How often a run looks at its process and the cut-off while its pipes are quiet.
constexpr int LookMs = 10;

class TPipe {
public:
    TPipe()
    {
        // Close-on-exec both ends: a hook started meanwhile by another board must not hold this one's.
        if (pipe2(ends_, O_CLOEXEC) != 0) ends_[0] = ends_[1] = -1;
    }
    ~TPipe()
    {
        CloseRead();
        CloseWrite();
    }
    TPipe(const TPipe&) = delete;
    TPipe& operator=(const TPipe&) = delete;
    bool Ok() const { return ends_[0] >= 0; }
    int Read() const { return ends_[0]; }
    int Write() const { return ends_[1]; }
    void CloseRead() { CloseEnd(0); }
    void CloseWrite() { CloseEnd(1); }

private:
    void CloseEnd(int end)
    {
        if (ends_[end] >= 0) close(ends_[end]);
        ends_[end] = -1;
    }
    int ends_[2];
};

// A write into the stdin of a hook that has gone raises SIGPIPE, which would end the program unless
// it ignores it: blocked on this thread while the hook runs, and one raised meanwhile taken back.
class TPipeSignalBlocked {
public:
    TPipeSignalBlocked()
    {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
    }
    ~TPipeSignalBlocked()
    {
        sigset_t pending;
        sigpending(&pending);
        const timespec now{0, 0};
        if (!sigismember(&before_, SIGPIPE) && sigismember(&pending, SIGPIPE)) sigtimedwait(&pipe_, nullptr, &now);
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    TPipeSignalBlocked(const TPipeSignalBlocked&) = delete;
    TPipeSignalBlocked& operator=(const TPipeSignalBlocked&) = delete;

private:
    sigset_t pipe_;
    sigset_t before_;
};

void NonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// The hook starts as a fresh program would: its own process group, no signal blocked, and the
// signals this program ignores (a closed pipe, a file too large) back to their defaults.
int Spawn(const std::vector<std::string>& program, const std::string& folder, const TPipe& in, const TPipe& out,
          pid_t& pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.Read(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.Write(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.Write(), STDERR_FILENO);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&attributes, 0);
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    for (int signal : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    std::vector<char*> argv;
    for (const std::string& arg : program) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int error = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}

void KeepTail(std::string& output, const char* bytes, size_t count)
{
    output.append(bytes, count);
    if (output.size() > HookOutputKept) output.erase(0, output.size() - HookOutputKept);
}

// Feeds what the pipe takes now; closes it when all is in or the hook will take no more.
void Feed(TPipe& in, const std::string& input, size_t& fed)
{
    while (fed < input.size()) {
        ssize_t n = write(in.Write(), input.data() + fed, input.size() - fed);
        if (n > 0) {
            fed += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        break;   // it closed its stdin: no fault of its own
    }
    in.CloseWrite();
}

// Reads what the pipe holds now; closes it at its end.
void Drain(TPipe& out, std::string& output)
{
    char buffer[4096];
    for (;;) {
        ssize_t n = read(out.Read(), buffer, sizeof buffer);
        if (n > 0) {
            KeepTail(output, buffer, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        out.CloseRead();
        return;
    }
}
}   // namespace

THookRun RunHook(const std::string& command, const std::string& folder, const std::string& input, double limitSeconds,
                 const THookCutOff& cutOff)
{
    return RunProgram({"/bin/sh", "-c", command}, folder, input, limitSeconds, cutOff);
}

THookRun RunProgram(const std::vector<std::string>& program, const std::string& folder, const std::string& input,
                    double limitSeconds, const THookCutOff& cutOff)
{
    THookRun run;
    const int64_t deadline = HookClockMs() + static_cast<int64_t>(limitSeconds * 1000);
    TPipe in, out;
    pid_t pid = -1;
    int error = in.Ok() && out.Ok() ? Spawn(program, folder, in, out, pid) : errno;
    in.CloseRead();
    out.CloseWrite();
    if (error != 0) {
        run.Error = std::strerror(error);
        return run;
    }
    run.Started = true;
    TPipeSignalBlocked quietPipe;
    NonBlocking(in.Write());
    NonBlocking(out.Read());
    size_t fed = 0;
    int status = 0;
    int64_t endedAt = -1;
    for (;;) {
        int64_t now = HookClockMs();
        if (endedAt < 0 && waitpid(pid, &status, WNOHANG) == pid) endedAt = now;
        if (endedAt >= 0 && (out.Read() < 0 || now >= endedAt + HookDrainMs)) break;
        int64_t cut = cutOff.load();
        if (endedAt < 0 && (now >= deadline || (cut > 0 && now >= cut))) {
            kill(-pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            (now >= deadline ? run.TimedOut : run.CutShort) = true;
            return run;
        }
        pollfd fds[2] = {{in.Write(), POLLOUT, 0}, {out.Read(), POLLIN, 0}};
        poll(fds, 2, LookMs);
        if (in.Write() >= 0 && fds[0].revents) Feed(in, input, fed);
        if (out.Read() >= 0 && fds[1].revents) Drain(out, run.Output);
    }
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
