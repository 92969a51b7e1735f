// flasher-cli station against simulated boards plugged into and pulled out of their slots. The
// tests say what happens and in what order; how soon is station_bench's (bench/).
#include "tests/station/StationFixture.h"

#include "firmware/Firmware.h"
#include "tests/cli/CliFixture.h"
#include "tests/cli/Processes.h"
#include "tests/common/GuideText.h"
#include "tests/common/HeldPort.h"
#include "tests/common/RequestLog.h"
#include "tests/common/TestFolder.h"

#include <csignal>
#include <fstream>
#include <iterator>
#include <set>

namespace {
using namespace std::chrono_literals;

// How long a board left in its slot is watched for a second run: several settle times.
constexpr auto LeftInSlot = 800ms;

using TStory = std::vector<std::string>;

size_t CountWithState(const std::vector<JsonObject>& events, const std::string& state)
{
    size_t count = 0;
    for (const JsonObject& e : events) count += e.count("state") && e.at("state") == state;
    return count;
}
}   // namespace

// Boards plugged in one after another are each programmed once as they appear: their slot settles,
// works and says the board's end; a board left in its slot is not programmed again; pulled out,
// its slot is free, and plugged in again, it is programmed again.
TEST_F(StationTest, EveryBoardIsProgrammedOnceAsItIsPluggedIn)
{
    WriteStation({"A1", "A2", "A3"});
    for (const char* slot : {"A1", "A2", "A3"}) AddBoard(slot);
    StartStation("--log " + Path("run.log") + " --on-result 'cat >> " + Path("records.jsonl") + "'");
    for (const char* slot : {"A1", "A2", "A3"}) {
        Plug(slot);
        std::vector<JsonObject> events = SlotEvents(slot, "board");
        ASSERT_EQ(Story(events), (TStory{"settling", "working", "board:passed"})) << slot << ": " << StationErrors();
        EXPECT_EQ(events[2]["version"], "Загрузчик v4.0");
    }
    EXPECT_EQ(CountWithState(EventsWithin("A1", LeftInSlot), "working"), 0u)
        << "A1 left in its slot was programmed again";

    Pull("A1");
    EXPECT_EQ(Story(SlotEvents("A1", "idle")), TStory{"idle"});
    Plug("A1");
    EXPECT_EQ(Story(SlotEvents("A1", "board")), (TStory{"settling", "working", "board:passed"}));

    JsonObject summary;
    EXPECT_EQ(Interrupt(summary), 130);
    EXPECT_EQ(summary["passed"], "4");
    EXPECT_EQ(summary["failed"], "0");
    auto log = FileLines(Path("run.log"));
    ASSERT_EQ(log.size(), 5u) << "a line per board and the summary";
    for (size_t i = 0; i < 4; ++i) {
        auto line = ParseJsonObject(log[i]);
        ASSERT_TRUE(line);
        EXPECT_EQ((*line)["outcome"], "passed");
        EXPECT_EQ((*line)["socket"], SlotPath((*line)["slot"]));
        std::vector<std::string> keys;
        for (const auto& [key, value] : *line) keys.push_back(key);
        EXPECT_EQ(keys, StationRecordFields()) << "the window's lines have these";
        EXPECT_FALSE((*line)["start"].empty());
        EXPECT_FALSE((*line)["end"].empty());
    }
    auto summaryLine = ParseJsonObject(log[4]);
    ASSERT_TRUE(summaryLine) << log[4];
    EXPECT_EQ((*summaryLine)["event"], "summary");
    EXPECT_EQ(FileLines(Path("records.jsonl")).size(), 4u) << "--on-result ran once per board";
}

// A failing board is counted failed and left alone while it stays in; a board pulled out in the
// middle of its job ends as pulled out, then its slot is free; the third slot is not disturbed by
// either.
TEST_F(StationTest, FailedAndPulledBoardsLeaveTheOthersAlone)
{
    WriteStation({"A1", "A2", "A3"});
    AddBoard("A1").AddFault({0xC9, 1, -1, FaultKind::Bad, 0});
    AddBoard("A2");
    AddBoard("A3");
    StartStation();
    Plug("A1");
    Plug("A2");
    Plug("A3");
    WaitSlot("A2", "slot", "working");
    ASSERT_TRUE(WaitSpokenTo("A2"));
    Pull("A2");
    std::vector<JsonObject> afterPull = SlotEvents("A2", "idle");
    ASSERT_EQ(Story(afterPull), (TStory{"board:failed", "idle"})) << StationErrors();
    JsonObject& pulledBoard = afterPull[0];
    EXPECT_NE(pulledBoard["text"].find("Плата извлечена"), std::string::npos) << pulledBoard["text"];
    EXPECT_EQ(pulledBoard["text"].find("Нет соединения"), std::string::npos)
        << "where the work was, not the status after";

    JsonObject bad = WaitSlot("A1", "board");
    EXPECT_EQ(bad["outcome"], "failed");
    EXPECT_EQ(bad["exit"], "2");
    EXPECT_NE(bad["text"].find("Программирование было выполнено с ошибками!"), std::string::npos) << bad["text"];
    EXPECT_EQ(WaitSlot("A3", "board")["outcome"], "passed");
    EXPECT_EQ(CountWithState(EventsWithin("A1", LeftInSlot), "working"), 0u) << "a failed board was retried";

    JsonObject summary;
    EXPECT_EQ(Interrupt(summary), 130);
    EXPECT_EQ(summary["passed"], "1");
    EXPECT_EQ(summary["failed"], "2");
}

// A port that belongs to no slot appearing in the slots' folder is no board of the station's.
TEST_F(StationTest, UnknownPortIsIgnored)
{
    WriteStation({"A1"});
    AddBoard("A1");
    AddBoard("stranger");
    StartStation("--boards 1");
    Plug("stranger");
    std::ofstream(Path("slots/notes.txt")) << "not a port\n";
    Plug("A1");
    EXPECT_EQ(WaitSlot("A1", "board")["outcome"], "passed");
    std::string rest;
    EXPECT_EQ(station->Wait(&rest), 0) << "--boards 1 ends the shift with the one board";
    for (const JsonObject& e : seen) EXPECT_EQ(e.count("slot") ? e.at("slot") : "A1", "A1");
    EXPECT_EQ(rest.find("stranger"), std::string::npos);
}

// Ctrl-C in the middle of a board's job: the exchange under way ends, the board counts as stopped,
// the summary comes and the exit status is 130.
TEST_F(StationTest, InterruptEndsTheShiftWithItsSummary)
{
    WriteStation({"A1", "A2"});
    AddBoard("A1");
    AddBoard("A2");
    StartStation();
    Plug("A1");
    EXPECT_EQ(WaitSlot("A1", "board")["outcome"], "passed");
    Plug("A2");
    WaitSlot("A2", "slot", "working");
    JsonObject summary;
    EXPECT_EQ(Interrupt(summary), 130);
    EXPECT_EQ(summary["passed"], "1");
    EXPECT_EQ(summary["interrupted"], "true");
    ASSERT_TRUE(summary.count("failed") && summary.count("stopped")) << StationErrors();
    EXPECT_EQ(std::stoi(summary["failed"]) + std::stoi(summary["stopped"]), 1) << "A2 stopped (or just failed)";
}

// --check: the file and its job's files checked, the slots holding a board now shown.
TEST_F(StationTest, CheckShowsWhichSlotsHoldABoard)
{
    WriteStation({"A1", "A2"});
    AddBoard("A1");
    Plug("A1");
    RunResult run = RunProcess({FLASHER_CLI, "station", "--check", Path("st.ini")});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("A1  порт    " + SlotPath("A1") + "  есть\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("A2  порт    " + SlotPath("A2") + "  нет платы\n"), std::string::npos) << run.Out;
}

// --on-result-timeout takes what the file's OnResultTimeout takes, and refuses the rest in the
// same words, before anything runs.
TEST_F(StationTest, OnResultTimeoutTakesWhatTheFileTakes)
{
    WriteStation({"A1"});
    for (const char* taken : {"0.1", "2,5", "3600"}) {
        RunResult run = RunProcess({FLASHER_CLI, "station", "--check", Path("st.ini"), "--on-result-timeout", taken});
        EXPECT_EQ(run.Status, 0) << taken << ": " << run.Err;
    }
    for (const char* refused : {"0", "0.001", "nan", "1e300", "-1", "3600.5", "inf", "10s", ""}) {
        RunResult run = RunProcess({FLASHER_CLI, "station", "--check", Path("st.ini"), "--on-result-timeout", refused});
        EXPECT_EQ(run.Status, 64) << refused;
        EXPECT_EQ(run.Err, std::string("flasher-cli: --on-result-timeout «") + refused +
                               "»: ожидается время в секундах от 0.1 до 3600\n")
            << refused;
    }
}

// A job file refused stops the station before anything is watched: the board already in its slot
// hears nothing.
struct RefusedJob {
    const char* Name;
    const char* JobLines;
    const char* Said;   // on stderr, after the job file's full name
};

class RefusedJobTest : public StationTest, public testing::WithParamInterface<RefusedJob> {};

TEST_P(RefusedJobTest, StopsTheStationAtOnce)
{
    std::ofstream(Path("short.bin")) << "too short";
    WriteFontFile(Path("broken.gly"), false);
    WriteStation({"A1"}, GetParam().JobLines);
    AddBoard("A1");
    Plug("A1");
    RunResult run = RunProcess({FLASHER_CLI, "station", Path("st.ini")}, {"FLASHER_CLOCK_SCALE=5"}, 20s);
    EXPECT_EQ(run.Status, 4);
    EXPECT_NE(run.Err.find(GetParam().Said), std::string::npos) << run.Err;
    EXPECT_TRUE(Board("A1").WireLog().empty()) << "the board was spoken to";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedJobTest,
    testing::Values(RefusedJob{"ShortFirmware", "Firmware=short.bin\n", "short.bin не подходит"},
                    RefusedJob{"MissingFirmware", "Firmware=none.bin\n", "none.bin не подходит"},
                    RefusedJob{"BrokenFonts", "Fonts=broken.gly\n", "broken.gly"}),
    [](const testing::TestParamInfo<RefusedJob>& info) { return info.param.Name; });
// clang-format on

// The whole job: firmware with fonts, then the loader block, on a loader whose store is not
// formatted yet; the block is there afterwards under the job's name.
TEST_F(StationTest, JobStoresTheLoaderBlockAfterProgramming)
{
    WriteFontFile(Path("fonts.gly"), true);
    WriteStation({"A1"}, "Fonts=fonts.gly\nLoaderBlock=3\nLoaderName=Смена 1\nFormatLoader=yes\n");
    SimOptions flash;
    flash.FlashFile = Path("flash.bin");
    AddBoard("A1", flash);
    StartStation("--boards 1");
    Plug("A1");
    JsonObject board = WaitSlot("A1", "board");
    EXPECT_EQ(board["outcome"], "passed") << board["text"];
    EXPECT_NE(board["text"].find("Блок №3 записан: «Смена 1»."), std::string::npos) << board["text"];
    EXPECT_EQ(station->Wait(), 0);
    RunResult list = RunProcess({FLASHER_CLI, "--json", "loader", "list", "--port", SlotPath("A1")},
                                {"FLASHER_CLOCK_SCALE=5"}, 30s);
    ASSERT_EQ(list.Status, 0) << list.Err;
    auto events = ParseJsonLines(list.Out);
    ASSERT_TRUE(events);
    bool found = false;
    for (const JsonObject& e : *events)
        found |= FieldOf(e, "event") == "block" && FieldOf(e, "number") == "3" && FieldOf(e, "name") == "Смена 1";
    EXPECT_TRUE(found) << list.Out;
}

// A new board's loader is not formatted, and the job forbids formatting it: the station warns
// before the shift, and the board fails with the loader's part named, why and what to do.
TEST_F(StationTest, FormatLoaderNoWarnsFirstAndFailsANewBoardWithItsReason)
{
    WriteStation({"A1"}, "LoaderBlock=1\nLoaderName=Смена 1\nFormatLoader=no\n");
    AddBoard("A1");
    StartStation("--boards 1");
    EXPECT_NE(StationErrors().find("flasher-cli: Внимание: задание записывает блок загрузчика, а в файле станции "
                                   "FormatLoader=no: каждая новая плата"),
              std::string::npos)
        << StationErrors();
    Plug("A1");
    JsonObject board = WaitSlot("A1", "board");
    EXPECT_EQ(board["outcome"], "failed");
    EXPECT_EQ(board["exit"], "5");
    EXPECT_EQ(board["text"].substr(0, board["text"].find('\n')),
              "Блок загрузчика №1 не записан: загрузчик не форматирован, а в файле станции FormatLoader=no.");
    EXPECT_EQ(station->Wait(), 5);

    RunResult check = RunProcess({FLASHER_CLI, "station", "--check", Path("st.ini")});
    EXPECT_EQ(check.Status, 0) << check.Err;
    EXPECT_NE(check.Out.find("FormatLoader=no: каждая новая плата"), std::string::npos) << check.Out;
}

// The station guide's example as it stands, on new boards: a clean shift.
TEST_F(StationTest, GuideExampleRunsACleanShiftOnNewBoards)
{
    std::string example = FirstBlockText(FileText(FLASHER_STATION_GUIDE), "ini");
    size_t slots = example.find("\n[Slots]\n");
    ASSERT_TRUE(example.rfind("[Job]\n", 0) == 0 && slots != std::string::npos)
        << "no station example in docs/station.md";
    std::string jobSection = example.substr(0, slots + 1);
    // Its files, named as the example names them, beside the station file.
    std::vector<char> firmware(FirmwareFileSize);
    for (size_t i = 0; i < firmware.size(); ++i) firmware[i] = static_cast<char>(i * 13 + i / 97);
    std::ofstream(Path("board.bin"), std::ios::binary).write(firmware.data(), std::streamsize(firmware.size()));
    WriteFontFile(Path("extra.gly"), true);
    std::ofstream(Path("st.ini")) << jobSection << "\n[Slots]\nA1=" << SlotPath("A1") << "\nA2=" << SlotPath("A2")
                                  << "\n";
    AddBoard("A1");
    AddBoard("A2");
    StartStation("--boards 2");
    Plug("A1");
    Plug("A2");
    // The two boards end in either order.
    for (int i = 0; i < 2; ++i) {
        JsonObject board = WaitEvent([](const JsonObject& e) { return FieldOf(e, "event") == "board"; });
        EXPECT_EQ(board["outcome"], "passed") << board["slot"] << ": " << board["text"];
        EXPECT_NE(board["text"].find("Блок №1 записан: «Табло 3.00»."), std::string::npos) << board["text"];
    }
    EXPECT_EQ(station->Wait(), 0) << StationErrors();
}

// Ctrl-C while a board's program block is under way: the board stops after that exchange (its
// board hears nothing more), its record says the step and percentage and calls it stopped in
// every place, and the shift ends 130.
TEST_F(StationTest, InterruptStopsTheBoardAfterTheExchangeAndSaysWhere)
{
    constexpr int heldBlock = 21;   // 20 of 304 blocks acknowledged: 6 %
    WriteStation({"A1"});
    AddBoard("A1").AddFault({0xC9, heldBlock, 1, FaultKind::Late, 500 * 100});
    StartStation("--log " + Path("run.log"));
    Plug("A1");
    ASSERT_EQ(AwaitRequests(Board("A1"), heldBlock, 0xC9, 20s).size(), size_t(heldBlock)) << StationErrors();
    station->Signal(SIGINT);
    std::string rest;
    EXPECT_EQ(station->Wait(&rest), 130);
    const std::string stoppedAt = "Работа остановлена: Программирование, 6%.";
    auto events = ParseJsonLines(rest);
    ASSERT_TRUE(events) << rest;
    JsonObject board, summary;
    for (const JsonObject& e : *events) {
        if (FieldOf(e, "event") == "board") board = e;
        if (FieldOf(e, "event") == "summary") summary = e;
    }
    EXPECT_EQ(board["state"], "stopped") << rest;
    EXPECT_EQ(board["outcome"], "stopped");
    EXPECT_EQ(board["text"].substr(0, board["text"].find('\n')), stoppedAt) << board["text"];
    EXPECT_EQ(summary["stopped"], "1");
    EXPECT_EQ(summary["failed"], "0");
    auto log = FileLines(Path("run.log"));
    ASSERT_FALSE(log.empty());
    auto line = ParseJsonObject(log[0]);
    ASSERT_TRUE(line) << log[0];
    EXPECT_EQ((*line)["outcome"], "stopped");
    EXPECT_EQ((*line)["text"].substr(0, (*line)["text"].find('\n')), stoppedAt);

    int blocks = 0;
    std::vector<uint8_t> after;
    for (const WireRecord& request : Requests(Board("A1"))) {
        if (blocks >= heldBlock) after.push_back(request.Command());
        blocks += request.Command() == 0xC9;
    }
    EXPECT_EQ(after, std::vector<uint8_t>{}) << "sent after the stop's exchange";
}

// A board that failed and a good one after it in the same socket: the shift's status is the failed
// board's.
TEST_F(StationTest, ShiftStatusIsTheFirstFailedBoardsWhateverPassedAfterIt)
{
    WriteStation({"A1"});
    AddBoard("A1").AddFault({0xC9, 1, -1, FaultKind::Bad, 0});
    StartStation("--boards 2");
    Plug("A1");
    EXPECT_EQ(WaitSlot("A1", "board")["exit"], "2");
    Pull("A1");
    Board("A1").ClearFaults();
    Plug("A1");
    EXPECT_EQ(WaitSlot("A1", "board")["outcome"], "passed");
    EXPECT_EQ(station->Wait(), 2) << StationErrors();
}

// --on-result's command failing or overrunning its limit is said, and the station goes on; the
// overrunning command is ended at its limit, not waited for.
TEST_F(StationTest, FailingResultCommandIsSaidAndTheStationGoesOn)
{
    WriteStation({"A1"});
    AddBoard("A1");
    // The first board's command fails, the second's runs past its limit: what it would do after
    // its long sleep never happens.
    std::string first = Path("first-done");
    std::string late = Path("late-done");
    StartStation("--boards 2 --on-result-timeout 0.3 --on-result 'if [ -e " + first + " ]; then sleep 5; touch " +
                 late + "; else touch " + first + "; exit 3; fi'");
    Plug("A1");
    EXPECT_EQ(WaitSlot("A1", "board")["outcome"], "passed");
    Pull("A1");
    Plug("A1");
    EXPECT_EQ(WaitSlot("A1", "board")["outcome"], "passed");
    std::vector<JsonObject> events;
    EXPECT_EQ(WaitEnd(events), 0);
    EXPECT_FALSE(std::filesystem::exists(late)) << "the overrunning command was not stopped at its limit";
    // With --json the failures are "record" events, in the order the hooks ended.
    // A record not taken waits and is handed again: the first board's record overruns from then on.
    std::vector<std::string> failures = RecordTexts(events, "hook_failed");
    ASSERT_GE(failures.size(), 2u) << StationErrors();
    EXPECT_NE(failures[0].find("команда --on-result для гнезда A1 завершилась с кодом 3"), std::string::npos);
    EXPECT_NE(failures[1].find("команда --on-result для гнезда A1 не уложилась в 0.3 с"), std::string::npos);
    for (const std::string& failure : failures)
        EXPECT_NE(failure.find("запись гнезда A1 ждёт в очереди и будет отправлена снова"), std::string::npos)
            << failure;
}

// A second station on a socket another station watches refuses to start and says which station
// holds it, however its own file writes the socket; the lock dies with the first station's process.
TEST_F(StationTest, SecondStationOnAWatchedSocketIsRefused)
{
    WriteStation({"A1", "A2"});
    StartStation();
    const std::string other = Path("other.ini");
    std::ofstream(other) << "[Slots]\nB1=" << Path("other-slot") << "\nB2=" << Folder().string() << "//slots/./A2\n";
    RunResult second = RunProcess({FLASHER_CLI, "station", other}, {}, 20s);
    EXPECT_EQ(second.Status, 3);
    EXPECT_NE(second.Err.find("гнездо «B2» (" + Folder().string() +
                              "//slots/./A2): его уже обслуживает другая станция: "
                              "файл станции " +
                              Path("st.ini") + ", процесс " + std::to_string(station->Pid())),
              std::string::npos)
        << second.Err;

    station->Signal(SIGKILL);
    station->Wait();
    second = RunProcess({FLASHER_CLI, "station", "--boards", "1", other}, {}, 2s);
    EXPECT_EQ(second.Err.find("другая станция"), std::string::npos) << second.Err;
    StartStation();   // and the first station's file again, once the second has ended
}

// A port another program holds all through the board's arrival: the slot says it is busy, who
// holds it and what to do, and no board is counted.
TEST_F(StationTest, PortHeldByAnotherProgramIsABusySlot)
{
    WriteStation({"A1"});
    AddBoard("A1");
    Plug("A1");
    THeldPort holder(SlotPath("A1"));
    ASSERT_TRUE(holder.WaitHeld());
    StartStation("--program-present", "5,5");   // reply timeouts as short as pauses: the grace is 0.4 s
    JsonObject busy = WaitSlot("A1", "slot", "busy");
    EXPECT_NE(busy["text"].find("он занят другой программой"), std::string::npos) << busy["text"];
    EXPECT_EQ(busy["text"].find("Device or resource busy"), std::string::npos) << busy["text"];
    EXPECT_EQ(busy["reason"], "Device or resource busy");
    EXPECT_NE(busy["text"].find("процесс " + std::to_string(holder.Process())), std::string::npos) << busy["text"];
    JsonObject summary;
    EXPECT_EQ(Interrupt(summary), 130);
    EXPECT_EQ(summary["failed"], "0") << "a busy slot is no failed board";
    EXPECT_EQ(summary["passed"], "0");
}

// Boards already in their slots when the shift starts are listed, and left alone until pulled out
// and plugged in again; --program-present programs them.
TEST_F(StationTest, BoardsFoundAtTheStartAreListedAndLeftAlone)
{
    WriteStation({"A1", "A2"});
    AddBoard("A1");
    AddBoard("A2");
    Plug("A1");
    StartStation();
    JsonObject present = WaitEvent([](const JsonObject& e) { return FieldOf(e, "event") == "present"; });
    EXPECT_EQ(present["program"], "false");
    EXPECT_NE(present["slots"].find("\"A1\""), std::string::npos) << present["slots"];
    EXPECT_EQ(present["slots"].find("\"A2\""), std::string::npos) << present["slots"];
    JsonObject left = WaitSlot("A1", "slot", "present");
    EXPECT_NE(left["text"].find("не записана"), std::string::npos) << left["text"];
    EXPECT_EQ(CountWithState(EventsWithin("A1", LeftInSlot), "working"), 0u)
        << "a board found at the start was programmed";
    EXPECT_TRUE(Board("A1").WireLog().empty());

    Pull("A1");
    EXPECT_EQ(Story(SlotEvents("A1", "idle")), TStory{"idle"});
    Plug("A1");
    EXPECT_EQ(Story(SlotEvents("A1", "board")), (TStory{"settling", "working", "board:passed"}));

    JsonObject summary;
    EXPECT_EQ(Interrupt(summary), 130);
    Plug("A2");
    StartStation("--program-present --boards 2");
    EXPECT_EQ(WaitEvent([](const JsonObject& e) { return FieldOf(e, "event") == "present"; })["program"], "true");
    std::set<std::string> passed;
    WaitEvent([&](const JsonObject& e) {
        if (FieldOf(e, "event") == "board" && FieldOf(e, "outcome") == "passed") passed.insert(FieldOf(e, "slot"));
        return passed.size() == 2;
    });
    EXPECT_EQ(passed, (std::set<std::string>{"A1", "A2"}));
    EXPECT_EQ(station->Wait(), 0);
}

// A bad station file: exit 64, the line and the reason on stderr.
struct BadStation {
    const char* Name;
    const char* Text;
    const char* Said;   // after "st.ini:"
};

class BadStationTest : public StationTest, public testing::WithParamInterface<BadStation> {};

TEST_P(BadStationTest, IsRefusedWithItsLineAndReason)
{
    std::ofstream(Path("st.ini")) << GetParam().Text;
    RunResult run = RunProcess({FLASHER_CLI, "station", Path("st.ini")}, {}, 20s);
    EXPECT_EQ(run.Status, 64);
    EXPECT_NE(run.Err.find(Path("st.ini") + ":" + GetParam().Said), std::string::npos) << run.Err;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, BadStationTest,
    testing::Values(
        BadStation{"UnknownKey", "[Job]\nFirmwre=a.bin\n[Slots]\nA1=/dev/ttyUSB0\n", "2: неизвестный ключ «Firmwre»"},
        BadStation{"NoEquals", "[Slots]\nA1=/dev/ttyUSB0\nA2 /dev/ttyUSB1\n", "3: строка без «=»"},
        BadStation{"SamePortTwice", "[Slots]\nA1=/dev/ttyUSB0\n\nA2=/dev/ttyUSB0\n", "4: порт /dev/ttyUSB0 уже назначен"},
        BadStation{"SameSocketWrittenTwoWays", "[Slots]\nA1=/dev/serial/by-path/p\nA2=/dev//serial/./by-path/p\n",
                   "3: порт /dev//serial/./by-path/p — то же гнездо, что /dev/serial/by-path/p гнезда «A1» (строка 2)"},
        BadStation{"LabelInAnotherCase", "[Slots]\nA1=/dev/ttyUSB0\na1=/dev/ttyUSB1\n",
                   "3: метка «a1» совпадает с меткой «A1» (строка 2)"},
        BadStation{"BlockOutOfRange", "[Job]\nLoaderBlock=9\n[Slots]\nA1=/dev/ttyUSB0\n", "2: LoaderBlock «9»"},
        BadStation{"NoSlots", "[Job]\nSettle=100\n", " нет ни одного гнезда"}),
    [](const testing::TestParamInfo<BadStation>& info) { return info.param.Name; });
// clang-format on

// Bytes that are not UTF-8 in a slot's line: the forms a lax check lets through (overlong, a
// surrogate, past U+10FFFF) as much as the plainly broken ones.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    NotUtf8, BadStationTest,
    testing::Values(
        BadStation{"OverlongSlash", "[Slots]\nA1=/dev\xC0\xAFttyUSB0\n", "2: строка не в кодировке UTF-8"},
        BadStation{"OverlongThreeBytes", "[Slots]\nA1=/dev\xE0\x80\xAFttyUSB0\n", "2: строка не в кодировке UTF-8"},
        BadStation{"OverlongFourBytes", "[Slots]\nA\xF0\x80\x80\xB1=/dev/ttyUSB0\n", "2: строка не в кодировке UTF-8"},
        BadStation{"Surrogate", "[Slots]\n\xED\xA0\x80=/dev/ttyUSB0\n", "2: строка не в кодировке UTF-8"},
        BadStation{"PastU10FFFF", "[Slots]\nA1=/dev/ttyUSB0\xF4\x90\x80\x80\n", "2: строка не в кодировке UTF-8"},
        BadStation{"FiveByteForm", "[Slots]\nA1=/dev/ttyUSB0\xF8\x88\x80\x80\x80\n", "2: строка не в кодировке UTF-8"},
        BadStation{"CutShort", "[Job]\nLoaderName=Табло\xD0\n[Slots]\nA1=/dev/ttyUSB0\n", "2: строка не в кодировке UTF-8"},
        BadStation{"StrayContinuation", "[Slots]\nA1=/dev/ttyUSB0\n\x80=/dev/ttyUSB1\n", "3: строка не в кодировке UTF-8"}),
    [](const testing::TestParamInfo<BadStation>& info) { return info.param.Name; });
// clang-format on
