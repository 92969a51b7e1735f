// Unit codes on a bench in this process: simulated boards plugged into slots, codes scanned through
// the station (as the window's keyboard field and the scanners hand them) and through USB serial
// scanners played on pseudo-terminals; the records' unit and attempt, the first-pass yield, the
// factory's check-in.
#include "station/ScanFramer.h"
#include "station/ScannerReader.h"
#include "station/Station.h"
#include "station/StationJob.h"
#include "station/StationRecord.h"
#include "station/StationTexts.h"
#include "station/UnitPairing.h"

#include "tests/cli/Processes.h"
#include "tests/common/StationBench.h"
#include "tests/station/StationFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>

namespace {
using namespace std::chrono_literals;

// The states, boards and scans the station tells, for a test to wait on.
class TUnitObserver : public TStationObserver {
public:
    // Only State events are kept, as the slot and its state key, so WaitFor can find them; other
    // slot events are dropped.
    void SlotChanged(size_t slot, TSlotEvent event, const TSlotView& view) override
    {
        if (event == TSlotEvent::State) Add(slot, SlotStateKey(view.State));
    }
    // Kept as "board:" plus the end state, so a test can wait for the board's end apart from the
    // plain state entry SlotChanged adds for the same state. The record and the latest counters
    // are kept here too.
    void BoardFinished(size_t slot, const TSlotView& view, const TStationCounters& counters) override
    {
        std::lock_guard guard(lock_);
        records_.push_back(view.Last);
        counters_ = counters;
        heard_.push_back({slot, std::string("board:") + SlotStateKey(view.State)});
        changed_.notify_all();
    }
    // Scans are only appended and never cleared, so WaitScans counts every scan since the bench
    // started.
    void Scanned(const TScanNews& news) override
    {
        std::lock_guard guard(lock_);
        scans_.push_back(news);
        changed_.notify_all();
    }

    // Waits up to 20 s for the pair, then erases it and everything heard before it, so one entry
    // satisfies one wait only. For example, with heard_ = {(0,"working"), (0,"board:passed"),
    // (1,"waiting")}, WaitFor(0, "board:passed") leaves only (1,"waiting"). A test must therefore
    // wait in the order the events come. Returns false on timeout.
    bool WaitFor(size_t slot, const std::string& what)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 20s, [&] {
            auto found = std::find(heard_.begin(), heard_.end(), std::pair{slot, what});
            if (found == heard_.end()) return false;
            heard_.erase(heard_.begin(), found + 1);
            return true;
        });
    }
    // The count is cumulative: WaitScans(2) after WaitScans(1) waits for one more scan.
    bool WaitScans(size_t count)
    {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 10s, [&] { return scans_.size() >= count; });
    }
    // Each getter returns a copy made under the lock, so the test reads a snapshot while the
    // station's threads keep adding.
    std::vector<TBoardRecord> Records()
    {
        std::lock_guard guard(lock_);
        return records_;
    }
    std::vector<TScanNews> Scans()
    {
        std::lock_guard guard(lock_);
        return scans_;
    }
    TStationCounters Counters()
    {
        std::lock_guard guard(lock_);
        return counters_;
    }

private:
    // Takes the string by value and moves it in, under the same lock as the other appends.
    void Add(size_t slot, std::string what)
    {
        std::lock_guard guard(lock_);
        heard_.push_back({slot, std::move(what)});
        changed_.notify_all();
    }
    // lock_ guards every container below and counters_. changed_ is notified on each append, so
    // any waiter rechecks its condition.
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::pair<size_t, std::string>> heard_;
    std::vector<TBoardRecord> records_;
    std::vector<TScanNews> scans_;
    // Holds the counters from the latest finished board only; they are default-constructed until
    // the first board ends.
    TStationCounters counters_;
};

// A USB serial scanner played on a pseudo-terminal: the test writes its frames on the master.
class TPtyScanner {
public:
    // If opening, granting or unlocking the master fails, path_ stays empty, and tests check that
    // through Path().
    TPtyScanner()
    {
        // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling
        // terminal.
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        path_ = ptsname(master_);
        // Raw before anything is written and held open, so no line discipline turns CR into LF.
        slave_ = open(path_.c_str(), O_RDWR | O_NOCTTY);
        // Zero-initialised, then filled from the slave's current settings before cfmakeraw clears
        // the line discipline.
        termios tio{};
        tcgetattr(slave_, &tio);
        cfmakeraw(&tio);
        tcsetattr(slave_, TCSANOW, &tio);
    }
    // Each end is closed only if it was opened, since -1 marks an end that never opened.
    ~TPtyScanner()
    {
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    const std::string& Path() const { return path_; }
    // Bytes go to the master and reach whoever reads Path(). A short write fails the test through
    // ASSERT_EQ.
    void Send(const std::string& bytes) const { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size())); }

private:
    int master_ = -1, slave_ = -1;
    std::string path_;
};

class UnitCodeTest : public testing::Test, protected TStationBench {
protected:
    UnitCodeTest() : TStationBench("flasher-units-", 5) {}

    // Writes slots L and R with required six-character codes and batch b-1, then adds jobLines.
    // slotLines go to the end of the file, after R's line. Every slot gets a simulated board, and
    // the station is built with heard as its observer and started.
    void Bench(const std::string& jobLines, const std::string& slotLines = {})
    {
        WriteStation({"L", "R"}, "UnitCode=required\nUnitPattern=[0-9A-Z]{6}\nBatch=b-1\n" + jobLines);
        // An append after the slot lines, so a Scanner= line here belongs to R.
        if (!slotLines.empty()) std::ofstream(Path("st.ini"), std::ios::app) << slotLines;
        for (const std::string& label : Labels()) AddBoard(label);
        file = ReadStation();
        ASSERT_EQ(ReasonOf(job.Load(file.Job)), "");
        station = std::make_unique<TStation>(file, job, heard);
        ASSERT_EQ(ReasonOf(station->Start()), "");
    }
    // Only a station that was built is stopped; it stays null when Bench stops early.
    void TearDown() override
    {
        if (station) station->Stop();
    }
    // Returns an empty record when none has finished, so checks fail on the values instead of
    // indexing an empty vector.
    TBoardRecord LastRecord()
    {
        auto records = heard.Records();
        return records.empty() ? TBoardRecord{} : records.back();
    }

    TStationFile file;
    TStationJob job;
    TUnitObserver heard;
    // Declared last, so it is destroyed before heard, the observer it reports to.
    std::unique_ptr<TStation> station;
};
}   // namespace

TEST_F(UnitCodeTest, ScanThenPlugAndPlugThenScanEachBoardTakesItsCode)
{
    Bench("");
    // A code scanned with no board in any slot is held for the next board plugged.
    EXPECT_EQ(station->Scan("AAAAA1").Kind, TScanKind::Waiting);
    Plug("L");
    ASSERT_TRUE(heard.WaitFor(0, "board:passed"));
    EXPECT_EQ(LastRecord().Unit, "AAAAA1");
    EXPECT_EQ(LastRecord().Attempt, 1);

    // R comes with no code in hand, so it waits and asks for one.
    Plug("R");
    ASSERT_TRUE(heard.WaitFor(1, "waiting"));
    EXPECT_EQ(station->Slot(1).Lines, std::vector<std::string>{"отсканируйте код платы"});
    station->Scan("BBBBB2");
    ASSERT_TRUE(heard.WaitFor(1, "board:passed"));
    EXPECT_EQ(LastRecord().Unit, "BBBBB2");
    EXPECT_NE(StationRecordJson({}, "st", LastRecord()).find("\"unit\":\"BBBBB2\",\"attempt\":1"), std::string::npos);
}

// Scanning a slot's label first makes the next code belong to that slot only. UnitWait=600 keeps L
// waiting for the whole test.
TEST_F(UnitCodeTest, SlotLabelThenCodeGoesToThatSlotOnly)
{
    Bench("UnitWait=600\n");
    EXPECT_EQ(station->Scan("R").Kind, TScanKind::SlotChosen);
    EXPECT_EQ(station->Scan("CCCCC3").Kind, TScanKind::ForSlot);
    Plug("L");
    ASSERT_TRUE(heard.WaitFor(0, "waiting")) << "L's board does not take R's code";
    Plug("R");
    ASSERT_TRUE(heard.WaitFor(1, "board:passed"));
    EXPECT_EQ(LastRecord().Label, "R");
    EXPECT_EQ(LastRecord().Unit, "CCCCC3");
    // L never got a code, so it is still waiting.
    EXPECT_EQ(station->Slot(0).State, TSlotState::Waiting);
}

TEST_F(UnitCodeTest, BoardWithoutCodeIsLeftAloneUntilReplugged)
{
    // A short UnitWait, so L gives up waiting and reaches no_code within the test.
    Bench("UnitWait=1\n");
    Plug("L");
    ASSERT_TRUE(heard.WaitFor(0, "waiting"));
    // no_code comes after waiting; WaitFor needs this order.
    ASSERT_TRUE(heard.WaitFor(0, "no_code"));
    EXPECT_TRUE(heard.Records().empty()) << "neither passed nor failed: no record";
    EXPECT_EQ(heard.Counters().Total(), 0);
    // The code is not used by the board left in no_code. It is taken only by the board plugged
    // after a pull.
    station->Scan("DDDDD4");
    Pull("L");
    ASSERT_TRUE(heard.WaitFor(0, "idle"));
    Plug("L");
    ASSERT_TRUE(heard.WaitFor(0, "board:passed"));
    EXPECT_EQ(LastRecord().Unit, "DDDDD4");
}

TEST_F(UnitCodeTest, AttemptsLinkFailReplugPassAndFirstPassYieldCountsUnits)
{
    Bench("");
    // The fault makes L's first try fail.
    Board("L").AddFault({0xC9, 1, -1, FaultKind::Bad, 0});
    station->Scan("EEEEE5");
    Plug("L");
    ASSERT_TRUE(heard.WaitFor(0, "board:failed"));
    EXPECT_EQ(LastRecord().Attempt, 1);
    Pull("L");
    Board("L").ClearFaults();
    // A unit whose earlier attempt failed is accepted again.
    EXPECT_EQ(station->Scan("EEEEE5").Kind, TScanKind::Waiting) << "a failed unit is tried again";
    Plug("L");
    ASSERT_TRUE(heard.WaitFor(0, "board:passed"));
    EXPECT_EQ(LastRecord().Unit, "EEEEE5");
    // Attempt 2, because the failed try of the same unit in this batch is counted.
    EXPECT_EQ(LastRecord().Attempt, 2);
    station->Scan("FFFFF6");
    Plug("R");
    ASSERT_TRUE(heard.WaitFor(1, "board:passed"));

    TScanAnswer again = station->Scan("EEEEE5");
    EXPECT_EQ(again.Kind, TScanKind::Refused);
    EXPECT_NE(again.Text.find("код уже записан в этой партии"), std::string::npos) << again.Text;
    TStationCounters counters = heard.Counters();
    // Two units were tried, EEEEE5 and FFFFF6. Only FFFFF6 passed on its first attempt, so the
    // yield is 1 of 2, that is 50%.
    EXPECT_EQ(counters.UnitsTried, 2);
    EXPECT_EQ(counters.UnitsFirstPass, 1);
    EXPECT_NE(ShiftSummaryText(counters, false).find("с первого раза 50,0%"), std::string::npos)
        << ShiftSummaryText(counters, false);
    std::string summary = StationSummaryJson({}, "st", counters, 0, {}, {});
    EXPECT_NE(summary.find("\"units\":2,\"first_pass\":1,\"first_pass_yield\":50"), std::string::npos) << summary;
}

TEST_F(UnitCodeTest, AttemptsCountFromTheRunLogOfThisBatch)
{
    // GGGGG7 failed once in b-1 and once in b-0, HHHHH8 passed in b-1, and the last line is cut
    // off mid-record.
    std::ofstream(Path("log.jsonl")) << "{\"unit\":\"GGGGG7\",\"batch\":\"b-1\",\"outcome\":\"failed\"}\n"
                                     << "{\"unit\":\"GGGGG7\",\"batch\":\"b-0\",\"outcome\":\"failed\"}\n"
                                     << "{\"unit\":\"HHHHH8\",\"batch\":\"b-1\",\"outcome\":\"passed\"}\n"
                                     << "{\"unit\":\"GGGGG7\",\"batch\":\"b-1\",\"outc";   // cut by a crash
    WriteStation({"L", "R"}, "UnitCode=required\nBatch=b-1\n");
    AddBoard("L");
    file = ReadStation();
    ASSERT_EQ(ReasonOf(job.Load(file.Job)), "");
    station = std::make_unique<TStation>(file, job, heard);
    // Called before Start, so the earlier attempts are known before any scan.
    station->CountUnitsFrom(Path("log.jsonl"));
    ASSERT_EQ(ReasonOf(station->Start()), "");
    // HHHHH8 already passed in this batch, so it is refused.
    EXPECT_EQ(station->Scan("HHHHH8").Kind, TScanKind::Refused);
    station->Scan("GGGGG7");
    Plug("L");
    ASSERT_TRUE(heard.WaitFor(0, "board:passed"));
    // Attempt 2: only the whole b-1 failure counts. A count of the b-0 line or the cut line would
    // give more.
    EXPECT_EQ(LastRecord().Attempt, 2);
    EXPECT_EQ(heard.Counters().UnitsTried, 0) << "its first attempt was before this shift";
}

struct TCheckInCase {
    const char* Name;
    std::string Script;   // the check-in's body
    std::string Down;     // CheckInDown
    TSlotState End;
    std::string Text;     // in the board's record
    int32_t Attempt;
};

class CheckInTest : public UnitCodeTest, public testing::WithParamInterface<TCheckInCase> {};

// In the cases, exit 1 means a refusal with the printed reason, a number on stdout becomes the
// attempt, and a hang or another exit status makes the check unavailable, where CheckInDown
// decides.
TEST_P(CheckInTest, LetsThroughOrRefusesTheBoard)
{
    const TCheckInCase& c = GetParam();
    // The script saves what the station sends it on stdin as given.json, which the test reads back
    // below.
    std::ofstream(Path("check")) << "#!/bin/sh\ncat > given.json\n" << c.Script << "\n";
    // The script must be executable for the station to run it.
    std::filesystem::permissions(Path("check"), std::filesystem::perms::owner_all);
    // CheckInTimeout=0.5 makes the "sleep 30" cases end by timeout. CheckInDown decides their
    // outcome.
    Bench("CheckIn=./check\nCheckInTimeout=0.5\nCheckInDown=" + c.Down + "\nOperator=Петрова\n");
    station->Scan("KKKKK9");
    Plug("L");
    // For refused cases this waits for "board:refused".
    ASSERT_TRUE(heard.WaitFor(0, std::string("board:") + SlotStateKey(c.End)));
    TBoardRecord record = LastRecord();
    EXPECT_NE(record.Text.find(c.Text), std::string::npos) << record.Text;
    EXPECT_EQ(record.Attempt, c.Attempt);
    std::ifstream given(Path("given.json"));
    std::string line;
    std::getline(given, line);
    EXPECT_NE(line.find("\"unit\":\"KKKKK9\",\"slot\":\"L\""), std::string::npos) << line;
    EXPECT_NE(line.find("\"operator\":\"Петрова\",\"batch\":\"b-1\""), std::string::npos) << line;
    // The station as its records name it, also where the file sets no Station=.
    EXPECT_NE(line.find("\"station\":\"" + StationNameOf(file) + "\""), std::string::npos) << line;
    // A refused board counts as neither passed nor failed, and its board is never flashed.
    if (c.End == TSlotState::Refused) {
        EXPECT_EQ(record.Outcome, TOutcome::Refused);
        EXPECT_EQ(heard.Counters().Refused, 1);
        EXPECT_EQ(heard.Counters().Total(), 0);
        EXPECT_TRUE(Board("L").WireLog().empty()) << "a refused board is never spoken to";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Answers, CheckInTest, testing::Values(
    TCheckInCase{"Allowed", "echo 4", "refuse", TSlotState::Passed, "", 4},
    TCheckInCase{"Refused", "echo 'прошла на станции bench-2'; exit 1", "allow", TSlotState::Refused,
                 "Завод отказал плате: прошла на станции bench-2", 1},
    TCheckInCase{"HangsAndIsRefused", "sleep 30", "refuse", TSlotState::Refused,
                 "Проверка недоступна: проверка не ответила вовремя", 1},
    TCheckInCase{"HangsAndIsAllowed", "sleep 30", "allow", TSlotState::Passed, "", 1},
    // 151 characters, 301 bytes: whole, where a cut at 200 bytes fell inside a letter.
    TCheckInCase{"LongCyrillicReasonIsWhole", "printf x; for i in $(seq 150); do printf 'я'; done; echo; exit 1", "allow",
                 TSlotState::Refused, [] {
                     // Built to match the script's output, "x" then 150 'я', which is 151
                     // characters.
                     std::string text = "Завод отказал плате: x";
                     for (int i = 0; i < 150; ++i) text += "я";
                     return text;
                 }(), 1},
    TCheckInCase{"FailsAndIsRefused", "echo 'нет связи' >&2; exit 3", "refuse", TSlotState::Refused,
                 "Проверка недоступна: проверка завершилась с ошибкой (код выхода 3): нет связи", 1}),
    [](const testing::TestParamInfo<TCheckInCase>& info) { return info.param.Name; });
// clang-format on

TEST_F(UnitCodeTest, CrewRequiredHoldsBoardsUntilOperatorAndBatchAndABadgeGivesTheOperator)
{
    WriteStation({"L"}, "Crew=required\nBadgePattern=B[0-9]{4}\n");
    AddBoard("L");
    file = ReadStation();
    ASSERT_EQ(ReasonOf(job.Load(file.Job)), "");
    station = std::make_unique<TStation>(file, job, heard);
    ASSERT_EQ(ReasonOf(station->Start()), "");
    Plug("L");
    ASSERT_TRUE(heard.WaitFor(0, "waiting"));
    EXPECT_NE(JoinedLines(station->Slot(0).Lines).find("Укажите оператора и партию"), std::string::npos);
    // "B0042" matches BadgePattern, so it is taken as a badge and becomes the operator.
    EXPECT_EQ(station->Scan("B0042").Kind, TScanKind::Badge);
    EXPECT_EQ(station->Crew().Operator, "B0042");
    // A short pause, so a board started without the batch would show in the check below.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(station->Slot(0).State, TSlotState::Waiting) << "the batch is still missing";
    // With both operator and batch set, the held board starts.
    station->SetCrew({"B0042", "b-9"});
    ASSERT_TRUE(heard.WaitFor(0, "board:passed"));
    EXPECT_EQ(LastRecord().Operator, "B0042");
    EXPECT_EQ(LastRecord().Batch, "b-9");
}

// A USB serial scanner's frames, as the station takes them: each written on the pseudo-terminal,
// what the pairing answered (or the frame cut short).
struct TFrameCase {
    const char* Name;
    std::string Bytes;
    // Each entry is what the callback below heard, in order.
    std::vector<std::string> Heard;   // "waiting:CODE", "replaced:CODE", "refused", "cut"
};

class ScannerFrames : public testing::TestWithParam<TFrameCase> {};

TEST_P(ScannerFrames, AreTakenOrRefused)
{
    const TFrameCase& c = GetParam();
    TPtyScanner scanner;
    ASSERT_FALSE(scanner.Path().empty());
    TUnitEntry units;
    units.Use = TUnitCodeUse::Required;
    units.Pattern = "[0-9A-Z]{6}";
    // The "]C1" prefix is stripped before matching, as the PrefixAndStxEtx case shows together
    // with the STX and ETX bytes.
    units.ScannerPrefix = "]C1";
    // Only slot A1 exists, and no board is plugged, so codes wait. A second code replaces the
    // first.
    TUnitPairing pairing(units, {"A1"});
    std::mutex lock;
    std::condition_variable came;
    std::vector<std::string> heard;
    TScannerReader reader(
        scanner.Path(), 9600,
        [&](const std::string& scan, bool cutShort) {
            std::lock_guard guard(lock);
            if (cutShort) heard.push_back("cut");
            else {
                TScanAnswer answer = pairing.Scan(scan, std::nullopt, "b");
                heard.push_back(answer.Kind == TScanKind::Waiting    ? "waiting:" + answer.Code
                                : answer.Kind == TScanKind::Replaced ? "replaced:" + answer.Code
                                                                     : "refused");
            }
            came.notify_all();
        },
        [](const std::string&) {});
    reader.Start();
    scanner.Send(c.Bytes);
    std::unique_lock guard(lock);
    // Waits until as many answers as expected have come, or 5 s pass.
    EXPECT_TRUE(came.wait_for(guard, 5s, [&] { return heard.size() >= c.Heard.size(); }));
    guard.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(ScanSilenceMs + 100));   // nothing more comes
    // Relocked before heard is read, as the reader's thread may still append.
    guard.lock();
    EXPECT_EQ(heard, c.Heard);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Frames, ScannerFrames, testing::Values(
    TFrameCase{"Cr", "AB1234\r", {"waiting:AB1234"}},
    TFrameCase{"Lf", "AB1234\n", {"waiting:AB1234"}},
    TFrameCase{"CrLf", "AB1234\r\n", {"waiting:AB1234"}},
    TFrameCase{"Tab", "AB1234\t", {"waiting:AB1234"}},
    TFrameCase{"PrefixAndStxEtx", "\x02]C1AB1234\x03\r", {"waiting:AB1234"}},
    TFrameCase{"TwoScansAtOnce", "AB1234\r\nCD5678\r\n", {"waiting:AB1234", "replaced:CD5678"}},
    TFrameCase{"CutShortThenSilence", "AB12", {"cut"}},
    TFrameCase{"NotUtf8", "AB\xff\xfe" "12\r", {"refused"}},
    TFrameCase{"NotThePattern", "ab-1\r", {"refused"}}),
    [](const testing::TestParamInfo<TFrameCase>& info) { return info.param.Name; });
// clang-format on

TEST_F(UnitCodeTest, SlotsOwnScannerAndBenchScannerAreReadByTheStation)
{
    // One scanner serves the whole bench, and the other is R's own.
    TPtyScanner bench, own;
    Bench("UnitWait=600\nScanner=" + bench.Path() + "\n", "Scanner=" + own.Path() + "\n");
    ASSERT_EQ(file.Job.Units.SlotScanners.at("R"), own.Path()) << "Scanner= after R's line is R's";
    std::this_thread::sleep_for(300ms);   // the readers open their ports
    // R's own scanner gives its code to R only.
    own.Send("MMMMM1\r");
    ASSERT_TRUE(heard.WaitScans(1));
    bench.Send("NNNNN2\r\n");
    ASSERT_TRUE(heard.WaitScans(2));
    Plug("L");
    ASSERT_TRUE(heard.WaitFor(0, "board:passed"));
    EXPECT_EQ(LastRecord().Unit, "NNNNN2") << "the bench's code went to the next board plugged";
    Plug("R");
    ASSERT_TRUE(heard.WaitFor(1, "board:passed"));
    EXPECT_EQ(LastRecord().Unit, "MMMMM1");
}

// The command line: Crew=required refuses to start without the crew; a scanner the file names is
// read, its scan said as a JSON event, and the board's record carries the code.
TEST_F(StationTest, CrewRequiredRefusesToStartWithoutOperatorAndBatch)
{
    // An operator but no batch, so the crew is incomplete.
    WriteStation({"A1"}, "Crew=required\nOperator=Петров\n");
    RunResult run = RunProcess({FLASHER_CLI, "station", Path("st.ini")}, {}, 20s);
    EXPECT_EQ(run.Status, 64);
    EXPECT_NE(run.Err.find("Crew=required: укажите оператора и партию"), std::string::npos) << run.Err;
}

TEST_F(StationTest, ScannerNamedInTheFileIsReadByTheCommandLine)
{
    TPtyScanner scanner;
    WriteStation({"A1"}, "UnitCode=required\nScanner=" + scanner.Path() + "\n");
    AddBoard("A1");
    // The run is expected to end on its own after the board, as WaitEnd checks for status 0.
    StartStation("--boards 1 --log " + Path("log.jsonl"));
    std::this_thread::sleep_for(300ms);   // the reader opens its port
    scanner.Send("PQ7788\r\n");
    JsonObject scan = WaitEvent([](const JsonObject& e) { return FieldOf(e, "event") == "scan"; });
    EXPECT_EQ(FieldOf(scan, "scan"), "waiting");
    EXPECT_EQ(FieldOf(scan, "code"), "PQ7788");
    Plug("A1");
    std::vector<JsonObject> all;
    EXPECT_EQ(WaitEnd(all), 0) << StationErrors();
    std::vector<std::string> log = FileLines(Path("log.jsonl"));
    ASSERT_FALSE(log.empty());
    // The first log line is the board's record, carrying the scanned code and attempt 1.
    EXPECT_NE(log.front().find("\"unit\":\"PQ7788\",\"attempt\":1"), std::string::npos) << log.front();
}
