// A label printer for the tests: a loopback TCP listener that keeps what each connection sent.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TLabelListener {
public:
    // Listens on 127.0.0.1:`port` (0: a port the system picks); Port() says which.
    explicit TLabelListener(int port = 0);
    ~TLabelListener();
    TLabelListener(const TLabelListener&) = delete;
    TLabelListener& operator=(const TLabelListener&) = delete;
    bool Ok() const { return listener_ >= 0; }
    int Port() const { return port_; }
    // Waits up to `ms` for `count` labels (connections ended); what came.
    std::vector<std::string> Labels(size_t count, int ms) const;

private:
    void Serve();
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex lock_;
    std::vector<std::string> labels_;
    std::thread thread_;
};

// A loopback port nobody listens on now: a printer that refuses connections.
int ClosedPort();

// A station file's [Record] (a run log, shift.jsonl) and [Label] sections: the bench's own label
// template, printed raw to 127.0.0.1:`port`.
std::string LabelSections(int port);
