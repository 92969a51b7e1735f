// The loader window's operations, run through a scripted view against the simulated loader: the
// questions and answers, messages, status and clock texts, progress and list redraws.
#include "loader/LoaderSession.h"
#include "fonts/FontFile.h"
#include "loader/BlockImage.h"
#include "tests/common/SystemTimes.h"
#include "tests/loader/LoaderFixture.h"

#include <algorithm>
#include <memory>

namespace {
// Text of the box shown when a format fails on the link or a block read loses the link, as the
// tests below expect.
const std::string LinkError = "Ошибка соединения с загрузчиком";
const std::string FormatQuestionText = "При форматировании будет потеряна вся информация в загрузчике! Продолжить?";

// One list row as the view records it: the 1-based row number as text, the name, and the size,
// left blank for rows without data.
std::array<std::string, 3> Row(int32_t row, const std::string& name, const std::string& size = "")
{
    return {std::to_string(row), name, size};
}

// The same name in each of the BlockCount rows, as after a format, an erase of all blocks, or a
// refresh that read nothing.
std::vector<std::array<std::string, 3>> AllRows(const std::string& name)
{
    std::vector<std::array<std::string, 3>> rows;
    for (int32_t row = 1; row <= BlockCount; ++row) rows.push_back(Row(row, name));
    return rows;
}

// Used with a Cyrillic letter to build names longer than the 63 characters a header keeps.
std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}
}   // namespace

class LoaderSessionTest : public LoaderFixture {
protected:
    void SetUp() override
    {
        LoaderFixture::SetUp();
        // The image built from the font set is what Refreshed writes into blocks and what the
        // write operations send.
        ASSERT_TRUE(BuildBlockImage(*fonts, *image));
        session = std::make_unique<TLoaderSession>(*link, view, *image);
        view.Session = session.get();
        // Fixes the current time for the link, so the sync test can expect 13.08.2004 22:22.
        link->SetLocalTimeSource([] { return MakeTime(2004, 8, 13, 22, 22, 0); });
    }
    // The session works on the link: it goes first.
    void TearDown() override
    {
        session.reset();
        LoaderFixture::TearDown();
    }

    // A formatted loader with the session's list read from it, and the view's record cleared.
    void Refreshed(std::initializer_list<int32_t> blocksWithData = {})
    {
        ASSERT_TRUE(link->ConnectLoader(6));
        ASSERT_TRUE(FormatLoader(*link));
        TMaybeProblem status;
        LoaderDirectory directory;
        // WriteBlock needs this directory to place the blocks.
        ASSERT_TRUE(ReadDirectory(*link, status, &directory));
        for (int32_t index : blocksWithData) {
            // Named after the row the block will show in: index 1 becomes "Блок 2" in row 2.
            SetImageName(*image, "Блок " + std::to_string(index + 1));
            ASSERT_TRUE(WriteBlock(*link, *image, index, directory));
        }
        ASSERT_EQ(session->RefreshAll(), TOutcome::Done);
        ASSERT_TRUE(session->CanChangeBlocks());
        view.Forget();
        // Together with Forget, leaves each test only its own requests and view events.
        sim->ClearWireLog();
    }

    std::unique_ptr<TFontSet> fonts = std::make_unique<TFontSet>();
    std::unique_ptr<TBlockImage> image = std::make_unique<TBlockImage>();
    std::unique_ptr<TLoaderSession> session;
};

TEST_F(LoaderSessionTest, RefreshListsBlocksAndReadsTheClock)
{
    Refreshed({1});
    sim->SetClock(2004, 8, 13, 22, 22, 0);
    EXPECT_EQ(session->RefreshAll(), TOutcome::Done);
    EXPECT_TRUE(view.Messages.empty());
    // The clock text is reset to "- - - -" before anything else is drawn.
    EXPECT_EQ(view.Events.front(), "clock:- - - -");
    EXPECT_EQ(view.Statuses, (std::vector<std::string>{"Чтение", "OK"}));
    // Eight steps of 3.125, rounded (15.625 shows as 16), then 100 at the end.
    EXPECT_EQ(view.Progress, (std::vector<int32_t>{0, 3, 6, 9, 12, 16, 19, 22, 25, 100}));
    // Two clock texts are expected: the reset and the time read from the loader.
    ASSERT_EQ(view.Clocks.size(), 2u);
    // Only the date and hour are compared, since the simulated clock moves on with the ticks.
    EXPECT_EQ(view.Clocks[1].substr(0, 14), "13.08.2004 22:");
    EXPECT_EQ(view.Rows[0], Row(1, "<ПУСТО>"));
    // A written block shows its name and 9728, the same data size DataSizeText gives for a built
    // image.
    EXPECT_EQ(view.Rows[1], Row(2, "Блок 2", "9728"));
    EXPECT_TRUE(view.ButtonsEnabled);
    EXPECT_EQ(view.Events.back(), "buttons:on");
}

// A header read from the loader is untrusted: a name length past the field is cut to 63
// characters and the sizes are shown as they are.
TEST_F(LoaderSessionTest, UntrustedHeaderIsShownWithinItsField)
{
    Refreshed();
    // 518 bytes of 'A'. Byte 0, set to 200, is a name length longer than the 63 characters shown.
    std::vector<uint8_t> header(518, 'A');
    header[0] = 200;
    for (size_t i = 128; i < 140; ++i) header[i] = 0xFF;
    // Block 1's header starts at 3696 + 33792; by the same layout, the long-name test finds block
    // 2 at 3696 + 2 × 33792.
    sim->WriteFlashBytes(3696 + 33792, header);
    // The byte at slot address + 3 reads 0xFF for an erased block. 0x00 here makes slot 1 count as
    // holding data, so its header is listed.
    sim->WriteFlashBytes(SlotAddress(1) + 3, {0x00});
    EXPECT_EQ(session->RefreshAll(), TOutcome::Done);
    EXPECT_EQ(view.Rows[1], Row(2, std::string(63, 'A'), "131070"));
}

// The loader window's session: its first refresh, as the window opens, moves no gauge; every
// later operation does.
TEST_F(LoaderSessionTest, FirstRefreshShowsNoProgressWhenMadeSo)
{
    // Replaces the fixture's session with one that hides progress on its first refresh only.
    session = std::make_unique<TLoaderSession>(*link, view, *image, TProgressShown::AfterFirstRefresh);
    view.Session = session.get();
    ASSERT_TRUE(link->ConnectLoader(6));
    // Formatted first, so neither refresh asks a question.
    ASSERT_TRUE(FormatLoader(*link));
    EXPECT_EQ(session->RefreshAll(), TOutcome::Done);
    EXPECT_TRUE(view.Progress.empty());
    EXPECT_EQ(session->RefreshAll(), TOutcome::Done);
    EXPECT_EQ(view.Progress, (std::vector<int32_t>{0, 3, 6, 9, 12, 16, 19, 22, 25, 100}));
}

// No box of the system's own: only our line on what to check.
TEST_F(LoaderSessionTest, SwitchedOffLoaderSaysOnlyWhatToCheck)
{
    ShortReplyTimeouts();
    sim->SetLoaderOn(false);
    EXPECT_EQ(session->RefreshAll(), TOutcome::LinkLost);
    EXPECT_EQ(view.Ids, std::vector<TMessageId>{TMessageId::LoaderSilent});
    // The only box names the port in use and says what to check.
    EXPECT_EQ(view.Messages.back().Text, "Загрузчик не отвечает: проверьте, что табло включено, кабель подключён и "
                                         "выбран порт " +
                                             sim->SlavePath() + ".");
    EXPECT_EQ(view.Waits.back(), "Загрузчик не отвечает, попытка 6 из 6");
    // After a lost link, the clock text, status, rows and buttons all show the no-data state.
    EXPECT_EQ(view.Clocks, (std::vector<std::string>{"- - - -"}));
    EXPECT_EQ(view.Statuses, (std::vector<std::string>{"Ошибка"}));
    EXPECT_EQ(view.Rows, AllRows("Нет данных"));
    EXPECT_FALSE(view.ButtonsEnabled);

    sim->SetLoaderOn(true);
    NormalReplyTimeouts();
    // The store was never formatted, so the refresh after the loader is back asks to format and
    // gets Yes.
    view.Answers = {TAnswer::Yes};
    EXPECT_EQ(session->RefreshAll(), TOutcome::Done);
    EXPECT_EQ(view.Rows, AllRows("<ПУСТО>"));
}

struct UnformattedCase {
    const char* name;
    // Whether the store is formatted and then spoiled, rather than never formatted.
    bool damaged;
    TAnswer answer;
    std::string question;
};
class UnformattedStoreTest : public LoaderSessionTest, public testing::WithParamInterface<UnformattedCase> {};
TEST_P(UnformattedStoreTest, OffersToFormat)
{
    const UnformattedCase& c = GetParam();
    if (c.damaged) {
        ASSERT_TRUE(link->ConnectLoader(6));
        ASSERT_TRUE(FormatLoader(*link));
        // Spoils one byte of the formatted store, so the refresh reports damaged data rather than
        // an unformatted store.
        sim->WriteFlashBytes(528 + 3, {0x7F});
    }
    sim->ClearWireLog();
    view.Answers = {c.answer};
    // Yes formats the store and the refresh ends Done; No ends Declined.
    EXPECT_EQ(session->RefreshAll(), c.answer == TAnswer::Yes ? TOutcome::Done : TOutcome::Declined);
    ASSERT_EQ(view.Messages.size(), 1u);
    // Both questions default to No.
    EXPECT_EQ(view.Messages[0], (ShownBox{"Ошибка!", c.question, TBoxKind::AskDefaultNo}));
    if (c.answer == TAnswer::Yes) {
        EXPECT_EQ(view.Rows, AllRows("<ПУСТО>"));
        EXPECT_EQ(view.Statuses.back(), "OK");
        EXPECT_TRUE(view.ButtonsEnabled);
        TMaybeProblem status;
        // After the accepted format, a fresh directory read reports no problem.
        ASSERT_TRUE(ReadDirectory(*link, status));
        EXPECT_FALSE(status) << ReasonOf(status);
    } else {
        EXPECT_EQ(view.Rows, AllRows("Нет данных"));
        EXPECT_EQ(view.Statuses, (std::vector<std::string>{"Чтение", "Ошибка"}));
        EXPECT_EQ(view.Clocks, (std::vector<std::string>{"- - - -"}));
        EXPECT_FALSE(view.ButtonsEnabled);
        // A declined format sends no flash write at all.
        EXPECT_TRUE(Requests(0xA6).empty());
    }
}
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, UnformattedStoreTest, testing::Values(
    UnformattedCase{"UnformattedNo", false, TAnswer::No, "Загрузчик не форматирован! Отформатировать загрузчик?"},
    UnformattedCase{"UnformattedYes", false, TAnswer::Yes, "Загрузчик не форматирован! Отформатировать загрузчик?"},
    UnformattedCase{"DamagedNo", true, TAnswer::No, "Данные в загрузчике повреждены! Отформатировать загрузчик?"},
    UnformattedCase{"DamagedYes", true, TAnswer::Yes, "Данные в загрузчике повреждены! Отформатировать загрузчик?"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(LoaderSessionTest, WriteIntoAnEmptyBlockAsksToWrite)
{
    Refreshed();
    view.Answers = {TAnswer::Yes};
    // The leading spaces and the trailing tab are dropped from the name, as the row below shows.
    EXPECT_EQ(session->Write(0, "  Вокзал\t"), TOutcome::Done);
    // A write into an empty block asks only whether to write, with Yes as the default.
    EXPECT_EQ(view.Messages,
              (std::vector<ShownBox>{{"Внимание!", "Записать данные в блок №1?", TBoxKind::AskDefaultYes}}));
    EXPECT_EQ(view.Statuses, (std::vector<std::string>{"Запись", "OK"}));
    EXPECT_EQ(view.Rows[0], Row(1, "Вокзал", "9728"));
    EXPECT_EQ(Requests().back().Command(), 0xA0);   // the handshake after the write
    // The header starts with the name length, 6, then one byte for each letter of the six-letter
    // name.
    EXPECT_EQ(Flash(3696, 7), (std::vector<uint8_t>{6, 0xC2, 0xEE, 0xEA, 0xE7, 0xE0, 0xEB}));
}

TEST_F(LoaderSessionTest, WriteIntoABlockThatHoldsDataAsksOnlyToErase)
{
    Refreshed({1});
    view.Answers = {TAnswer::Yes};
    EXPECT_EQ(session->Write(1, "Новое"), TOutcome::Done);
    // A block that holds data asks once, the erase question, with No as the default; no write
    // question follows.
    EXPECT_EQ(view.Messages, (std::vector<ShownBox>{{"Внимание!", "Стереть блок №2?", TBoxKind::AskDefaultNo}}));
    EXPECT_EQ(view.Rows[1], Row(2, "Новое", "9728"));
    EXPECT_EQ(session->Blocks[1].Header.Name(), "Новое");
    // Erase (the slot marked empty) comes before the data.
    auto writes = Requests(0xA6);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(FlashAddress(writes.front()), SlotAddress(1));
    // Data begins at payload byte 5, so byte 8 lands on slot address + 3, the byte an erase sets
    // to 0xFF.
    EXPECT_EQ(writes.front().Payload[8], 0xFF);
}

TEST_F(LoaderSessionTest, DecliningAWriteSendsNoFlashRequest)
{
    Refreshed({1});
    // No answers are scripted here, and both the erase question for block 2 and the write question
    // for block 1 end Declined.
    EXPECT_EQ(session->Write(1, "x"), TOutcome::Declined);
    EXPECT_EQ(session->Write(0, "x"), TOutcome::Declined);
    // Neither flash writes nor paged reads were sent.
    EXPECT_TRUE(Requests(0xA6).empty());
    EXPECT_TRUE(Requests(0xA5).empty());
}

TEST_F(LoaderSessionTest, LongNameIsWrittenAs63Characters)
{
    Refreshed();
    view.Answers = {TAnswer::Yes};
    ASSERT_EQ(session->Write(2, Repeat("Я", 70)), TOutcome::Done);
    // Block 2's header starts at 3696 + 2 × 33792; its first byte, the name length, is 63 for the
    // 70-letter name.
    EXPECT_EQ(Flash(3696 + 2 * 33792, 1), (std::vector<uint8_t>{63}));
    EXPECT_EQ(session->Blocks[2].Header.Name(), Repeat("Я", 63));
    EXPECT_EQ(view.Rows[2], Row(3, Repeat("Я", 63), "9728"));
}

TEST_F(LoaderSessionTest, FailedWriteLosesTheLink)
{
    Refreshed();
    // Every flash write reply is spoiled, so the first chunk of the write already fails.
    sim->AddFault({0xA6, 1, -1, FaultKind::WrongCase});
    view.Answers = {TAnswer::Yes};
    EXPECT_EQ(session->Write(4, "x"), TOutcome::LinkLost);
    // Block numbers in messages are 1-based: index 4 is block №5.
    EXPECT_EQ(view.Messages.back(), (ShownBox{"Ошибка!", "Не удалось записать блок №5!", TBoxKind::Error}));
    // The failure leaves the session not ready, with its buttons off.
    EXPECT_FALSE(session->Ready);
    EXPECT_FALSE(view.ButtonsEnabled);
    EXPECT_EQ(view.Statuses, (std::vector<std::string>{"Запись", "Ошибка"}));
}

TEST_F(LoaderSessionTest, EraseOfAnEmptyBlockSendsNothing)
{
    Refreshed();
    // Decided from the list already read: no question is asked and nothing is sent.
    EXPECT_EQ(session->Erase(2), TOutcome::Refused);
    EXPECT_EQ(view.Messages, (std::vector<ShownBox>{{"Ошибка!", "Блок №3 уже пуст!", TBoxKind::Error}}));
    EXPECT_TRUE(Requests().empty());
}

TEST_F(LoaderSessionTest, EraseAsksThenMarksTheBlockEmpty)
{
    Refreshed({3});
    view.Answers = {TAnswer::Yes};
    EXPECT_EQ(session->Erase(3), TOutcome::Done);
    EXPECT_EQ(view.Messages, (std::vector<ShownBox>{{"Внимание!", "Стереть блок №4?", TBoxKind::AskDefaultNo}}));
    EXPECT_EQ(view.Rows[3], Row(4, "<ПУСТО>"));
    // The list is redrawn after the erase.
    EXPECT_EQ(view.Events.back(), "fill");
    EXPECT_EQ(Flash(SlotAddress(3) + 3, 1), (std::vector<uint8_t>{0xFF}));
}

TEST_F(LoaderSessionTest, EraseAllReportsEightSteps)
{
    Refreshed({0, 6});
    view.Answers = {TAnswer::Yes};
    EXPECT_EQ(session->EraseAll(), TOutcome::Done);
    EXPECT_EQ(view.Messages, (std::vector<ShownBox>{{"Внимание!", "Стереть все блоки?", TBoxKind::AskDefaultNo}}));
    // One step per block, eighths of 100 rounded: 12.5 shows as 12 and 37.5 as 38.
    EXPECT_EQ(view.Progress, (std::vector<int32_t>{12, 25, 38, 50, 62, 75, 88, 100}));
    EXPECT_EQ(view.Statuses, (std::vector<std::string>{"Стирание", "OK"}));
    EXPECT_EQ(view.Rows, AllRows("<ПУСТО>"));
    EXPECT_EQ(Requests(0xA6).size(), 8u);   // empty blocks too
}

TEST_F(LoaderSessionTest, EraseAllStopsAtTheFailingBlock)
{
    Refreshed({0, 6});
    auto rowsBefore = view.Rows;
    // Spoils only the reply to the fifth flash write.
    sim->AddFault({0xA6, 5, 1, FaultKind::WrongCase});
    view.Answers = {TAnswer::Yes};
    EXPECT_EQ(session->EraseAll(), TOutcome::LinkLost);
    // Four blocks are erased, reaching 50, before the fifth fails.
    EXPECT_EQ(view.Progress, (std::vector<int32_t>{12, 25, 38, 50}));
    EXPECT_EQ(view.Messages.back(), (ShownBox{"Ошибка!", "Не удалось стереть блок №5!", TBoxKind::Error}));
    // After the failure the error status is set both before and after the box, then the buttons go
    // off. No fill event appears.
    EXPECT_EQ(view.Events,
              (std::vector<std::string>{"box:Стереть все блоки?", "status:Стирание", "progress:12", "progress:25",
                                        "progress:38", "progress:50", "status:Ошибка",
                                        "box:Не удалось стереть блок №5!", "status:Ошибка", "buttons:off"}));
    EXPECT_EQ(view.Rows, rowsBefore);   // not redrawn
    // The fifth write went out and no sixth followed.
    EXPECT_EQ(Requests(0xA6).size(), 5u);
}

TEST_F(LoaderSessionTest, FormatAsksThenRefreshes)
{
    Refreshed({2});
    view.Answers = {TAnswer::Yes};
    EXPECT_EQ(session->Format(), TOutcome::Done);
    EXPECT_EQ(view.Messages, (std::vector<ShownBox>{{"Внимание!", FormatQuestionText, TBoxKind::AskDefaultNo}}));
    EXPECT_EQ(view.Rows, AllRows("<ПУСТО>"));
    EXPECT_EQ(view.Statuses.back(), "OK");
    // Block index 2, which held data, is marked empty by the format.
    EXPECT_EQ(Flash(SlotAddress(2) + 3, 1), (std::vector<uint8_t>{0xFF}));
}

TEST_F(LoaderSessionTest, DeclinedFormatSendsNothing)
{
    Refreshed({2});
    // With no answer scripted, the format question ends Declined.
    EXPECT_EQ(session->Format(), TOutcome::Declined);
    EXPECT_TRUE(Requests().empty());
    // A declined format leaves the listed store open to block changes.
    EXPECT_TRUE(session->CanChangeBlocks());
}

TEST_F(LoaderSessionTest, FailedFormatShowsTheLinkError)
{
    Refreshed({2});
    sim->AddFault({0xA6, 1, -1, FaultKind::WrongCase});
    view.Answers = {TAnswer::Yes};
    EXPECT_EQ(session->Format(), TOutcome::LinkLost);
    // The link error box comes with the AskDefaultNo kind.
    EXPECT_EQ(view.Messages.back(), (ShownBox{"Ошибка!", LinkError, TBoxKind::AskDefaultNo}));
    EXPECT_EQ(view.Statuses.back(), "Ошибка");
    // After the failed format, block changes stay refused until a refresh reads the store again.
    EXPECT_FALSE(session->CanChangeBlocks());
}

TEST_F(LoaderSessionTest, SyncSetsTheLoaderToTheComputersTime)
{
    Clock::SetScale(10);   // the loader's clock runs with the ticks: keep the minute in reach
    Refreshed();
    EXPECT_TRUE(session->SyncClock());
    EXPECT_TRUE(view.Messages.empty());
    // The clock shown is the one read back after the write: the local time set in SetUp, to the
    // minute.
    EXPECT_EQ(view.Clocks, (std::vector<std::string>{"13.08.2004 22:22"}));
    // Only "OK" is set; no reading status appears, as it would in a refresh.
    EXPECT_EQ(view.Statuses, (std::vector<std::string>{"OK"}));
    EXPECT_EQ(view.Events.back(), "buttons:on");
    // One clock write request is sent.
    ASSERT_EQ(Requests(0xA3).size(), 1u);
}

// The clock read back still answers, so the window stays ready; but the time was not set, and a
// caller that reports the outcome must not report success.
TEST_F(LoaderSessionTest, SyncRefusedByTheLoaderFails)
{
    Refreshed();
    // The reply to the clock write 0xA3 is bad once.
    sim->AddFault({0xA3, 1, 1, FaultKind::Bad});
    EXPECT_FALSE(session->SyncClock());
    // No box is shown, and the status stays OK.
    EXPECT_TRUE(view.Messages.empty());
    EXPECT_EQ(view.Statuses, (std::vector<std::string>{"OK"}));
    EXPECT_TRUE(session->Ready);
}

TEST_F(LoaderSessionTest, SyncWithoutAnswerSaysOnlyWhatToCheck)
{
    Refreshed();
    ShortReplyTimeouts();
    sim->SetLoaderOn(false);
    EXPECT_FALSE(session->SyncClock());
    // As in a refresh from a silent loader, the silent-loader message is the only one shown.
    EXPECT_EQ(view.Ids, std::vector<TMessageId>{TMessageId::LoaderSilent});
    EXPECT_EQ(view.Statuses, (std::vector<std::string>{"Ошибка"}));
    EXPECT_FALSE(view.ButtonsEnabled);
}

// What `loader dump` stores: the block as the loader holds it: the header and the firmware
// written, the rest blank (an image without fonts stores no font table).
TEST_F(LoaderSessionTest, ReadBlockGivesBackTheBlockAsStored)
{
    Refreshed({1});
    auto out = std::make_unique<TBlockImage>();
    // Pre-filled with 0x11, so every byte compared below must have come from the loader.
    out->fill(0x11);
    EXPECT_EQ(session->ReadBlock(1, *out), TOutcome::Done);
    EXPECT_TRUE(view.Messages.empty());
    EXPECT_EQ(HeaderOf(*out).Name(), "Блок 2");
    // Refreshed wrote the block under this name, so the image renamed the same way must match byte
    // for byte up to FontSegmentOffset.
    SetImageName(*image, "Блок 2");
    EXPECT_TRUE(std::equal(out->begin(), out->begin() + FontSegmentOffset, image->begin()));
    // Past FontSegmentOffset every byte reads 0xFF.
    EXPECT_TRUE(std::all_of(out->begin() + FontSegmentOffset, out->end(), [](uint8_t b) { return b == 0xFF; }));
}

// An empty block is the caller's to report (the file it would have written): nothing is sent.
TEST_F(LoaderSessionTest, ReadBlockOfAnEmptyBlockSendsAndSaysNothing)
{
    Refreshed({1});
    auto out = std::make_unique<TBlockImage>();
    EXPECT_EQ(session->ReadBlock(0, *out), TOutcome::NothingStored);
    EXPECT_TRUE(view.Messages.empty());
    EXPECT_TRUE(Requests().empty());
}

TEST_F(LoaderSessionTest, ReadBlockFromASilentLoaderShowsTheLinkError)
{
    Refreshed({1});
    ShortReplyTimeouts();
    sim->SetLoaderOn(false);
    auto out = std::make_unique<TBlockImage>();
    EXPECT_EQ(session->ReadBlock(1, *out), TOutcome::LinkLost);
    EXPECT_EQ(view.Messages.front(), (ShownBox{"Ошибка!", LinkError, TBoxKind::Error}));
    // Two messages are shown: the link error box, then the silent-loader message.
    EXPECT_EQ(view.Ids, (std::vector<TMessageId>{TMessageId::LoaderLinkError, TMessageId::LoaderSilent}));
}

// Erase, erase all and write need a directory and headers that a refresh read from the loader.
struct BeforeRefreshCase {
    const char* name;
    // Whether the loader answers the refresh and the format offer is declined, or the loader stays
    // silent.
    bool loaderAnswersRefresh;
};
class BeforeRefreshTest : public LoaderSessionTest, public testing::WithParamInterface<BeforeRefreshCase> {};
TEST_P(BeforeRefreshTest, BlockOperationsAreRefused)
{
    if (GetParam().loaderAnswersRefresh) {
        EXPECT_EQ(session->RefreshAll(), TOutcome::Declined);   // unformatted store, format declined
    } else {
        ShortReplyTimeouts();
        sim->SetLoaderOn(false);
        EXPECT_EQ(session->RefreshAll(), TOutcome::LinkLost);
        sim->SetLoaderOn(true);
        NormalReplyTimeouts();
    }
    // The clock answering makes the session ready, but no list was read.
    ASSERT_TRUE(session->SyncClock());   // the clock answers: ready, but nothing was listed
    EXPECT_TRUE(session->Ready);
    EXPECT_FALSE(session->CanChangeBlocks());
    EXPECT_FALSE(view.ButtonsEnabled);

    view.Forget();
    sim->ClearWireLog();
    // Three Yes answers are scripted, so a refusal cannot come from a declined question.
    view.Answers = {TAnswer::Yes, TAnswer::Yes, TAnswer::Yes};
    EXPECT_EQ(session->Erase(0), TOutcome::Refused);
    EXPECT_EQ(session->EraseAll(), TOutcome::Refused);
    EXPECT_EQ(session->Write(0, "x"), TOutcome::Refused);
    EXPECT_EQ(session->ReadBlock(0, *std::make_unique<TBlockImage>()), TOutcome::Refused);
    EXPECT_TRUE(view.Messages.empty());
    EXPECT_TRUE(Requests().empty());
    // The rows still read "Нет данных".
    EXPECT_EQ(session->BlockRowTexts(1), Row(1, "Нет данных"));
}
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, BeforeRefreshTest, testing::Values(
    BeforeRefreshCase{"NoAnswer", false},
    BeforeRefreshCase{"FormatDeclined", true}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(LoaderSessionTest, NewSessionRefusesBlockOperations)
{
    sim->ClearWireLog();
    // Forces Ready on a session that never refreshed: Ready alone does not allow block operations.
    session->Ready = true;
    EXPECT_EQ(session->Erase(0), TOutcome::Refused);
    EXPECT_EQ(session->Write(0, "x"), TOutcome::Refused);
    EXPECT_EQ(session->ReadBlock(0, *std::make_unique<TBlockImage>()), TOutcome::Refused);
    EXPECT_TRUE(Requests().empty());
}

TEST(LoaderSessionTexts, ClockAndDataSize)
{
    // Day and hour have no leading zero, month and minutes have one, and seconds are dropped, so
    // 9:07:59 shows as 9:07.
    EXPECT_EQ(ClockText(MakeTime(2004, 8, 5, 9, 7, 59)), "5.08.2004 9:07");
    EXPECT_STREQ(NoClockText, "- - - -");
    auto fonts = std::make_unique<TFontSet>();
    auto image = std::make_unique<TBlockImage>();
    ASSERT_TRUE(BuildBlockImage(*fonts, *image));
    TRecordingView view;
    // A link built with no port and never opened: DataSizeText is taken from the image.
    TLoaderLink link;
    TLoaderSession session(link, view, *image);
    // 9728, the size shown in the rows of written blocks.
    EXPECT_EQ(session.DataSizeText(), "Размер данных: 9728");
}
