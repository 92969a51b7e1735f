// TLoaderWindow: the modal window "Управление загрузчиком" in which the user lists, writes and erases
// the loader's data blocks, formats its store and sets its clock. The work is the loader session's;
// the window shows what the session reports and hands it the user's choices.
#pragma once

#include "loader/LoaderSession.h"
#include "util/TransferPace.h"
#include "widgets/LostLinkBox.h"
#include "widgets/WindowWork.h"

#include <functional>
#include <utility>

#include <QDialog>

#include <cstdint>
#include <string>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TTableGrid;
struct TSettings;

class TLoaderWindow : public QDialog, public TLoaderView {
    Q_OBJECT

public:
    // link: the loader link whose port is open; image: the block image to write. Neither is
    // owned; only the image's name field is written.
    TLoaderWindow(TLoaderLink& link, TBlockImage& image, QWidget* owner = nullptr);
    ~TLoaderWindow() override;

    // Handlers.
    void CreateGrid();
    void FirstShown();
    bool MayClose();
    void CloseClicked();
    void RefreshClicked();
    void EraseClicked();
    void EraseAllClicked();
    void WriteClicked();
    void FormatClicked();
    void SyncClockClicked();

    // The session's window.
    TAnswer ShowMessage(const TMessage& message) override;
    void SetStatus(const std::string& text) override;
    void SetClock(const std::string& text) override;
    void ShowProgress(int32_t percent) override;
    void ShowTransfer(const TProgress& progress) override;
    void ShowWait(const TWait& wait) override;
    void FillBlockList() override;
    void UpdateButtons() override;

    // Test seam: the clock the rate is measured on (the machine's steady clock unless set).
    void SetPaceClock(TTransferPace::TSecondsSource now) { pace_ = TTransferPace(std::move(now)); }

    // Whether a loader operation runs now (the window is closed only between operations).
    bool Busy() const { return work_.Busy(); }
    // Whether the first refresh has ended: it begins once the window is on the screen.
    bool Ready() const { return refreshed_; }

    TLoaderSession Session;

    QLabel* DataSizeLabel = nullptr;
    QLabel* NameLabel = nullptr;
    QLabel* StatusLabel = nullptr;
    QLabel* ClockLabel = nullptr;
    QLineEdit* BlockNameEdit = nullptr;
    QGroupBox* BlocksGroup = nullptr;
    QGroupBox* ClockGroup = nullptr;
    QFrame* GridPanel = nullptr;
    QPushButton* CloseButton = nullptr;
    QPushButton* RefreshButton = nullptr;
    QPushButton* EraseButton = nullptr;
    QPushButton* EraseAllButton = nullptr;
    QPushButton* WriteButton = nullptr;
    QPushButton* FormatButton = nullptr;
    QPushButton* SyncClockButton = nullptr;
    QProgressBar* Gauge = nullptr;
    // Ours, under the gauge: the rate and time left, what the work waits for, why the loader did
    // not answer.
    QLabel* NoteLabel = nullptr;
    TTableGrid* BlockGrid = nullptr;

public slots:
    // Every way of closing (CloseButton, Escape, the window manager) ends here, with the result OK.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    void LayOutControls();
    void SetTabOrder();
    void ConnectHandlers();
    // An operation on the worker, every control off meanwhile; the window closes after it if the
    // user asked to close it while it ran.
    // `note` is said under the gauge until the operation says more.
    void RunOperation(const std::function<void()>& operation, const QString& note = {});
    void ApplyButtons();                                       // what the controls allow now
    void DropCloseQuestion();                                  // the close question, once the work ended
    void ShowNote(const QString& text, bool reason = false);   // window's thread

    TLoaderLink& link_;
    TWindowWork work_{*this};
    TLostLinkBox lostLink_;   // a lost link's box, waiting for its port-gone cause
    bool shown_ = false;
    bool refreshed_ = false;
    bool canChange_ = false;      // the session's last word on erase, erase all and write
    bool closeAsked_ = false;     // the user wants the window closed once the operation ends
    bool asking_ = false;         // the close question is open
    bool noteIsReason_ = false;   // the note says why the loader did not answer: kept to the end
    TTransferPace pace_;          // the worker's: measured from the state's first report
};

// Shows the loader window on `image` modally (the link's port is open). BlockNameEdit starts with the
// settings' block name (RomName), which takes whatever the user left in BlockNameEdit when the window
// closes. True when the window was closed with OK, which every way of closing it gives.
bool OpenLoaderWindow(TLoaderLink& link, TBlockImage& image, TSettings& settings, QWidget* owner = nullptr);
