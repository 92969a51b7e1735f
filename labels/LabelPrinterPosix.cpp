/*
 * Sends a label either as a raw byte stream over TCP to the printer's host and port, or through
 * the lp program to a CUPS queue, chosen by the printer's Cups flag. The raw path resolves the
 * address and tries each result in turn until one takes the whole label. Every connection wait and
 * every send across all attempts shares one deadline, computed once from LabelSendSeconds. The
 * queue path feeds the label to lp under the same limit and turns its exit into a problem. On this
 * platform label printing is reported as available.
 */
#include "labels/LabelPrinter.h"

#include "station/HookRun.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Wraps an errno value as a problem whose reason is the system's text for that value.
TProblem SystemSays(int error) { return TProblem(TProblemKind::Other, std::strerror(error)); }

// Owns one socket descriptor and closes it when the scope ends, so each early return in SendTo
// releases it. A negative descriptor from a failed socket() is not closed.
class TSocket {
public:
    explicit TSocket(int fd) : fd_(fd) {}
    ~TSocket()
    {
        if (fd_ >= 0) close(fd_);
    }
    int Fd() const { return fd_; }

private:
    int fd_;
};

// Waits until `fd` may be written or the deadline passes; false at the deadline.
bool Writable(int fd, int64_t deadline)
{
    for (;;) {
        // The time left is recomputed on each pass, so an EINTR or a zero poll result loops back
        // with less time. For example, with the deadline at 10000 ms and the clock at 9990, poll
        // waits at most 10 ms.
        int64_t left = deadline - HookClockMs();
        if (left <= 0) return false;
        pollfd look{fd, POLLOUT, 0};
        int n = poll(&look, 1, static_cast<int>(left));
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return true;   // the write says why
    }
}

// A non-blocking connect usually returns EINPROGRESS. Completion is learned by waiting for
// writability and then reading SO_ERROR, because a failed connect also makes the socket writable.
TMaybeProblem SendTo(const addrinfo& to, const std::string& label, int64_t deadline)
{
    TSocket socket(::socket(to.ai_family, to.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, to.ai_protocol));
    if (socket.Fd() < 0) return SystemSays(errno);
    if (connect(socket.Fd(), to.ai_addr, to.ai_addrlen) != 0 && errno != EINPROGRESS) return SystemSays(errno);
    if (!Writable(socket.Fd(), deadline)) return TProblem(TProblemKind::Other, "принтер не принял соединение вовремя");
    int error = 0;
    socklen_t size = sizeof error;
    getsockopt(socket.Fd(), SOL_SOCKET, SO_ERROR, &error, &size);
    if (error != 0) return SystemSays(error);
    // Partial sends advance `sent`. EAGAIN and EINTR go back to waiting on the same deadline.
    // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a SIGPIPE.
    for (size_t sent = 0; sent < label.size();) {
        if (!Writable(socket.Fd(), deadline))
            return TProblem(TProblemKind::Other, "принтер не принял этикетку вовремя");
        ssize_t n = send(socket.Fd(), label.data() + sent, label.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return SystemSays(errno);
        if (n > 0) sent += static_cast<size_t>(n);
    }
    // Half-closes the sending side so the printer sees the end of the data; the descriptor itself
    // closes with TSocket.
    shutdown(socket.Fd(), SHUT_WR);
    return std::nullopt;
}

TMaybeProblem SendRaw(const TPrinterAddress& printer, const std::string& label)
{
    // One deadline for every address tried: 10 seconds becomes now plus 10000 ms.
    const int64_t deadline = HookClockMs() + static_cast<int64_t>(LabelSendSeconds * 1000);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The hints leave the address family open, so both IPv4 and IPv6 results may come back. A
    // resolution failure is reported as Missing, with getaddrinfo's own text.
    if (int error = getaddrinfo(printer.Host.c_str(), std::to_string(printer.Port).c_str(), &hints, &found))
        return TProblem(TProblemKind::Missing, gai_strerror(error));
    // Holds the latest attempt's problem. The loop stops at the first success, so the result is
    // empty on success, or else the failure of the last address tried.
    TMaybeProblem last;
    for (addrinfo* to = found; to; to = to->ai_next) {
        last = SendTo(*to, label, deadline);
        if (!last) break;
    }
    freeaddrinfo(found);
    return last;
}

TMaybeProblem SendToQueue(const TPrinterAddress& printer, const std::string& label)
{
    static const THookCutOff noCutOff{0};
    // Runs lp on the entry's queue with -o raw, so CUPS passes the label through unfiltered. The
    // label goes in as lp's input, within LabelSendSeconds.
    THookRun run = RunProgram({"lp", "-d", printer.Queue, "-o", "raw"}, {}, label, LabelSendSeconds, noCutOff);
    if (run.Took()) return std::nullopt;
    if (!run.Started) return TProblem(TProblemKind::Missing, "lp не запущена: " + run.Error);
    if (run.TimedOut) return TProblem(TProblemKind::Other, "lp не уложилась во время");
    // On a failed exit, up to the last two lines of lp's output follow the exit code, when it
    // printed any.
    std::string said = LastLines(run.Output, 2);
    return TProblem(TProblemKind::Other,
                    "lp завершилась с кодом " + std::to_string(run.Status) + (said.empty() ? "" : ":\n" + said));
}
}   // namespace

bool LabelPrintingAvailable() { return true; }

TMaybeProblem SendLabel(const TPrinterAddress& printer, const std::string& label)
{
    return printer.Cups ? SendToQueue(printer, label) : SendRaw(printer, label);
}
