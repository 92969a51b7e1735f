/*
 * Runs a loopback TCP server on a background thread that takes one connection at a time and keeps
 * everything it sent as one label. Labels reads that list under the mutex, polling until enough
 * labels have come or time runs out. The constructor starts the thread only when binding worked.
 * The destructor sets stop_, joins the thread, then closes the socket. ClosedPort gives a port
 * that refuses connections, and LabelSections gives station-file text that points a label printer
 * at a port.
 */
#include "tests/labels/LabelListener.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int Listen(int port, int& bound)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    // SO_REUSEADDR lets a later listener bind a port just closed, as happens with ClosedPort's
    // port.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    socklen_t size = sizeof address;
    // The port is read back because a request for 0 lets the system choose one.
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    bound = ntohs(address.sin_port);
    return fd;
}
}   // namespace

TLabelListener::TLabelListener(int port)
{
    listener_ = Listen(port, port_);
    if (listener_ >= 0) thread_ = std::thread([this] { Serve(); });
}

TLabelListener::~TLabelListener()
{
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
}

void TLabelListener::Serve()
{
    while (!stop_) {
        pollfd look{listener_, POLLIN, 0};
        // A 20 ms wait instead of a blocking accept lets the loop notice stop_ soon after the
        // destructor sets it.
        if (poll(&look, 1, 20) <= 0) continue;
        int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::string label;
        char bytes[4096];
        for (;;) {
            pollfd in{fd, POLLIN, 0};
            // A label ends when the peer closes (read returns 0) or when 5 s pass with nothing
            // more.
            if (poll(&in, 1, 5000) <= 0) break;
            ssize_t n = read(fd, bytes, sizeof bytes);
            if (n <= 0) break;
            label.append(bytes, static_cast<size_t>(n));
        }
        close(fd);
        std::lock_guard guard(lock_);
        labels_.push_back(label);
    }
}

std::vector<std::string> TLabelListener::Labels(size_t count, int ms) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        {
            std::lock_guard guard(lock_);
            // Returns early at the deadline, possibly with fewer labels than asked.
            if (labels_.size() >= count || std::chrono::steady_clock::now() >= deadline) return labels_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

int ClosedPort()
{
    int port = 0;
    // The system picks a free port, and the socket is closed at once, so nothing listens there
    // afterwards.
    int fd = Listen(0, port);
    close(fd);
    return port;
}

std::string LabelSections(int port)
{
    // FLASHER_SOURCE_DIR is a string-literal macro, so it joins the neighbouring literals at
    // compile time.
    return "[Record]\nLog=shift.jsonl\n[Label]\nTemplate=" FLASHER_SOURCE_DIR "/dist/labels/board-label.zpl\n"
           "Printer=tcp://127.0.0.1:" +
           std::to_string(port) + "\n";
}
