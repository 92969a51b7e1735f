// The loader window on a loader the harness started with an erased store: it offers to format,
// writes block 1 and lists it again after a refresh.
#include "tests/common/BoxScript.h"
#include "tests/external/ExternalBoard.h"

#include "fonts/FontFile.h"
#include "loader/BlockImage.h"
#include "loader/LoaderLink.h"
#include "loaderui/LoaderWindow.h"
#include "loaderui/TableGrid.h"
#include "serial/Clock.h"
#include "serial/Serial.h"
#include "tests/common/ScriptedDialogue.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// SetUp opens the loader port on the simulated board and builds the block image from a fresh,
// empty font set. TearDown destroys the window before closing the port the window was built on.
class LoaderWindowOnPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With no port named, the test is skipped rather than failed.
        if (TExternalBoard::Port().empty()) GTEST_SKIP() << "FLASHER_TEST_PORT names no simulated board";
        Clock::SetScale(TExternalBoard::ClockScale);
        // A fixed seed keeps the link's random choices the same on every run.
        link.SeedRandom(11);
        link.SetPortName(TExternalBoard::Port());
        link.OpenLoaderPort(portUser);
        // The open reports trouble through LastFailure, not a return value, so it is checked here
        // before anything else uses the port.
        ASSERT_FALSE(link.LastFailure()) << ReasonOf(link.LastFailure());
        // Writing block 1 later sends this image, so a failed build stops the test now.
        ASSERT_TRUE(BuildBlockImage(*fonts, *image));
    }
    void TearDown() override
    {
        // The window holds the link by reference, so it goes first. Clock::Reset then undoes the
        // scale set in SetUp for the tests that follow.
        form.reset();
        link.CloseLoaderPort();
        Clock::Reset();
    }
    // Block 1..8's row of the grid.
    std::vector<std::string> Row(int block) const
    {
        // Blocks are numbered from 1 but grid rows from 0, so block 1 reads row 0; each column's
        // cell is taken as UTF-8.
        std::vector<std::string> cells;
        for (int col = 0; col < form->BlockGrid->ColCount(); ++col)
            cells.push_back(form->BlockGrid->Cell(col, block - 1).toStdString());
        return cells;
    }

    TBoxScript user;
    ScriptedDialogue portUser;
    TLoaderLink link;
    std::unique_ptr<TFontSet> fonts = std::make_unique<TFontSet>();
    std::unique_ptr<TBlockImage> image = std::make_unique<TBlockImage>();
    std::unique_ptr<TLoaderWindow> form;
};

TEST_F(LoaderWindowOnPort, FormatsWritesBlockOneAndListsIt)
{
    // This single Yes is consumed by the format offer during the first refresh; with no answer
    // left, the box would get No.
    user.Answers = {TAnswer::Yes};   // format the erased store
    form = std::make_unique<TLoaderWindow>(link, *image);
    form->show();
    // The first refresh runs once the window is on the screen.
    while (!form->Ready()) QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(user.Boxes, (std::vector<ShownBox>{{"Ошибка!", "Загрузчик не форматирован! Отформатировать загрузчик?",
                                                  TBoxKind::AskDefaultNo}}));
    EXPECT_EQ(Row(1), (std::vector<std::string>{"1", "<ПУСТО>", ""}));

    // Clearing the boxes and queueing a fresh Yes lets the write confirmation be checked on its
    // own.
    user.Boxes.clear();
    user.Answers = {TAnswer::Yes};
    form->BlockGrid->SelectRow(0);
    form->BlockNameEdit->setText(QString::fromUtf8("Табло 5"));
    form->WriteButton->click();
    EXPECT_EQ(user.Boxes,
              (std::vector<ShownBox>{{"Внимание!", "Записать данные в блок №1?", TBoxKind::AskDefaultYes}}));
    // The row shows the typed name straight after the write.
    EXPECT_EQ(Row(1), (std::vector<std::string>{"1", "Табло 5", "9728"}));
    EXPECT_EQ(form->Gauge->value(), 100);

    form->RefreshButton->click();   // lists the blocks anew from the loader
    // Refresh rereads the list from the loader, so the same row proves the name reached the store
    // and not only the grid.
    EXPECT_EQ(Row(1), (std::vector<std::string>{"1", "Табло 5", "9728"}));
    EXPECT_EQ(Row(2), (std::vector<std::string>{"2", "<ПУСТО>", ""}));
    EXPECT_EQ(form->StatusLabel->text().toStdString(), "OK");
    TExternalBoard::SaveShot(*form, "loader-window");
}
