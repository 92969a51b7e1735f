/*
 * Hands a record line to each receiver in turn, remembering per line which ones took it so a retry
 * skips them, and builds presence JSON.
 */
#include "station/RecordReceivers.h"

#include "util/UtcTime.h"

#include <nlohmann/json.hpp>

void TRecordReceivers::Add(std::unique_ptr<TRecordReceiver> receiver) { receivers_.push_back(std::move(receiver)); }

bool TRecordReceivers::Deliver(const std::string& line, const TDeliveryCutOff& cutOff, const TFailed& failed)
{
    std::vector<bool> took(receivers_.size(), false);
    {
        std::lock_guard guard(lock_);
        // Starts from what earlier calls recorded for this exact line; the lock is released before
        // receivers deliver.
        if (auto before = took_.find(line); before != took_.end()) took = before->second;
    }
    bool all = true;
    for (size_t i = 0; i < receivers_.size(); ++i) {
        if (took[i]) continue;
        TReceived answer = receivers_[i]->Deliver(line, cutOff);
        took[i] = answer.Took;
        all = all && answer.Took;
        // A cut-short refusal is not reported, though the record still counts as undelivered.
        if (!answer.Took && !answer.CutShort && failed) failed(line, answer);
    }
    std::lock_guard guard(lock_);
    // A fully taken line is forgotten; otherwise its flags wait for the next try.
    if (all) took_.erase(line);
    else took_[line] = took;
    return all;
}

std::string StationStatusJson(const TStationPresence& presence)
{
    nlohmann::ordered_json status;
    status["station"] = presence.Station;
    status["status"] = presence.Online ? "online" : "offline";
    status["time"] = UtcNow();
    status["job"] = presence.Job;
    status["firmware_sha256"] = presence.FirmwareSha256;
    status["passed"] = presence.Counters.Passed;
    status["failed"] = presence.Counters.Failed;
    status["stopped"] = presence.Counters.Stopped;
    status["flagged"] = presence.Flagged;
    status["waiting"] = presence.Waiting;
    // Invalid UTF-8 in a string is replaced rather than throwing.
    return status.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string StationOfflineJson(const std::string& station)
{
    nlohmann::ordered_json status;
    status["station"] = station;
    status["status"] = "offline";
    return status.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
