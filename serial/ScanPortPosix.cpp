/*
 * Reads a scanner's serial device through a non-blocking descriptor and poll. A self-pipe lets
 * Stop wake a waiting poll at once, and the Stopped flag then makes every later Read return false.
 * Open sets raw 8N1 termios; Close releases only the device, while the pipe lives until
 * destruction.
 */
#include "serial/ScanPort.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
speed_t SpeedOf(int32_t baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    // Any other rate maps to B0, which Open reports as unsupported.
    default: return B0;
    }
}
}   // namespace

struct TScanPort::TImpl {
    int Fd = -1;
    int Wake[2] = {-1, -1};
    std::atomic<bool> Stopped{false};
};

TScanPort::TScanPort() : impl_(std::make_unique<TImpl>())
{
    // Without the pipe both ends stay -1: Read then polls only the device, and Stop is seen only
    // when the current poll times out.
    if (pipe2(impl_->Wake, O_CLOEXEC | O_NONBLOCK) != 0) impl_->Wake[0] = impl_->Wake[1] = -1;
}

TScanPort::~TScanPort()
{
    Close();
    for (int fd : impl_->Wake)
        if (fd >= 0) ::close(fd);
}

TMaybeProblem TScanPort::Open(const std::string& path, int32_t baud)
{
    Close();
    speed_t speed = SpeedOf(baud);
    if (speed == B0) return TProblem(TProblemKind::Other, "скорость " + std::to_string(baud) + " не поддерживается");
    // O_NOCTTY keeps the tty from becoming the controlling terminal; O_NONBLOCK keeps reads made
    // after poll from blocking.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        TProblemKind kind = errno == ENOENT ? TProblemKind::Missing
                            : errno == EACCES ? TProblemKind::NoPermission
                                              : TProblemKind::Other;
        return TProblem(kind, std::strerror(errno));
    }
    termios tio{};
    // When the settings cannot be read, the port is kept with whatever settings it had.
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        tio.c_cflag |= CLOCAL | CREAD;
        tio.c_cflag &= ~(CSTOPB | CRTSCTS);
        cfsetispeed(&tio, speed);
        cfsetospeed(&tio, speed);
        tcsetattr(fd, TCSANOW, &tio);
    }
    impl_->Fd = fd;
    return std::nullopt;
}

bool TScanPort::Read(std::string& bytes, int32_t ms)
{
    if (impl_->Fd < 0 || impl_->Stopped) return false;
    pollfd fds[2] = {{impl_->Fd, POLLIN, 0}, {impl_->Wake[0], POLLIN, 0}};
    int ready = ::poll(fds, impl_->Wake[0] >= 0 ? 2 : 1, ms);
    if (impl_->Stopped) return false;
    // A timeout or an interrupted poll means the device is still there (true); any other poll
    // failure counts as gone.
    if (ready <= 0) return ready == 0 || errno == EINTR;
    if (fds[0].revents & POLLIN) {
        char buffer[256];
        ssize_t got = ::read(impl_->Fd, buffer, sizeof buffer);
        if (got > 0) {
            bytes.append(buffer, static_cast<size_t>(got));
            return true;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        return false;   // end of file or EIO: the adapter has gone
    }
    // No input but a hang-up or an error flag means the device has gone.
    return (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
}

void TScanPort::Stop()
{
    impl_->Stopped = true;
    if (impl_->Wake[1] < 0) return;
    ssize_t written = ::write(impl_->Wake[1], "x", 1);
    (void)written;   // a full pipe wakes the reader as well
}

void TScanPort::Close()
{
    if (impl_->Fd >= 0) ::close(impl_->Fd);
    impl_->Fd = -1;
}
