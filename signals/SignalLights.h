// The station's lamps and buzzer: a sink over its view, on a thread of its own. It shows the state
// SignalRules.h names on a Modbus module's coils and through SignalCommand; a module that fails is
// said once, retried with a pause that doubles (on the clock seam), and said again when it is
// back; nothing it does waits on a board. At the end the tower shows AtEnd, every other output off.
//
//   auto lights = std::make_unique<TSignalLights>(view, file.Signals);   // view: shared TStationView
//   if (TMaybeProblem refused = lights->Refusal()) ...                   // before the shift
//   lights->Start();  ... the shift ...  lights->Finish();
#pragma once

#include "station/LineDevices.h"
#include "station/StationView.h"
#include "util/Problem.h"

#include <memory>

class TSignalLights {
public:
    TSignalLights(std::shared_ptr<TStationView> view, TSignalsEntry entry);
    ~TSignalLights();   // Finish
    TSignalLights(const TSignalLights&) = delete;
    TSignalLights& operator=(const TSignalLights&) = delete;

    // Why this build cannot drive what the file names (Modbus without libmodbus); empty when it can.
    TMaybeProblem Refusal() const;
    void Start();
    // Red, on the caller's thread, while a refused job is said (no shift starts); Finish ends it.
    void ShowJobRefused();
    // The lamps to their end state, the thread ended. Safe to call more than once.
    void Finish();

    // The first pause before a failed module is tried again, and the longest, in the clock's ticks.
    static constexpr int64_t FirstRetryMs = 1000;
    static constexpr int64_t LongestRetryMs = 30000;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};
