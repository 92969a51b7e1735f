// What the main window says while it works, beside the fixed texts: the rate and time left under
// the gauge, each wait and retry, what to check when no board answers; its controls shown off
// while a workflow runs; and its close question, on which no box of the workflow is stacked.
#include "tests/app/WindowFixture.h"

#include "board/BoardWorkflows.h"
#include "fonts/FontFile.h"
#include "tests/common/NoteRecorder.h"
#include "tests/common/ScriptedDialogue.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>


TEST_F(WindowTest, ATransferShowsItsRateAndTimeLeftUnderTheGauge)
{
    TMainWindow& f = Open();
    // A tenth of a second a report, however fast the simulated board answers.
    auto seconds = std::make_shared<double>(0);
    f.SetPaceClock([seconds] { return *seconds += 0.1; });
    NoteRecorder notes(*f.NoteLabel);
    // Each time the gauge moves, the note names the pace of the bytes behind it.
    QObject::connect(f.Gauge, &QProgressBar::valueChanged, [&notes] { notes.Take(); });
    f.ProgramClicked();
    EXPECT_TRUE(notes.SawPace()) << ::testing::PrintToString(notes.Notes);
    // The connection's waits were said before any byte went.
    EXPECT_TRUE(notes.Saw("Соединение с табло: табло перезапускается…")) << ::testing::PrintToString(notes.Notes);
    EXPECT_TRUE(notes.Saw("Соединение с табло: вход в программатор…")) << ::testing::PrintToString(notes.Notes);
    EXPECT_EQ(user.Boxes,
              (std::vector<ShownBox>{{"Информация!", "Программирование завершено!", TBoxKind::Information}}));
}

TEST_F(WindowTest, ABlockSentAgainIsSaidUntilItIsAnswered)
{
    sim->AddFault({0xC9, 20, 2, FaultKind::Silent});
    // Short reply timeouts for the two blocks not answered only: the connection keeps its own.
    auto sent = std::make_shared<int>(0);
    sim->SetWireListener([this, sent](const WireRecord& r) {
        if (!r.FromProgram || r.Raw || r.Command() != 0xC9) return;
        if (++*sent == 20) ShortReplyTimeouts();
        if (*sent == 22) NormalReplyTimeouts();
    });
    TMainWindow& f = Open();
    NoteRecorder notes(*f.NoteLabel);
    f.ProgramClicked();
    EXPECT_TRUE(notes.Saw("Нет ответа, попытка 2 из 5")) << ::testing::PrintToString(notes.Notes);
    EXPECT_TRUE(notes.Saw("Нет ответа, попытка 3 из 5")) << ::testing::PrintToString(notes.Notes);
    EXPECT_FALSE(notes.Saw("Нет ответа, попытка 4 из 5"));
    EXPECT_EQ(user.Boxes,
              (std::vector<ShownBox>{{"Информация!", "Программирование завершено!", TBoxKind::Information}}));
    // The wait is over once the work goes on: the note does not end on it.
    EXPECT_EQ(f.NoteLabel->text().toStdString().find("попытка"), std::string::npos);
}

TEST_F(WindowTest, NoBoardSaysWhatToCheckBesideTheFixedText)
{
    sim->SetBoardOn(false);
    TMainWindow& f = Open();
    f.ProgramClicked();
    ASSERT_FALSE(user.Boxes.empty());
    EXPECT_EQ(user.Boxes.back(),
              (ShownBox{"Попытка соединения!",
                        "Не удалось соединиться с табло!\nПроверьте, что табло включено, кабель подключён и выбран "
                        "порт " +
                            sim->SlavePath() + ".",
                        TBoxKind::Error}));
    EXPECT_TRUE(f.NoteLabel->text().isEmpty());
}

// Shown off while the work runs, whether it moves the gauge itself (RAM test) or not.
TEST_F(WindowTest, ControlsAreOffWhileAWorkflowRunsAndBackAfter)
{
    TMainWindow& f = Open();
    const std::vector<QWidget*> controls = {f.PortBox,          f.IncludeFontsBox, f.FontFileEdit, f.BrowseFontsButton,
                                            f.ProgramButton,    f.RamTestButton,   f.LoaderButton, f.ExitButton,
                                            f.StartBoardButton, f.StationButton};
    auto anyOn = [&] {
        return std::any_of(controls.begin(), controls.end(), [](QWidget* w) { return w->isEnabled(); });
    };
    for (auto start :
         {std::function<void()>([&] { f.ProgramClicked(); }), std::function<void()>([&] { f.RamTestClicked(); })}) {
        std::vector<bool> onWhileMoving;
        auto watch = QObject::connect(f.Gauge, &QProgressBar::valueChanged, [&] { onWhileMoving.push_back(anyOn()); });
        start();
        QObject::disconnect(watch);
        ASSERT_FALSE(onWhileMoving.empty());
        EXPECT_EQ(std::count(onWhileMoving.begin(), onWhileMoving.end(), true), 0);
        EXPECT_TRUE(std::all_of(controls.begin(), controls.end(), [](QWidget* w) { return w->isEnabled(); }));
        // The labels and the gauge are read meanwhile: never greyed.
        EXPECT_TRUE(f.Gauge->isEnabled());
        EXPECT_TRUE(f.NoteLabel->isEnabled());
    }
}

// The close question stays the only box while it is open: the workflow's end waits for the
// answer, and nothing of the question is left afterwards.
TEST_F(WindowTest, TheResultWaitsForTheCloseQuestion)
{
    TMainWindow& f = Open();
    std::vector<std::string> shown;
    bool asking = false;
    bool stacked = false;
    TMessageHandler script = SetMessageHandler(
        [&](QWidget*, const std::string& caption, const std::string& text, TBoxKind) {
        if (asking) stacked = true;
        shown.push_back(caption + ": " + text.substr(0, text.find('\n')));
        if (text.rfind("Идёт работа с табло.", 0) != 0) return TAnswer::Ok;
        // Open while the transfer ends and the workflow comes to its result.
        asking = true;
        QElapsedTimer open;
        open.start();
        while (open.elapsed() < 5000 && f.Gauge->value() < 100) QTest::qWait(5);
        QTest::qWait(300);
        asking = false;
        return TAnswer::No;
    });
    bool asked = false;
    // Closed from the gauge's own update: on a loaded machine a close queued behind it could come
    // after the workflow's result, which the worker may already have posted.
    QObject::connect(f.Gauge, &QProgressBar::valueChanged, [&](int value) {
        if (value < 50 || asked) return;
        asked = true;
        f.close();
    });
    f.ProgramClicked();
    SetMessageHandler(script);
    EXPECT_FALSE(stacked);
    EXPECT_EQ(shown, (std::vector<std::string>{"Внимание!: Идёт работа с табло. Остановить её и закрыть программу?",
                                               "Информация!: Программирование завершено!"}));
    EXPECT_TRUE(f.isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// What the window says and shows changes nothing on the wire: the same requests as the workflow
// run without a window.
TEST_F(WindowTest, TheWindowSendsWhatTheWorkflowAloneSends)
{
    TMainWindow& f = Open();
    f.ProgramClicked();
    std::vector<uint8_t> byWindow = RequestsHeard(*sim);

    StartBoard();
    ASSERT_FALSE(HasFatalFailure());
    ScriptedDialogue alone;
    TBoardLink link;
    link.SetPortName(sim->SlavePath());
    auto fonts = std::make_unique<TFontSet>();
    EXPECT_EQ(ProgramBoard(link, *firmware, alone, *fonts, false, ""), TOutcome::Done);
    EXPECT_EQ(RequestsHeard(*sim), byWindow);
}
