// A slot's time left against the clock, as the main window's: a board at the real line's pace, two
// firmware blocks answered 2.5 s late early in the job, and the time the job really took afterwards.
#include "station/Station.h"
#include "station/StationJob.h"

#include "tests/common/StationBench.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {
using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

struct TReading {
    double Seconds;   // since the test began
    int32_t Percent;
    double SecondsLeft;
    int32_t Phase;
    int32_t Phases;
};

// Every move of the slot's gauge, when it came, and the board's end.
class TGaugeWatch : public TStationObserver {
public:
    explicit TGaugeWatch(Steady::time_point start) : start_(start) {}
    void SlotChanged(size_t, TSlotEvent event, const TSlotView& view) override
    {
        if (event != TSlotEvent::Progress) return;
        std::lock_guard guard(lock_);
        readings_.push_back({Since(), view.Percent, view.SecondsLeft, view.Phase, view.Phases});
    }
    void BoardFinished(size_t, const TSlotView& view, const TStationCounters&) override
    {
        std::lock_guard guard(lock_);
        passed_ = view.Last.Passed();
        ended_ = true;
        changed_.notify_all();
    }
    // The readings once the board has ended; false after a minute without its end.
    bool WaitEnd(std::vector<TReading>& readings, bool& passed)
    {
        std::unique_lock guard(lock_);
        if (!changed_.wait_for(guard, 60s, [this] { return ended_; })) return false;
        readings = readings_;
        passed = passed_;
        return true;
    }
    double Since() const { return std::chrono::duration<double>(Steady::now() - start_).count(); }

private:
    Steady::time_point start_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<TReading> readings_;
    bool ended_ = false;
    bool passed_ = false;
};

// At real time: the line's pace is the board's own, and so are the pauses.
class StationTimeLeftTest : public testing::Test, protected TStationBench {
protected:
    StationTimeLeftTest() : TStationBench("flasher-station-time-left-", 1) {}
};
}   // namespace

// The rate is the last few seconds', so once the bytes flow again the slot's time left is the
// whole job's (the verification to come included) and true within a fifth.
TEST_F(StationTimeLeftTest, AfterAStallTheWholeJobsTimeLeftIsTrueWithinAFifth)
{
    constexpr int LateFrom = 30;
    WriteStation({"A1"});
    SimOptions options;
    options.Pace = true;
    TBoardSim& board = AddBoard("A1", options);
    board.AddFault({0xC9, LateFrom, 2, FaultKind::Late, 2500});
    Steady::time_point start = Steady::now();
    TGaugeWatch watch(start);
    std::atomic<double> stallEnded = -1;
    std::atomic<int> written = 0;
    board.SetWireListener([&](const WireRecord& r) {
        if (!r.FromProgram || r.Raw || r.Command() != 0xC9) return;
        if (++written == LateFrom + 2) stallEnded = watch.Since();
    });
    TStationFile file = ReadStation();
    TStationJob job;
    ASSERT_EQ(ReasonOf(job.Load(file.Job)), "");
    TStation station(file, job, watch);
    ASSERT_EQ(ReasonOf(station.Start()), "");
    Plug("A1");
    std::vector<TReading> readings;
    bool passed = false;
    ASSERT_TRUE(watch.WaitEnd(readings, passed));
    station.Stop();
    ASSERT_TRUE(passed);
    ASSERT_GT(stallEnded.load(), 0);

    // The job's end: the gauge full in its last phase (the verification's last block answered).
    auto end = std::find_if(readings.begin(), readings.end(),
                            [](const TReading& r) { return r.Percent == 100 && r.Phase == r.Phases; });
    ASSERT_NE(end, readings.end());
    EXPECT_EQ(end->Phases, 2) << "the firmware and its verification";
    // The first reading once the stall is out of the rate's few seconds, still in the firmware.
    auto reading = std::find_if(readings.begin(), readings.end(),
                                [&](const TReading& r) { return r.Seconds >= stallEnded + 3.5 && r.SecondsLeft >= 0; });
    ASSERT_NE(reading, readings.end()) << "no time left said after the stall";
    EXPECT_EQ(reading->Phase, 1) << "the stall came too late in the firmware to show the verification counted";
    double real = end->Seconds - reading->Seconds;
    std::printf("time left said %.1f s, real %.1f s (at %d%%, stage %d of %d)\n", reading->SecondsLeft, real,
                reading->Percent, reading->Phase, reading->Phases);
    EXPECT_LE(std::abs(reading->SecondsLeft - real), 0.2 * real);
}
