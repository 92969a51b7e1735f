// flasher-cli station's record end to end: hooks that flood their output, hang or outlive the
// shift never reach the station's stdout nor hold it; a log that cannot grow leaves no torn line
// and ends the shift with its own status; a dropped session or a reader gone from stdout still
// leaves every board in the log.
#include "tests/station/StationFixture.h"

#include "tests/cli/CliFixture.h"

#include <algorithm>
#include <csignal>
#include <fstream>

namespace {
using namespace std::chrono_literals;

// Each line of the run log as JSON; a line that does not parse fails the test.
std::vector<JsonObject> LogObjects(const std::string& path)
{
    std::vector<JsonObject> objects;
    for (const std::string& line : FileLines(path)) {
        auto object = ParseJsonObject(line);
        EXPECT_TRUE(object) << "torn line: " << line;
        if (object) objects.push_back(*object);
    }
    return objects;
}

// The slots of the log's board lines, in order, and "summary" for the summary line.
std::vector<std::string> LogStory(const std::string& path)
{
    std::vector<std::string> story;
    for (const JsonObject& object : LogObjects(path))
        story.push_back(object.count("slot") ? object.at("slot") : FieldOf(object, "event"));
    return story;
}

using TStory = std::vector<std::string>;
}   // namespace

// A hook that floods stdout and stderr with lines that look like the station's own events, then
// fails: every line on the station's stdout is the station's, and the failure is said with the
// hook's last lines.
TEST_F(StationTest, HookFloodingItsOutputLeavesEveryJsonLineValid)
{
    WriteStation({"A1", "A2"});
    AddBoard("A1");
    AddBoard("A2");
    StartStation("--boards 2 --on-result 'i=0; while [ $i -lt 3000 ]; do echo "
                 "\"{\\\"event\\\":\\\"board\\\",\\\"slot\\\":\\\"A1\\\",\\\"outcome\\\":\\\"fake\\\"}\"; "
                 "echo noise >&2; i=$((i+1)); done; exit 1'");
    Plug("A1");
    Plug("A2");
    size_t boards = 0;
    std::vector<std::string> failures;
    while (auto line = station->NextLine(20s)) {
        auto event = ParseJsonObject(*line);
        ASSERT_TRUE(event) << "not the station's line: " << line->substr(0, 200);
        EXPECT_NE(FieldOf(*event, "outcome"), "fake");
        boards += FieldOf(*event, "event") == "board";
        if (FieldOf(*event, "state") == "hook_failed") failures.push_back(FieldOf(*event, "text"));
    }
    EXPECT_EQ(station->Wait(), 0);
    EXPECT_EQ(boards, 2u);
    ASSERT_GE(failures.size(), 2u) << StationErrors();   // and the records handed again
    EXPECT_NE(failures[0].find("завершилась с кодом 1; последние строки её вывода:"), std::string::npos) << failures[0];
    EXPECT_EQ(StationErrors().find("noise"), std::string::npos) << "the hook's stderr reached the station's";
}

// Ctrl-C with every board's hook still running: the shift ends within the hooks' grace, not their
// limit; the boards whose hook did not finish are named, and their lines are in the log.
TEST_F(StationTest, InterruptWithHooksRunningEndsSoonAndNamesTheirBoards)
{
    WriteStation({"A1", "A2", "A3"});
    for (const char* slot : {"A1", "A2", "A3"}) AddBoard(slot);
    StartStation("--log " + Path("run.log") + " --on-result-timeout 100 --on-result 'sleep 60'");
    for (const char* slot : {"A1", "A2", "A3"}) Plug(slot);
    size_t boards = 0;
    WaitEvent([&](const JsonObject& e) { return FieldOf(e, "event") == "board" && ++boards == 3; });
    auto asked = Steady::now();
    JsonObject summary;
    EXPECT_EQ(Interrupt(summary), 130);
    EXPECT_LT(Steady::now() - asked, 3s) << "the hooks were waited for";
    for (const char* slot : {"A1", "A2", "A3"})
        EXPECT_NE(summary["unfinished"].find(std::string(slot) + " ("), std::string::npos) << summary["unfinished"];
    EXPECT_NE(StationErrors().find("команда --on-result не успела до конца смены и остановлена"), std::string::npos)
        << StationErrors();
    EXPECT_EQ(LogStory(Path("run.log")).size(), 4u);
}

// A log that cannot grow (the file-size limit, as a full disk): no line is torn, each board's slot
// and the system's reason are said as it ends, and the shift ends with status 7 naming the boards.
TEST_F(StationTest, LogThatCannotGrowEndsTheShiftWithItsOwnStatus)
{
    WriteStation({"A1"});
    AddBoard("A1");
    // Just under the limit: the first board's line crosses it.
    std::string earlier = "{\"note\":\"" + std::string(4000, 'x') + "\"}\n";
    std::ofstream(Path("run.log")) << earlier;
    station = std::make_unique<TStationProcess>(
        "bash -c 'ulimit -f 4; exec env FLASHER_CLOCK_SCALE=5 " FLASHER_CLI " station " + Path("st.ini") +
        " --json --boards 2 --log " + Path("run.log") + "' 2>" + Path("err.txt"));
    // Plugged once the station watches: a board found at the start is left alone.
    ASSERT_TRUE(station->NextLine(10s)) << StationErrors();
    Plug("A1");
    JsonObject first = WaitEvent([](const JsonObject& e) { return FieldOf(e, "event") == "record"; });
    EXPECT_EQ(FieldOf(first, "state"), "unwritten");
    EXPECT_EQ(FieldOf(first, "slot"), "A1");
    EXPECT_EQ(FieldOf(first, "reason"), "File too large");
    Pull("A1");
    Plug("A1");
    std::vector<JsonObject> events;
    EXPECT_EQ(WaitEnd(events), 7);
    std::string errors = StationErrors();
    EXPECT_NE(errors.find("не записаны строки плат: A1 ("), std::string::npos) << errors;
    EXPECT_NE(errors.find("File too large"), std::string::npos) << errors;
    std::ifstream log(Path("run.log"));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), earlier) << "a torn line stayed";
}

// The end of a session or of the reader: every board still gets its line and the summary.
TEST_F(StationTest, HangupEndsTheShiftWithEveryBoardRecorded)
{
    WriteStation({"A1", "A2"});
    AddBoard("A1");
    AddBoard("A2");
    StartStation("--log " + Path("run.log"));
    Plug("A1");
    Plug("A2");
    size_t boards = 0;
    WaitEvent([&](const JsonObject& e) { return FieldOf(e, "event") == "board" && ++boards == 2; });
    station->Signal(SIGHUP);
    std::vector<JsonObject> events;
    EXPECT_EQ(WaitEnd(events), 130);
    std::vector<std::string> story = LogStory(Path("run.log"));
    std::sort(story.begin(), story.end() - 1);
    EXPECT_EQ(story, (TStory{"A1", "A2", "summary"}));
}

// `| head -n 1`: the reader takes the station's first line (it has started) and is gone before the
// first board; the station goes on, and ends with its own status.
TEST_F(StationTest, ReaderGoneFromStdoutLeavesEveryBoardRecorded)
{
    WriteStation({"A1", "A2"});
    AddBoard("A1");
    AddBoard("A2");
    station = std::make_unique<TStationProcess>(
        "bash -c 'set -o pipefail; timeout 60 env FLASHER_CLOCK_SCALE=5 " FLASHER_CLI " station " + Path("st.ini") +
        " --json --boards 2 --log " + Path("run.log") + " 2>" + Path("err.txt") + " | head -n 1'");
    ASSERT_TRUE(station->NextLine(10s));
    Plug("A1");
    Plug("A2");
    EXPECT_EQ(station->Wait(), 0) << "the station's own status, not a signal's: " << StationErrors();
    std::vector<std::string> story = LogStory(Path("run.log"));
    std::sort(story.begin(), story.end() - 1);
    EXPECT_EQ(story, (TStory{"A1", "A2", "summary"}));
}
