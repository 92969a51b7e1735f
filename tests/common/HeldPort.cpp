#include "tests/common/HeldPort.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {
// In the forked child of a threaded test program: system calls only, then _exit.
[[noreturn]] void Hold(const char* path, int held, int release)
{
    int fd = -1;
    for (int tries = 0; tries < 20000 && fd < 0; ++tries) {
        fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) ::usleep(1000);
    }
    if (fd < 0 || ::ioctl(fd, TIOCEXCL) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::_exit(1);
    char byte = 'h';
    if (::write(held, &byte, 1) != 1) ::_exit(1);
    while (::read(release, &byte, 1) < 0 && errno == EINTR) {}
    ::ioctl(fd, TIOCNXCL);   // the exclusive flag outlives this handle while the simulator keeps one
    ::close(fd);
    ::_exit(0);
}
}   // namespace

THeldPort::THeldPort(const std::string& path)
{
    int held[2], release[2];
    if (::pipe2(held, O_CLOEXEC) != 0) return;
    if (::pipe2(release, O_CLOEXEC) != 0) {
        ::close(held[0]);
        ::close(held[1]);
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(held[0]);
        ::close(release[1]);
        Hold(path.c_str(), held[1], release[0]);
    }
    ::close(held[1]);
    ::close(release[0]);
    held_ = held[0];
    release_ = release[1];
}

THeldPort::~THeldPort()
{
    LetGo();
    if (held_ >= 0) ::close(held_);
}

bool THeldPort::WaitHeld(int ms)
{
    if (held_ < 0) return false;
    if (holding_) return true;
    pollfd p{held_, POLLIN, 0};
    char byte = 0;
    holding_ = ::poll(&p, 1, ms) == 1 && ::read(held_, &byte, 1) == 1;
    return holding_;
}

void THeldPort::LetGo()
{
    if (release_ >= 0) {
        ::close(release_);
        release_ = -1;
    }
    if (pid_ > 0) {
        // Still waiting for a port that never came: it has nothing to let go of.
        if (!WaitHeld(0)) ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}
