// flasher-cli station's records on their way to --on-result's command: every record is first kept
// in the spool beside the run log (LOG.spool; in memory without --log), then handed to the command
// in order by station/SpoolDelivery.h, and taken off once the command exited 0 in time. What the
// command did not take is said on stderr with the last of its output, and waits for the next try,
// the next shift or `station --flush`.
#pragma once

#include "station/RecordSpool.h"
#include "station/SpoolDelivery.h"

#include <memory>
#include <string>

class TRecordDelivery {
public:
    TRecordDelivery(std::string command, double limitSeconds);

    // Takes the records a shift before this one left in `spoolPath` (empty: memory only).
    TMaybeProblem Open(const std::string& spoolPath);
    // The shift: the records waiting are handed on as it runs.
    void Start();
    void Post(const std::string& json);
    // The shift ends: what waits is handed on until the command refuses one or its time is up.
    void Finish();
    // --flush: what waits is handed on in order until the command refuses one. How many it took.
    size_t Flush();

    size_t Waiting() const { return spool_.Waiting(); }
    const std::string& SpoolPath() const { return spool_.Path(); }

private:
    bool Deliver(const std::string& json, const THookCutOff& cutOff) const;

    const std::string command_;
    const double limit_;
    TRecordSpool spool_;
    std::unique_ptr<TSpoolDelivery> delivery_;
};
