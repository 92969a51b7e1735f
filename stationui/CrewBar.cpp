/*
 * Builds the crew row: a labelled operator field and batch field, then a lock note that stays
 * hidden until SetLocked(true). Every change to either field reports both fields, trimmed, through
 * the callback given at construction. Enter in the operator field moves focus to the batch field,
 * and Enter there takes focus off both. MarkMissing and SetLocked only restyle the same two fields
 * or toggle their read-only state, so after construction they can be called in any order.
 */
#include "stationui/CrewBar.h"

#include "station/JobShiftKeys.h"
#include "widgets/WidgetKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {
QLineEdit* CrewEdit(const char* name, const std::string& text, const char* placeholder, QWidget* parent)
{
    auto* edit = Named(new QLineEdit(QString::fromStdString(text), parent), name);
    // Longer typed or scanned text is cut by the edit itself, so Crew never returns more than
    // MaxCrewText characters per field.
    edit->setMaxLength(MaxCrewText);
    edit->setPlaceholderText(QString::fromUtf8(placeholder));
    // The minimum width is 24 digit widths in the field's own font, so about 24 characters stay
    // visible before the layout squeezes the field.
    edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 24);
    return edit;
}
}   // namespace

TCrewBar::TCrewBar(const TShiftCrew& crew, std::function<void(const TShiftCrew&)> changed, QWidget* parent)
    : QWidget(parent), changed_(std::move(changed))
{
    OperatorEdit = CrewEdit("OperatorEdit", crew.Operator, "фамилия или пропуск сканером", this);
    BatchEdit = CrewEdit("BatchEdit", crew.Batch, "номер партии или сканер", this);
    LockLabel = Named(
        new QLabel(QString::fromUtf8("Идёт запись плат: оператора и партию можно сменить между платами."), this),
        "LockLabel");
    LockLabel->setVisible(false);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QString::fromUtf8("Оператор:"), this));
    row->addWidget(OperatorEdit, 1);
    row->addSpacing(12);
    row->addWidget(new QLabel(QString::fromUtf8("Партия:"), this));
    row->addWidget(BatchEdit, 1);
    row->addSpacing(12);
    row->addWidget(LockLabel);

    // The callback gets Crew(), which is trimmed, so an edit that only adds blanks still fires and
    // reports the same crew again.
    auto edited = [this] { changed_(Crew()); };
    connect(OperatorEdit, &QLineEdit::textChanged, this, edited);
    connect(BatchEdit, &QLineEdit::textChanged, this, edited);
    // A scanner ends its code with Enter: the next field, then out of both.
    connect(OperatorEdit, &QLineEdit::returnPressed, this, [this] { BatchEdit->setFocus(); });
    connect(BatchEdit, &QLineEdit::returnPressed, this, [this] { BatchEdit->clearFocus(); });
}

TShiftCrew TCrewBar::Crew() const
{
    return {OperatorEdit->text().trimmed().toStdString(), BatchEdit->text().trimmed().toStdString()};
}

bool TCrewBar::MarkMissing(bool required)
{
    bool missing = false;
    for (QLineEdit* edit : {OperatorEdit, BatchEdit}) {
        // With required false, no field counts as empty, so the call clears both marks and returns
        // false.
        bool empty = required && edit->text().trimmed().isEmpty();
        missing |= empty;
        QString style = empty ? QStringLiteral("QLineEdit { border: 2px solid rgb(200, 40, 40); }") : QString();
        // The style sheet is set only when it differs, so repeated calls with nothing changed
        // restyle nothing.
        if (edit->styleSheet() != style) edit->setStyleSheet(style);
        // The dynamic property "missing" carries the same flag as the red border.
        edit->setProperty("missing", empty);
    }
    return missing;
}

void TCrewBar::SetLocked(bool locked)
{
    // A repeated call with the same value touches no widget.
    if (locked == locked_) return;
    locked_ = locked;
    OperatorEdit->setReadOnly(locked);
    BatchEdit->setReadOnly(locked);
    LockLabel->setVisible(locked);
}
