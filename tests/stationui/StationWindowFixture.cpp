/*
 * Helpers that drive a station window in tests. Open loads the station file's job, expecting no
 * refusal, and hands the file and job to a new window, which it shows and can start. Tile and Log
 * turn a slot label into its position in Labels() and use that position to index the window's
 * tiles and slot logs.
 */
#include "tests/stationui/StationWindowFixture.h"

#include "station/StationJob.h"

#include <QTest>

#include <algorithm>

void StationWindowTest::TearDown()
{
    // Only after a failed test, and only while the window still exists, each slot's log is
    // printed; the window is then destroyed.
    if (HasFailure()) {
        for (const std::string& label : Labels())
            if (window) std::printf("log of %s:\n%s\n", label.c_str(), Log(label).c_str());
    }
    window.reset();
}

TStationWindow& StationWindowTest::Open(bool start)
{
    auto job = std::make_unique<TStationJob>();
    TStationFile file = ReadStation();
    EXPECT_EQ(ReasonOf(job->Load(file.Job)), "");
    window = std::make_unique<TStationWindow>(std::move(file), std::move(job));
    window->show();
    if (start) {
        EXPECT_TRUE(window->StartStation());
    }
    return *window;
}

TSlotTile& StationWindowTest::Tile(const std::string& label)
{
    auto at = std::find(Labels().begin(), Labels().end(), label);
    return *window->Tiles.at(static_cast<size_t>(at - Labels().begin()));
}

bool StationWindowTest::WaitState(const std::string& label, TSlotState state, int ms)
{
    // qWaitFor keeps processing events while it polls, so the tile can receive its updates; it
    // gives false if `ms` runs out.
    return QTest::qWaitFor([&] { return Tile(label).State() == state; }, ms);
}

std::string StationWindowTest::Log(const std::string& label)
{
    auto at = std::find(Labels().begin(), Labels().end(), label);
    return Text(window->SlotLog(static_cast<size_t>(at - Labels().begin())).join(QLatin1Char('\n')));
}
