/*
 * Runs a libmodbus server on one background thread and answers every query against a single
 * mapping of 64 coils. Over TCP it polls a loopback listener and its accepted connections; over
 * RTU it reads one serial context. StartTcp or StartRtu starts the thread and Stop ends it, so
 * Stop must come between two starts, because assigning over a joinable std::thread terminates the
 * program. Each reply runs under lock_ and then latches every coil that reads on into everOn_;
 * Coil, WasOn and WaitCoils read both under the same lock from the test's thread.
 */
#include "tests/signals/ModbusTestServer.h"

#include <modbus.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Sizes both the mapping and everOn_, so a coil index passed to Coil or WasOn must be below 64.
constexpr int CoilCount = 64;
// The header holds the mapping as void* and does not include modbus.h; this casts it back.
modbus_mapping_t* Mapping(void* mapping) { return static_cast<modbus_mapping_t*>(mapping); }
}   // namespace

// Sixty-four coils and no discrete inputs, holding registers or input registers.
TModbusTestServer::TModbusTestServer() : mapping_(modbus_mapping_new(CoilCount, 0, 0, 0)), everOn_(CoilCount, false) {}

TModbusTestServer::~TModbusTestServer()
{
    Stop();
    modbus_mapping_free(Mapping(mapping_));
}

bool TModbusTestServer::StartTcp(int port)
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    // Lets StartTcp(port) bind the same port again right after Stop, as a module coming back.
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed bind or listen leaves listener_ open; Stop closes it later.
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0)
        return false;
    socklen_t size = sizeof address;
    // With port 0 the system picks the port, and this reads it back so Port() and ServeTcp's
    // context use it.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    // Cleared so a server that was stopped can serve again.
    stop_ = false;
    thread_ = std::thread([this] { ServeTcp(); });
    return true;
}

bool TModbusTestServer::StartRtu(const std::string& path, int unit)
{
    // 9600 baud, 8N1, the same settings the test's client address gives.
    modbus_t* context = modbus_new_rtu(path.c_str(), 9600, 'N', 8, 1);
    if (!context) return false;
    modbus_set_slave(context, unit);
    if (modbus_connect(context) != 0) {
        modbus_free(context);
        return false;
    }
    stop_ = false;
    thread_ = std::thread([this, context] { ServeRtu(context); });
    return true;
}

void TModbusTestServer::Stop()
{
    // The flag is set and the thread joined before any descriptor is closed, so the serving loop
    // never polls a closed one; it sees the flag within one 20 ms poll or one 50 ms RTU timeout.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
    for (int fd : connections_) close(fd);
    connections_.clear();
}

// One thread for the listener and its connections, each looked at in turn.
void TModbusTestServer::ServeTcp()
{
    // Never connected: it only does TCP framing, and Answer points it at each connection's socket
    // in turn.
    modbus_t* context = modbus_new_tcp("127.0.0.1", port_);
    while (!stop_) {
        // Rebuilt each pass because connections are added on accept and dropped on close.
        std::vector<pollfd> fds{{listener_, POLLIN, 0}};
        for (int fd : connections_) fds.push_back({fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), 20) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) connections_.push_back(fd);
        }
        // Any event, hangup or error included, goes to Answer, whose failed receive closes that
        // connection.
        for (size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents) Answer(context, fds[i].fd);
    }
    modbus_free(context);
}

void TModbusTestServer::Answer(void* context, int fd)
{
    auto* c = static_cast<modbus_t*>(context);
    modbus_set_socket(c, fd);
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    int length = modbus_receive(c, query);
    // A peer that closed or failed is closed and forgotten.
    if (length <= 0) {
        close(fd);
        std::erase(connections_, fd);
        return;
    }
    std::lock_guard guard(lock_);
    modbus_reply(c, query, length, Mapping(mapping_));
    // Checked after every reply, so a coil that one write sets on and the next sets off is still
    // recorded.
    for (int i = 0; i < CoilCount; ++i)
        if (Mapping(mapping_)->tab_bits[i]) everOn_[i] = true;
}

void TModbusTestServer::ServeRtu(void* context)
{
    auto* c = static_cast<modbus_t*>(context);
    // Makes modbus_receive return every 50 ms so the loop can see stop_.
    modbus_set_indication_timeout(c, 0, 50000);
    while (!stop_) {
        uint8_t query[MODBUS_RTU_MAX_ADU_LENGTH];
        int length = modbus_receive(c, query);
        // Timeouts and bad frames just loop again.
        if (length <= 0) continue;
        std::lock_guard guard(lock_);
        modbus_reply(c, query, length, Mapping(mapping_));
        for (int i = 0; i < CoilCount; ++i)
            if (Mapping(mapping_)->tab_bits[i]) everOn_[i] = true;
    }
    modbus_close(c);
    modbus_free(c);
}

bool TModbusTestServer::Coil(int coil) const
{
    std::lock_guard guard(lock_);
    return Mapping(mapping_)->tab_bits[coil] != 0;
}

bool TModbusTestServer::WasOn(int coil) const
{
    std::lock_guard guard(lock_);
    return everOn_[coil];
}

bool TModbusTestServer::WaitCoils(const std::map<int, bool>& wanted, int ms, std::string& held) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        bool all = true;
        // Rebuilt on each pass, so on false it holds the last reading, for example "0=1 2=0 ".
        held.clear();
        for (auto [coil, on] : wanted) {
            bool now = Coil(coil);
            held += std::to_string(coil) + "=" + (now ? "1 " : "0 ");
            all = all && now == on;
        }
        if (all) return true;
        // Checked after a full reading, so even ms 0 reads the coils once.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
