// The main window: port choice, font options, and the buttons that start the board workflows.
// It is the workflows' user: status and version lines, the gauge, message boxes. It acts on the
// board and loader links and the settings record it is given; their owner outlives it.
#pragma once

#include "app/PortChoice.h"
#include "board/BoardWorkflows.h"
#include "util/Dialogue.h"
#include "util/TransferPace.h"
#include "widgets/LostLinkBox.h"
#include "widgets/WindowWork.h"

#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class TBoardLink;
class TLoaderLink;
struct TFontSet;
struct TFirmware;
struct TSettings;

class TMainWindow : public QWidget, public TUserDialogue {
    Q_OBJECT

public:
    // `firmware` is what "Запись программы" sends and "В загрузчик" stores; it outlives the window.
    // commandLinePort: a port to add to the list and select (a simulated board's pseudo-terminal);
    // it is never stored as the saved port.
    TMainWindow(TBoardLink& board, TLoaderLink& loader, TSettings& settings, const TFirmware& firmware,
                std::string commandLinePort = {}, QWidget* parent = nullptr);
    ~TMainWindow() override;

    // Handlers.
    void ShowInformation();
    void FirstShown();
    void SaveToSettings();
    void PortChosen();
    void ProgramClicked();
    void ExitClicked();
    void StartBoardClicked();
    void BrowseFontsClicked();
    void LoaderClicked();
    void RamTestClicked();
    void StationClicked();
    void SetHighPriority();

    // The workflows' user.
    TAnswer ShowMessage(const TMessage& message) override;
    void SetStatus(const std::string& text) override;
    void ShowProgress(int32_t percent) override;
    void SetVersion(const std::string& text) override;
    void MoveGauge(int32_t percent) override;
    void ShowTransfer(const TProgress& progress) override { MoveTransfer(progress); }
    void MoveTransfer(const TProgress& progress) override;
    void ShowWait(const TWait& wait) override;

    // Whether a workflow runs now.
    bool Busy() const { return work_.Busy(); }
    // Test seam: where the port list's devices come from (the machine's unless set), before the
    // window is shown.
    void SetPortSource(TPortSource source) { portSource_ = std::move(source); }
    // Test seam: the clock the rate is measured on (the machine's steady clock unless set).
    void SetPaceClock(TTransferPace::TSecondsSource now) { pace_ = TTransferPace(std::move(now)); }

    QLabel* PortLabel = nullptr;
    QLabel* StatusLabel = nullptr;
    QLabel* ProgramVersionLabel = nullptr;
    QLabel* DisplayLengthLabel = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* FirmwareLabel = nullptr;   // which firmware "Запись программы" sends
    QLabel* AdapterLabel = nullptr;    // what a slow adapter costs; hidden until one is met
    QComboBox* PortBox = nullptr;
    QProgressBar* Gauge = nullptr;
    QLabel* NoteLabel = nullptr;   // under the gauge: the rate and time left, or what the work waits for
    QGroupBox* InfoGroup = nullptr;
    QGroupBox* FontsGroup = nullptr;
    QCheckBox* IncludeFontsBox = nullptr;
    QLineEdit* FontFileEdit = nullptr;
    QPushButton* ProgramButton = nullptr;
    QPushButton* ExitButton = nullptr;
    QPushButton* StartBoardButton = nullptr;
    QPushButton* BrowseFontsButton = nullptr;
    QPushButton* LoaderButton = nullptr;
    QPushButton* RamTestButton = nullptr;
    QPushButton* StationButton = nullptr;   // the production station's window, on a station file

    // The fonts of the last workflow that carried them (64 KiB, hence on the heap).
    std::unique_ptr<TFontSet> Fonts;
    bool IncludeFonts = false;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void LayOutControls();
    void SetTabOrder();
    void ConnectHandlers();
    void FillPortList();
    // The list's items for the devices found, labelled with what is known of each.
    void FillPortItems(const std::vector<PortInfo>& found);
    void RefreshPortList();
    void ShowAdapterNote(const QString& text);     // a slow adapter's cost, on the information line
    int FindPort(const std::string& path) const;   // -1: not in the list
    std::string PortAt(int index) const;           // empty: no such item
    void PlaceAtSavedPosition();
    // Both links work on the port the user chose.
    void UsePort(const std::string& name);
    // Runs a board workflow on the worker thread; when the user stopped it to close the window,
    // says what that left on the board and closes.
    void RunBoardWork(TBoardWork work, const std::function<TOutcome()>& workflow);
    bool AskToStop();
    // Every control off while a workflow runs (their clicks are dropped then), back on after.
    void SetControlsEnabled(bool enabled);
    void BeginRun();   // a run's start: the last run's state wiped, the controls off
    void EndRun();     // the controls on; a lost link held for its cause shown if none came
    void SayLateReply();
    void ShowNote(const QString& text, bool wait);   // window's thread

    TBoardLink& board_;
    TLoaderLink& loader_;
    TSettings& settings_;
    const TFirmware& firmware_;
    std::string commandLinePort_;
    TPortSource portSource_ = MachinePorts;
    TWindowWork work_{*this};
    std::atomic<bool> stop_ = false;   // both links' stop request: the window is being closed
    TTransferPace pace_;               // the window thread's: over the job's last few seconds
    QTimer lateReplyTimer_;            // looks for a late reply while a run goes
    double lastReport_ = 0;            // when the work last moved the gauge or said a wait
    bool paceShown_ = false;           // the note says a transfer's rate
    TLostLinkBox lostLink_;            // a lost link's box, waiting for its port-gone cause
    bool noteIsWait_ = false;          // the note says a wait, over at the workflow's next word
    bool shown_ = false;
    bool hidden_ = false;
    std::string stationFolder_;   // where the station file was last chosen, for this run
    std::string stationFile_;
};
