// What the main window shows from a run's first moment to its end: nothing left of the last run,
// the loader window at once on a silent loader, one box for a pulled adapter, a word after a
// start, and the window where it was left however often it is opened.
#include "tests/app/WindowFixture.h"

#include "loaderui/LoaderWindow.h"
#include "tests/common/ModalWindow.h"
#include "tests/common/NoteRecorder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace {
struct StaleCase {
    const char* Name;
    bool PortMissing;   // the port is not there; otherwise the board is switched off
};

class RunStartsCleanTest : public WindowTest, public testing::WithParamInterface<StaleCase> {};
}   // namespace

// After a good run the window says "OK" with a full gauge; a run that fails never shows them.
TEST_P(RunStartsCleanTest, AFailedRunNeverShowsTheLastRunsOk)
{
    TMainWindow& f = Open();
    f.ProgramClicked();
    ASSERT_EQ(Text(f.StatusLabel->text()), "OK");
    ASSERT_EQ(f.Gauge->value(), 100);
    user.Boxes.clear();

    if (GetParam().PortMissing) {
        board.SetPortName("/nonexistent-port");
    } else {
        sim->SetBoardOn(false);
        ShortReplyTimeouts();
    }
    NoteRecorder states(*f.StatusLabel);
    std::vector<int> gauge;
    QObject::connect(f.Gauge, &QProgressBar::valueChanged, [&gauge](int value) { gauge.push_back(value); });
    f.ProgramClicked();
    states.Take();
    EXPECT_FALSE(states.Saw("OK")) << ::testing::PrintToString(states.Notes);
    EXPECT_EQ(Text(f.StatusLabel->text()), "Нет соединения");
    EXPECT_EQ(f.Gauge->value(), 0);
    EXPECT_TRUE(f.VersionLabel->text().isEmpty());
    EXPECT_TRUE(std::none_of(gauge.begin(), gauge.end(), [](int v) { return v > 0; }))
        << ::testing::PrintToString(gauge);
    EXPECT_FALSE(user.Boxes.empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Failures, RunStartsCleanTest, testing::Values(
    StaleCase{"PortMissing", true},
    StaleCase{"BoardOff", false}),
    [](const auto& info) { return std::string(info.param.Name); });
// clang-format on

// A silent loader takes seconds per handshake: the window is there at once and says each attempt,
// while the main window's controls are off.
TEST_F(WindowTest, TheLoaderWindowOpensAtOnceOnASilentLoaderAndCountsItsAttempts)
{
    TMainWindow& f = Open();
    sim->SetLoaderOn(false);
    ShortReplyTimeouts();
    QElapsedTimer clock;
    qint64 shownAfter = -1;
    bool mainControlsOff = true;
    std::vector<std::string> notes;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* window = qobject_cast<TLoaderWindow*>(QApplication::activeModalWidget());
        if (!window) return;
        if (shownAfter < 0) shownAfter = clock.elapsed();
        mainControlsOff = mainControlsOff && !f.ProgramButton->isEnabled() && !f.LoaderButton->isEnabled();
        std::string note = window->NoteLabel->text().toStdString();
        if (notes.empty() || notes.back() != note) notes.push_back(note);
    });
    watch.start(2);
    WhenModalShows<TLoaderWindow> close([](TLoaderWindow& window) { window.CloseButton->click(); });
    clock.start();
    f.LoaderButton->click();
    watch.stop();

    ASSERT_TRUE(close.Shown());
    EXPECT_GE(shownAfter, 0);
    EXPECT_LT(shownAfter, 500);
    EXPECT_TRUE(mainControlsOff);
    EXPECT_TRUE(f.ProgramButton->isEnabled());
    ASSERT_FALSE(notes.empty());
    EXPECT_EQ(notes.front(), "Соединение с загрузчиком…");
    for (int attempt = 1; attempt <= 6; ++attempt) {
        std::string said = "Загрузчик не отвечает, попытка " + std::to_string(attempt) + " из 6";
        EXPECT_NE(std::find(notes.begin(), notes.end(), said), notes.end()) << said;
    }
}

// A pulled adapter is one box: why the link was lost (the adapter gone) first, the loss after it.
TEST_F(WindowTest, APulledAdapterIsOneBoxWithItsCauseFirst)
{
    TMainWindow& f = Open();
    sim->AddFault({0xC9, 20, 1, FaultKind::HangUp});
    f.ProgramClicked();
    ASSERT_EQ(user.Boxes.size(), 1u) << ::testing::PrintToString(user.Boxes);
    const ShownBox& box = user.Boxes.front();
    EXPECT_EQ(box.Caption, "Нет порта!");
    EXPECT_EQ(box.Text.rfind("Адаптер или его порт", 0), 0u) << box.Text;
    EXPECT_NE(box.Text.find("\nСоединение потеряно!\nТабло осталось без рабочей программы"), std::string::npos)
        << box.Text;
    EXPECT_EQ(Text(f.StatusLabel->text()), "Нет соединения");
}

TEST_F(WindowTest, AStartedBoardIsSaidUnderTheGauge)
{
    TMainWindow& f = Open();
    f.StartBoardClicked();
    EXPECT_EQ(Text(f.NoteLabel->text()), "Табло запущено");
    EXPECT_TRUE(user.Boxes.empty());
}

// Saved where it is shown, the window opens at the same place every time.
TEST_F(WindowTest, TheWindowOpensWhereItWasLeftAfterTenStarts)
{
    settings.Position = {120, 90, 400, 400};
    for (int start = 1; start <= 10; ++start) {
        TMainWindow& f = Open();
        QApplication::processEvents();
        EXPECT_EQ(f.frameGeometry().topLeft(), QPoint(120, 90)) << "start " << start;
        f.close();
        EXPECT_EQ(settings.Position[0], 120) << "start " << start;
        EXPECT_EQ(settings.Position[1], 90) << "start " << start;
        form.reset();
    }
}
