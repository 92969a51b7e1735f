// PowerCycle: a slot whose adapter vanished while its board was at work, and stays away, has its
// socket switched off and on once, said on the tile and in the slot's next record; never without
// PowerCycle=yes. The station runs in process on a simulated board whose port is the tty of an
// adapter in a fake sysfs tree (its hub's port switched through `disable`).
#include "station/Station.h"
#include "station/StationJob.h"

#include "tests/common/FakeUsbTree.h"
#include "tests/common/StationBench.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace {
using namespace std::chrono_literals;

// The tile's lines as they change, and the boards' records.
class TTileObserver : public TStationObserver {
public:
    void SlotChanged(size_t, TSlotEvent event, const TSlotView& view) override
    {
        if (event != TSlotEvent::Message) return;
        std::lock_guard guard(lock_);
        for (const std::string& line : view.Lines) lines_.push_back(line);
        changed_.notify_all();
    }
    void BoardFinished(size_t, const TSlotView& view, const TStationCounters&) override
    {
        std::lock_guard guard(lock_);
        records_.push_back(view.Last);
        changed_.notify_all();
    }
    // Whether a tile line holding `text` came within 20 s.
    bool WaitLine(const std::string& text)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 20s, [&] {
            for (const std::string& line : lines_)
                if (line.find(text) != std::string::npos) return true;
            return false;
        });
    }
    TBoardRecord WaitRecord(size_t count)
    {
        std::unique_lock guard(lock_);
        EXPECT_TRUE(changed_.wait_for(guard, 20s, [&] { return records_.size() >= count; }));
        return records_.size() >= count ? records_[count - 1] : TBoardRecord{};
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard guard(lock_);
        return lines_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    std::vector<TBoardRecord> records_;
};

std::string Content(const std::string& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PowerCycleTest : public testing::Test, protected TStationBench {
protected:
    PowerCycleTest() : TStationBench("flasher-power-cycle-", 5) {}

    // Slot L's board behind the adapter on hub 1-1's port 2, whose tty is the slot's port.
    void Bench(const std::string& jobLines)
    {
        WriteStation({"L"}, jobLines);
        AddBoard("L");
        tree.Hub("usb1", 480);
        tree.Hub("1-1", 480);
        tree.Adapter("1-1.2", {{"1.0", "ttyUSB0"}}, "A1");
        std::filesystem::remove(tree.Dev("ttyUSB0"));
        std::filesystem::create_symlink(SlotPath("L"), tree.Dev("ttyUSB0"));
        disable = tree.PortFile("1-1", "2", "disable", "untouched");
        file = ReadStation();
        ASSERT_EQ(ReasonOf(job.Load(file.Job)), "");
    }
    // A board plugged in, pulled out once its job speaks to it: its adapter gone mid-job.
    void LoseAdapterMidJob(TTileObserver& observer)
    {
        Plug("L");
        ASSERT_TRUE(WaitSpokenTo("L"));
        Pull("L");
        EXPECT_FALSE(observer.WaitRecord(1).Passed());
    }

    TFakeUsbTree tree{Folder() / "usb"};
    std::string disable;
    TStationFile file;
    TStationJob job;
};
}   // namespace

TEST_F(PowerCycleTest, ALostAdapterHasItsSocketSwitchedOffAndOnOnce)
{
    Bench("PowerCycle=yes\nPowerCycleAfter=1\n");
    TTileObserver observer;
    TStation station(file, job, observer);
    station.UseUsbTree(tree.Roots());
    ASSERT_EQ(ReasonOf(station.Start()), "");
    LoseAdapterMidJob(observer);

    EXPECT_TRUE(observer.WaitLine("Адаптер пропал во время работы и не вернулся за 1 с."));
    ASSERT_TRUE(observer.WaitLine("Гнездо выключено и включено снова: питание порта хаба."))
        << testing::PrintToString(observer.Lines());
    EXPECT_EQ(Content(disable), "0") << "the port's power is on again";
    EXPECT_EQ(station.Slot(0).Lines.front(), "Гнездо выключено и включено снова: питание порта хаба.");

    // The adapter back: the next board's record says its socket was switched; the one after not.
    Plug("L");
    EXPECT_EQ(observer.WaitRecord(2).PowerCycle, "hub-port");
    Pull("L");
    Plug("L");
    EXPECT_EQ(observer.WaitRecord(3).PowerCycle, "");
    EXPECT_EQ(observer.WaitRecord(3).Outcome, TOutcome::Done);
    station.Stop();
}

TEST_F(PowerCycleTest, NeverWithoutPowerCycle)
{
    Bench("PowerCycleAfter=1\n");
    TTileObserver observer;
    TStation station(file, job, observer);
    station.UseUsbTree(tree.Roots());
    ASSERT_EQ(ReasonOf(station.Start()), "");
    LoseAdapterMidJob(observer);
    // Twice the time it would have taken (at the bench's clock 5 times faster).
    std::this_thread::sleep_for(2 * (1000ms + 2000ms) / 5);
    EXPECT_EQ(Content(disable), "untouched");
    for (const std::string& line : observer.Lines()) EXPECT_EQ(line.find("Гнездо"), std::string::npos) << line;
    station.Stop();
}
