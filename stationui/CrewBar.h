// The top of the station window: who works and which batch, typed or read by a barcode scanner
// that types (Enter ends a field and moves to the next, never closes the window). Locked while
// boards work: a board's record takes them as they were at its start.
#pragma once

#include "station/Station.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;

class TCrewBar : public QWidget {
    Q_OBJECT

public:
    // `changed` hears every edit, as the fields stand.
    TCrewBar(const TShiftCrew& crew, std::function<void(const TShiftCrew&)> changed, QWidget* parent = nullptr);

    TShiftCrew Crew() const;
    // While boards work: the fields take no keys.
    void SetLocked(bool locked);
    bool Locked() const { return locked_; }
    // With Crew=required: the empty fields marked, and whether any is.
    bool MarkMissing(bool required);

    QLineEdit* OperatorEdit = nullptr;
    QLineEdit* BatchEdit = nullptr;
    QLabel* LockLabel = nullptr;   // why the fields take no keys; hidden while they do

private:
    std::function<void(const TShiftCrew&)> changed_;
    bool locked_ = false;
};
