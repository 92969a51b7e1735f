// A Modbus module for the tests, built on libmodbus's own server side: over TCP on a loopback port
// it picks (stopped and started again on the same port: a module gone and back), or over RTU on a
// serial device (one end of a pseudo-terminal pair). Its coils are read as the module holds them,
// and every value a coil was given is kept, so a short pulse (the buzzer) is not missed.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TModbusTestServer {
public:
    TModbusTestServer();
    ~TModbusTestServer();   // Stop
    TModbusTestServer(const TModbusTestServer&) = delete;
    TModbusTestServer& operator=(const TModbusTestServer&) = delete;

    // Listens on 127.0.0.1 (on `port`, or one the system picks when 0); false when it cannot.
    bool StartTcp(int port = 0);
    // Serves on the serial device `path` as unit `unit`.
    bool StartRtu(const std::string& path, int unit);
    // Gone: the listener and every connection closed (the coils stay as they were).
    void Stop();
    int Port() const { return port_; }

    bool Coil(int coil) const;
    // Whether `coil` was ever set on.
    bool WasOn(int coil) const;
    // Waits up to `ms` for the coils to hold `wanted`; false, with what they hold in `held`, if not.
    bool WaitCoils(const std::map<int, bool>& wanted, int ms, std::string& held) const;

private:
    void ServeTcp();
    void ServeRtu(void* context);
    void Answer(void* context, int fd);

    mutable std::mutex lock_;
    void* mapping_ = nullptr;   // modbus_mapping_t
    std::vector<bool> everOn_;
    std::atomic<bool> stop_{false};
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> connections_;
    std::thread thread_;
};
