// A USB serial scanner's port: raw bytes in, nothing out. Not a board's port (no packets, no
// receive thread): the station's scanner reader reads it on a thread of its own.
#pragma once

#include "util/Problem.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

class TScanPort {
public:
    TScanPort();
    ~TScanPort();
    TScanPort(const TScanPort&) = delete;
    TScanPort& operator=(const TScanPort&) = delete;

    // Opens `path` raw at `baud`, 8N1, no flow control. Empty when open; otherwise why not.
    TMaybeProblem Open(const std::string& path, int32_t baud);
    // Waits up to `ms` (real time) for bytes, appended to `bytes`. False once the device has gone.
    bool Read(std::string& bytes, int32_t ms);
    // Ends a Read under way at once, and every one after it.
    void Stop();
    void Close();

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};
