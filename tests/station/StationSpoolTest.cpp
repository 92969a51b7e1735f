// The station's records on their way to --on-result's command end to end: a receiver that is down
// leaves them waiting in run.log.spool and the summary says so; they go out when it is back, in the
// shift, at the next start or with --flush; a station killed while they wait loses none.
#include "tests/station/StationFixture.h"

#include "station/StationRecorder.h"
#include "tests/cli/Processes.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {
class StationSpoolTest : public StationTest {
protected:
    // The receiver: takes records into records.jsonl while the file "down" does not exist.
    std::string Hook() const
    {
        return "--on-result 'test ! -e " + Path("down") + " && cat >> " + Path("records.jsonl") + "'";
    }
    void Down() const { std::ofstream(Path("down")) << ""; }
    void Up() const { std::filesystem::remove(Path("down")); }
    // The board lines of the run log, in order.
    std::vector<std::string> LoggedRecords() const
    {
        std::vector<std::string> records;
        for (const std::string& line : FileLines(Path("run.log")))
            if (line.find("\"event\":\"summary\"") == std::string::npos) records.push_back(line);
        return records;
    }
    std::vector<std::string> Spooled() const
    {
        return std::filesystem::exists(Path("run.log.spool")) ? FileLines(Path("run.log.spool"))
                                                              : std::vector<std::string>{};
    }
    void TwoBoards()
    {
        for (int i = 0; i < 2; ++i) {
            Plug("A1");
            ASSERT_EQ(WaitSlot("A1", "board")["outcome"], "passed") << StationErrors();
            Pull("A1");
        }
    }
    static bool WaitUntil(const std::function<bool()>& done)
    {
        for (int i = 0; i < 400 && !done(); ++i) std::this_thread::sleep_for(50ms);
        return done();
    }
};
}   // namespace

TEST_F(StationSpoolTest, RecordsWaitWhileTheReceiverIsDownAndFlushDeliversThemInOrder)
{
    WriteStation({"A1"});
    AddBoard("A1");
    Down();
    StartStation("--boards 2 --log " + Path("run.log") + " " + Hook());
    TwoBoards();
    std::string rest;
    EXPECT_EQ(station->Wait(&rest), 0) << StationErrors();
    EXPECT_NE(rest.find("\"waiting\":2"), std::string::npos) << rest;
    // Each failed hand-over counts the records still waiting, itself among them.
    std::vector<JsonObject> events = seen;
    std::istringstream restLines(rest);
    for (std::string line; std::getline(restLines, line);)
        if (auto event = ParseJsonObject(line)) events.push_back(*event);
    std::string mostPending = "0";
    for (const JsonObject& e : events) {
        if (FieldOf(e, "event") != "record" || FieldOf(e, "state") != "hook_failed") continue;
        EXPECT_NE(FieldOf(e, "pending"), "0") << FieldOf(e, "text");
        mostPending = std::max(mostPending, FieldOf(e, "pending"));
    }
    EXPECT_EQ(mostPending, "2");
    EXPECT_NE(StationErrors().find("записей ждут отправки: 2; они сохранены в " + Path("run.log.spool")),
              std::string::npos)
        << StationErrors();
    EXPECT_EQ(Spooled(), LoggedRecords());

    std::vector<std::string> flush = {
        FLASHER_CLI,    "station",
        Path("st.ini"), "--flush",
        "--log",        Path("run.log"),
        "--on-result",  "test ! -e " + Path("down") + " && cat >> " + Path("records.jsonl")};
    RunResult refused = RunProcess(flush, {}, 20s);
    EXPECT_EQ(refused.Status, 1);
    EXPECT_NE(refused.Out.find("Отправлено записей: 0 из 2."), std::string::npos) << refused.Out;
    EXPECT_EQ(Spooled().size(), 2u);

    Up();
    RunResult flushed = RunProcess(flush, {}, 20s);
    EXPECT_EQ(flushed.Status, 0) << flushed.Err;
    EXPECT_NE(flushed.Out.find("Отправлено записей: 2 из 2."), std::string::npos) << flushed.Out;
    EXPECT_EQ(FileLines(Path("records.jsonl")), LoggedRecords()) << "every record once, in order";
    EXPECT_TRUE(Spooled().empty());
}

TEST_F(StationSpoolTest, RecordsGoOutInTheShiftOnceTheReceiverIsBack)
{
    WriteStation({"A1"});
    AddBoard("A1");
    Down();
    StartStation("--log " + Path("run.log") + " " + Hook());
    TwoBoards();
    for (int i = 0; i < 2; ++i) {
        JsonObject failed = WaitEvent([](const JsonObject& e) { return FieldOf(e, "state") == "hook_failed"; });
        EXPECT_NE(failed["text"].find("запись гнезда A1 ждёт в очереди " + Path("run.log.spool")), std::string::npos)
            << failed["text"];
    }
    Up();   // the next try comes after a pause of a few seconds, 5 times faster here
    ASSERT_TRUE(WaitUntil([&] { return FileLines(Path("records.jsonl")).size() == 2; })) << StationErrors();
    JsonObject summary;
    EXPECT_EQ(Interrupt(summary), 130);
    EXPECT_EQ(summary["waiting"], "0");
    EXPECT_EQ(FileLines(Path("records.jsonl")), LoggedRecords());
    EXPECT_TRUE(Spooled().empty());
}

// Killed with records waiting: the next start hands them on whole, before its own boards.
TEST_F(StationSpoolTest, AStationKilledWhileRecordsWaitDeliversThemAtTheNextStart)
{
    WriteStation({"A1"});
    AddBoard("A1");
    Down();
    StartStation("--log " + Path("run.log") + " " + Hook());
    TwoBoards();
    ASSERT_TRUE(WaitUntil([&] { return Spooled().size() == 2; }));
    station->Signal(SIGKILL);
    station->Wait();
    EXPECT_EQ(Spooled(), LoggedRecords());

    Up();
    StartStation("--log " + Path("run.log") + " " + Hook());
    ASSERT_TRUE(WaitUntil([&] { return FileLines(Path("records.jsonl")).size() == 2; })) << StationErrors();
    JsonObject summary;
    EXPECT_EQ(Interrupt(summary), 130);
    EXPECT_EQ(FileLines(Path("records.jsonl")), LoggedRecords());
    EXPECT_TRUE(Spooled().empty());
}

// The spool's file cannot grow (the file-size limit, as a full disk): the board's record is said
// not to be in it, with its slot and the system's reason, the end says so rather than that it is
// saved, and the shift's record is not whole.
TEST_F(StationSpoolTest, ARecordTheSpoolCannotTakeIsSaidAndTheShiftExits7)
{
    WriteStation({"A1"});
    AddBoard("A1");
    Down();
    {
        // An earlier shift's records fill the spool up to the limit.
        std::ofstream old(Path("run.log.spool"), std::ios::binary);
        for (int n = 0; n < 60; ++n)
            old << "{\"id\":\"old" << n << "\",\"slot\":\"A1\",\"pad\":\"" << std::string(300, 'x') << "\"}\n";
    }
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit low = before;
    low.rlim_cur = std::filesystem::file_size(Path("run.log.spool"));
    auto fileSize = std::signal(SIGXFSZ, SIG_IGN);   // ignored in the station too, as a rewrite may cross it
    setrlimit(RLIMIT_FSIZE, &low);
    StartStation("--boards 1 --log " + Path("run.log") + " " + Hook());
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, fileSize);

    Plug("A1");
    ASSERT_EQ(WaitSlot("A1", "board")["outcome"], "passed") << StationErrors();
    JsonObject unspooled = WaitEvent([](const JsonObject& e) { return FieldOf(e, "state") == "unspooled"; });
    EXPECT_EQ(unspooled["slot"], "A1");
    EXPECT_EQ(unspooled["reason"], "File too large");
    WaitEvent([](const JsonObject& e) {
        return FieldOf(e, "state") == "hook_failed" &&
               FieldOf(e, "text").find("будет отправлена снова, но в очереди") != std::string::npos;
    });
    EXPECT_EQ(station->Wait(), 7) << StationErrors();
    std::string said = StationErrors();
    EXPECT_NE(said.find(") не сохранены в очереди " + Path("run.log.spool") + " (File too large) и не отправлены"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("записей ждут отправки: 60;"), std::string::npos) << said;
    EXPECT_EQ(Spooled().size(), 60u);
    EXPECT_EQ(LoggedRecords().size(), 1u) << "the run log has the board's line";
}

// A shift and --flush never rewrite one spool at once: the second refuses, naming the first, and
// the record the shift keeps waiting is neither dropped nor handed twice.
TEST_F(StationSpoolTest, FlushBesideARunningShiftRefusesAndDropsNoRecord)
{
    WriteStation({"A1"});
    AddBoard("A1");
    Down();
    StartStation("--boards 2 --log " + Path("run.log") + " " + Hook());
    Plug("A1");
    ASSERT_EQ(WaitSlot("A1", "board")["outcome"], "passed") << StationErrors();
    ASSERT_TRUE(WaitUntil([&] { return Spooled().size() == 1; })) << StationErrors();

    Up();   // a flush would deliver it now, and then the shift's compaction would put it back
    RunResult refused = RunProcess({FLASHER_CLI, "station", Path("st.ini"), "--flush", "--log", Path("run.log"),
                                    "--on-result", "cat >> " + Path("records.jsonl")},
                                   {}, 20s);
    EXPECT_EQ(refused.Status, 8);
    EXPECT_NE(refused.Err.find("очередь " + Path("run.log.spool") +
                               " занята: в неё пишет идущая смена станции (файл "
                               "станции " +
                               Path("st.ini") + ", процесс "),
              std::string::npos)
        << refused.Err;
    EXPECT_NE(refused.Err.find("--flush нужен, только когда станция остановлена"), std::string::npos) << refused.Err;

    Pull("A1");
    Plug("A1");
    ASSERT_EQ(WaitSlot("A1", "board")["outcome"], "passed") << StationErrors();
    EXPECT_EQ(station->Wait(), 0) << StationErrors();
    std::vector<std::string> delivered = FileLines(Path("records.jsonl"));
    std::vector<std::string> left = Spooled();
    delivered.insert(delivered.end(), left.begin(), left.end());
    EXPECT_EQ(delivered, LoggedRecords()) << "every record delivered or waiting, once";
    EXPECT_FALSE(std::filesystem::exists(Path("run.log.spool.lock"))) << "the lock goes with its holder";
}

TEST_F(StationSpoolTest, AShiftDoesNotStartWhileFlushHoldsTheSpool)
{
    WriteStation({"A1"});
    TRecordSettings flushing;
    flushing.StationFile = Path("other.ini");
    ASSERT_FALSE(OpenRecordLog(Path("run.log"), flushing.Log));
    ASSERT_FALSE(OpenRecordSpool(flushing, TSpoolUse::Flush));

    RunResult refused = RunProcess(
        {FLASHER_CLI, "station", Path("st.ini"), "--log", Path("run.log"), "--on-result", "cat"}, {}, 20s);
    EXPECT_EQ(refused.Status, 8);
    EXPECT_NE(refused.Err.find("занята: её отправляет flasher-cli station --flush (файл станции " + Path("other.ini") +
                               ", процесс " + std::to_string(getpid()) + ").\nДождитесь конца --flush"),
              std::string::npos)
        << refused.Err;
    EXPECT_FALSE(std::filesystem::exists(Path("run.log.spool")));
}
