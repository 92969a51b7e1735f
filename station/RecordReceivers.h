// Every receiver a station names for its records (the hook, an MQTT broker, a PostgreSQL table),
// handed each record in turn: a record is delivered once every one of them took it. One that took
// it is not handed it again while the others are tried again (within a run: after a restart each
// gets it again, and ignores the repeat by the record's id).
#pragma once

#include "delivery/RecordReceiver.h"
#include "station/Station.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class TRecordReceivers {
public:
    // A receiver that did not take `line` (not said when the shift's end cut it short).
    using TFailed = std::function<void(const std::string& line, const TReceived& answer)>;

    void Add(std::unique_ptr<TRecordReceiver> receiver);
    // True once every receiver took `line`, now or before.
    bool Deliver(const std::string& line, const TDeliveryCutOff& cutOff, const TFailed& failed);

private:
    std::vector<std::unique_ptr<TRecordReceiver>> receivers_;
    std::mutex lock_;
    std::unordered_map<std::string, std::vector<bool>> took_;   // records some receivers took, not all
};

// The station's retained presence on the broker: {"station", "status": "online" or "offline",
// "time", "job", "firmware_sha256", "passed", "failed", "stopped", "flagged": [slots], "waiting"}.
struct TStationPresence {
    std::string Station;
    bool Online = true;
    std::string Job;
    std::string FirmwareSha256;
    TStationCounters Counters;
    std::vector<std::string> Flagged;
    int64_t Waiting = 0;
};
std::string StationStatusJson(const TStationPresence& presence);
// The will: {"station", "status": "offline"}.
std::string StationOfflineJson(const std::string& station);
