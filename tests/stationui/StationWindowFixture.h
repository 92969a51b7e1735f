// A station window over simulated boards: the station bench (a folder of slots, boards that start
// out of their sockets and are plugged in and pulled out in this process, pauses 5 times faster)
// and a script that answers the window's boxes. The fixture owns the window, as the program does.
#pragma once

#include "station/Station.h"
#include "stationui/SlotTile.h"
#include "stationui/StationWindow.h"
#include "tests/app/AppTestSupport.h"
#include "tests/common/StationBench.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class StationWindowTest : public ::testing::Test, protected TStationBench {
protected:
    // 200 ms of slack for the break-in's quiet second, for every board at once on a loaded machine.
    StationWindowTest() : TStationBench("flasher-stationui-", 5) {}
    void TearDown() override;

    // The window on st.ini, shown; the station started unless `start` is false.
    TStationWindow& Open(bool start = true);
    TSlotTile& Tile(const std::string& label);
    // Waits until `label`'s tile shows `state`; false after `ms`.
    bool WaitState(const std::string& label, TSlotState state, int ms = 20000);
    // The window's log of `label` as one text.
    std::string Log(const std::string& label);
    std::string Text(const QString& s) const { return s.toStdString(); }

    ScriptedUser user;
    std::unique_ptr<TStationWindow> window;
};
