// The station core as a front end sees it, in process: what its observer hears, in what order,
// with simulated boards plugged into and pulled out of two slots.
#include "station/PortArrival.h"
#include "station/Station.h"
#include "station/StationJob.h"

#include "tests/common/HeldPort.h"
#include "tests/common/StationBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace {
using namespace std::chrono_literals;

struct THeard {
    size_t Slot;
    std::string What;   // a state's key, or "board:" and the state the board ended in
};

// Records the states and boards it hears; a test waits for the one it expects.
class TRecordingObserver : public TStationObserver {
public:
    void SlotChanged(size_t slot, TSlotEvent event, const TSlotView& view) override
    {
        EXPECT_FALSE(inside_.exchange(true)) << "two observer calls at once";
        if (event == TSlotEvent::State) {
            EXPECT_TRUE(view.State != TSlotState::Passed && view.State != TSlotState::Failed &&
                        view.State != TSlotState::Stopped)
                << "a board's end is heard once, as BoardFinished";
            Add(slot, SlotStateKey(view.State));
        }
        if (event == TSlotEvent::Step && view.Step == WaitingForPortStep) Add(slot, "step:" + view.Step);
        if (event == TSlotEvent::Progress) {
            EXPECT_GE(view.Percent, 0);
            EXPECT_LE(view.Percent, 100);
        }
        inside_ = false;
    }
    void BoardFinished(size_t slot, const TSlotView& view, const TStationCounters& counters) override
    {
        EXPECT_FALSE(inside_.exchange(true)) << "two observer calls at once";
        last_ = counters;
        EXPECT_TRUE(view.HasResult);
        EXPECT_EQ(view.State, view.Last.Passed()                       ? TSlotState::Passed
                              : view.Last.Outcome == TOutcome::Stopped ? TSlotState::Stopped
                                                                       : TSlotState::Failed);
        Add(slot, std::string("board:") + SlotStateKey(view.State));
        inside_ = false;
    }

    // Waits until slot `slot` has heard `what`; what the slot heard up to then.
    std::vector<std::string> WaitFor(size_t slot, const std::string& what)
    {
        std::unique_lock guard(lock_);
        bool heard = changed_.wait_for(guard, 20s, [&] {
            for (const THeard& h : heard_)
                if (h.Slot == slot && h.What == what) return true;
            return false;
        });
        EXPECT_TRUE(heard) << "slot " << slot << " never heard " << what;
        std::vector<std::string> whats;
        for (const THeard& h : heard_)
            if (h.Slot == slot) whats.push_back(h.What);
        heard_.erase(std::remove_if(heard_.begin(), heard_.end(), [&](const THeard& h) { return h.Slot == slot; }),
                     heard_.end());
        return whats;
    }
    TStationCounters Last()
    {
        std::lock_guard guard(lock_);
        return last_;
    }

private:
    void Add(size_t slot, std::string what)
    {
        std::lock_guard guard(lock_);
        heard_.push_back({slot, std::move(what)});
        changed_.notify_all();
    }

    std::atomic<bool> inside_{false};
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<THeard> heard_;
    TStationCounters last_;
};

// One clock for the boards and the station: 5 times faster leaves the board's quiet time after the
// break-in 200 ms inside the program's pause, however loaded the machine.
class StationCoreTest : public testing::Test, protected TStationBench {
protected:
    StationCoreTest() : TStationBench("flasher-station-core-", 5) {}
    void SetUp() override
    {
        WriteStation({"L", "R"});
        for (const std::string& label : Labels()) AddBoard(label);
        file = ReadStation();
        ASSERT_EQ(ReasonOf(job.Load(file.Job)), "");
    }

    // Slot L's board plugged in and its port held by another program before the station starts,
    // so the holder has it before the station's first look however slow the machine.
    std::unique_ptr<THeldPort> PlugHeld()
    {
        Plug("L");
        auto holder = std::make_unique<THeldPort>(SlotPath("L"));
        EXPECT_TRUE(holder->WaitHeld());
        return holder;
    }

    TStationFile file;
    TStationJob job;
};
}   // namespace

TEST_F(StationCoreTest, ObserverHearsEachSlotsStatesInOrder)
{
    TRecordingObserver observer;
    TStation station(file, job, observer);
    ASSERT_EQ(ReasonOf(station.Start()), "");
    Plug("L");
    EXPECT_EQ(observer.WaitFor(0, "board:passed"), (std::vector<std::string>{"settling", "working", "board:passed"}));
    Board("R").AddFault({0xC9, 1, -1, FaultKind::Bad, 0});
    Plug("R");
    EXPECT_EQ(observer.WaitFor(1, "board:failed"), (std::vector<std::string>{"settling", "working", "board:failed"}));
    TStationCounters counters = observer.Last();
    EXPECT_EQ(counters.Passed, 1);
    EXPECT_EQ(counters.Failed, 1);
    EXPECT_DOUBLE_EQ(counters.YieldPercent(), 50.0);

    // Out and in again: the slot re-arms and the board is programmed once more.
    Pull("L");
    Plug("L");
    EXPECT_EQ(observer.WaitFor(0, "board:passed"),
              (std::vector<std::string>{"idle", "settling", "working", "board:passed"}));

    TSlotView failed = station.Slot(1);
    EXPECT_EQ(failed.State, TSlotState::Failed);
    ASSERT_FALSE(failed.Lines.empty());
    EXPECT_EQ(failed.Lines.front(), "Программирование было выполнено с ошибками!");
    EXPECT_EQ(failed.Last.Label, "R");
    EXPECT_EQ(failed.Last.Version, "Загрузчик v4.0");
    station.Stop();
    EXPECT_EQ(station.Counters().Total(), 3);
}

// /dev/serial/by-path itself comes with the first USB adapter and goes with the last: a slot
// whose folder is missing at the start, or removed and made again, still sees its board.
TEST_F(StationCoreTest, SlotFolderThatComesLaterIsWatched)
{
    std::filesystem::path folder = Folder() / "slots";
    std::filesystem::remove_all(folder);
    TRecordingObserver observer;
    TStation station(file, job, observer);
    ASSERT_EQ(ReasonOf(station.Start()), "");

    std::filesystem::create_directories(folder);
    Plug("L");
    EXPECT_EQ(observer.WaitFor(0, "board:passed"), (std::vector<std::string>{"settling", "working", "board:passed"}));

    Pull("L");
    std::filesystem::remove_all(folder);
    EXPECT_EQ(observer.WaitFor(0, "idle"), (std::vector<std::string>{"idle"}));
    std::filesystem::create_directories(folder);
    Plug("L");
    EXPECT_EQ(observer.WaitFor(0, "board:passed"), (std::vector<std::string>{"settling", "working", "board:passed"}));
}

// A port held by another program when its board arrives (ModemManager probing it, a terminal left
// open): the board's open is refused as busy, tried again within the grace, and the board is
// programmed once the port is let go.
TEST_F(StationCoreTest, PortHeldAMomentIsWaitedOut)
{
    std::unique_ptr<THeldPort> holder = PlugHeld();
    TRecordingObserver observer;
    TStation station(file, job, observer);
    ASSERT_EQ(ReasonOf(station.Start()), "");
    EXPECT_EQ(observer.WaitFor(0, "step:ожидание порта"),
              (std::vector<std::string>{"settling", "working", "step:ожидание порта"}));
    EXPECT_TRUE(Board("L").WireLog().empty()) << "the board was spoken to while another program held its port";
    holder->LetGo();
    EXPECT_EQ(observer.WaitFor(0, "board:passed"), std::vector<std::string>{"board:passed"});
    EXPECT_EQ(station.Counters().Passed, 1);
}

// Held all through the grace: the slot is busy ("гнездо занято другой программой", who holds it and
// what to do), no board is counted; pulled out it is free, and the next board is programmed.
TEST_F(StationCoreTest, PortHeldThroughTheGraceIsABusySlotNotAFailedBoard)
{
    ShortReplyTimeouts();   // the grace is a reply timeout's kind: 2 s become 0.4 s
    std::unique_ptr<THeldPort> holder = PlugHeld();
    TRecordingObserver observer;
    TStation station(file, job, observer);
    ASSERT_EQ(ReasonOf(station.Start()), "");
    EXPECT_EQ(observer.WaitFor(0, "busy"),
              (std::vector<std::string>{"settling", "working", "step:ожидание порта", "busy"}));
    TSlotView busy = station.Slot(0);
    EXPECT_STREQ(SlotStateText(busy.State), "гнездо занято другой программой");
    ASSERT_EQ(busy.Lines.size(), 3u);
    // The tile says it in our words; the system's stay beside them for JSON and traces.
    EXPECT_TRUE(busy.Lines[0].starts_with("Порт не освободился за ")) << busy.Lines[0];
    EXPECT_TRUE(busy.Lines[0].ends_with(" с: он занят другой программой.")) << busy.Lines[0];
    EXPECT_EQ(busy.Reason, "Device or resource busy");
    EXPECT_NE(busy.Lines[1].find("процесс " + std::to_string(holder->Process())), std::string::npos) << busy.Lines[1];
    EXPECT_EQ(busy.Lines[2],
              "Закройте программу, что держит порт, затем извлеките плату и вставьте снова: плата не записана.");
    EXPECT_FALSE(busy.HasResult);
    EXPECT_EQ(station.Counters().Total(), 0) << "a busy slot is no failed board";

    holder->LetGo();
    Pull("L");
    EXPECT_EQ(observer.WaitFor(0, "idle"), std::vector<std::string>{"idle"});
    NormalReplyTimeouts();
    Plug("L");
    EXPECT_EQ(observer.WaitFor(0, "board:passed"), (std::vector<std::string>{"settling", "working", "board:passed"}));
    EXPECT_EQ(station.Counters().Failed, 0);
}

// A port that goes before it ever opened (a contact that bounced, the adapter taken by brltty) was
// no board, as one that comes and goes within the settle time: not counted, the slot free at once.
TEST_F(StationCoreTest, PortGoneBeforeItOpenedIsNoBoard)
{
    std::unique_ptr<THeldPort> holder = PlugHeld();
    TRecordingObserver observer;
    TStation station(file, job, observer);
    ASSERT_EQ(ReasonOf(station.Start()), "");
    observer.WaitFor(0, "step:ожидание порта");
    Pull("L");
    EXPECT_EQ(observer.WaitFor(0, "idle"), std::vector<std::string>{"idle"});
    holder->LetGo();
    EXPECT_EQ(station.Counters().Total(), 0);
    EXPECT_FALSE(station.Slot(0).HasResult);
}
