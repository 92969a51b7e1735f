// A slot's event log beside the station window: every state, step, message and board of the slot
// in this shift, one line each with its time; new lines come in as they happen.
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QPlainTextEdit;
class QPushButton;

class TSlotLogWindow : public QDialog {
    Q_OBJECT

public:
    TSlotLogWindow(const QString& label, const QStringList& lines, QWidget* owner);

    void Append(const QString& line);
    // With labels: ReprintButton prints the slot's last board's label again through `reprint`.
    void OfferReprint(std::function<void()> reprint);

    QPlainTextEdit* LogText = nullptr;
    QPushButton* ReprintButton = nullptr;
    QPushButton* CloseButton = nullptr;
};
