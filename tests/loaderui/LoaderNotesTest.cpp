// What the loader window says beside its fixed texts while it works: the rate and time left of a
// write, with its controls shown off meanwhile.
#include "loader/LoaderLink.h"
#include "loaderui/TableGrid.h"
#include "tests/common/NoteRecorder.h"
#include "tests/loaderui/LoaderUiSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

TEST_F(LoaderWindowTest, AWriteShowsItsRateAndTimeLeftWithTheControlsOff)
{
    PrepareStore();
    Open();
    // A tenth of a second a report: the write is far quicker than a person's.
    auto seconds = std::make_shared<double>(0);
    form->SetPaceClock([seconds] { return *seconds += 0.1; });
    form->BlockGrid->SelectRow(0);
    NoteRecorder notes(*form->NoteLabel);
    const std::vector<QWidget*> controls = {form->CloseButton,     form->RefreshButton, form->EraseButton,
                                            form->EraseAllButton,  form->WriteButton,   form->FormatButton,
                                            form->SyncClockButton, form->BlockNameEdit};
    std::vector<bool> onWhileMoving;
    QObject::connect(form->Gauge, &QProgressBar::valueChanged, [&] {
        notes.Take();
        onWhileMoving.push_back(
            std::any_of(controls.begin(), controls.end(), [](QWidget* w) { return w->isEnabled(); }));
    });
    user.Answers = {TAnswer::Yes};
    form->WriteButton->click();
    EXPECT_TRUE(notes.SawPace()) << ::testing::PrintToString(notes.Notes);
    ASSERT_FALSE(onWhileMoving.empty());
    EXPECT_EQ(std::count(onWhileMoving.begin(), onWhileMoving.end(), true), 0);
    EXPECT_TRUE(std::all_of(controls.begin(), controls.end(), [](QWidget* w) { return w->isEnabled(); }));
    EXPECT_EQ(Text(form->StatusLabel->text()), "OK");
}
