// Hands a spool's waiting records to the hook again, oldest first and one at a time (a record's
// first hand-over is the recorder's, as the board ends). A record leaves the spool only once the
// hook took it (exit 0 within its time limit). One it did not take is handed again after a pause
// that doubles each time, from FirstRetryMs to MaxRetryMs, on the program's clock (serial/Clock.h);
// the records behind it wait. A record that comes to wait wakes the delivery unless it is pausing.
#pragma once

#include "station/HookRun.h"
#include "station/RecordSpool.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

constexpr int64_t FirstRetryMs = 1000;
constexpr int64_t MaxRetryMs = 60000;

// One hand-over: true when the hook took `line`. It must end by `cutOff` once that is set.
using TSpoolDeliver = std::function<bool(const std::string& line, const THookCutOff& cutOff)>;
// A record the hook took whose settlement the spool's file did not take: why.
using TSpoolUnsettled = std::function<void(const std::string& line, const TProblem& why)>;

class TSpoolDelivery {
public:
    TSpoolDelivery(TRecordSpool& spool, TSpoolDeliver deliver, TSpoolUnsettled unsettled = {});
    ~TSpoolDelivery();   // Finish(0)
    TSpoolDelivery(const TSpoolDelivery&) = delete;
    TSpoolDelivery& operator=(const TSpoolDelivery&) = delete;

    void Start();
    // A record came to wait in the spool.
    void Wake();
    // A record's first hand-over, made outside the delivery, was not taken: the next try comes
    // after the pause, not at once. Called before the record is settled back into the spool.
    void Refused();
    // The shift ends: a pause ends at once and what waits is handed on, without pauses, until a
    // record is not taken or `graceSeconds` have passed (a hand-over under way is cut off then).
    // Returns when done; what is left stays in the spool for the next start or --flush.
    void Finish(double graceSeconds);

private:
    void Serve();
    void PauseBeforeRetry(std::unique_lock<std::mutex>& guard);

    TRecordSpool& spool_;
    const TSpoolDeliver deliver_;
    const TSpoolUnsettled unsettled_;
    THookCutOff cutOff_{0};
    std::mutex lock_;
    std::condition_variable woken_;
    bool added_ = false;
    bool pauseFirst_ = false;
    bool finishing_ = false;
    int64_t pauseMs_ = FirstRetryMs;
    std::thread thread_;
};

// --flush: hands the spool's records on in order until one is not taken. How many were taken.
size_t FlushSpool(TRecordSpool& spool, const TSpoolDeliver& deliver, const TSpoolUnsettled& unsettled = {});
// Settles `line` in `spool`, saying through `unsettled` when the settlement was not written.
void SettleInSpool(TRecordSpool& spool, const std::string& line, bool took, const TSpoolUnsettled& unsettled);
