// The spool of records a hook has not taken: whole lines in order across a reopening and a kill at
// any moment, a record removed only once the hook took it, the doubling pause between retries on
// the program's clock, the shift's end and --flush.
#include "station/RecordSpool.h"
#include "station/SpoolDelivery.h"

#include "serial/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <vector>
#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {
std::string Record(int n) { return "{\"id\":\"r" + std::to_string(n) + "\",\"slot\":\"A1\"}\n"; }

class RecordSpoolTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Random, not the process id: the tests also run under wine, and another checkout's at once.
        dir = fs::temp_directory_path() / ("spool-" + std::to_string(std::random_device()()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = SpoolPathFor((dir / "run.log").string());
    }
    void TearDown() override
    {
        Clock::Reset();
        fs::remove_all(dir);
    }
    std::string Read() const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> Reopened() const
    {
        TRecordSpool again;
        EXPECT_EQ(ReasonOf(again.Open(path)), "");
        std::vector<std::string> lines;
        while (std::optional<std::string> oldest = again.Take()) lines.push_back(*oldest);
        return lines;
    }
    fs::path dir;
    std::string path;
};

// A hook that refuses the first `refusals` hand-overs, then takes every record; it notes each one.
struct THookStub {
    std::mutex Lock;
    int Refusals = 0;
    std::vector<std::string> Handed;
    std::vector<uint32_t> Ticks;   // when each was handed, on the program's clock
    TSpoolDeliver Deliver()
    {
        return [this](const std::string& line, const THookCutOff&) {
            std::lock_guard guard(Lock);
            Handed.push_back(line);
            Ticks.push_back(Clock::TickCount());
            return Refusals-- <= 0;
        };
    }
    size_t Count()
    {
        std::lock_guard guard(Lock);
        return Handed.size();
    }
};

bool WaitFor(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}
}   // namespace

TEST_F(RecordSpoolTest, KeepsRecordsInOrderAcrossAReopeningAndRemovesOnlyThoseTaken)
{
    TRecordSpool spool;
    ASSERT_EQ(ReasonOf(spool.Open(path)), "");
    EXPECT_EQ(spool.Kept(), 0u);
    EXPECT_FALSE(fs::exists(path)) << "no file before the first record";
    ASSERT_EQ(ReasonOf(spool.Add(Record(1), true)), "");   // handed to the hook as the board ends
    for (int n = 2; n <= 4; ++n) ASSERT_EQ(ReasonOf(spool.Add(Record(n))), "");
    EXPECT_EQ(Read(), Record(1) + Record(2) + Record(3) + Record(4));
    EXPECT_EQ(spool.Waiting(), 3u);
    EXPECT_EQ(spool.Kept(), 4u);

    EXPECT_EQ(spool.Take(), Record(2)) << "a record handed is not taken again";
    EXPECT_EQ(spool.Take(), Record(3));
    spool.Settle(Record(3), true);    // taken by the hook out of order
    spool.Settle(Record(2), false);   // refused: waits in its place
    EXPECT_EQ(Read(), Record(1) + Record(2) + Record(4));
    spool.Settle(Record(4), true);   // not handed: stays
    EXPECT_EQ(spool.Kept(), 3u);
    spool.Settle(Record(1), true);
    EXPECT_EQ(Read(), Record(2) + Record(4));
    ASSERT_EQ(ReasonOf(spool.Add(Record(5))), "") << "appending after a rewrite";
    EXPECT_EQ(Reopened(), (std::vector<std::string>{Record(2), Record(4), Record(5)}));
}

TEST_F(RecordSpoolTest, ATornLastLineIsDroppedWhenOpened)
{
    std::ofstream(path, std::ios::binary) << Record(1) << Record(2) << "{\"id\":\"r3\",\"sl";
    TRecordSpool spool;
    ASSERT_EQ(ReasonOf(spool.Open(path)), "");
    EXPECT_EQ(spool.Waiting(), 2u);
    EXPECT_EQ(Read(), Record(1) + Record(2)) << "the file holds whole lines only, for the next append";
    ASSERT_EQ(ReasonOf(spool.Add(Record(4))), "");
    EXPECT_EQ(Read(), Record(1) + Record(2) + Record(4));
}

TEST_F(RecordSpoolTest, AFolderInItsPlaceIsRefused)
{
    fs::create_directories(path);
    TRecordSpool spool;
    EXPECT_TRUE(spool.Open(path).has_value());
}

TEST_F(RecordSpoolTest, WithoutAPathRecordsAreKeptInMemory)
{
    TRecordSpool spool;
    ASSERT_EQ(ReasonOf(spool.Open("")), "");
    spool.Add(Record(1));
    spool.Add(Record(2));
    spool.Settle(*spool.Take(), true);
    EXPECT_EQ(spool.Take(), Record(2));
    EXPECT_TRUE(fs::is_empty(dir));
}

#ifndef _WIN32
// A writer adds records and removes the oldest in turn, as a shift does, and is killed at moments
// spread over its work: what it leaves is whole lines, in order, none skipped.
TEST_F(RecordSpoolTest, AKillAtAnyMomentLeavesWholeLinesInOrder)
{
    for (int round = 0; round < 12; ++round) {
        fs::remove(path);
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            TRecordSpool spool;
            if (spool.Open(path)) _exit(2);
            for (int n = 1;; ++n) {
                spool.Add(Record(n));
                if (n == 1 && write(started[1], "s", 1) != 1) _exit(2);
                if (n % 3 == 0) spool.Settle(*spool.Take(), true);
            }
        }
        close(started[1]);
        char byte = 0;
        ASSERT_EQ(read(started[0], &byte, 1), 1) << "the writer did not start";
        close(started[0]);
        usleep(round * 1500);
        kill(writer, SIGKILL);
        int status = 0;
        waitpid(writer, &status, 0);
        std::vector<std::string> lines = Reopened();
        ASSERT_FALSE(lines.empty()) << "round " << round;
        int first = std::stoi(lines.front().substr(lines.front().find('r') + 1));
        for (size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(lines[i], Record(first + static_cast<int>(i))) << "round " << round << ", line " << i;
    }
}
#endif

TEST_F(RecordSpoolTest, ARecordLeavesOnlyWhenTheHookTookItAndRetriesPauseLongerEachTime)
{
    Clock::SetScale(1000);   // a 60 s pause takes 60 ms
    TRecordSpool spool;
    ASSERT_EQ(ReasonOf(spool.Open(path)), "");
    spool.Add(Record(1));
    spool.Add(Record(2));
    THookStub hook;
    hook.Refusals = 9;
    TSpoolDelivery delivery(spool, hook.Deliver());
    delivery.Start();
    ASSERT_TRUE(WaitFor([&] { return spool.Waiting() == 0; }));
    delivery.Finish(0);

    ASSERT_EQ(hook.Handed.size(), 11u);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(hook.Handed[i], Record(1)) << "record 2 waits behind record 1";
    EXPECT_EQ(hook.Handed[10], Record(2));
    // 1, 2, 4 ... 32 s, then 60 s at most: never shorter (a loaded machine may make them longer).
    for (size_t i = 1; i < 10; ++i) {
        int64_t expected = std::min<int64_t>(FirstRetryMs << (i - 1), MaxRetryMs);
        EXPECT_GE(static_cast<int64_t>(hook.Ticks[i] - hook.Ticks[i - 1]), expected) << "pause " << i;
    }
    EXPECT_EQ(Reopened(), std::vector<std::string>{});
}

TEST_F(RecordSpoolTest, ARecordAddedWakesTheDeliveryAndTheShiftsEndCutsAPauseShortForALastTry)
{
    TRecordSpool spool;
    ASSERT_EQ(ReasonOf(spool.Open(path)), "");
    THookStub hook;
    TSpoolDelivery delivery(spool, hook.Deliver());
    delivery.Start();
    spool.Add(Record(1));
    delivery.Wake();
    ASSERT_TRUE(WaitFor([&] { return spool.Waiting() == 0; }));

    hook.Refusals = 1000;   // the receiver goes down: the next pause is a real second
    spool.Add(Record(2));
    delivery.Wake();
    ASSERT_TRUE(WaitFor([&] { return hook.Count() == 2; }));
    auto finishing = std::chrono::steady_clock::now();
    delivery.Finish(5);
    EXPECT_LT(std::chrono::steady_clock::now() - finishing, std::chrono::milliseconds(900));
    EXPECT_EQ(hook.Count(), 3u) << "one last try at the shift's end";
    EXPECT_EQ(Reopened(), std::vector<std::string>{Record(2)}) << "kept for the next start";
}

TEST_F(RecordSpoolTest, TheShiftsEndHandsOnWhatWaitsUntilARecordIsRefused)
{
    TRecordSpool spool;
    ASSERT_EQ(ReasonOf(spool.Open(path)), "");
    for (int n = 1; n <= 3; ++n) spool.Add(Record(n));
    std::atomic<int> taken{0};
    TSpoolDelivery ending(spool, [&](const std::string&, const THookCutOff&) { return ++taken <= 2; });
    ending.Start();
    ending.Finish(5);
    EXPECT_EQ(Reopened(), std::vector<std::string>{Record(3)});
}

TEST_F(RecordSpoolTest, FlushHandsOnInOrderUntilARecordIsRefused)
{
    {
        TRecordSpool spool;
        ASSERT_EQ(ReasonOf(spool.Open(path)), "");
        for (int n = 1; n <= 4; ++n) spool.Add(Record(n));
    }
    TRecordSpool spool;
    ASSERT_EQ(ReasonOf(spool.Open(path)), "");
    std::vector<std::string> handed;
    auto deliver = [&](const std::string& line, const THookCutOff&) {
        handed.push_back(line);
        return line != Record(3);
    };
    EXPECT_EQ(FlushSpool(spool, deliver), 2u);
    EXPECT_EQ(handed, (std::vector<std::string>{Record(1), Record(2), Record(3)}));
    EXPECT_EQ(Reopened(), (std::vector<std::string>{Record(3), Record(4)}));
}
