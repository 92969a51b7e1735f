// What takes the station's records on their way out: the hook, an MQTT broker, a PostgreSQL table.
// The spool's delivery hands each record to every receiver the station names, one record at a
// time, and the record leaves the spool once every one of them took it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

// When a hand-over under way must end, on DeliveryClockMs; 0 while none is set.
using TDeliveryCutOff = std::atomic<int64_t>;

// A steady clock's milliseconds: the cut-offs' clock.
inline int64_t DeliveryClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct TReceived {
    bool Took = false;
    bool CutShort = false;   // the cut-off ended it: nothing to say, the record waits
    std::string Why;         // not taken: what happened, in the interface's words
    std::string Reason;      // the other side's or the system's own words
};

class TRecordReceiver {
public:
    virtual ~TRecordReceiver() = default;
    // Hands `line` (one record, a JSON object) on; returns once it was taken or not, and by
    // `cutOff` once that is set.
    virtual TReceived Deliver(const std::string& line, const TDeliveryCutOff& cutOff) = 0;
};
