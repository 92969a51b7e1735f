/*
 * Runs the board workflows over a real link to the simulated board and checks their outcome, the
 * statuses, waits, progress and boxes the fixture's ui records, and the requests heard, in order.
 * Each test expects the port closed when the workflow returns, whether it succeeded or failed.
 * WriteFontFile writes a font file on disk for the font path. The ShownBox constants are the boxes
 * the programming workflow ends with: done, lost before, while or after writing, and verify
 * errors.
 */
#include "tests/board/BoardFixture.h"

#include "board/BoardWorkflows.h"
#include "firmware/Firmware.h"
#include "util/TextFormat.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {
// A font file of `fonts` fonts whose tables point just past themselves, and `extra` data bytes.
std::string WriteFontFile(int fonts, int extra)
{
    // The process id in the name keeps parallel test processes apart; the test that writes the
    // file also removes it.
    std::string path = std::filesystem::temp_directory_path() / ("board-fonts-" + std::to_string(getpid()) + ".gly");
    // A 32-byte header: two fixed bytes, then the font count, then 32.
    std::vector<uint8_t> bytes(32, 0);
    bytes[0] = 0x07;
    bytes[1] = 0xFF;
    bytes[2] = static_cast<uint8_t>(fonts);
    bytes[3] = 32;
    // 256 two-byte little-endian offsets per font, 512 bytes of tables per font, so each offset is
    // 512·fonts plus k mod 7: for two fonts they run from 1024 to 1030, just past the tables.
    for (int k = 0; k < fonts * 256; ++k) {
        int offset = 512 * fonts + (k % 7);
        bytes.push_back(static_cast<uint8_t>(offset & 0xFF));
        bytes.push_back(static_cast<uint8_t>(offset >> 8));
    }
    // The data bytes follow the tables: 1, 8, 15, …
    for (int i = 0; i < extra; ++i) bytes.push_back(static_cast<uint8_t>(i * 7 + 1));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

const ShownBox kDone{"Информация!", "Программирование завершено!", TBoxKind::Information};
const ShownBox kLost{"Сверка!",
                     "Соединение потеряно!\nЕсли запись программы уже началась, табло осталось без рабочей программы: "
                     "повторите запись программы.",
                     TBoxKind::Error};
// Past the preparation the run knows what the board holds, and says it without a hedge.
const ShownBox kLostWriting{"Сверка!",
                            "Соединение потеряно!\nТабло осталось без рабочей программы: повторите запись программы.",
                            TBoxKind::Error};
const ShownBox kLostVerifying{
    "Сверка!", "Соединение потеряно!\nПрограмма записана, но не сверена до конца: повторите запись программы.",
    TBoxKind::Error};
const ShownBox kErrors{"Сверка!",
                       "Программирование было выполнено с ошибками!\nПовторите запись программы; если ошибка "
                       "повторится, память табло неисправна.",
                       TBoxKind::Error};
}   // namespace

class WorkflowFixture : public BoardFixture {
protected:
    std::unique_ptr<TFontSet> fonts = std::make_unique<TFontSet>();
};

TEST_F(WorkflowFixture, FullProgramWithFontsInWireOrder)
{
    std::string file = WriteFontFile(2, 40);   // 1064 bytes of font data
    // Spaces and a tab around the path: the run still finds the file and succeeds.
    EXPECT_EQ(ProgramBoard(*link, EmbeddedFirmware(), ui, *fonts, true, "  " + file + "\t"), TOutcome::Done);
    ASSERT_EQ(fonts->FontSize, 1064);
    // (1064 + 31) / 32 = 34 font blocks each way.
    size_t fontBlocks = (1064 + 31) / 32;
    // After the connection and the v4.0 gate: the prepare, 304 image writes, 304 verifies, 34 font
    // writes, 34 font verifies, then the table write and verify.
    std::vector<uint8_t> expected = {0x12, 0x5C, 0xC8, 0xD0, 0xD0, 0xD5, 0xD6, 0xD2};
    expected = Repeat(Repeat(expected, 0xC9, 304), 0xCA, 304);
    expected = Repeat(Repeat(expected, 0xCE, fontBlocks), 0xCF, fontBlocks);
    expected.push_back(0xCE);
    expected.push_back(0xCF);
    EXPECT_EQ(Requests(), expected);
    auto ce = RequestsWith(0xCE);
    // Font data starts at 0xA600 and the table goes to 0xFF00.
    EXPECT_EQ((ce.front().Payload[1] << 8) | ce.front().Payload[2], 0xA600);
    EXPECT_EQ((ce.back().Payload[1] << 8) | ce.back().Payload[2], 0xFF00);
    // The table holds the font count 2 and the high bytes of 0xA600 and 0xA800, each font's 512
    // bytes of tables apart.
    EXPECT_EQ(std::vector<uint8_t>(ce.back().Payload.begin() + 3, ce.back().Payload.begin() + 6),
              (std::vector<uint8_t>{2, 0xA6, 0xA8}));
    auto data = sim->DataMemory();
    EXPECT_TRUE(std::equal(fonts->FontBuffer.begin(), fonts->FontBuffer.begin() + 1064, data.begin() + 0xA600));
    EXPECT_EQ(data[0xA600], 0xAA);   // relocated, high byte first: 0x0400 + 0xA600
    EXPECT_EQ(ui.Statuses,
              (std::vector<std::string>{"Программирование", "Сверка", "Запись шрифтов", "Сверка шрифтов", "OK"}));
    EXPECT_EQ(ui.Messages, std::vector<ShownBox>{kDone});
    // The gauge ends full.
    EXPECT_EQ(ui.Progress.back(), 100);
    EXPECT_FALSE(link->IsOpen());
    std::filesystem::remove(file);
}

TEST_F(WorkflowFixture, WithoutFontsNoFileIsReadAndOnlyTheImageGoesOut)
{
    // Fonts unticked: a path that does not exist is never read, and the requests end on the last
    // verify block.
    EXPECT_EQ(ProgramBoard(*link, EmbeddedFirmware(), ui, *fonts, false, "/no/such/file.gly"), TOutcome::Done);
    auto requests = Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), 0xCE), 0);
    EXPECT_EQ(requests.back(), 0xCA);
    EXPECT_EQ(ui.Messages, std::vector<ShownBox>{kDone});
}

TEST_F(WorkflowFixture, MissingFontFileStopsBeforeThePortIsTouched)
{
    // A missing file is refused before the port opens: one box, an empty wire log and no status.
    EXPECT_EQ(ProgramBoard(*link, EmbeddedFirmware(), ui, *fonts, true, "/no/such/file.gly"), TOutcome::FileRefused);
    EXPECT_EQ(ui.Messages, (std::vector<ShownBox>{{"Чтение шрифтов!",
                                                   "Не удалось загрузить шрифты!\n/no/such/file.gly: файл не найден",
                                                   TBoxKind::Error}}));
    EXPECT_TRUE(sim->WireLog().empty());
    EXPECT_TRUE(ui.Statuses.empty());
}

struct FailureCase {
    const char* name;
    FaultRule fault;
    TOutcome outcome;
    const char* status;
    ShownBox message;
    uint8_t lastRequest;
};
class ProgramFailureTest : public WorkflowFixture, public testing::WithParamInterface<FailureCase> {};

TEST_P(ProgramFailureTest, ReportsAndClosesThePort)
{
    const FailureCase& c = GetParam();
    // Only a silent fault would wait its full timeouts, so only its rule gets shortened waits.
    if (c.fault.Kind == FaultKind::Silent) FastTimeoutsFor(c.fault.Command, c.fault.From, -1);
    sim->AddFault(c.fault);
    EXPECT_EQ(ProgramBoard(*link, EmbeddedFirmware(), ui, *fonts, false, ""), c.outcome);
    EXPECT_EQ(ui.Statuses.back(), c.status);
    EXPECT_EQ(ui.Messages.back(), c.message);
    // The request the run stopped on, showing how far it got before giving up.
    EXPECT_EQ(Requests().back(), c.lastRequest);
    EXPECT_FALSE(link->IsOpen());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Failures, ProgramFailureTest, testing::Values(
    FailureCase{"FirstVerifyBad", {0xCA, 1, 1, FaultKind::Bad}, TOutcome::BoardBad, "Ошибка", kErrors, 0xCA},
    FailureCase{"PrepareBadTwice", {0xD2, 1, 2, FaultKind::Bad}, TOutcome::BoardBad, "Ошибка", kErrors, 0xD2},
    FailureCase{"PreambleSilent", {0xD5, 1, 1, FaultKind::Silent}, TOutcome::LinkLost, "Нет соединения", kLost, 0xD5},
    FailureCase{"SilentFromBlock7", {0xC9, 7, -1, FaultKind::Silent}, TOutcome::LinkLost, "Нет соединения", kLostWriting, 0xC9},
    FailureCase{"VerifySilentFromBlock3", {0xCA, 3, -1, FaultKind::Silent}, TOutcome::LinkLost, "Нет соединения", kLostVerifying, 0xCA}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The connection's long waits and a block sent again are said while they last, and cost nothing
// on the wire: the block goes out again exactly as often as the board failed it.
struct RetryCase {
    const char* name;
    FaultKind kind;
    const char* said;   // before the second and third attempt
};
class RetrySaidTest : public WorkflowFixture, public testing::WithParamInterface<RetryCase> {};
TEST_P(RetrySaidTest, WhileTheBlockIsSentAgain)
{
    // Block 7 fails twice: only silence needs shorter waits.
    if (GetParam().kind == FaultKind::Silent) FastTimeoutsFor(0xC9, 7, 2);
    sim->AddFault({0xC9, 7, 2, GetParam().kind});
    EXPECT_EQ(ProgramBoard(*link, EmbeddedFirmware(), ui, *fonts, false, ""), TOutcome::Done);
    using W = TWaitId;
    // Three connection waits, then one Retry for each of the two sends again.
    EXPECT_EQ(ui.WaitIds, (std::vector<TWaitId>{W::Reset, W::ResetPause, W::BreakIn, W::Retry, W::Retry}));
    std::string said = GetParam().said;
    EXPECT_EQ(ui.Waits,
              (std::vector<std::string>{"Соединение с табло: сброс…", "Соединение с табло: табло перезапускается…",
                                        "Соединение с табло: вход в программатор…", said + ", попытка 2 из 5",
                                        said + ", попытка 3 из 5"}));
    // Said after the sixth block's progress, before the seventh block's.
    auto first = std::find(ui.Events.begin(), ui.Events.end(), "wait:" + said + ", попытка 2 из 5");
    ASSERT_NE(first, ui.Events.end());
    // The wait comes right after block 6's progress, PercentHalfEven(6, 304).
    EXPECT_EQ(*(first - 1), "progress:" + std::to_string(PercentHalfEven(6, 304)));
    // 304 blocks plus two sends again of block 7.
    EXPECT_EQ(RequestsWith(0xC9).size(), 306u);
    EXPECT_EQ(ui.Messages, std::vector<ShownBox>{kDone});
}
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, RetrySaidTest, testing::Values(
    RetryCase{"NoAnswer", FaultKind::Silent, "Нет ответа"},
    RetryCase{"WrongAnswer", FaultKind::WrongCase, "Неверный ответ"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(WorkflowFixture, FailedGateStillPassesThroughProgrammingStatus)
{
    // A wrong answer in the version gate after the programming status has been shown: the run ends
    // with no prepare request.
    sim->AddFault({0xD6, 1, 1, FaultKind::WrongCase});
    EXPECT_EQ(ProgramBoard(*link, EmbeddedFirmware(), ui, *fonts, false, ""), TOutcome::LinkLost);
    EXPECT_EQ(ui.Statuses, (std::vector<std::string>{"Программирование", "Нет соединения"}));
    EXPECT_TRUE(RequestsWith(0xD2).empty());
}

TEST_F(WorkflowFixture, FaithfulRamHasNoErrors)
{
    int32_t errors = -1;
    EXPECT_EQ(TestBoardRam(*link, ui, errors), TOutcome::Done);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(ui.Messages, (std::vector<ShownBox>{{"Проверка RAM!", "Ошибок: 0", TBoxKind::Information}}));
    EXPECT_EQ(ui.Statuses, (std::vector<std::string>{"Запись RAM", "Чтение RAM", "RAM, ошибок: 0"}));
    // 1024 write blocks then 1024 read blocks, each moving the gauge: entry 127 is 128/1024 =
    // 12.5, rounded to 12, and entry 1023 ends the write phase at 100.
    EXPECT_EQ(ui.Gauge.size(), 2048u);
    EXPECT_EQ(ui.Gauge[127], 12);
    EXPECT_EQ(ui.Gauge[1023], 100);
    // Busy turns on and off once for each phase.
    EXPECT_EQ(ui.Busy, (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(RequestsWith(0xD3).size(), 1024u);
    EXPECT_EQ(RequestsWith(0xD4).size(), 1024u);
    EXPECT_FALSE(link->IsOpen());
}

TEST_F(WorkflowFixture, RamThatReadsZerosCountsTheNonZeroPatternBytes)
{
    sim->AddFault({0xD4, 1, -1, FaultKind::ZeroData});
    int32_t errors = -1;
    // Any error count above zero ends as BoardBad.
    EXPECT_EQ(TestBoardRam(*link, ui, errors), TOutcome::BoardBad);
    auto ram = sim->Ram();
    int32_t nonZero = static_cast<int32_t>(std::count_if(ram.begin(), ram.end(), [](uint8_t b) { return b != 0; }));
    // Every read comes back zero, so each non-zero pattern byte the board holds counts once.
    EXPECT_EQ(errors, nonZero);
    EXPECT_GT(errors, 30000);
    EXPECT_EQ(ui.Messages.back().Text, "Ошибок: " + std::to_string(nonZero));
    EXPECT_EQ(ui.Statuses.back(), "RAM, ошибок: " + std::to_string(nonZero));
}

TEST_F(WorkflowFixture, RamSilentAtWriteBlock100)
{
    FastTimeoutsFor(0xD3, 100, -1);
    sim->AddFault({0xD3, 100, -1, FaultKind::Silent});
    int32_t errors = -1;
    EXPECT_EQ(TestBoardRam(*link, ui, errors), TOutcome::LinkLost);
    // 99 answered blocks plus five attempts at block 100; no read follows.
    EXPECT_EQ(RequestsWith(0xD3).size(), 104u);
    EXPECT_TRUE(RequestsWith(0xD4).empty());
    EXPECT_EQ(ui.Statuses.back(), "Нет соединения");
    EXPECT_EQ(ui.Messages.back(), (ShownBox{"Проверка RAM!", "Соединение потеряно!", TBoxKind::Error}));
    EXPECT_FALSE(link->IsOpen());
    // The last four waits are attempts 2 to 5 of block 100.
    EXPECT_EQ(std::vector<std::string>(ui.Waits.end() - 4, ui.Waits.end()),
              (std::vector<std::string>{"Нет ответа, попытка 2 из 5", "Нет ответа, попытка 3 из 5",
                                        "Нет ответа, попытка 4 из 5", "Нет ответа, попытка 5 из 5"}));
}

TEST_F(WorkflowFixture, EachRamTestUsesANewPattern)
{
    int32_t errors = 0;
    ASSERT_EQ(TestBoardRam(*link, ui, errors), TOutcome::Done);
    auto first = sim->Ram();
    ASSERT_EQ(StartBoardProgram(*link, ui, false), TOutcome::Done);   // running again: it answers the reset
    ASSERT_EQ(TestBoardRam(*link, ui, errors), TOutcome::Done);
    // The second run leaves different bytes in the board's RAM.
    EXPECT_NE(sim->Ram(), first);
}

TEST_F(WorkflowFixture, ConfigurationReadSendsEightBlocks)
{
    std::array<uint8_t, 256> record{};
    EXPECT_EQ(ReadBoardConfiguration(*link, ui, record), TOutcome::Done);
    // The configuration read begins at 0x5C with no reset, then eight 0xD1 reads.
    std::vector<uint8_t> expected = Repeat({0x5C, 0xC8}, 0xD1, 8);
    EXPECT_EQ(Requests(), expected);
    auto reads = RequestsWith(0xD1);
    // Payload byte 1 steps by 0x20: eight 32-byte reads cover the 256-byte record.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(reads[i].Payload[1], 0x20 * i);
    EXPECT_EQ(record[0], 255);
    EXPECT_FALSE(link->IsOpen());
}

TEST_F(WorkflowFixture, ConfigurationReadFailure)
{
    // A malformed reply to the third read ends the read as a lost connection.
    sim->AddFault({0xD1, 3, 1, FaultKind::Malformed});
    std::array<uint8_t, 256> record{};
    EXPECT_EQ(ReadBoardConfiguration(*link, ui, record), TOutcome::LinkLost);
    EXPECT_EQ(ui.Messages.back(), (ShownBox{"Чтение конфигурации!", "Соединение потеряно!", TBoxKind::Error}));
    EXPECT_EQ(ui.Statuses.back(), "Нет соединения");
    EXPECT_FALSE(link->IsOpen());
}

TEST_F(WorkflowFixture, StartSendsExactlyOnePacket)
{
    EXPECT_EQ(StartBoardProgram(*link, ui, false), TOutcome::Done);
    // Waits until the start request has been heard, then takes it.
    auto starts = AwaitRequestsWith(0xCD, 1);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].Payload, (std::vector<uint8_t>{0xCD, 0, 0, 0, 0, 0, 0, 0}));
    // The start is the only request: no connection sequence comes before it.
    EXPECT_EQ(Requests().size(), 1u);
    EXPECT_FALSE(link->IsOpen());
    // The start is said; a port that did not open says nothing more when errors are not shown.
    EXPECT_EQ(ui.Messages, (std::vector<ShownBox>{{"Запуск табло", "Табло запущено", TBoxKind::Information}}));
    // An empty port name fails to open; with errors not shown no box is added.
    link->SetPortName("");
    EXPECT_EQ(StartBoardProgram(*link, ui, false), TOutcome::PortFailed);
    EXPECT_EQ(ui.Messages.size(), 1u);
}
