// One USB serial scanner read on a thread of its own: opened again while it is missing or after it
// was pulled out, its bytes cut into scans (station/ScanFramer.h) and handed on as they come.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class TScanPort;

class TScannerReader {
public:
    // A scan as the scanner sent it (its end taken off); `cutShort` when it never got its end.
    using TOnScan = std::function<void(const std::string& scan, bool cutShort)>;
    // What became of the scanner, in the interface's words: not opened (why), gone, back.
    using TOnNote = std::function<void(const std::string& note)>;
    TScannerReader(std::string path, int32_t baud, TOnScan onScan, TOnNote onNote);
    ~TScannerReader();   // Stop
    TScannerReader(const TScannerReader&) = delete;
    TScannerReader& operator=(const TScannerReader&) = delete;

    void Start();
    void Stop();

private:
    void Run();
    void ReadOpen(TScanPort& port);
    bool Pause(int64_t ticks);   // false once stopped

    const std::string path_;
    const int32_t baud_;
    TOnScan onScan_;
    TOnNote onNote_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::condition_variable stopped_;
    TScanPort* port_ = nullptr;   // under lock_: the one open now
    std::thread thread_;
};

// How often a scanner that is not there is looked for again.
constexpr int64_t ScannerRetryMs = 1000;
