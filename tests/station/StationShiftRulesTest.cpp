// The shift's own rules without a port: a slot's tally and its flag, the job's pins, and the
// station file's keys that carry them.
#include "station/JobLock.h"
#include "station/SlotTally.h"
#include "station/StationFile.h"
#include "station/StationRecorder.h"
#include "util/HostName.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// A slot's boards in order: P passed, F failed, L pulled out mid-job, S stopped by the shift's end.
struct TTallyCase {
    const char* Name;
    // The count of failed boards in a row at which the slot is flagged, passed to TallyBoard with
    // every board; the cases use 3, 1 and 0, and with 0 no run of failures ever flags.
    int32_t FlagAfter;
    // Walked one character at a time up to its terminating null, so an empty string leaves the
    // tally as it was default-constructed.
    const char* Boards;
    // Fields in the order Passed, Failed, FailedInRow, Flagged, as the brace lists below give
    // them.
    TSlotTally Expected;
};

// Any letter other than P, F and L, S included, falls to Stopped.
TOutcome OutcomeOf(char board)
{
    switch (board) {
    case 'P': return TOutcome::Done;
    case 'F': return TOutcome::BoardBad;
    case 'L': return TOutcome::LinkLost;
    default: return TOutcome::Stopped;
    }
}

class SlotTallyTest : public testing::TestWithParam<TTallyCase> {};

// Each instance takes its case's Name as its test name, through the lambda that ends the
// instantiation.
TEST_P(SlotTallyTest, CountsAndFlagsTheSlotsBoards)
{
    TSlotTally tally;
    // TallyBoard returns a new tally instead of changing one in place, so each result is assigned
    // back. For "FFPFF" with FlagAfter 3, FailedInRow runs 1, 2, then 0 at the pass, then 1, 2;
    // the result is Passed 1, Failed 4 and no flag.
    for (const char* board = GetParam().Boards; *board; ++board)
        tally = TallyBoard(tally, OutcomeOf(*board), GetParam().FlagAfter);
    const TSlotTally& want = GetParam().Expected;
    EXPECT_EQ(tally.Passed, want.Passed);
    EXPECT_EQ(tally.Failed, want.Failed);
    EXPECT_EQ(tally.FailedInRow, want.FailedInRow);
    EXPECT_EQ(tally.Flagged, want.Flagged);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Boards, SlotTallyTest,
    testing::Values(
        TTallyCase{"NoBoard",                 3, "",        {0, 0, 0, false}},
        TTallyCase{"OneShortOfTheFlag",       3, "PFF",     {1, 2, 2, false}},
        TTallyCase{"FlaggedAtTheThird",       3, "FFF",     {0, 3, 3, true}},
        TTallyCase{"PulledOutCountsAsFailed", 3, "FLF",     {0, 3, 3, true}},
        TTallyCase{"StaysFlaggedWhileFailing",3, "FFFFF",   {0, 5, 5, true}},
        TTallyCase{"GoodBoardClearsIt",       3, "FFFP",    {1, 3, 0, false}},
        TTallyCase{"CountedAnewAfterAGoodOne",3, "FFPFF",   {1, 4, 2, false}},
        TTallyCase{"StoppedBreaksNoRow",      3, "FFSF",    {0, 3, 3, true}},
        TTallyCase{"StoppedIsNotCounted",     3, "SSP",     {1, 0, 0, false}},
        TTallyCase{"FlagAfterOne",            1, "PF",      {1, 1, 1, true}},
        TTallyCase{"ZeroNeverFlags",          0, "FFFFFFFF",{0, 8, 8, false}}),
    [](const testing::TestParamInfo<TTallyCase>& info) { return info.param.Name; });
// clang-format on

const std::string FirmwareHash(64, 'a');
// Both are 64 characters long, the length of a SHA-256 in hex. The letters keep the firmware pin,
// the fonts pin and the 'c' hash used as a mismatch apart.
const std::string FontsHash(64, 'b');

// An empty pin leaves that file unpinned. The firmware path is fixed so that a refusal can be
// searched for its file name.
TJobEntry Job(const std::string& firmwarePin, const std::string& fonts, const std::string& fontsPin)
{
    TJobEntry job;
    job.Firmware = "/work/board.bin";
    job.Fonts = fonts;
    job.FirmwareSha256 = firmwarePin;
    job.FontsSha256 = fontsPin;
    return job;
}
}   // namespace

// A pin that differs refuses the job with both figures; one that matches, or none, lets it run.
TEST(JobLock, PinThatDiffersIsRefusedWithBothHashes)
{
    std::string other(64, 'c');
    // Empty pins pass whatever hashes are computed. CheckJobPins gives a false value when the job
    // may run, and ReasonOf reads a refusal's text.
    EXPECT_FALSE(CheckJobPins(Job("", "", ""), FirmwareHash, ""));
    EXPECT_FALSE(CheckJobPins(Job(FirmwareHash, "/f.gly", FontsHash), FirmwareHash, FontsHash));

    // The refusal must name the file, the hash it really has and the pinned key with its value.
    std::string firmware = ReasonOf(CheckJobPins(Job(other, "", ""), FirmwareHash, ""));
    EXPECT_NE(firmware.find("board.bin"), std::string::npos) << firmware;
    EXPECT_NE(firmware.find(FirmwareHash), std::string::npos) << firmware;
    EXPECT_NE(firmware.find("FirmwareSha256=" + other), std::string::npos) << firmware;

    std::string fonts = ReasonOf(CheckJobPins(Job(FirmwareHash, "/f.gly", other), FirmwareHash, FontsHash));
    EXPECT_NE(fonts.find("f.gly"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find(FontsHash), std::string::npos) << fonts;
    EXPECT_NE(fonts.find("FontsSha256=" + other), std::string::npos) << fonts;
}

TEST(JobLock, PinnedTextSaysWhatIsPinned)
{
    // With no pin the text is empty. Both pins, or a firmware pin with no fonts file at all, read
    // as fully pinned. One pin out of two files is named.
    EXPECT_EQ(PinnedText(Job("", "", "")), "");
    EXPECT_EQ(PinnedText(Job(FirmwareHash, "", "")), "закреплено");
    EXPECT_EQ(PinnedText(Job(FirmwareHash, "/f.gly", FontsHash)), "закреплено");
    EXPECT_EQ(PinnedText(Job(FirmwareHash, "/f.gly", "")), "закреплена только прошивка");
    EXPECT_EQ(PinnedText(Job("", "/f.gly", FontsHash)), "закреплены только шрифты");
}

// What the station file's [Job] and [Slots] take for the shift, and what they refuse with the line.
TEST(StationFile, ShiftKeysAreTaken)
{
    // The firmware pin is written in upper case and is expected back in lower case. The lower-case
    // flagafter in [Slots] shows that the key is matched regardless of case and is taken as a
    // setting, not as a slot.
    std::string text = "[Job]\nFonts=f.gly\nFirmwareSha256=" + std::string(64, 'A') + "\nFontsSha256=" + FontsHash +
                       "\nOperator=Иванова А.\nBatch=2026-12/7\nStation=стенд 2\n[Slots]\nA1=/dev/ttyUSB0\nflagafter=5\n";
    TStationFile file;
    // Receives the number of the line a refusal points at; a successful parse is checked only by
    // its empty reason.
    int32_t line = 0;
    ASSERT_EQ(ReasonOf(ParseStationText(text, "/work", file, line)), "");
    EXPECT_EQ(file.Job.FirmwareSha256, std::string(64, 'a')) << "as sha256sum prints it";
    EXPECT_EQ(file.Job.FontsSha256, FontsHash);
    EXPECT_EQ(file.Job.Operator, "Иванова А.");
    EXPECT_EQ(file.Job.Batch, "2026-12/7");
    EXPECT_EQ(StationNameOf(file), "стенд 2");
    EXPECT_EQ(file.Job.FlagAfter, 5);
    ASSERT_EQ(file.Slots.size(), 1u) << "FlagAfter is no slot";

    // The same file object is parsed again. Without FlagAfter the parse leaves the default of 3.
    // Without Station the name is built from the file's path and the host, here "bench@" for
    // /work/bench.ini.
    ASSERT_EQ(ReasonOf(ParseStationText("[Slots]\nA1=/dev/ttyUSB0\n", "", file, line)), "");
    EXPECT_EQ(file.Job.FlagAfter, 3);
    file.Path = "/work/bench.ini";
    EXPECT_EQ(StationNameOf(file), "bench@" + HostName()) << "stations sharing a computer told apart";
}

// One refused text: the line the parser must report and a fragment its reason must contain.
struct TBadKey {
    const char* Name;
    const char* Text;
    int32_t Line;
    const char* Said;
};

class ShiftKeyRefusedTest : public testing::TestWithParam<TBadKey> {};

TEST_P(ShiftKeyRefusedTest, WithItsLineAndReason)
{
    TStationFile file;
    // Starts at -1 so that a parser which never sets the line fails the check;
    // FontsPinWithoutFonts expects 0, a refusal tied to no single line.
    int32_t line = -1;
    std::string reason = ReasonOf(ParseStationText(GetParam().Text, "", file, line));
    EXPECT_EQ(line, GetParam().Line);
    EXPECT_NE(reason.find(GetParam().Said), std::string::npos) << reason;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Keys, ShiftKeyRefusedTest,
    testing::Values(
        TBadKey{"ShortHash", "[Job]\nFirmwareSha256=abc\n[Slots]\nA1=/dev/ttyUSB0\n", 2, "64 шестнадцатеричные цифры"},
        TBadKey{"NotHex", "[Job]\nFontsSha256=" "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz" "\n", 2, "FontsSha256"},
        TBadKey{"FontsPinWithoutFonts", "[Job]\nFontsSha256=" "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb" "\n[Slots]\nA1=/dev/ttyUSB0\n", 0, "FontsSha256 без Fonts"},
        TBadKey{"FlagAfterNotANumber", "[Job]\nFlagAfter=три\n", 2, "FlagAfter «три»"},
        TBadKey{"FlagAfterTooLarge", "[Slots]\nA1=/dev/ttyUSB0\nFlagAfter=1001\n", 3, "от 0 до 1000"},
        TBadKey{"FlagAfterTwice", "[Job]\nFlagAfter=2\n[Slots]\nFlagAfter=4\n", 4, "второй раз"},
        TBadKey{"OperatorTooLong", "[Job]\nOperator=" "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789x" "\n", 2, "длиннее 100"}),
    [](const testing::TestParamInfo<TBadKey>& info) { return info.param.Name; });
// clang-format on
