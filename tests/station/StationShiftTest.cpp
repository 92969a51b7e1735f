// flasher-cli station on a production floor: a job locked to its files, who worked which batch in
// every record, and a slot whose boards keep failing flagged until one passes there.
#include "station/SlotTally.h"
#include "tests/cli/Processes.h"
#include "tests/station/StationFixture.h"
#include "util/Sha256.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>

namespace {
using namespace std::chrono_literals;

// A firmware file of the right size; its SHA-256 as sha256sum would print it.
std::string WriteFirmware(const std::string& path, int seed)
{
    std::vector<uint8_t> bytes(9747);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 + i / 97 + seed);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(9747));
    return Sha256Hex(bytes);
}

JsonObject ParsedLine(const std::string& line)
{
    auto object = ParseJsonObject(line);
    EXPECT_TRUE(object) << line;
    return object.value_or(JsonObject{});
}
}   // namespace

// --check prints the lines that lock the job; a job whose file then differs from its pin is refused
// before any board is touched, both figures said; the file as pinned runs, and its record carries
// the file's SHA-256 beside the image's.
TEST_F(StationTest, LockedJobRefusesAnotherFileAndRunsItsOwn)
{
    std::string pinned = WriteFirmware(Path("board.bin"), 0);
    WriteStation({"A1"}, "Firmware=board.bin\n");
    RunResult check = RunProcess({FLASHER_CLI, "station", "--check", Path("st.ini")});
    ASSERT_EQ(check.Status, 0) << check.Err;
    EXPECT_NE(check.Out.find("\nFirmwareSha256=" + pinned + "\n"), std::string::npos) << check.Out;
    EXPECT_EQ(check.Out.find("закреплено"), std::string::npos) << "nothing is pinned yet";

    WriteStation({"A1"}, "Firmware=board.bin\nFirmwareSha256=" + pinned + "\n");
    std::string swapped = WriteFirmware(Path("board.bin"), 1);
    AddBoard("A1");
    Plug("A1");
    RunResult refused = RunProcess({FLASHER_CLI, "station", Path("st.ini")}, {"FLASHER_CLOCK_SCALE=5"}, 20s);
    EXPECT_EQ(refused.Status, 4);
    EXPECT_NE(refused.Err.find(swapped), std::string::npos) << refused.Err;
    EXPECT_NE(refused.Err.find("FirmwareSha256=" + pinned), std::string::npos) << refused.Err;
    EXPECT_TRUE(Board("A1").WireLog().empty()) << "the board was spoken to";
    Pull("A1");

    WriteFirmware(Path("board.bin"), 0);
    check = RunProcess({FLASHER_CLI, "station", "--check", Path("st.ini")});
    EXPECT_NE(check.Out.find(", закреплено"), std::string::npos) << check.Out;
    StartStation("--boards 1 --log " + Path("run.log"));
    Plug("A1");
    EXPECT_EQ(WaitSlot("A1", "board")["outcome"], "passed");
    EXPECT_EQ(station->Wait(), 0) << StationErrors();
    std::vector<std::string> log = FileLines(Path("run.log"));
    ASSERT_EQ(log.size(), 2u);
    JsonObject record = ParsedLine(log[0]);
    EXPECT_EQ(record["firmware_file_sha256"], pinned);
    EXPECT_NE(record["firmware_sha256"], pinned) << "the image's, not the file's";
}

// The station file names who works and which batch, the command line overrides what it gives:
// every board's log line and the summary carry both.
TEST_F(StationTest, OperatorAndBatchAreInEveryRecordAndTheSummary)
{
    WriteStation({"A1", "A2"}, "Operator=Иванова А.\nBatch=из файла\nStation=стенд \"2\"\n");
    AddBoard("A1");
    AddBoard("A2");
    StartStation("--boards 2 --batch 2026-12/7 --log " + Path("run.log"));
    Plug("A1");
    Plug("A2");
    EXPECT_EQ(station->Wait(), 0) << StationErrors();
    std::vector<std::string> log = FileLines(Path("run.log"));
    ASSERT_EQ(log.size(), 3u);
    for (const std::string& line : log) {
        JsonObject object = ParsedLine(line);
        EXPECT_EQ(object["operator"], "Иванова А.") << line;
        EXPECT_EQ(object["batch"], "2026-12/7") << line;
        EXPECT_EQ(object["station"], "стенд \"2\"") << line;
    }
    EXPECT_EQ(ParsedLine(log[2])["event"], "summary");

    RunResult bad = RunProcess({FLASHER_CLI, "station", "--operator", "a\tb", Path("st.ini")});
    EXPECT_EQ(bad.Status, 64);
    EXPECT_NE(bad.Err.find("--operator с управляющими символами"), std::string::npos) << bad.Err;
}

// FlagAfter=2: the second failed board in a row flags the slot (a JSON event with the text), the
// other slot is left alone, and the next good board there clears it; the summary counts each slot.
TEST_F(StationTest, SlotThatKeepsFailingIsFlaggedUntilABoardPasses)
{
    WriteStation({"A1", "A2"}, "FlagAfter=2\n");
    AddBoard("A1").AddFault({0xC9, 1, -1, FaultKind::Bad, 0});
    AddBoard("A2");
    StartStation();
    Plug("A2");
    EXPECT_EQ(WaitSlot("A2", "board")["outcome"], "passed");
    for (int board = 1; board <= 2; ++board) {
        Plug("A1");
        JsonObject failed = WaitSlot("A1", "board");
        EXPECT_EQ(failed["outcome"], "failed");
        EXPECT_EQ(failed["slot_failed"], std::to_string(board));
        Pull("A1");
        WaitSlot("A1", "slot", "idle");
    }
    auto flag = [](const JsonObject& e) { return FieldOf(e, "event") == "flag"; };
    for (const JsonObject& e : seen) EXPECT_FALSE(flag(e) && FieldOf(e, "slot") == "A2");
    size_t flags = std::count_if(seen.begin(), seen.end(), flag);
    ASSERT_EQ(flags, 1u) << "flagged once, at the second failed board";
    JsonObject raised = *std::find_if(seen.begin(), seen.end(), flag);
    EXPECT_EQ(raised["slot"], "A1");
    EXPECT_EQ(raised["flagged"], "true");
    EXPECT_EQ(raised["failed_in_row"], "2");
    EXPECT_EQ(raised["text"], SlotFlagText);

    Board("A1").ClearFaults();
    Plug("A1");
    EXPECT_EQ(WaitSlot("A1", "board")["outcome"], "passed");
    JsonObject cleared = WaitSlot("A1", "flag");
    EXPECT_EQ(cleared["flagged"], "false");

    JsonObject summary;
    EXPECT_EQ(Interrupt(summary), 130);
    nlohmann::json slots = nlohmann::json::parse(summary["slots"], nullptr, false);
    ASSERT_TRUE(slots.is_array()) << summary["slots"];
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0]["slot"], "A1");
    EXPECT_EQ(slots[0]["passed"], 1);
    EXPECT_EQ(slots[0]["failed"], 2);
    EXPECT_EQ(slots[0]["flagged"], false);
    EXPECT_EQ(slots[1]["passed"], 1);
}
