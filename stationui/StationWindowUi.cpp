// The station window's controls and layout: the job and the counters in two boxes at the top, the
// tiles in a fixed grid (four to a row, six beyond sixteen slots) that scrolls when the window is
// too small for it, the status line and the close button below, always in sight.
#include "stationui/StationWindow.h"

#include "station/JobLock.h"
#include "station/StationJob.h"
#include "station/StationRules.h"
#include "stationui/CrewBar.h"
#include "stationui/KeyboardScanner.h"
#include "stationui/SlotTile.h"
#include "widgets/WidgetKit.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {
QString Text(const std::string& s) { return QString::fromStdString(s); }

// The window manager's frame (title bar, borders) a window will get: the owner's, when it is shown
// with one, else a title bar and borders of the usual size.
QMargins ExpectedFrame(const QWidget* owner)
{
    const QWidget* window = owner ? owner->window() : nullptr;
    if (window && window->isVisible()) {
        QRect outer = window->frameGeometry(), inner = window->geometry();
        QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                       outer.bottom() - inner.bottom());
        if (frame.top() > 0) return frame;
    }
    return QMargins(8, 32, 8, 8);
}

int ColumnsFor(size_t count) { return static_cast<int>(std::min<size_t>(count, count > 16 ? 6 : 4)); }

QLabel* Counter(const char* name, QWidget* parent)
{
    auto* label = Named(new QLabel(parent), name);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    label->setFont(font);
    label->setMinimumWidth(QFontMetrics(font).horizontalAdvance(QStringLiteral("00000,0 %")) / 2);
    return label;
}
}   // namespace

void TStationWindow::CreateControls()
{
    setWindowTitle(QString::fromUtf8("Станция — ") + QFileInfo(Text(file_.Path)).fileName());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                   Qt::WindowCloseButtonHint);

    CrewBar = Named(
        new TCrewBar(
            {file_.Job.Operator, file_.Job.Batch}, [this](const TShiftCrew& crew) { station_->SetCrew(crew); }, this),
        "CrewBar");
    JobGroup = Named(new QGroupBox(QString::fromUtf8(" Задание "), this), "JobGroup");
    FirmwareLabel = Named(new QLabel(JobGroup), "FirmwareLabel");
    FirmwareLabel->setText(QString::fromUtf8("Прошивка: ") + Text(job_->FirmwareName()) +
                           QString::fromUtf8("  (SHA-256 ") + Text(job_->FirmwareSha256().substr(0, 12)) +
                           QLatin1Char(')'));
    FirmwareLabel->setToolTip(QString::fromUtf8("SHA-256 ") + Text(job_->FirmwareSha256()));
    if (std::string pinned = PinnedText(file_.Job); !pinned.empty())
        FirmwareLabel->setText(FirmwareLabel->text() + QString::fromUtf8(" — ") + Text(pinned));
    QStringList extras;
    if (!file_.Job.Fonts.empty()) extras << QString::fromUtf8("шрифты ") + QFileInfo(Text(file_.Job.Fonts)).fileName();
    if (file_.Job.LoaderBlock > 0)
        extras
            << QString::fromUtf8("блок загрузчика №%1 «%2»").arg(file_.Job.LoaderBlock).arg(Text(file_.Job.LoaderName));
    ExtrasLabel = Named(new QLabel(extras.isEmpty()
                                       ? QString::fromUtf8("Без шрифтов и блока загрузчика")
                                       : QString::fromUtf8("Дополнительно: ") + extras.join(QStringLiteral(", ")),
                                   JobGroup),
                        "ExtrasLabel");
    FileLabel = Named(
        new QLabel(QString::fromUtf8("Файл станции: %1, гнёзд: %2").arg(Text(file_.Path)).arg(file_.Slots.size()),
                   JobGroup),
        "FileLabel");
    // A long file name is cut rather than widen the window past a laptop's screen; whole in the tooltip.
    for (QLabel* label : {FirmwareLabel, ExtrasLabel, FileLabel}) {
        label->setSizePolicy(QSizePolicy::Ignored, label->sizePolicy().verticalPolicy());
        if (label->toolTip().isEmpty()) label->setToolTip(label->text());
    }
    WarningLabel = Named(new QLabel(Text(JobWarning(file_.Job)), JobGroup), "WarningLabel");
    WarningLabel->setWordWrap(true);
    WarningLabel->setVisible(!WarningLabel->text().isEmpty());
    // The default (a blank loader formatted, a used one not) is how the station is meant to work:
    // one plain line, the whole explanation in its tooltip. Only FormatLoader=no is a warning.
    if (file_.Job.FormatLoader == TLoaderFormatting::Blank) {
        WarningLabel->setToolTip(WarningLabel->text());
        WarningLabel->setText(QString::fromUtf8(
            "Загрузчик: чистый станция отформатирует сама, с данными — нет (FormatLoader не задан)."));
    } else {
        QPalette warning = WarningLabel->palette();
        warning.setColor(QPalette::WindowText, TSlotTile::Border(TSlotState::Failed));
        WarningLabel->setPalette(warning);
    }

    BenchLabel = Named(new QLabel(JobGroup), "BenchLabel");
    BenchLabel->setWordWrap(true);
    BenchLabel->setTextFormat(Qt::RichText);
    BenchLabel->setVisible(false);

    CountersGroup = Named(new QGroupBox(QString::fromUtf8(" Смена "), this), "CountersGroup");
    PassedLabel = Counter("PassedLabel", CountersGroup);
    FailedLabel = Counter("FailedLabel", CountersGroup);
    YieldLabel = Counter("YieldLabel", CountersGroup);
    FirstPassLabel = Counter("FirstPassLabel", CountersGroup);
    RateLabel = Counter("RateLabel", CountersGroup);
    ShiftLabel = Counter("ShiftLabel", CountersGroup);
    WaitingLabel = Named(new QLabel(CountersGroup), "WaitingLabel");
    WaitingLabel->setVisible(false);
    QPalette green = PassedLabel->palette();
    green.setColor(QPalette::WindowText, TSlotTile::Border(TSlotState::Passed));
    PassedLabel->setPalette(green);
    QPalette red = FailedLabel->palette();
    red.setColor(QPalette::WindowText, TSlotTile::Border(TSlotState::Failed));
    FailedLabel->setPalette(red);
    WaitingLabel->setPalette(red);

    TilePanel = Named(new QWidget(this), "TilePanel");
    std::vector<TSlotView> views = station_->Slots();
    for (size_t slot = 0; slot < views.size(); ++slot)
        Tiles.push_back(new TSlotTile(
            views[slot], [this, slot] { ShowSlotLog(slot); }, TilePanel));

    ScanLabel = Named(new QLabel(this), "ScanLabel");
    ScanLabel->setTextFormat(Qt::PlainText);
    ScanLabel->setWordWrap(true);
    ScanLabel->setVisible(station_->TakesScans());
    if (station_->TakesScans()) {
        ScanLabel->setText(QString::fromUtf8("Сканируйте код платы, метку гнезда или пропуск."));
        // Owned by the window, its parent.
        new TKeyboardScanner(
            this, [this](const QString& scan) { return station_->ClaimsScan(scan.toStdString()); },
            [this](const QString& scan) { station_->Scan(scan.toStdString()); });
    }
    StatusLabel = Named(new QLabel(QString::fromUtf8("Станция не запущена."), this), "StatusLabel");
    NotesLabel = Named(new QLabel(this), "NotesLabel");
    NotesLabel->setWordWrap(true);
    NotesLabel->setTextFormat(Qt::PlainText);
    QPalette amber = NotesLabel->palette();
    amber.setColor(QPalette::WindowText, QColor(150, 80, 0));
    NotesLabel->setPalette(amber);
    NotesLabel->hide();
    CloseButton = MakeButton("CloseButton", "Закрыть", 75, this);
    LearnButton = MakeButton("LearnButton", "Гнёзда…", 75, this);
    LearnButton->setAutoDefault(false);
    LearnButton->setToolTip(QString::fromUtf8("Выучить гнёзда станции заново, вставляя адаптеры по одному: "
                                              "смена закончится, а после станция откроется снова"));
    // Enter ends a field a scanner types into; it must never close the window.
    CloseButton->setAutoDefault(false);

    flushTimer_ = new QTimer(this);
    flushTimer_->setInterval(FlushMs);
    clockTimer_ = new QTimer(this);
    clockTimer_->setInterval(1000);
}

void TStationWindow::LayOutControls()
{
    auto* job = new QVBoxLayout(JobGroup);
    job->setSpacing(2);
    job->addWidget(FirmwareLabel);
    job->addWidget(ExtrasLabel);
    job->addWidget(FileLabel);
    job->addWidget(WarningLabel);
    job->addWidget(BenchLabel);

    auto* counters = new QGridLayout(CountersGroup);
    counters->setVerticalSpacing(0);
    counters->setHorizontalSpacing(18);
    const char* captions[] = {"Годных", "Брак", "Доля годных", "С первого раза", "Плат в час", "Смена идёт"};
    QLabel* values[] = {PassedLabel, FailedLabel, YieldLabel, FirstPassLabel, RateLabel, ShiftLabel};
    for (int i = 0; i < 6; ++i) {
        counters->addWidget(new QLabel(QString::fromUtf8(captions[i]), CountersGroup), 0, i);
        counters->addWidget(values[i], 1, i);
    }
    counters->addWidget(WaitingLabel, 2, 0, 1, 6);

    auto* top = new QHBoxLayout;
    top->addWidget(JobGroup, 1);
    top->addWidget(CountersGroup);

    auto* grid = new QGridLayout(TilePanel);
    grid->setSpacing(8);
    grid->setContentsMargins(0, 0, 0, 0);
    const int columns = ColumnsFor(Tiles.size());
    for (size_t i = 0; i < Tiles.size(); ++i)
        grid->addWidget(Tiles[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    for (int row = 0; row < grid->rowCount(); ++row) grid->setRowStretch(row, 1);
    for (int column = 0; column < columns; ++column) grid->setColumnStretch(column, 1);
    TileScroll = Named(new QScrollArea(this), "TileScroll");
    TileScroll->setWidget(TilePanel);
    TileScroll->setWidgetResizable(true);
    TileScroll->setFrameShape(QFrame::NoFrame);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(StatusLabel, 1);
    bottom->addWidget(LearnButton);
    bottom->addWidget(CloseButton);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(8, 8, 8, 8);
    form->setSpacing(8);
    form->addWidget(CrewBar);
    form->addWidget(ScanLabel);
    form->addLayout(top);
    form->addWidget(NotesLabel);
    form->addWidget(TileScroll, 1);
    form->addLayout(bottom);
}

// The whole grid when the screen has room for it, else as much as the screen holds, the rest
// scrolled to; the boxes above and the buttons below stay in sight whatever the window's size. The
// grid alone may shrink to one tile, so the window fits any screen a station runs on.
void TStationWindow::SizeToScreen()
{
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    QSize panel = TilePanel->sizeHint() + QSize(bar, bar);
    TileScroll->setMinimumSize(panel);
    QSize whole = sizeHint();
    QSize tile = Tiles.empty() ? QSize() : Tiles.front()->minimumSizeHint();
    TileScroll->setMinimumSize(tile.boundedTo(panel) + QSize(bar, bar));
    QScreen* shown = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shown) {
        resize(whole);
        return;
    }
    // Placed here, not centred on the owner by the dialog: a tall window centred on a small main
    // window had its title bar above the screen.
    const QMargins frame = ExpectedFrame(parentWidget());
    QRect client = PlaceOnScreen(shown->availableGeometry(), whole, minimumSizeHint(), frame);
    resize(client.size());
    move(client.topLeft() - QPoint(frame.left(), frame.top()));   // a window's position is its frame's
}

QRect PlaceOnScreen(const QRect& available, QSize size, QSize minimum, const QMargins& frame)
{
    QSize client = size.boundedTo(available.size().shrunkBy(frame)).expandedTo(minimum);
    QRect outer(QPoint(), client.grownBy(frame));
    outer.moveCenter(available.center());
    outer.moveLeft(std::max(available.left(), std::min(outer.left(), available.right() + 1 - outer.width())));
    outer.moveTop(std::max(available.top(), std::min(outer.top(), available.bottom() + 1 - outer.height())));
    return outer.marginsRemoved(frame);
}

void TStationWindow::ConnectHandlers()
{
    connect(CloseButton, &QPushButton::clicked, this, [this] { CloseClicked(); });
    connect(LearnButton, &QPushButton::clicked, this, [this] { LearnClicked(); });
    connect(flushTimer_, &QTimer::timeout, this, [this] { Flush(); });
    connect(clockTimer_, &QTimer::timeout, this, [this] {
        view_->SetWaiting(recorder_->Waiting());
        view_->SetCounters(station_->Counters());
    });
}
