#include "stationui/SlotTile.h"

#include "station/StationTexts.h"
#include "stationui/TileText.h"
#include "util/TextFormat.h"
#include "widgets/WidgetKit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// What a tile would have: wide enough for a step, a rate and three wrapped lines of a message in the
// system's font. It takes more room when the window has it and less when it has not (sixteen slots
// on a 1366 x 768 laptop), down to its rows without the message's lines.
constexpr int TileWidth = 262;
constexpr int TileHeight = 186;
constexpr int MinimumWidth = 236;
constexpr int MaximumWidth = 420;
constexpr int MaximumHeight = 260;

QString Text(const std::string& s) { return QString::fromStdString(s); }

// "последняя: годна 17:36:20 UTC+3": the slot's last board and when it ended, in local time.
QString LastText(const TSlotView& view) { return Text(LastResultText(view)); }

// "годных 5, брак 2" on the tile's socket line, the slot's boards this shift.
QString CountsText(const TSlotTally& tally) { return Text(TallyText(tally)); }

QString RateLine(const TSlotView& view) { return Text(PaceText(view.Rate, view.SecondsLeft)); }
}   // namespace

TSlotTile::TSlotTile(const TSlotView& view, std::function<void()> showLog, QWidget* parent)
    : QFrame(parent), showLog_(std::move(showLog))
{
    setObjectName(QStringLiteral("SlotTile"));
    CreateControls();
    LayOutControls();
    Show(view);
}

void TSlotTile::CreateControls()
{
    LabelLabel = Named(new QLabel(this), "LabelLabel");
    QFont big = LabelLabel->font();
    big.setPointSizeF(big.pointSizeF() * 1.5);
    big.setBold(true);
    LabelLabel->setFont(big);
    SocketLabel = Named(new QLabel(this), "SocketLabel");
    QFont small = SocketLabel->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    SocketLabel->setFont(small);
    StateLabel = Named(new QLabel(this), "StateLabel");
    QFont bold = StateLabel->font();
    bold.setBold(true);
    StateLabel->setFont(bold);
    StateLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StateLabel->setWordWrap(true);   // "гнездо занято другой программой" on a narrow tile
    StepLabel = Named(new QLabel(this), "StepLabel");
    RateLabel = Named(new QLabel(this), "RateLabel");
    Gauge = MakeGauge(15, this);
    // The gauge gives way to the rate and time left beside it: on a small tile they are read first.
    Gauge->setMinimumWidth(56);
    Gauge->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    LinesLabel = Named(new QLabel(this), "LinesLabel");
    LinesLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LinesLabel->setTextFormat(Qt::PlainText);
    LastLabel = Named(new QLabel(this), "LastLabel");
    LastLabel->setFont(small);   // its time whole beside the log's button on a small tile
    CountsLabel = Named(new QLabel(this), "CountsLabel");
    CountsLabel->setFont(small);
    CountsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FlagLabel = Named(new QLabel(this), "FlagLabel");
    FlagLabel->setFont(bold);
    FlagLabel->setWordWrap(true);
    QPalette flag = FlagLabel->palette();
    flag.setColor(QPalette::WindowText, QColor(170, 0, 0));
    FlagLabel->setPalette(flag);
    FlagLabel->setVisible(false);
    QPalette grey = LastLabel->palette();
    grey.setColor(QPalette::WindowText, QColor(80, 80, 80));
    SocketLabel->setPalette(grey);
    LogButton = Named(new QToolButton(this), "LogButton");
    LogButton->setText(QString::fromUtf8("Журнал"));
    LogButton->setToolTip(QString::fromUtf8("Журнал гнезда (или двойной щелчок по плитке)"));
    LogButton->setAutoRaise(true);
    connect(LogButton, &QToolButton::clicked, this, [this] { showLog_(); });
}

void TSlotTile::LayOutControls()
{
    auto* head = new QHBoxLayout;
    head->addWidget(LabelLabel);
    head->addWidget(StateLabel, 1);

    auto* gauge = new QHBoxLayout;
    gauge->setSpacing(8);
    gauge->addWidget(Gauge, 1);
    gauge->addWidget(RateLabel);

    auto* foot = new QHBoxLayout;
    foot->addWidget(LastLabel, 1);
    foot->addWidget(LogButton);

    auto* tile = new QVBoxLayout(this);
    tile->setContentsMargins(10, 5, 10, 3);
    tile->setSpacing(2);
    tile->addLayout(head);
    auto* socket = new QHBoxLayout;
    socket->addWidget(SocketLabel, 1);
    socket->addWidget(CountsLabel);

    tile->addLayout(socket);
    tile->addWidget(FlagLabel);
    tile->addWidget(StepLabel);
    tile->addLayout(gauge);
    tile->addWidget(LinesLabel, 1);
    tile->addLayout(foot);
    // Texts never widen a tile: they are cut between words (the whole text is in the tooltip). The
    // message's lines take what the other rows leave.
    for (QLabel* label : {SocketLabel, StepLabel, LastLabel, LinesLabel})
        label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
    for (QLabel* label : {StepLabel, LastLabel, LinesLabel}) label->installEventFilter(this);
    LinesLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Every row of a board at work and a line of its message, whatever the state shown first: a
    // tile keeps its size as its board moves on.
    setMinimumSize(MinimumWidth, tile->minimumSize().height() + LinesLabel->fontMetrics().lineSpacing());
    setMaximumSize(MaximumWidth, MaximumHeight);
}

QSize TSlotTile::sizeHint() const { return QSize(TileWidth, TileHeight).expandedTo(minimumSizeHint()); }

void TSlotTile::Show(const TSlotView& view)
{
    bool repaint = view.State != view_.State;
    // The window shows its view at least once a second (the shift's clock): a gauge that has not
    // moved since is waiting for the board.
    auto now = std::chrono::steady_clock::now();
    if (view.State != view_.State || view.Percent != view_.Percent || view.Step != view_.Step) movedAt_ = now;
    view_ = view;
    LabelLabel->setText(Text(view.Label));
    setToolTip(Text(view.Socket));
    // The socket's own name, without the folder every slot shares; shortened in the middle.
    QString socket = Text(view.Socket).section(QLatin1Char('/'), -1);
    CountsLabel->setText(CountsText(view.Tally));
    int countsWidth = CountsLabel->text().isEmpty() ? 0 : CountsLabel->sizeHint().width() + 6;
    SocketLabel->setText(
        SocketLabel->fontMetrics().elidedText(socket, Qt::ElideMiddle, MinimumWidth - 24 - countsWidth));
    FlagLabel->setText(Text(FlagNote(view.Tally)));
    FlagLabel->setVisible(view.Tally.Flagged);
    StateLabel->setText(QString::fromUtf8(SlotStateText(view.State)));
    bool working = view.State == TSlotState::Working;
    // Between boards the step's rows give their room to the message's lines; the tile keeps its size.
    step_ = Text(SlotStepText(view));
    StepLabel->setVisible(working);
    Gauge->setValue(std::max(0, view.Percent));
    Gauge->setVisible(working);
    RateLabel->setText(RateLine(view));
    RateLabel->setVisible(working);
    // An empty slot keeps a failed board's lines (a board pulled out mid-job leaves at once, and
    // the operator reads why); a good board's lines go with it, and a new board starts clean.
    bool lastFailed = view.HasResult && !view.Last.Passed() && view.Last.Outcome != TOutcome::Stopped;
    bool shown = view.State != TSlotState::Settling && (view.State != TSlotState::Idle || lastFailed);
    lines_.clear();
    if (shown)
        for (const std::string& line : view.Lines) lines_ << Text(line);
    std::string late = LateReplyText(view, std::chrono::duration<double>(now - movedAt_).count());
    if (!late.empty()) lines_ << Text(late);
    LinesLabel->setToolTip(lines_.join(QLatin1Char('\n')));
    bool red = view.State == TSlotState::Failed || (view.State == TSlotState::Idle && lastFailed);
    QPalette palette = LinesLabel->palette();
    palette.setColor(QPalette::WindowText, red ? QColor(140, 0, 0) : QColor(0, 0, 0));
    LinesLabel->setPalette(palette);
    if (view.Last.Id != labelNoteId_) labelNote_.clear();
    last_ = LastWithLabelNote();
    FitTexts();
    // Green or red even once the slot is empty again: a board pulled out mid-job leaves at once.
    QPalette last = LastLabel->palette();
    last.setColor(QPalette::WindowText, !view.HasResult || view.Last.Outcome == TOutcome::Stopped ? QColor(80, 80, 80)
                                        : view.Last.Passed()                                      ? QColor(20, 110, 30)
                                                                                                  : QColor(160, 0, 0));
    LastLabel->setPalette(last);
    if (repaint) update();
}

void TSlotTile::SetLabelNote(const std::string& recordId, const QString& note)
{
    labelNoteId_ = recordId;
    labelNote_ = note;
    if (view_.Last.Id != recordId) return;
    last_ = LastWithLabelNote();
    FitTexts();
}

QString TSlotTile::LastWithLabelNote() const
{
    return LastText(view_) + (labelNote_.isEmpty() ? QString() : QStringLiteral(", ") + labelNote_);
}

void TSlotTile::FitTexts()
{
    StepLabel->setText(ElidedAtWord(step_, StepLabel->fontMetrics(), StepLabel->contentsRect().width()));
    StepLabel->setToolTip(StepLabel->text() == step_ ? QString() : step_);
    LastLabel->setText(ElidedAtWord(last_, LastLabel->fontMetrics(), LastLabel->contentsRect().width()));
    LastLabel->setToolTip(LastLabel->text() == last_ ? QString() : last_);
    const QFontMetrics metrics = LinesLabel->fontMetrics();
    const QRect room = LinesLabel->contentsRect();
    // Whole lines only: a line half in sight reads as another text.
    int fit = room.height() < metrics.height() ? 1 : (room.height() - metrics.height()) / metrics.lineSpacing() + 1;
    LinesLabel->setText(WrappedLines(lines_, metrics, room.width(), fit).join(QLatin1Char('\n')));
}

bool TSlotTile::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize) FitTexts();
    return QFrame::eventFilter(watched, event);
}

QColor TSlotTile::Fill(TSlotState state)
{
    switch (state) {
    case TSlotState::Idle: return QColor(236, 238, 241);
    case TSlotState::Settling: return QColor(255, 236, 170);
    case TSlotState::Working: return QColor(204, 224, 255);
    case TSlotState::Passed: return QColor(190, 236, 190);
    case TSlotState::Failed: return QColor(255, 196, 196);
    case TSlotState::Stopped: return QColor(226, 220, 238);
    case TSlotState::Busy: return QColor(255, 214, 160);
    case TSlotState::Present: return QColor(212, 240, 236);
    case TSlotState::Waiting: return QColor(255, 236, 170);
    case TSlotState::NoCode: return QColor(212, 240, 236);
    case TSlotState::Refused: return QColor(255, 214, 160);
    }
    return {};
}

QColor TSlotTile::Border(TSlotState state)
{
    switch (state) {
    case TSlotState::Idle: return QColor(170, 174, 180);
    case TSlotState::Settling: return QColor(214, 160, 0);
    case TSlotState::Working: return QColor(46, 107, 209);
    case TSlotState::Passed: return QColor(40, 150, 50);
    case TSlotState::Failed: return QColor(200, 30, 30);
    case TSlotState::Stopped: return QColor(110, 96, 140);
    case TSlotState::Busy: return QColor(222, 110, 0);
    case TSlotState::Present: return QColor(30, 140, 130);
    case TSlotState::Waiting: return QColor(214, 160, 0);
    case TSlotState::NoCode: return QColor(30, 140, 130);
    case TSlotState::Refused: return QColor(222, 110, 0);
    }
    return {};
}

void TSlotTile::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Border(view_.State), 3));
    painter.setBrush(Fill(view_.State));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 7, 7);
    QFrame::paintEvent(event);
}

void TSlotTile::mouseDoubleClickEvent(QMouseEvent* event)
{
    QFrame::mouseDoubleClickEvent(event);
    showLog_();
}
