/*
 * Shows one slot's log lines in a read-only text view without line wrapping, and the window
 * deletes itself when closed. The constructor fills in the text, sizes the window to its widest
 * line and scrolls to the end. Append adds lines as they come, and OfferReprint shows the reprint
 * button, which starts hidden, wired to the caller's function.
 */
#include "stationui/SlotLogWindow.h"

#include "stationui/StationWindow.h"
#include "widgets/WidgetKit.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

TSlotLogWindow::TSlotLogWindow(const QString& label, const QStringList& lines, QWidget* owner) : QDialog(owner)
{
    setWindowTitle(QString::fromUtf8("Журнал гнезда ") + label);
    // The window frees itself once closed, so any pointer kept to it dangles after that.
    setAttribute(Qt::WA_DeleteOnClose);
    LogText = Named(new QPlainTextEdit(this), "LogText");
    LogText->setReadOnly(true);
    // The view holds at most LogLimit blocks; appending past that drops the oldest lines.
    LogText->setMaximumBlockCount(TStationWindow::LogLimit);
    LogText->setLineWrapMode(QPlainTextEdit::NoWrap);
    LogText->setPlainText(lines.join(QLatin1Char('\n')));
    ReprintButton = MakeButton("ReprintButton", "Напечатать этикетку снова", 75, this);
    ReprintButton->hide();
    CloseButton = MakeButton("CloseButton", "Закрыть", 75, this);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ReprintButton);
    buttons->addStretch(1);
    buttons->addWidget(CloseButton);
    auto* form = new QVBoxLayout(this);
    form->addWidget(LogText, 1);
    form->addLayout(buttons);
    // As wide as its longest line (a board's record line is long), up to the screen's width.
    int widest = 0;
    for (const QString& line : lines) widest = std::max(widest, LogText->fontMetrics().horizontalAdvance(line));
    // The frame adds both frame edges, the scroll bar, both document margins and 24 px of slack.
    int frame = 2 * LogText->frameWidth() + LogText->verticalScrollBar()->sizeHint().width() +
                LogText->document()->documentMargin() * 2 + 24;
    // Without an owner, or an owner without a screen, the limit is taken as 1200 px.
    int screen = owner && owner->screen() ? owner->screen()->availableGeometry().width() - 40 : 1200;
    // Example: a widest line of 900 px plus a 50 px frame on a 1920 px screen (limit 1880) gives
    // 950. Short lines still get 560, and lines wider than the screen get the screen's limit.
    resize(std::clamp(widest + frame, 560, std::max(560, screen)), 360);
    LogText->verticalScrollBar()->setValue(LogText->verticalScrollBar()->maximum());
}

void TSlotLogWindow::Append(const QString& line)
{
    // Follows the end only when the reader is there: scrolled back, the text stays put.
    QScrollBar* bar = LogText->verticalScrollBar();
    bool atEnd = bar->value() == bar->maximum();
    LogText->appendPlainText(line);
    if (atEnd) bar->setValue(bar->maximum());
}

void TSlotLogWindow::OfferReprint(std::function<void()> reprint)
{
    // reprint is copied into the lambda, so it lives as long as the connection.
    connect(ReprintButton, &QPushButton::clicked, this, [reprint] { reprint(); });
    ReprintButton->show();
}
