/*
 * Runs a thread that opens the scanner port, reads it until it closes, and retries every
 * ScannerRetryMs while it is missing; Stop sets stop_, stops the port open now through port_ under
 * lock_, wakes Pause's wait, then joins.
 */
#include "station/ScannerReader.h"

#include "serial/Clock.h"
#include "serial/ScanPort.h"
#include "station/ScanFramer.h"

#include <algorithm>

namespace {
// How long one read waits while no scan is under way: short enough to see a stop at once.
constexpr int64_t ReadSliceMs = 200;

// Ticks to real milliseconds, rounded up and never under 1 ms.
int32_t RealMs(int64_t ticks)
{
    auto real = std::chrono::ceil<std::chrono::milliseconds>(Clock::RealDuration(std::max<int64_t>(ticks, 1)));
    return static_cast<int32_t>(std::max<int64_t>(real.count(), 1));
}
}   // namespace

TScannerReader::TScannerReader(std::string path, int32_t baud, TOnScan onScan, TOnNote onNote)
    : path_(std::move(path)), baud_(baud), onScan_(std::move(onScan)), onNote_(std::move(onNote))
{
}

TScannerReader::~TScannerReader() { Stop(); }

void TScannerReader::Start()
{
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
}

void TScannerReader::Stop()
{
    {
        std::lock_guard guard(lock_);
        stop_ = true;
        if (port_) port_->Stop();
    }
    stopped_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool TScannerReader::Pause(int64_t ticks)
{
    std::unique_lock guard(lock_);
    // Returns early when Stop notifies; the predicate also covers a Stop that came before the wait
    // began.
    stopped_.wait_for(guard, Clock::RealDuration(ticks), [this] { return stop_.load(); });
    return !stop_;
}

void TScannerReader::Run()
{
    std::string said;
    while (!stop_) {
        TScanPort port;
        TMaybeProblem failed = port.Open(path_, baud_);
        if (failed) {
            std::string note = "Сканер " + path_ + " не открыт: " + failed->Reason() + ".";
            if (note != said) onNote_(said = note);   // once, not at every look
            if (!Pause(ScannerRetryMs)) return;
            continue;
        }
        // Said only after an earlier note, so a first open that works is silent.
        if (!said.empty()) onNote_("Сканер " + path_ + " подключён.");
        {
            std::lock_guard guard(lock_);
            // Checked under the lock: a Stop between the open and registering port_ would
            // otherwise never stop this read.
            if (stop_) return;
            port_ = &port;
        }
        ReadOpen(port);
        {
            std::lock_guard guard(lock_);
            port_ = nullptr;
        }
        if (stop_) return;
        onNote_(said = "Сканер " + path_ + " отключён: подключите его снова.");
        if (!Pause(ScannerRetryMs)) return;
    }
}

void TScannerReader::ReadOpen(TScanPort& port)
{
    TScanFramer framer;
    while (!stop_) {
        int64_t due = framer.DueIn(Clock::TickCount());
        std::string bytes;
        // Reads no longer than the time until a partial scan is due, so a cut-short scan is said
        // on time.
        bool open = port.Read(bytes, RealMs(due < 0 ? ReadSliceMs : std::min<int64_t>(due, ReadSliceMs)));
        auto pieces = framer.Feed(bytes, Clock::TickCount());
        for (const auto& piece : pieces) onScan_(piece.Scan, piece.CutShort);
        if (!open) return;
    }
}
