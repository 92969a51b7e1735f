// A sink on its own thread: it reads every board in order and has the last word; stuck for good
// (a write that never returns), it holds up neither the station's publishing nor the shift's end.
#include "station/SinkThread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>

namespace {
using namespace std::chrono_literals;

class TBoardsHeard : public TStationSink {
public:
    void Event(const TViewEvent& event) override
    {
        std::unique_lock guard(lock_);
        released_.wait(guard, [this] { return !held_; });
        if (event.Kind == TViewEventKind::Board) heard_ += event.View.Last.Label + " ";
    }
    void Skipped(uint64_t events) override { heard_ += "skipped " + std::to_string(events) + " "; }
    void Show(const TViewSnapshot&) override {}
    void Hold()
    {
        std::lock_guard guard(lock_);
        held_ = true;
    }
    void Release()
    {
        {
            std::lock_guard guard(lock_);
            held_ = false;
        }
        released_.notify_all();
    }
    // Only once the thread is done with the sink.
    const std::string& Heard() const { return heard_; }

private:
    std::mutex lock_;
    std::condition_variable released_;
    bool held_ = false;
    std::string heard_;
};

void Boards(TStationView& view, int from, int to)
{
    for (int i = from; i < to; ++i) {
        TSlotView slot;
        slot.Last.Label = "B" + std::to_string(i);
        view.BoardFinished(0, slot, {});
    }
}

std::vector<TSlotView> OneSlot() { return std::vector<TSlotView>(1); }
}   // namespace

TEST(SinkThread, EveryBoardInOrderThenTheLastWord)
{
    auto view = std::make_shared<TStationView>(OneSlot());
    auto sink = std::make_shared<TBoardsHeard>();
    TSinkThread thread(view, sink);
    thread.Start();
    Boards(*view, 0, 3);
    std::string said;
    ASSERT_TRUE(thread.Finish([&] { said = sink->Heard() + "end"; }, 5000));
    EXPECT_EQ(said, "B0 B1 B2 end");
}

TEST(SinkThread, AStuckSinkHoldsUpNeitherThePublishingNorTheEnd)
{
    auto view = std::make_shared<TStationView>(OneSlot(), 100);
    auto sink = std::make_shared<TBoardsHeard>();
    sink->Hold();
    {
        TSinkThread thread(view, sink);
        thread.Start();
        auto start = std::chrono::steady_clock::now();
        Boards(*view, 0, 5000);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s) << "publishing waited for the sink";
        start = std::chrono::steady_clock::now();
        EXPECT_FALSE(thread.Finish({}, 200));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    }
    // Let go, the thread left behind catches up by the bound and ends on its own.
    sink->Release();
    std::weak_ptr<TBoardsHeard> gone = sink;
    sink.reset();
    for (int i = 0; i < 500 && !gone.expired(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(gone.expired()) << "the thread left behind never ended";
}

// A tile that says a board has ended while that board's events are still to come would show a
// "годна" whose log line is missing: what a sink is shown is never ahead of what it has heard.
TEST(SinkThread, TheSnapshotNeverRunsAheadOfTheEvents)
{
    class TShownAfterHeard : public TStationSink {
    public:
        void Event(const TViewEvent& event) override
        {
            if (event.Kind == TViewEventKind::Board) heard = event.View.Last.Label;
        }
        void Skipped(uint64_t) override {}
        void Show(const TViewSnapshot& now) override { ahead += now.Slots[0].Last.Label != heard; }
        std::string heard;
        int ahead = 0;
    };
    auto view = std::make_shared<TStationView>(OneSlot(), 100000);
    auto sink = std::make_shared<TShownAfterHeard>();
    TSinkThread thread(view, sink);
    thread.Start();
    Boards(*view, 0, 20000);
    int ahead = -1;
    ASSERT_TRUE(thread.Finish([&] { ahead = sink->ahead; }, 5000));
    EXPECT_EQ(ahead, 0);
}
