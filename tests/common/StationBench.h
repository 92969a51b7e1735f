// A test's station bench, shared by the station's tests (core, command line, window): a folder of
// its own with the station file st.ini and the slots' links in slots/, simulated boards in this
// process that start out of their sockets and are plugged in and pulled out on demand, and the
// clock of this process sped up while they run.
#pragma once

#include "sim/BoardSim.h"
#include "station/StationFile.h"
#include "tests/common/ClockScale.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TStationBench {
    // First of the members: the clock goes back to real time after the boards have stopped.
    TClockScale clock_;

public:
    // A fresh folder named for the running test and `prefix`; this process's clock `speedup`
    // times faster (the boards', and the station's when it runs here).
    TStationBench(const std::string& prefix, double speedup);
    ~TStationBench();   // the boards stop, then the folder goes
    TStationBench(const TStationBench&) = delete;
    TStationBench& operator=(const TStationBench&) = delete;

    const std::filesystem::path& Folder() const { return dir_; }
    // Reply timeouts as short as pauses, for a test about one (see TClockScale).
    void ShortReplyTimeouts() const { clock_.ShortReplyTimeouts(); }
    void NormalReplyTimeouts() const { clock_.NormalReplyTimeouts(); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::string SlotPath(const std::string& label) const { return (dir_ / "slots" / label).string(); }

    // st.ini: slots `labels` bound to SlotPath, a settle time of 200 ms and `jobLines` in [Job].
    void WriteStation(const std::vector<std::string>& labels, const std::string& jobLines = {});
    const std::vector<std::string>& Labels() const { return labels_; }
    // st.ini as the station reads it; a refusal fails the test.
    TStationFile ReadStation() const;

    // A simulated board for `socket` (a slot's label, or any name in slots/), out of its socket
    // until Plug; `options` besides its link. A board that cannot start fails the test.
    TBoardSim& AddBoard(const std::string& socket, SimOptions options = {});
    TBoardSim& Board(const std::string& socket) const;
    void Plug(const std::string& socket);
    void Pull(const std::string& socket);
    // Waits until `socket`'s board has heard a request: its job has the port open. False after `ms`.
    bool WaitSpokenTo(const std::string& socket, int ms = 20000) const;

private:
    std::filesystem::path dir_;
    std::vector<std::string> labels_;
    std::map<std::string, std::unique_ptr<TBoardSim>> boards_;
};

// The fields of a board's line in the station's run log, the same whichever front end wrote it.
const std::vector<std::string>& StationRecordFields();
