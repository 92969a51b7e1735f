/*
 * Builds and tears down the bench that station tests share. The constructor speeds up this
 * process's clock and makes a fresh folder with slots/ in it, WriteStation writes st.ini and keeps
 * the labels, and AddBoard starts one unplugged simulator per socket whose link is that slot's
 * path. The bench owns the boards and looks them up by socket name. Plug and Pull end the test at
 * once when the simulator refuses.
 */
#include "tests/common/StationBench.h"

#include "tests/common/StationFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

TStationBench::TStationBench(const std::string& prefix, double speedup)
    : clock_(speedup), dir_(FreshStationFolder(prefix))
{
}

TStationBench::~TStationBench()
{
    // The boards stop here, before the folder that holds their links is removed.
    boards_.clear();
    // The error_code form keeps a folder that cannot be removed from throwing out of the
    // destructor.
    std::error_code error;
    std::filesystem::remove_all(dir_, error);
}

void TStationBench::WriteStation(const std::vector<std::string>& labels, const std::string& jobLines)
{
    labels_ = labels;
    WriteStationFile(dir_, labels, jobLines);
}

TStationFile TStationBench::ReadStation() const
{
    TStationFile file;
    EXPECT_EQ(ReasonOf(ReadStationFile(Path("st.ini"), file)), "");
    return file;
}

TBoardSim& TStationBench::AddBoard(const std::string& socket, SimOptions options)
{
    // The link is the slot's own path, so st.ini's [Slots] line finds this board, and it always
    // starts unplugged whatever `options` said.
    options.LinkPath = SlotPath(socket);
    options.Unplugged = true;
    auto& sim = boards_[socket] = std::make_unique<TBoardSim>(options);
    EXPECT_TRUE(sim->Start()) << socket << ": " << sim->ErrorText();
    return *sim;
}

// at() throws for a socket that was never added.
TBoardSim& TStationBench::Board(const std::string& socket) const { return *boards_.at(socket); }

void TStationBench::Plug(const std::string& socket)
{
    ASSERT_TRUE(Board(socket).Plug()) << socket << " was not plugged in: " << Board(socket).ErrorText();
}

void TStationBench::Pull(const std::string& socket) { ASSERT_TRUE(Board(socket).Pull()) << socket; }

bool TStationBench::WaitSpokenTo(const std::string& socket, int ms) const
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // An empty wire log means no request has reached the board yet, so this polls every 2 ms.
    while (Board(socket).WireLog().empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

const std::vector<std::string>& StationRecordFields()
{
    static const std::vector<std::string> fields = {
        "attempt", "batch",   "command", "end",    "exit",    "firmware_file_sha256", "firmware_sha256", "fonts_sha256",
        "host",    "id",      "operator", "outcome", "percent", "port",     "power_cycle", "reason",  "seconds", "slot",
        "socket",  "start",   "station", "step",   "text",    "time",     "unit",    "usb_serial",      "version"};
    return fields;
}
