// The main window's controls, their layout and tab order. Layouts keep the designed arrangement
// (256 x 269 client pixels with an 8-point font) while letting the controls grow to whatever the
// installed fonts need, so no caption is clipped.
#include "app/MainWindow.h"

#include "app/PortBox.h"
#include "widgets/WidgetKit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The designed client size. LayOutControls never fixes the window smaller than this, so a layout
// hint of 240 x 300 becomes 256 x 300.
constexpr int ClientWidth = 256;
constexpr int ClientHeight = 269;
}   // namespace

void TMainWindow::CreateControls()
{
    setWindowTitle(QString::fromUtf8("Флэшер"));
    // Fixed border with the close box only: no minimise or maximise.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

    PortLabel = Named(new QLabel(QString::fromUtf8("Порт:"), this), "PortLabel");
    // The box calls RefreshPortList before each popup opens, so the devices are looked for anew
    // and the current choice is kept.
    PortBox = Named(new TPortBox([this] { RefreshPortList(); }, this), "PortBox");
    // Device paths are longer than the designed box: show a dozen characters, the list shows all.
    PortBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // With this policy the box's width comes from twelve characters, not from its longest item;
    // TPortBox paints the chosen path shortened in the middle to fit.
    PortBox->setMinimumContentsLength(12);
    VersionLabel = Named(new QLabel(this), "VersionLabel");
    FitWidest(VersionLabel, {"Загрузчик v9.99"});
    StatusLabel = Named(new QLabel(QString::fromUtf8("Нет соединения"), this), "StatusLabel");
    StatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FitWidest(StatusLabel, {"Нет соединения", "Программирование", "Сверка шрифтов", "Запись шрифтов", "Запись RAM",
                            "Чтение RAM", "RAM, ошибок: 32768"});

    Gauge = MakeGauge(15, this);
    // Ours: two lines whatever it says (the stage, the rate and the time left, and a late reply
    // awaited, wrapped at word ends), so the window keeps its size.
    NoteLabel = Named(new QLabel(this), "NoteLabel");
    NoteLabel->setWordWrap(true);
    NoteLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Ignored horizontally, so a long rate or wait line cannot widen the fixed-size window. The
    // fixed height keeps the layout still as the text changes, and ShowNote puts the whole text in
    // the tooltip.
    NoteLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    NoteLabel->setFixedHeight(2 * NoteLabel->fontMetrics().lineSpacing());

    FontsGroup = Named(new QGroupBox(QString::fromUtf8(" Дополнительные шрифты "), this), "FontsGroup");
    IncludeFontsBox = Named(new QCheckBox(QString::fromUtf8("Включить в прошивку доп. шрифты"), FontsGroup),
                            "IncludeFontsBox");
    FontFileEdit = Named(new QLineEdit(FontsGroup), "FontFileEdit");
    FontFileEdit->setMinimumWidth(189);
    BrowseFontsButton = MakeButton("BrowseFontsButton", "Обзор", 43, FontsGroup);

    InfoGroup = Named(new QGroupBox(QString::fromUtf8(" Информация "), this), "InfoGroup");
    ProgramVersionLabel = Named(new QLabel(InfoGroup), "ProgramVersionLabel");
    DisplayLengthLabel = Named(new QLabel(InfoGroup), "DisplayLengthLabel");
    FirmwareLabel = Named(new QLabel(InfoGroup), "FirmwareLabel");
    AdapterLabel = Named(new QLabel(InfoGroup), "AdapterLabel");
    // Wrapping lets ShowAdapterNote grow the window by the note's wrapped lines at the window's
    // width. While hidden, the label takes no room in the information group.
    AdapterLabel->setWordWrap(true);
    AdapterLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    AdapterLabel->hide();

    ProgramButton = MakeButton("ProgramButton", "Запись программы", 109, this);
    RamTestButton = MakeButton("RamTestButton", "Проверка RAM", 109, this);
    LoaderButton = MakeButton("LoaderButton", "В загрузчик", 109, this);
    ExitButton = MakeButton("ExitButton", "Выход", 109, this);
    StartBoardButton = MakeButton("StartBoardButton", "Запуск табло", 93, this);
    StationButton = MakeButton("StationButton", "Станция…", 93, this);
    StationButton->setToolTip(
        QString::fromUtf8("Открыть станцию: каждая плата, вставленная в гнездо, записывается сама"));
}

void TMainWindow::LayOutControls()
{
    auto* status = new QVBoxLayout;
    status->setSpacing(0);
    status->addWidget(VersionLabel);
    status->addWidget(StatusLabel);
    auto* top = new QHBoxLayout;
    top->addWidget(PortLabel);
    top->addWidget(PortBox);
    top->addSpacing(4);
    // Stretch 1: the status column takes the top row's spare width, and the port label and box
    // keep their own sizes.
    top->addLayout(status, 1);

    auto* fonts = new QGridLayout(FontsGroup);
    fonts->addWidget(IncludeFontsBox, 0, 0, 1, 2);
    fonts->addWidget(FontFileEdit, 1, 0);
    fonts->addWidget(BrowseFontsButton, 1, 1);
    // Only the edit's column stretches, so the browse button keeps its width while the path field
    // takes the rest.
    fonts->setColumnStretch(0, 1);

    auto* info = new QVBoxLayout(InfoGroup);
    info->setSpacing(2);
    info->addWidget(ProgramVersionLabel);
    info->addWidget(DisplayLengthLabel);
    info->addWidget(FirmwareLabel);
    info->addWidget(AdapterLabel);

    // Two columns of buttons with the designed gap between them.
    auto* buttons = new QGridLayout;
    // Column 1 stays empty. With no horizontal spacing, its minimum width of 27 is the whole gap,
    // and equal stretch on columns 0 and 2 gives both button columns the same share of any spare
    // width.
    buttons->setHorizontalSpacing(0);
    buttons->setVerticalSpacing(7);
    buttons->addWidget(ProgramButton, 0, 0);
    buttons->addWidget(RamTestButton, 0, 2);
    buttons->addWidget(LoaderButton, 1, 0);
    buttons->addWidget(ExitButton, 1, 2);
    buttons->setColumnMinimumWidth(1, 27);
    buttons->setColumnStretch(0, 1);
    buttons->setColumnStretch(2, 1);

    auto* start = new QHBoxLayout;
    start->addStretch(1);
    start->addWidget(StartBoardButton);
    start->addSpacing(8);
    start->addWidget(StationButton);
    start->addStretch(1);

    auto* form = new QVBoxLayout(this);
    form->setContentsMargins(4, 6, 4, 8);
    form->setSpacing(4);
    form->addLayout(top);
    form->addWidget(Gauge);
    form->addWidget(NoteLabel);
    form->addSpacing(3);
    form->addWidget(FontsGroup);
    form->addWidget(InfoGroup);
    form->addSpacing(9);
    form->addLayout(buttons);
    form->addSpacing(5);
    form->addLayout(start);
    // The final stretch takes any height the fixed size adds beyond the hint, so the controls stay
    // packed at the top.
    form->addStretch(1);

    // Fixed size: the designed one, or larger where the fonts need it.
    QSize size = form->sizeHint().expandedTo(QSize(ClientWidth, ClientHeight));
    // The size is fixed on both axes; ShowAdapterNote later raises only the height and keeps this
    // width.
    setFixedSize(size);
}

void TMainWindow::SetTabOrder()
{
    // Tab moves through this list rather than the on-screen order: Program, Exit, Loader, RAM
    // test, then the font controls and the lower row.
    QWidget* order[] = {PortBox,      ProgramButton,     ExitButton,      LoaderButton,     RamTestButton,
                        FontFileEdit, BrowseFontsButton, IncludeFontsBox, StartBoardButton, StationButton};
    // Each call links one widget to the next, so ten widgets make nine calls, and i + 1 < size
    // keeps the last pair in range.
    for (size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
}

void TMainWindow::ConnectHandlers()
{
    // activated fires only when the user picks an item, so the refills in FillPortList and
    // RefreshPortList do not call UsePort through this connection.
    connect(PortBox, &QComboBox::activated, this, [this] { PortChosen(); });
    // Each connection has the window as its context, so a click after the window is destroyed
    // reaches no handler.
    connect(ProgramButton, &QPushButton::clicked, this, [this] { ProgramClicked(); });
    connect(ExitButton, &QPushButton::clicked, this, [this] { ExitClicked(); });
    connect(StartBoardButton, &QPushButton::clicked, this, [this] { StartBoardClicked(); });
    connect(BrowseFontsButton, &QPushButton::clicked, this, [this] { BrowseFontsClicked(); });
    connect(LoaderButton, &QPushButton::clicked, this, [this] { LoaderClicked(); });
    connect(RamTestButton, &QPushButton::clicked, this, [this] { RamTestClicked(); });
    connect(StationButton, &QPushButton::clicked, this, [this] { StationClicked(); });
}
