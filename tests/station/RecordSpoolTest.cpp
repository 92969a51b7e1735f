// The spool of records a hook has not taken: whole lines in order across a reopening and a kill at
// any moment, a record removed only once the hook took it, the doubling pause between retries on
// the program's clock, the shift's end and --flush.
#include "station/RecordSpool.h"
#include "station/SpoolDelivery.h"
#include "tests/station/ReopenedSpool.h"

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
#include <sys/mman.h>
#include <sys/resource.h>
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
    std::vector<std::string> Reopened() const { return ReopenedSpool(path); }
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
    EXPECT_EQ(ReasonOf(spool.Settle(Record(3), true)), "");    // taken by the hook out of order
    EXPECT_EQ(ReasonOf(spool.Settle(Record(2), false)), "");   // refused: waits in its place
    EXPECT_EQ(Reopened(), (std::vector<std::string>{Record(1), Record(2), Record(4)}));
    spool.Settle(Record(4), true);   // not handed: stays
    EXPECT_EQ(spool.Kept(), 3u);
    spool.Settle(Record(1), true);
    EXPECT_EQ(Reopened(), (std::vector<std::string>{Record(2), Record(4)}));
    ASSERT_EQ(ReasonOf(spool.Add(Record(5))), "");
    EXPECT_EQ(Reopened(), (std::vector<std::string>{Record(2), Record(4), Record(5)}));
}

// A settlement is one line appended, naming its record; the journal is rewritten only once as many
// are settled as wait (or none waits), so a long outage's records go out at a steady cost each.
TEST_F(RecordSpoolTest, SettlementsAreAppendedAndTheJournalCompactedOnceHalfIsSettled)
{
    TRecordSpool spool;
    ASSERT_EQ(ReasonOf(spool.Open(path)), "");
    for (int n = 1; n <= 200; ++n) spool.Add(Record(n));
    for (int n = 1; n <= 99; ++n) ASSERT_EQ(ReasonOf(spool.Settle(*spool.Take(), true)), "");
    EXPECT_EQ(spool.JournalLines(), 200u + 99u) << "a line per settlement, nothing rewritten";
    EXPECT_EQ(Read().substr(0, Record(1).size()), Record(1));
    EXPECT_EQ(Reopened().front(), Record(100)) << "reopened from the journal as it is";

    spool.Settle(*spool.Take(), true);   // 100 settled, 100 waiting
    EXPECT_EQ(spool.JournalLines(), 100u);
    std::string compacted;
    for (int n = 101; n <= 200; ++n) compacted += Record(n);
    EXPECT_EQ(Read(), compacted);

    while (std::optional<std::string> oldest = spool.Take()) spool.Settle(*oldest, true);
    EXPECT_EQ(Read(), "") << "nothing waits: the journal is empty";
    spool.Add(Record(201));
    EXPECT_EQ(Reopened(), std::vector<std::string>{Record(201)});
}

// A spool left by an earlier version holds records only: it is read as they are, and settled in place.
TEST_F(RecordSpoolTest, ASpoolOfRecordsOnlyIsReadAndSettledInPlace)
{
    std::ofstream(path, std::ios::binary) << Record(1) << Record(2) << Record(3);
    TRecordSpool spool;
    ASSERT_EQ(ReasonOf(spool.Open(path)), "");
    EXPECT_EQ(spool.Waiting(), 3u);
    spool.Settle(*spool.Take(), true);
    EXPECT_EQ(Read().substr(0, (Record(1) + Record(2) + Record(3)).size()), Record(1) + Record(2) + Record(3));
    EXPECT_EQ(Reopened(), (std::vector<std::string>{Record(2), Record(3)}));
}

// What is neither a record nor a settlement of one (the rest of a line torn earlier, a settlement
// of a record not there) is passed over: no receiver would take it.
TEST_F(RecordSpoolTest, LinesThatAreNoRecordAreSkipped)
{
    std::ofstream(path, std::ios::binary) << Record(1) << "{\"id\":\"r2\",\"sl\n"
                                          << "{\"settled\":\"0123456789abcdef\"}\n"
                                          << Record(3);
    EXPECT_EQ(Reopened(), (std::vector<std::string>{Record(1), Record(3)}));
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
namespace {
// What a writer killed at any moment had done for sure: the last record its spool took, and the
// last it settled (always the oldest). Shared with the test, which reads it after the kill.
struct TWriterDone {
    std::atomic<int> Added{0};
    std::atomic<int> Settled{0};
};

struct TWriterWork {
    const char* Name;
    int Prefilled;   // records of an earlier version's spool there at the start, numbered from 1
    int Adds;        // records added per round of work
    int Settles;     // the oldest settled per round, after the adds
};

void PrintTo(const TWriterWork& work, std::ostream* out) { *out << work.Name; }

class SpoolKillTest : public RecordSpoolTest, public testing::WithParamInterface<TWriterWork> {};

[[noreturn]] void Write(const std::string& path, const TWriterWork& work, TWriterDone& done, int started)
{
    if (write(started, "s", 1) != 1) _exit(2);
    TRecordSpool spool;
    if (spool.Open(path)) _exit(2);
    for (int next = work.Prefilled + 1;;) {
        for (int i = 0; i < work.Adds; ++i, ++next)
            if (!spool.Add(Record(next))) done.Added = next;
        for (int i = 0; i < work.Settles; ++i) {
            std::optional<std::string> oldest = spool.Take();
            if (!oldest) break;
            if (!spool.Settle(*oldest, true)) done.Settled = std::stoi(oldest->substr(oldest->find('r') + 1));
        }
    }
}
}   // namespace

// A writer is killed at moments spread over its work: appending records, appending settlements,
// compacting, opening a spool of records only with a torn last line. What it leaves is whole
// records in order, none skipped: every one it added and had not settled, and none it had.
TEST_P(SpoolKillTest, AKillAtAnyMomentLeavesEveryUnsettledRecordInOrder)
{
    const TWriterWork& work = GetParam();
    auto* done = static_cast<TWriterDone*>(
        mmap(nullptr, sizeof(TWriterDone), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(done, MAP_FAILED);
    for (int round = 0; round < 12; ++round) {
        new (done) TWriterDone;
        done->Added = work.Prefilled;
        {
            std::ofstream old(path, std::ios::binary | std::ios::trunc);
            for (int n = 1; n <= work.Prefilled; ++n) old << Record(n);
            if (work.Prefilled > 0) old << "{\"id\":\"torn";
        }
        int started[2];
        ASSERT_EQ(pipe(started), 0);
        pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) Write(path, work, *done, started[1]);
        close(started[1]);
        char byte = 0;
        ASSERT_EQ(read(started[0], &byte, 1), 1) << "the writer did not start";
        close(started[0]);
        usleep(round * 1500);
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
        int added = done->Added, settled = done->Settled;

        std::vector<std::string> lines = Reopened();
        // The record being added or settled at the kill may be in or out.
        if (lines.empty()) {
            EXPECT_LE(added, settled + 1) << "round " << round << ": an unsettled record lost";
            continue;
        }
        int first = std::stoi(lines.front().substr(lines.front().find('r') + 1));
        EXPECT_TRUE(first == settled + 1 || first == settled + 2) << "round " << round << ": first " << first;
        for (size_t i = 0; i < lines.size(); ++i)
            ASSERT_EQ(lines[i], Record(first + static_cast<int>(i))) << "round " << round << ", line " << i;
        int last = first + static_cast<int>(lines.size()) - 1;
        EXPECT_TRUE(last == added || last == added + 1)
            << "round " << round << ": last " << last << ", added " << added;
    }
    munmap(done, sizeof(TWriterDone));
}

namespace {
// Files of this process may not grow past `bytes` while it lives: the kernel's own short write, as
// on a full disk.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &before_);
        rlimit low = before_;
        low.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &low);
        // A rewrite past the limit would end the test.
        fileSize_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~TFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, fileSize_);
    }

private:
    rlimit before_{};
    void (*fileSize_)(int) = nullptr;
};
}   // namespace

// A record the file does not take is kept in memory, handed on all the same, said as such, and
// written before the next record once there is room; a settlement not written leaves its record to
// be handed again, never lost.
TEST_F(RecordSpoolTest, ARecordTheFileDoesNotTakeIsKeptAndWrittenBeforeTheNext)
{
    TRecordSpool spool;
    ASSERT_EQ(ReasonOf(spool.Open(path)), "");
    spool.Add(Record(1));
    {
        TFileSizeLimit full(Record(1).size());
        EXPECT_EQ(ReasonOf(spool.Add(Record(2))), path + ": File too large");
        EXPECT_EQ(ReasonOf(spool.Add(Record(3))), path + ": File too large") << "after record 2, in order";
        EXPECT_EQ(spool.InMemory(), (std::vector<std::string>{Record(2), Record(3)}));
        EXPECT_EQ(spool.Take(), Record(1));
        EXPECT_EQ(ReasonOf(spool.Settle(Record(1), true)), path + ": File too large") << "its settlement";
        EXPECT_EQ(spool.Take(), Record(2)) << "handed on from memory";
        spool.Settle(Record(2), true);   // never in the file: nothing to settle there
        EXPECT_EQ(ReasonOf(spool.WriteInMemory()), path + ": File too large");
    }
    EXPECT_EQ(Read(), Record(1));
    EXPECT_TRUE(spool.TakeWrittenLater().empty());
    ASSERT_EQ(ReasonOf(spool.Add(Record(4))), "");
    EXPECT_EQ(spool.TakeWrittenLater(), std::vector<std::string>{Record(3)}) << "the one kept, not the one just added";
    EXPECT_TRUE(spool.InMemory().empty());
    EXPECT_EQ(Reopened(), (std::vector<std::string>{Record(1), Record(3), Record(4)}))
        << "record 1 is handed again: its settlement is not in the file";
}

INSTANTIATE_TEST_SUITE_P(
    Journal, SpoolKillTest,
    testing::Values(TWriterWork{"EachRecordSettledAtOnce", 0, 1, 1},       // compacted to nothing each time
                    TWriterWork{"RecordsPilingUp", 0, 3, 1},               // appends and settlements
                    TWriterWork{"AnOutageFlushed", 400, 1, 4},             // settled and compacted in turn
                    TWriterWork{"AnEarlierVersionsSpool", 2000, 0, 50}),   // a big one opened, torn
    [](const testing::TestParamInfo<TWriterWork>& info) { return std::string(info.param.Name); });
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

// The board's own hand-over was refused: the delivery's first try comes a pause later, not at once.
TEST_F(RecordSpoolTest, TheFirstRetryOfARecordRefusedOnItsWayInComesAfterThePause)
{
    Clock::SetScale(100);   // a 1 s pause takes 10 ms
    TRecordSpool spool;
    ASSERT_EQ(ReasonOf(spool.Open(path)), "");
    THookStub hook;
    TSpoolDelivery delivery(spool, hook.Deliver());
    delivery.Start();
    spool.Add(Record(1), true);
    uint32_t refused = Clock::TickCount();
    delivery.Refused();
    spool.Settle(Record(1), false);
    delivery.Wake();
    ASSERT_TRUE(WaitFor([&] { return spool.Kept() == 0; }));
    delivery.Finish(0);
    ASSERT_EQ(hook.Ticks.size(), 1u);
    EXPECT_GE(static_cast<int64_t>(hook.Ticks[0] - refused), FirstRetryMs);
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
    // Settled, not only handed: the refusals below must not reach the first record's hand-over.
    ASSERT_TRUE(WaitFor([&] { return spool.Kept() == 0; }));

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
