// The loader window against the simulated loader: its controls, what it lists and shows, the
// questions it asks (answered by script) and what reaches the loader.
#include "loader/LoaderLink.h"
#include "loaderui/TableGrid.h"
#include "serial/Serial.h"
#include "tests/common/ModalWindow.h"
#include "tests/common/SystemTimes.h"
#include "tests/loaderui/LoaderUiSupport.h"
#include "util/Settings.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {
using Cells = std::vector<std::string>;
using Table = std::vector<Cells>;

// Name cell of a block that the directory shows as empty.
const std::string Empty = "<ПУСТО>";
// Name cell of every block while no directory has been read.
const std::string NoData = "Нет данных";
// Text of the question the Format button asks.
const std::string FormatWarning = "При форматировании будет потеряна вся информация в загрузчике! Продолжить?";

// Expected grid when every block has the same name cell: number 1..BlockCount, that name and an
// empty size.
Table AllRows(const std::string& name)
{
    Table rows;
    for (int row = 1; row <= BlockCount; ++row) rows.push_back({std::to_string(row), name, ""});
    return rows;
}

// A fixed local time, so the clock label after a sync is known in advance.
TSystemTime LocalNow() { return MakeTime(2004, 8, 13, 22, 22, 5); }
}   // namespace

class LoaderWindowControls : public LoaderWindowTest {
protected:
    // Both helpers look at all three block buttons. A mixed state makes both false, so each
    // assertion is strict.
    bool BlockButtonsEnabled() const
    {
        return form->EraseButton->isEnabled() && form->EraseAllButton->isEnabled() && form->WriteButton->isEnabled();
    }
    bool BlockButtonsDisabled() const
    {
        return !form->EraseButton->isEnabled() && !form->EraseAllButton->isEnabled() && !form->WriteButton->isEnabled();
    }
    // Every position the gauge takes from now on, and whether the window was disabled then.
    void RecordGauge()
    {
        // Only positions after this call are recorded, and Busy() is read as each value arrives.
        QObject::connect(form->Gauge, &QProgressBar::valueChanged, [this](int value) {
            gauge.push_back(value);
            busyAtGauge.push_back(form->Busy());
        });
    }
    // Block 1..8: the grid's row 0..7.
    void Select(int block)
    {
        // The assert confirms that the grid took the selection before a button acts on it.
        form->BlockGrid->SelectRow(block - 1);
        ASSERT_EQ(form->BlockGrid->Row(), block - 1);
    }
    size_t FlashWrites() const
    {
        size_t n = 0;
        // Counts requests carrying command 0xA6; the erase tests expect one for every block they
        // touch.
        for (const WireRecord& r : Requests()) n += r.Command() == 0xA6;
        return n;
    }

    std::vector<int> gauge;
    std::vector<bool> busyAtGauge;
};

TEST_F(LoaderWindowControls, ControlsCarryTheirNamesCaptionsAndTabOrder)
{
    // Built but not opened, so this test checks only what construction sets up.
    TLoaderWindow window(link, *image);
    EXPECT_EQ(Text(window.windowTitle()), "Управление загрузчиком");
    // CustomizeWindowHint is set, and none of the close, system-menu, minimize or maximize hints
    // is.
    EXPECT_TRUE(window.windowFlags() & Qt::CustomizeWindowHint);
    EXPECT_FALSE(window.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window.isModal());

    const std::vector<std::pair<const char*, const char*>> captions{{"NameLabel", "Имя:"},
                                                                    {"BlocksGroup", " Блоки данных "},
                                                                    {"ClockGroup", " Часы загрузчика "},
                                                                    {"CloseButton", "Закрыть"},
                                                                    {"RefreshButton", "Обновить"},
                                                                    {"EraseButton", "Стереть"},
                                                                    {"EraseAllButton", "Стереть все"},
                                                                    {"WriteButton", "Записать"},
                                                                    {"FormatButton", "Форматировать"},
                                                                    {"SyncClockButton", "Синхр."}};
    for (const auto& [name, caption] : captions) {
        // Controls are found by object name, so renaming one fails this check.
        QWidget* w = window.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(w, nullptr) << name;
        QString text;
        // The shown text comes from whichever of button, label or group box the widget is.
        if (auto* b = qobject_cast<QPushButton*>(w)) text = b->text();
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        if (auto* g = qobject_cast<QGroupBox*>(w)) text = g->title();
        EXPECT_EQ(Text(text), caption) << name;
    }
    for (const char* name : {"DataSizeLabel", "StatusLabel", "ClockLabel", "BlockNameEdit", "GridPanel", "Gauge"})
        EXPECT_NE(window.findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(window.BlockGrid->parentWidget(), window.GridPanel);
    EXPECT_TRUE(window.Gauge->isTextVisible());
    EXPECT_EQ(window.Gauge->value(), 0);

    // The grid as the block list wants it.
    EXPECT_EQ(window.BlockGrid->ColCount(), 3);
    // One row per block.
    EXPECT_EQ(window.BlockGrid->RowCount(), 8);
    EXPECT_EQ(Text(window.BlockGrid->HeaderText(0)), "No");
    EXPECT_EQ(Text(window.BlockGrid->HeaderText(1)), "Название");
    EXPECT_EQ(Text(window.BlockGrid->HeaderText(2)), "Размер");
    EXPECT_EQ(window.BlockGrid->selectionBehavior(), QAbstractItemView::SelectRows);

    std::vector<QWidget*> order;
    QWidget* w = window.BlockGrid;
    // Walks the focus chain from the grid round to itself and keeps only widgets that take Tab
    // focus, so the list is the Tab order.
    do {
        if (w->focusPolicy() & Qt::TabFocus) order.push_back(w);
        w = w->nextInFocusChain();
    } while (w != window.BlockGrid);
    EXPECT_EQ(order, (std::vector<QWidget*>{window.BlockGrid, window.RefreshButton, window.EraseButton,
                                            window.EraseAllButton, window.WriteButton, window.BlockNameEdit,
                                            window.CloseButton, window.FormatButton, window.SyncClockButton}));
}

TEST_F(LoaderWindowControls, OpeningListsTheBlocksShowsTheClockAndNothingIsClipped)
{
    // Indexes 1 and 4 are blocks 2 and 5, so rows[1] and rows[4] hold data.
    PrepareStore({1, 4});
    sim->SetClock(2004, 8, 3, 9, 5, 0);
    Open();
    EXPECT_TRUE(user.Boxes.empty());
    // 9728 is the size of the fixture's image, the same for every block written from it.
    EXPECT_EQ(Text(form->DataSizeLabel->text()), "Размер данных: 9728");
    Table rows = AllRows(Empty);
    rows[1] = {"2", "Блок 2", "9728"};
    rows[4] = {"5", "Блок 5", "9728"};
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(Text(form->StatusLabel->text()), "OK");
    EXPECT_EQ(Text(form->ClockLabel->text()), "3.08.2004 9:05");
    EXPECT_TRUE(BlockButtonsEnabled());
    // Opening selects the first row.
    EXPECT_EQ(form->BlockGrid->Row(), 0);   // block 1
    // The first refresh shows no progress.
    EXPECT_EQ(form->Gauge->value(), 0);

    // Designed size or larger; every caption and the eight blocks fit.
    EXPECT_GE(form->width(), 410);
    EXPECT_GE(form->height(), 276);
    EXPECT_FALSE(form->BlockGrid->verticalScrollBar()->isVisible());
    for (QPushButton* b : form->findChildren<QPushButton*>())
        EXPECT_GE(b->width(), b->sizeHint().width()) << Text(b->objectName());
    for (QLabel* l : form->findChildren<QLabel*>())
        EXPECT_GE(l->width(), QFontMetrics(l->font()).horizontalAdvance(l->text())) << Text(l->objectName());
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->parentWidget() != form.get()) continue;
        EXPECT_TRUE(form->rect().contains(w->geometry())) << Text(w->objectName());
    }
}

TEST_F(LoaderWindowControls, ALoaderSwitchedOffAtOpeningShowsNoDataUntilARefreshFindsIt)
{
    PrepareStore({0});
    sim->SetLoaderOn(false);
    // Short timeouts make the failed opening quick; the normal ones come back before the refresh.
    ShortReplyTimeouts();
    Open();
    EXPECT_TRUE(user.Boxes.empty());
    EXPECT_EQ(Rows(), AllRows(NoData));
    // Why, and what to check, on the line under the gauge.
    EXPECT_EQ(Text(form->NoteLabel->text()),
              "Загрузчик не отвечает: проверьте, что табло включено, кабель подключён и выбран порт " +
                  sim->SlavePath() + ".");
    EXPECT_EQ(Text(form->StatusLabel->text()), "Ошибка");
    EXPECT_EQ(Text(form->ClockLabel->text()), "- - - -");
    EXPECT_TRUE(BlockButtonsDisabled());
    // Buttons that need no directory stay enabled.
    for (QPushButton* b : {form->CloseButton, form->RefreshButton, form->FormatButton, form->SyncClockButton})
        EXPECT_TRUE(b->isEnabled());

    sim->SetLoaderOn(true);
    NormalReplyTimeouts();
    form->RefreshButton->click();
    EXPECT_TRUE(user.Boxes.empty());
    // A successful refresh clears the note.
    EXPECT_TRUE(form->NoteLabel->text().isEmpty());
    Table rows = AllRows(Empty);
    rows[0] = {"1", "Блок 1", "9728"};
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(Text(form->StatusLabel->text()), "OK");
    EXPECT_TRUE(BlockButtonsEnabled());
}

class UnformattedStoreTest : public LoaderWindowControls, public ::testing::WithParamInterface<TAnswer> {};

TEST_P(UnformattedStoreTest, OpeningOffersToFormat)
{
    // No PrepareStore here, so the store stays unformatted and opening asks about formatting.
    bool yes = GetParam() == TAnswer::Yes;
    user.Answers = {GetParam()};
    Open();
    ASSERT_EQ(user.Boxes, (std::vector<ShownBox>{{"Ошибка!", "Загрузчик не форматирован! Отформатировать загрузчик?",
                                                  TBoxKind::AskDefaultNo}}));
    // The box is owned by the window.
    EXPECT_EQ(user.Owners[0], form.get());
    // Yes formats the store and lists empty blocks; No leaves no directory, the error status and
    // the block buttons off.
    EXPECT_EQ(Rows(), AllRows(yes ? Empty : NoData));
    EXPECT_EQ(Text(form->StatusLabel->text()), yes ? "OK" : "Ошибка");
    EXPECT_EQ(BlockButtonsEnabled(), yes);
    EXPECT_EQ(BlockButtonsDisabled(), !yes);
}

INSTANTIATE_TEST_SUITE_P(LoaderWindow, UnformattedStoreTest, ::testing::Values(TAnswer::No, TAnswer::Yes),
                         [](const auto& info) { return std::string(info.param == TAnswer::Yes ? "Yes" : "No"); });

TEST_F(LoaderWindowControls, EraseOfAnEmptyRowSaysSoAndSendsNothing)
{
    PrepareStore({0});
    Open();
    Select(3);
    // Clearing after the selection leaves only the erase's own traffic in the log.
    sim->ClearWireLog();
    form->EraseButton->click();
    EXPECT_EQ(user.Boxes, (std::vector<ShownBox>{{"Ошибка!", "Блок №3 уже пуст!", TBoxKind::Error}}));
    EXPECT_TRUE(Requests().empty());
}

TEST_F(LoaderWindowControls, EraseAsksFirstAndEmptiesTheRow)
{
    PrepareStore({1});
    Open();
    Select(2);
    sim->ClearWireLog();
    user.Answers = {TAnswer::No, TAnswer::Yes};
    form->EraseButton->click();
    // The first answer, No, sends nothing and leaves block 2 as it was.
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(Row(2), (Cells{"2", "Блок 2", "9728"}));
    form->EraseButton->click();
    EXPECT_EQ(user.Boxes, (std::vector<ShownBox>{{"Внимание!", "Стереть блок №2?", TBoxKind::AskDefaultNo},
                                                 {"Внимание!", "Стереть блок №2?", TBoxKind::AskDefaultNo}}));
    EXPECT_EQ(Row(2), (Cells{"2", Empty, ""}));
    // One flash write, the erase of block 2.
    EXPECT_EQ(FlashWrites(), 1u);
}

TEST_F(LoaderWindowControls, WriteIntoABlockThatHoldsDataAsksOnlyTheEraseQuestion)
{
    PrepareStore({1});
    Open();
    RecordGauge();
    Select(2);
    form->BlockNameEdit->setText(QString::fromUtf8("Новая прошивка"));
    user.Answers = {TAnswer::Yes};
    form->WriteButton->click();
    // A block that holds data is asked only about erasing, with No as the default, and that Yes
    // covers the write as well.
    EXPECT_EQ(user.Boxes, (std::vector<ShownBox>{{"Внимание!", "Стереть блок №2?", TBoxKind::AskDefaultNo}}));
    EXPECT_EQ(Row(2), (Cells{"2", "Новая прошивка", "9728"}));
    EXPECT_EQ(StoredHeader(1).Name(), "Новая прошивка");
    EXPECT_EQ(Text(form->StatusLabel->text()), "OK");
    EXPECT_TRUE(BlockButtonsEnabled());
    ASSERT_FALSE(gauge.empty());
    // A write ends with the gauge at 100.
    EXPECT_EQ(gauge.back(), 100);
}

TEST_F(LoaderWindowControls, ALongNameIsTrimmedAndCutTo63Characters)
{
    PrepareStore();
    Open();
    QString name;
    // Seventy letters cycling through 32 consecutive code points, then padded with a space and a
    // tab on each side.
    for (int i = 0; i < 70; ++i) name += QChar(u'А' + i % 32);
    form->BlockNameEdit->setText(QString::fromUtf8(" \t") + name + QString::fromUtf8("\t "));
    Select(1);
    user.Answers = {TAnswer::No, TAnswer::Yes};
    form->WriteButton->click();   // declined: nothing written
    EXPECT_EQ(FlashWrites(), 0u);
    form->WriteButton->click();
    EXPECT_EQ(user.Boxes,
              (std::vector<ShownBox>{{"Внимание!", "Записать данные в блок №1?", TBoxKind::AskDefaultYes},
                                     {"Внимание!", "Записать данные в блок №1?", TBoxKind::AskDefaultYes}}));
    // The name is trimmed and cut to 63 characters; byte 0 of the stored header is 63, the name's
    // length.
    std::string expected = Text(name.left(63));
    EXPECT_EQ(Row(1), (Cells{"1", expected, "9728"}));
    BlockHeader stored = StoredHeader(0);
    EXPECT_EQ(stored.Bytes[0], 63);
    EXPECT_EQ(stored.Name(), expected);
    // BlockNameEdit keeps what the user typed.
    EXPECT_EQ(form->BlockNameEdit->text().size(), 74);
}

TEST_F(LoaderWindowControls, EraseAllMovesTheGaugeWhileTheWindowIsBusy)
{
    PrepareStore({0, 2, 5});
    Open();
    RecordGauge();
    user.Answers = {TAnswer::Yes};
    form->EraseAllButton->click();
    EXPECT_EQ(user.Boxes, (std::vector<ShownBox>{{"Внимание!", "Стереть все блоки?", TBoxKind::AskDefaultNo}}));
    // Eight blocks give steps of 12.5, and the expected positions are those steps rounded half to
    // even: 12.5 → 12, 37.5 → 38, 62.5 → 62 and 87.5 → 88.
    EXPECT_EQ(gauge, (std::vector<int>{12, 25, 38, 50, 62, 75, 88, 100}));
    // The window is busy at every step and enabled again once the last block is done.
    EXPECT_EQ(busyAtGauge, std::vector<bool>(8, true));
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(Rows(), AllRows(Empty));
    EXPECT_EQ(Text(form->StatusLabel->text()), "OK");
    // Empty blocks are erased too.
    EXPECT_EQ(FlashWrites(), 8u);
}

TEST_F(LoaderWindowControls, EraseAllFailingAtBlockFiveKeepsTheListAndDisablesTheBlockButtons)
{
    PrepareStore({0, 4});
    Open();
    Table before = Rows();
    RecordGauge();
    // A fault on command 0xA6; the test expects the erase to stop at block five.
    sim->AddFault({0xA6, 5, -1, FaultKind::Bad});
    user.Answers = {TAnswer::Yes};
    form->EraseAllButton->click();
    EXPECT_EQ(user.Boxes, (std::vector<ShownBox>{{"Внимание!", "Стереть все блоки?", TBoxKind::AskDefaultNo},
                                                 {"Ошибка!", "Не удалось стереть блок №5!", TBoxKind::Error}}));
    // Only the steps of the first four blocks are reached.
    EXPECT_EQ(gauge, (std::vector<int>{12, 25, 38, 50}));
    // The list is not read again after the failure, so it still shows what it showed before, and
    // the block buttons are off.
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(Text(form->StatusLabel->text()), "Ошибка");
    EXPECT_TRUE(BlockButtonsDisabled());
}

TEST_F(LoaderWindowControls, FormatAsksThenEmptiesTheStore)
{
    PrepareStore({0, 1});
    Open();
    sim->ClearWireLog();
    user.Answers = {TAnswer::No, TAnswer::Yes};
    form->FormatButton->click();
    // The declined format sends nothing.
    EXPECT_TRUE(Requests().empty());
    EXPECT_EQ(Row(1), (Cells{"1", "Блок 1", "9728"}));
    form->FormatButton->click();
    EXPECT_EQ(user.Boxes, (std::vector<ShownBox>{{"Внимание!", FormatWarning, TBoxKind::AskDefaultNo},
                                                 {"Внимание!", FormatWarning, TBoxKind::AskDefaultNo}}));
    EXPECT_EQ(Rows(), AllRows(Empty));
    EXPECT_EQ(Text(form->StatusLabel->text()), "OK");
    EXPECT_TRUE(BlockButtonsEnabled());
}

TEST_F(LoaderWindowControls, SyncSetsTheLoaderClockToTheComputersTime)
{
    PrepareStore();
    sim->SetClock(2001, 1, 1, 0, 0, 0);
    // The link takes the computer's time from LocalNow.
    link.SetLocalTimeSource(LocalNow);
    Open();
    // Opening reads the board's clock.
    EXPECT_EQ(Text(form->ClockLabel->text()), "1.01.2001 0:00");
    form->SyncClockButton->click();
    EXPECT_TRUE(user.Boxes.empty());
    EXPECT_EQ(Text(form->ClockLabel->text()), "13.08.2004 22:22");
    EXPECT_EQ(Text(form->StatusLabel->text()), "OK");
}

// A clock synchronisation makes the window ready, but without a directory read by a refresh the
// block buttons stay off and the list shows no data.
TEST_F(LoaderWindowControls, SyncAfterADeclinedFormatLeavesTheBlockButtonsOff)
{
    link.SetLocalTimeSource(LocalNow);
    // Declining the format question at opening leaves no directory.
    user.Answers = {TAnswer::No};
    Open();
    form->SyncClockButton->click();
    EXPECT_EQ(Text(form->StatusLabel->text()), "OK");
    EXPECT_EQ(Text(form->ClockLabel->text()), "13.08.2004 22:22");
    EXPECT_TRUE(BlockButtonsDisabled());
    EXPECT_EQ(Rows(), AllRows(NoData));
    sim->ClearWireLog();
    // Clicks on disabled buttons do nothing, so nothing is sent.
    form->WriteButton->click();
    form->EraseAllButton->click();
    EXPECT_TRUE(Requests().empty());
}

// Closing during a write asks whether to close once it has ended (it is never cut short); the
// write's own boxes wait for the answer, and the window closes after the write if the user wants.
TEST_F(LoaderWindowControls, ClosingDuringAWriteAsksAndClosesAfterIt)
{
    // One round per answer to the close question; each round formats the store again, and Open
    // replaces the previous window.
    for (TAnswer answer : {TAnswer::No, TAnswer::Yes}) {
        PrepareStore();
        Open();
        Select(1);
        form->BlockNameEdit->setText(QString::fromUtf8("Новая"));
        user.Boxes.clear();
        // Yes to the write question, then the answer under test to the close question.
        user.Answers = {TAnswer::Yes, answer};
        bool closed = false;
        bool visibleAfterClose = false;
        // The first nonzero gauge position shows that the write is running. The close is queued
        // with singleShot, so it runs from the event loop during the write rather than inside this
        // signal.
        auto watch = QObject::connect(form->Gauge, &QProgressBar::valueChanged, [&](int value) {
            if (closed || value == 0) return;
            closed = true;
            QTimer::singleShot(0, form.get(), [&] {
                form->close();
                // close() returns with the window still shown, because the write is not cut short.
                visibleAfterClose = form->isVisible();
            });
        });
        form->WriteButton->click();
        // The lambda refers to this round's locals, so it is disconnected before they go out of
        // scope.
        QObject::disconnect(watch);
        EXPECT_TRUE(visibleAfterClose);
        EXPECT_EQ(user.Boxes,
                  (std::vector<ShownBox>{
                      {"Внимание!", "Записать данные в блок №1?", TBoxKind::AskDefaultYes},
                      {"Внимание!",
                       "Идёт работа с загрузчиком. Закрыть окно, когда она закончится?\nПрерывать её нельзя: блок "
                       "остался бы записан не до конца.",
                       TBoxKind::AskDefaultNo}}));
        EXPECT_EQ(StoredHeader(0).Name(), "Новая");
        // Yes closes the window after the write; No leaves it open for the Close button.
        EXPECT_EQ(form->isVisible(), answer == TAnswer::No);
        if (answer == TAnswer::No) form->CloseButton->click();
        EXPECT_FALSE(form->isVisible());
        // Either way the window ends accepted.
        EXPECT_EQ(form->result(), QDialog::Accepted);
    }
}

// An adapter pulled during a write is one box, its cause first, the write's own failure after it.
TEST_F(LoaderWindowControls, APulledAdapterDuringAWriteIsOneBoxWithItsCauseFirst)
{
    PrepareStore();
    Open();
    Select(1);
    // A HangUp fault on command 0xA6, striking during the write.
    sim->AddFault({0xA6, 20, 1, FaultKind::HangUp});
    user.Boxes.clear();
    user.Answers = {TAnswer::Yes};   // write into the empty block
    form->WriteButton->click();
    ASSERT_GE(user.Boxes.size(), 2u) << ::testing::PrintToString(user.Boxes);
    // The boxes after the first one, which is the write question.
    const std::vector<ShownBox> afterQuestion(user.Boxes.begin() + 1, user.Boxes.end());
    ASSERT_EQ(afterQuestion.size(), 1u) << ::testing::PrintToString(user.Boxes);
    EXPECT_EQ(afterQuestion[0].Caption, "Нет порта!");
    // rfind from position 0 tests that the text starts with the cause.
    EXPECT_EQ(afterQuestion[0].Text.rfind("Адаптер или его порт", 0), 0u) << afterQuestion[0].Text;
    EXPECT_NE(afterQuestion[0].Text.find("\n"), std::string::npos) << "the write's failure follows the cause";
}

// A close question left open while the work ends asks about nothing any more: it is taken down,
// the window stays, and the user closes it when they want.
TEST_F(LoaderWindowControls, TheCloseQuestionIsTakenDownWhenTheWorkEnds)
{
    PrepareStore();
    Open();
    Select(1);
    bool questionEnded = false;
    bool takenDown = false;
    // Answers Yes to everything except the close question, which is shown as a real message box.
    TMessageHandler script = SetMessageHandler(
        [&](QWidget* owner, const std::string& caption, const std::string& text, TBoxKind kind) {
        if (text.find("Закрыть окно, когда она закончится?") == std::string::npos) return TAnswer::Yes;
        // A real box, as the user sees it, left unanswered; a guard ends it if nothing else does.
        std::unique_ptr<QMessageBox> box = BuildMessageBox(owner, caption, text, kind);
        bool guarded = false;
        // The guard answers Yes after 20 seconds if the box is still open, so takenDown is true
        // only when something else ended it first.
        QTimer::singleShot(20000, box.get(), [&] {
            guarded = true;
            box->done(QMessageBox::Yes);
        });
        box->exec();
        questionEnded = true;
        takenDown = !guarded;
        return MessageBoxAnswer(*box);
    });
    bool asked = false;
    auto watch = QObject::connect(form->Gauge, &QProgressBar::valueChanged, [&](int value) {
        if (asked || value == 0) return;
        asked = true;
        // The close is queued from the first nonzero gauge position, as in the test above.
        QTimer::singleShot(0, form.get(), [&] { form->close(); });
    });
    form->WriteButton->click();
    QObject::disconnect(watch);
    // Puts back the handler that the first SetMessageHandler call returned.
    SetMessageHandler(script);
    EXPECT_TRUE(questionEnded);
    EXPECT_TRUE(takenDown) << "the question stayed until its guard ended it";
    // The box was taken down without an answer, so the window has to stay.
    EXPECT_TRUE(form->isVisible()) << "a question taken down is no Yes";
}

// ---- OpenLoaderWindow ----

struct CloseWay {
    const char* Name;
    // Closes the shown window in one of the ways under test.
    std::function<void(TLoaderWindow&)> Close;
};

class OpenLoaderWindowTest : public LoaderWindowTest, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(OpenLoaderWindowTest, EveryWayOfClosingGivesOkAndStoresTheName)
{
    PrepareStore();
    settings.RomName = "Старое имя";
    std::string shownName;
    bool modal = false;
    // Runs once the modal window is shown: it records the window's modality and name, types a new
    // name, then closes it.
    WhenModalShows<TLoaderWindow> act([&](TLoaderWindow& window) {
        modal = window.isModal();
        shownName = Text(window.BlockNameEdit->text());
        window.BlockNameEdit->setText(QString::fromUtf8("Новое имя"));
        GetParam().Close(window);
    });
    // OpenLoaderWindow returns true for every way of closing.
    EXPECT_TRUE(OpenLoaderWindow(link, *image, settings));
    EXPECT_TRUE(act.Shown());
    EXPECT_TRUE(modal);
    // The edit starts from settings.RomName, and the name typed there is written back to it.
    EXPECT_EQ(shownName, "Старое имя");
    EXPECT_EQ(settings.RomName, "Новое имя");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    LoaderWindow, OpenLoaderWindowTest,
    ::testing::Values(CloseWay{"CloseButton", [](TLoaderWindow& w) { w.CloseButton->click(); }},
                      CloseWay{"WindowManager", [](TLoaderWindow& w) { w.close(); }},
                      CloseWay{"Escape", [](TLoaderWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
                      CloseWay{"Reject", [](TLoaderWindow& w) { w.reject(); }}),
    [](const auto& info) { return std::string(info.param.Name); });
// clang-format on
