#include "app/PortBox.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <utility>

TPortBox::TPortBox(std::function<void()> beforePopup, QWidget* parent)
    : QComboBox(parent), beforePopup_(std::move(beforePopup))
{
    connect(this, &QComboBox::currentIndexChanged, this, [this] { UpdateToolTip(); });
}

void TPortBox::showPopup()
{
    beforePopup_();
    QComboBox::showPopup();
}

QString TPortBox::ShownText() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    return fontMetrics().elidedText(currentText(), Qt::ElideMiddle, field.width());
}

// As QComboBox paints itself, but the text shortened in the middle: a path's start and its end
// (the port's own name) both stay in sight.
void TPortBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    option.currentText = ShownText();
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void TPortBox::UpdateToolTip()
{
    QString text = currentText();
    QString path = currentData().toString();
    if (!path.isEmpty() && !text.contains(path)) text += "\n" + path;
    setToolTip(text);
}
