#include "loaderui/LoaderWindow.h"

#include "loader/LoaderLink.h"
#include "loader/LoaderSessionRun.h"
#include "loaderui/TableGrid.h"
#include "util/Settings.h"
#include "widgets/MessageBox.h"

#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <array>

namespace {
constexpr int BlockColumns = 3;
constexpr std::array<long double, BlockColumns> BlockColumnProportions{0.1L, 0.7L, 0.2L};

QString Text(const std::string& s) { return QString::fromStdString(s); }
}   // namespace

TLoaderWindow::TLoaderWindow(TLoaderLink& link, TBlockImage& image, QWidget* owner)
    : QDialog(owner), Session(link, *this, image, TProgressShown::AfterFirstRefresh), link_(link)
{
    CreateControls();
    CreateGrid();
    LayOutControls();
    SetTabOrder();
    ConnectHandlers();
}

TLoaderWindow::~TLoaderWindow() = default;

void TLoaderWindow::CreateGrid()
{
    BlockGrid = new TTableGrid(GridPanel);
    BlockGrid->setObjectName(QStringLiteral("BlockGrid"));
    BlockGrid->SetColCount(BlockColumns);
    BlockGrid->SetRowCount(BlockCount);
    BlockGrid->SetColProportions(BlockColumnProportions);
    BlockGrid->SetHeaderTexts({QString::fromUtf8("No"), QString::fromUtf8("Название"), QString::fromUtf8("Размер")});
    BlockGrid->SetRowSelect(true);
}

void TLoaderWindow::FirstShown()
{
    DataSizeLabel->setText(Text(Session.DataSizeText()));
    RefreshClicked();
    BlockGrid->SelectRow(0);
    refreshed_ = true;
}

bool TLoaderWindow::MayClose()
{
    // Closing is always allowed, with the result OK; only an operation still running holds it off
    // until it has ended (the window would vanish while the loader is still being written): the
    // user is asked whether to close it then.
    if (work_.Busy()) {
        if (!closeAsked_ && !asking_) {
            asking_ = true;
            closeAsked_ = work_.AskOverWork([this] {
                return ShowMessageBox(this, "Внимание!",
                                      "Идёт работа с загрузчиком. Закрыть окно, когда она закончится?\n"
                                      "Прерывать её нельзя: блок остался бы записан не до конца.",
                                      TBoxKind::AskDefaultNo);
            }) == TAnswer::Yes;
            asking_ = false;
        }
        return false;
    }
    setResult(QDialog::Accepted);
    return true;
}

void TLoaderWindow::RunOperation(const std::function<void()>& operation, const QString& note)
{
    if (work_.Busy()) return;
    ShowNote(note);
    work_.Run([&] {
        pace_.Restart();
        work_.Post([this] { ApplyButtons(); });
        WithinMemory(*this, [&] {
            operation();
            return TOutcome::Done;
        });
        // A close question still open asks about work that has ended: it is taken down.
        work_.Post([this] { DropCloseQuestion(); });
    });
    ApplyButtons();
    if (std::optional<TMessage> held = lostLink_.TakeHeld()) ShowMessageBox(this, held->Caption, held->Text, held->Box);
    if (closeAsked_) {
        closeAsked_ = false;
        done(QDialog::Accepted);
    }
}

void TLoaderWindow::DropCloseQuestion()
{
    if (!asking_) return;
    for (QMessageBox* box : findChildren<QMessageBox*>())
        if (box->isVisible()) box->reject();
}

void TLoaderWindow::ApplyButtons()
{
    bool idle = !work_.Busy();
    QWidget* always[] = {CloseButton, RefreshButton, FormatButton, SyncClockButton, BlockNameEdit, BlockGrid};
    for (QWidget* control : always) control->setEnabled(idle);
    for (QPushButton* button : {EraseButton, EraseAllButton, WriteButton}) button->setEnabled(idle && canChange_);
}

void TLoaderWindow::ShowNote(const QString& text, bool reason)
{
    NoteLabel->setText(text);
    NoteLabel->setToolTip(text);
    noteIsReason_ = reason;
    // A note wrapped onto more lines than there is room for makes the window taller.
    layout()->activate();
    int needed = layout()->totalHeightForWidth(width());
    if (needed > height()) resize(width(), needed);
}

void TLoaderWindow::done(int)
{
    if (MayClose()) QDialog::done(QDialog::Accepted);
}

void TLoaderWindow::CloseClicked() { done(QDialog::Accepted); }

// A refresh starts with the handshake, and a silent loader takes seconds before the link says its
// first retry: the wait is said at once.
void TLoaderWindow::RefreshClicked()
{
    RunOperation([this] { Session.RefreshAll(); }, QString::fromUtf8("Соединение с загрузчиком…"));
}

void TLoaderWindow::EraseClicked()
{
    int32_t index = BlockGrid->Row();
    RunOperation([this, index] { Session.Erase(index); });
}

void TLoaderWindow::EraseAllClicked()
{
    RunOperation([this] { Session.EraseAll(); });
}

void TLoaderWindow::WriteClicked()
{
    int32_t index = BlockGrid->Row();
    std::string name = BlockNameEdit->text().toStdString();
    RunOperation([this, index, name] { Session.Write(index, name); });
}

void TLoaderWindow::FormatClicked()
{
    RunOperation([this] { Session.Format(); });
}

void TLoaderWindow::SyncClockClicked()
{
    RunOperation([this] { Session.SyncClock(); });
}

// The session calls these on the worker thread; the widgets are touched on the window's thread,
// and what reads the session's state waits there while the session stands still.
TAnswer TLoaderWindow::ShowMessage(const TMessage& message)
{
    // Why the loader did not answer is a line beside the list, read with the rows' "Нет данных".
    if (message.Id == TMessageId::LoaderSilent) {
        work_.Post([this, text = Text(message.Text)] { ShowNote(text, true); });
        return TAnswer::Ok;
    }
    // Never over the close question: the box waits until it is answered. A lost link whose
    // adapter was pulled is one box with its cause, which comes next.
    return work_.ShowFromWork([&] {
        if (lostLink_.Hold(message, link_.PortGone())) return TAnswer::No;
        TMessage shown = lostLink_.Joined(message);
        return ShowMessageBox(this, shown.Caption, shown.Text, shown.Box);
    });
}

// A new state is a new phase: its pace is measured from its own first report.
void TLoaderWindow::SetStatus(const std::string& text)
{
    pace_.Restart();
    work_.Post([this, text = Text(text)] {
        StatusLabel->setText(text);
        if (!noteIsReason_) ShowNote({});
    });
}

void TLoaderWindow::SetClock(const std::string& text)
{
    work_.Post([this, text = Text(text)] { ClockLabel->setText(text); });
}

void TLoaderWindow::ShowProgress(int32_t percent)
{
    work_.Post([this, percent] { Gauge->setValue(percent); });
}

// The same figures and words as the command line's progress and the station's tiles.
void TLoaderWindow::ShowTransfer(const TProgress& progress)
{
    work_.Post([this, percent = progress.Percent, pace = Text(pace_.Text(progress))] {
        Gauge->setValue(percent);
        ShowNote(pace);
    });
}

void TLoaderWindow::ShowWait(const TWait& wait)
{
    work_.Post([this, text = Text(wait.Text)] { ShowNote(text); });
}

void TLoaderWindow::FillBlockList()
{
    work_.OnWindowThread([this] {
        for (int row = 1; row <= BlockCount; ++row) {
            std::array<std::string, 3> cells = Session.BlockRowTexts(row);
            BlockGrid->SetRowTexts(row - 1, {Text(cells[0]), Text(cells[1]), Text(cells[2])});
        }
    });
}

void TLoaderWindow::UpdateButtons()
{
    work_.OnWindowThread([this] {
        canChange_ = Session.CanChangeBlocks();
        ApplyButtons();
    });
}

void TLoaderWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (shown_) return;
    shown_ = true;
    // After the show event: the window is on the screen before the first refresh begins.
    QTimer::singleShot(0, this, [this] { FirstShown(); });
}

bool OpenLoaderWindow(TLoaderLink& link, TBlockImage& image, TSettings& settings, QWidget* owner)
{
    TLoaderWindow form(link, image, owner);
    form.BlockNameEdit->setText(Text(settings.RomName));
    bool ok = form.exec() == QDialog::Accepted;
    settings.RomName = form.BlockNameEdit->text().toStdString();
    return ok;
}
