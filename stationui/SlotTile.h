// One slot of the station window: its label, its state in the interface's words on the state's
// colour, the step under way with the gauge, rate and time left, and the last message's lines
// (what, why, what to do), the slot's count of boards and the flag of a slot that keeps failing.
// It draws the TSlotView it is given; the window gives it on its thread.
#pragma once

#include "station/Station.h"

#include <QFrame>

#include <chrono>
#include <functional>

class QLabel;
class QProgressBar;
class QToolButton;

class TSlotTile : public QFrame {
    Q_OBJECT

public:
    // `showLog`: what the tile's log button and a double-click on it do.
    TSlotTile(const TSlotView& view, std::function<void()> showLog, QWidget* parent = nullptr);

    void Show(const TSlotView& view);
    QSize sizeHint() const override;
    // The message's wrapped lines take the height the tile has, not the other way round: a tile's
    // height never depends on its width, so the grid may shrink to the window.
    bool hasHeightForWidth() const override { return false; }
    const TSlotView& View() const { return view_; }
    // What became of the label of the board whose record is `recordId` ("этикетка не напечатана"),
    // said after the last board until another board ends; empty: nothing.
    void SetLabelNote(const std::string& recordId, const QString& note);
    TSlotState State() const { return view_.State; }

    // The state's fill and border colours.
    static QColor Fill(TSlotState state);
    static QColor Border(TSlotState state);

    QLabel* LabelLabel = nullptr;    // the slot's label
    QLabel* SocketLabel = nullptr;   // the port it is bound to, its last part
    QLabel* StateLabel = nullptr;
    QLabel* StepLabel = nullptr;
    QLabel* RateLabel = nullptr;    // rate and time left of the transfer under way
    QLabel* LinesLabel = nullptr;   // the last message or result
    QLabel* LastLabel = nullptr;    // the slot's last board: "последняя: годна 14:36:20"

    QLabel* CountsLabel = nullptr;   // the slot's boards this shift: "годных 5, брак 2"
    QLabel* FlagLabel = nullptr;     // a slot that keeps failing: check its adapter; hidden otherwise
    QProgressBar* Gauge = nullptr;
    QToolButton* LogButton = nullptr;

protected:
    void paintEvent(QPaintEvent* event) override;
    // A text label resized: its text fitted again to the room it has now.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void CreateControls();
    void LayOutControls();
    // The step, the last board and the message's lines cut between words to their labels' room.
    void FitTexts();
    // "последняя: годна 14:36:20", and the label's note when there is one.
    QString LastWithLabelNote() const;

    TSlotView view_;
    std::chrono::steady_clock::time_point movedAt_;   // when the state, step or gauge last changed
    QString step_;
    QString last_;
    std::string labelNoteId_;   // the record SetLabelNote spoke of
    QString labelNote_;
    QStringList lines_;   // the message's lines, whole
    std::function<void()> showLog_;
};
