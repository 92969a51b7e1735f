// The main window itself: its controls, the port list and what it keeps in the settings.
#include "app/PortBox.h"
#include "firmware/Firmware.h"
#include "serial/LowLatency.h"
#include "tests/app/WindowFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

namespace {
// A pseudo-terminal that no port enumeration lists, like a board-sim the user saved last time.
class SparePty {
public:
    // Keeps the slave path only if granting and unlocking succeed; otherwise Path stays empty,
    // which the test using it asserts against.
    SparePty()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) path_ = ptsname(master_);
    }
    ~SparePty()
    {
        // Closing the master on destruction makes the slave path disappear again.
        if (master_ >= 0) close(master_);
    }
    const std::string& Path() const { return path_; }

private:
    int master_ = -1;
    std::string path_;
};

std::string Upper(std::string s)
{
    // The lambda takes unsigned char so that std::toupper gets a value it is defined for.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// Returns the visible caption of a button, label or group box; any other widget gives an empty
// string.
std::string Caption(QWidget* w)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().toStdString();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text().toStdString();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title().toStdString();
    return {};
}
}   // namespace

TEST_F(WindowTest, ControlsCarryTheirNamesAndCaptions)
{
    TMainWindow& f = Open();
    const std::pair<const char*, const char*> captions[] = {
        {"PortLabel", "Порт:"},
        {"StatusLabel", "Нет соединения"},
        {"ProgramVersionLabel", "Версия: 3.00    Дата: 11.05.2005"},
        {"DisplayLengthLabel", "Длина дисплея (пикселов): 128"},
        {"VersionLabel", ""},
        {"InfoGroup", " Информация "},
        {"FontsGroup", " Дополнительные шрифты "},
        {"IncludeFontsBox", "Включить в прошивку доп. шрифты"},
        {"ProgramButton", "Запись программы"},
        {"ExitButton", "Выход"},
        {"StartBoardButton", "Запуск табло"},
        {"BrowseFontsButton", "Обзор"},
        {"LoaderButton", "В загрузчик"},
        {"RamTestButton", "Проверка RAM"},
    };
    // Streaming the name into each failure shows which control went wrong.
    for (auto [name, caption] : captions) {
        auto* w = f.findChild<QWidget*>(name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_EQ(Caption(w), caption) << name;
    }
    EXPECT_NE(f.findChild<QComboBox*>("PortBox"), nullptr);
    EXPECT_NE(f.findChild<QLineEdit*>("FontFileEdit"), nullptr);
    EXPECT_NE(f.findChild<QProgressBar*>("Gauge"), nullptr);
    EXPECT_EQ(Text(f.windowTitle()), "Флэшер");
    // The font file edit must sit inside the fonts group, and the version label inside the
    // information group.
    EXPECT_EQ(f.FontFileEdit->parentWidget(), f.FontsGroup);
    EXPECT_EQ(f.ProgramVersionLabel->parentWidget(), f.InfoGroup);
}

// Our own line under the version line: the image "Запись программы" sends, a placeholder marked.
TEST_F(WindowTest, InformationNamesTheFirmwareSent)
{
    TFirmware placeholder, product, file;
    placeholder.Placeholder = true;
    product.Version = "3.00";
    product.Date = "11.05.2005";
    file.Version = "line.bin";
    file.Date = "01.02.2026";
    const std::pair<const TFirmware*, const char*> cases[] = {
        {&placeholder, "Прошивка: заглушка, не для табло"},
        {&product, "Прошивка: 3.00 от 11.05.2005"},
        {&file, "Прошивка: line.bin от 01.02.2026"},
    };
    for (auto [shown, text] : cases) {
        // firmware is the fixture's pointer to the image the window names; each pass opens a
        // window for one image.
        firmware = shown;
        TMainWindow& f = Open();
        EXPECT_EQ(Text(f.FirmwareLabel->text()), text);
        EXPECT_EQ(f.FirmwareLabel->parentWidget(), f.InfoGroup);
        EXPECT_EQ(Text(f.ProgramVersionLabel->text()), "Версия: 3.00    Дата: 11.05.2005");
    }
    // A long file name is shortened in the middle; the tooltip keeps it whole.
    file.Version = std::string(60, 'x') + ".bin";
    firmware = &file;
    TMainWindow& f = Open();
    // A version of 60 x's plus ".bin" is cut to 40 characters, with its end kept whole.
    EXPECT_EQ(f.FirmwareLabel->text().size(), 40);
    EXPECT_TRUE(f.FirmwareLabel->text().endsWith(QString::fromUtf8("bin от 01.02.2026")));
    EXPECT_TRUE(f.FirmwareLabel->toolTip().contains(QString::fromStdString(file.Version)));
    // The pointer goes back to the embedded image so that it does not outlive the local file.
    firmware = &EmbeddedFirmware();
}

TEST_F(WindowTest, WindowHasFixedSizeAndOnlyTheCloseBox)
{
    TMainWindow& f = Open();
    // Equal minimum and maximum sizes are what keep the window at a fixed size.
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    EXPECT_GE(f.width(), 256);
    EXPECT_GE(f.height(), 269);
    Qt::WindowFlags flags = f.windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
}

TEST_F(WindowTest, GaugeIsABlueBarFrom0To100ShowingItsPercentage)
{
    TMainWindow& f = Open();
    EXPECT_EQ(f.Gauge->minimum(), 0);
    EXPECT_EQ(f.Gauge->maximum(), 100);
    EXPECT_EQ(f.Gauge->value(), 0);
    EXPECT_TRUE(f.Gauge->isTextVisible());
    f.Gauge->setValue(42);
    EXPECT_EQ(f.Gauge->text().toStdString(), "42%");
    // The bar's highlight colour must be exactly RGB 46, 107, 209.
    EXPECT_EQ(f.Gauge->palette().color(QPalette::Highlight), QColor(46, 107, 209));
}

TEST_F(WindowTest, TabOrderFollowsTheDesign)
{
    TMainWindow& f = Open();
    std::vector<std::string> order;
    QWidget* w = f.PortBox;
    // Walks the focus chain from the port box until it comes back, taking visible widgets that
    // accept Tab. The cap of 20 ends the walk if the chain never returns.
    do {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&f)) order.push_back(Text(w->objectName()));
        w = w->nextInFocusChain();
    } while (w != f.PortBox && order.size() < 20);
    EXPECT_EQ(order, (std::vector<std::string>{"PortBox", "ProgramButton", "ExitButton", "LoaderButton",
                                               "RamTestButton", "FontFileEdit", "BrowseFontsButton", "IncludeFontsBox",
                                               "StartBoardButton", "StationButton"}));
}

// Whatever fonts the machine has, every caption fits its control, also the longest state texts.
TEST_F(WindowTest, NothingIsClipped)
{
    TMainWindow& f = Open();
    // The longest status and version texts the window shows are set before anything is measured.
    f.SetStatus("RAM, ошибок: 32768");
    f.SetVersion("Загрузчик v4.0");
    for (QWidget* w : f.findChildren<QWidget*>()) {
        // Unnamed helper widgets and the gauge are skipped.
        if (!w->isVisibleTo(&f) || w->objectName().isEmpty() || w == f.Gauge) continue;
        EXPECT_GE(w->width(), w->minimumSizeHint().width()) << Text(w->objectName());
        // Labels and buttons must have their full preferred width; other widgets need only their
        // minimum.
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
            EXPECT_GE(w->width(), w->sizeHint().width()) << Text(w->objectName());
        }
        EXPECT_GE(w->height(), w->minimumSizeHint().height()) << Text(w->objectName());
        // Each widget's rectangle, mapped into window coordinates, must lie inside the window.
        EXPECT_TRUE(f.rect().contains(QRect(w->mapTo(&f, QPoint(0, 0)), w->size()))) << Text(w->objectName());
    }
}

// A slow adapter is a note on the information line, shown whole without a box to dismiss.
TEST_F(WindowTest, SlowAdapterNoteIsShownWholeOnTheInformationLine)
{
    TMainWindow& f = Open();
    // The adapter line stays hidden until a slow-adapter message arrives.
    EXPECT_FALSE(f.AdapterLabel->isVisibleTo(&f));
    const std::string text = SlowAdapterText("/dev/ttyUSB0",
                                             TAdapterLatency(16, "/sys/class/tty/ttyUSB0/device/latency_timer"), 617);
    // ShowMessage returns Ok at once for this message and puts its text on the line.
    EXPECT_EQ(f.ShowMessage({TMessageId::SlowAdapter, "Медленный адаптер", text, TBoxKind::Information}), TAnswer::Ok);
    ASSERT_TRUE(f.AdapterLabel->isVisibleTo(&f));
    EXPECT_EQ(Text(f.AdapterLabel->text()), text);
    QWidget* w = f.AdapterLabel;
    // heightForWidth is the height the wrapped text needs at the label's width; a lower label
    // would cut the note.
    EXPECT_GE(w->height(), w->heightForWidth(w->width())) << "the note is cut";
    EXPECT_TRUE(f.rect().contains(QRect(w->mapTo(&f, QPoint(0, 0)), w->size())));
}

// A by-path name is longer than the box: its start and its end (the port's own name) stay in
// sight, and the whole of it is the tooltip. A short one is shown as it is.
TEST_F(WindowTest, ALongPortPathIsShortenedInTheMiddleAndWholeInTheTooltip)
{
    const std::string longPath = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2.4.1:1.0-port0";
    // Index 0 is the long path and index 1 the sim's short one.
    listedPorts = {longPath, sim->SlavePath()};
    settings.Port = longPath;
    TMainWindow& f = Open();
    auto* box = static_cast<TPortBox*>(f.PortBox);
    ASSERT_EQ(Text(box->currentData().toString()), longPath);
    std::string shown = Text(box->ShownText());
    EXPECT_NE(shown.find("…"), std::string::npos) << shown;
    // Even shortened, the name starts with "/dev/s" and ends with the port's own "t0", with an
    // ellipsis between.
    EXPECT_EQ(shown.rfind("/dev/s", 0), 0u) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 2), "t0") << shown;
    EXPECT_NE(Text(box->toolTip()).find(longPath), std::string::npos) << Text(box->toolTip());

    box->setCurrentIndex(1);
    EXPECT_EQ(Text(box->ShownText()), sim->SlavePath());
    EXPECT_NE(Text(box->toolTip()).find(sim->SlavePath()), std::string::npos);
}

TEST_F(WindowTest, FirstStartWithoutSettingsUsesTheFirstPortWithoutShowingIt)
{
    // A settings file that does not exist leaves the defaults: no saved port and no font file.
    LoadSettings(settings, "/nonexistent-folder/Mirvolen.ini");
    listedPorts = {sim->SlavePath(), "/dev/ttyFAKE9"};
    TMainWindow& f = Open();
    EXPECT_EQ(f.PortBox->count(), 2);
    // No item is selected, yet the board and the loader both use the first listed port.
    EXPECT_EQ(f.PortBox->currentIndex(), -1);
    EXPECT_EQ(board.PortName(), sim->SlavePath());
    EXPECT_EQ(loader.PortName(), sim->SlavePath());
    EXPECT_TRUE(f.FontFileEdit->text().isEmpty());
    EXPECT_FALSE(f.IncludeFontsBox->isChecked());

    f.StartBoardClicked();   // the first port is the one used
    // A single request heard on the sim, the first listed port, shows that this port is the one in
    // use.
    EXPECT_EQ(RequestsHeard(*sim, 1), std::vector<uint8_t>{0xCD});
}

struct SavedPortCase {
    const char* Name;
    // The saved name is computed from the sim's and the spare's paths, which are known only when
    // the test runs.
    std::string (*Saved)(const std::string& simPath, const std::string& sparePath);
    int Index;   // selected item, -1 none
    int Count;   // items in the list
    bool SpareUsed;
};

class SavedPort : public WindowTest, public ::testing::WithParamInterface<SavedPortCase> {};

// The sim's path selects item 1 of 2, also when padded with blanks and tabs and written in upper
// case. A missing device, and /dev/null, which is not a terminal, select nothing. An existing
// terminal that no enumeration lists is added as item 2 of 3 and selected.
TEST_P(SavedPort, IsLookedUpTrimmedAndIgnoringCase)
{
    SparePty spare;
    ASSERT_FALSE(spare.Path().empty());
    listedPorts = {"/dev/ttyFAKE0", sim->SlavePath()};
    settings.Port = GetParam().Saved(sim->SlavePath(), spare.Path());
    TMainWindow& f = Open();

    EXPECT_EQ(f.PortBox->count(), GetParam().Count);
    EXPECT_EQ(f.PortBox->currentIndex(), GetParam().Index);
    // With nothing selected, both board and loader use the first listed port, /dev/ttyFAKE0.
    // Otherwise they use the selected one, which is the spare's path when it was added.
    std::string used = GetParam().Index < 0 ? "/dev/ttyFAKE0" : GetParam().SpareUsed ? spare.Path() : sim->SlavePath();
    EXPECT_EQ(board.PortName(), used);
    EXPECT_EQ(loader.PortName(), used);
}

INSTANTIATE_TEST_SUITE_P(
    Window, SavedPort,
    ::testing::Values(
        SavedPortCase{"Listed", [](const std::string& s, const std::string&) { return s; }, 1, 2, false},
        SavedPortCase{"BlanksAndOtherCase",
                      [](const std::string& s, const std::string&) { return " \t" + Upper(s) + "\t "; }, 1, 2, false},
        SavedPortCase{"Gone", [](const std::string&, const std::string&) { return std::string("/dev/ttyGONE7"); }, -1,
                      2, false},
        SavedPortCase{"NotATerminal", [](const std::string&, const std::string&) { return std::string("/dev/null"); },
                      -1, 2, false},
        SavedPortCase{"UnlistedTerminalIsAdded", [](const std::string&, const std::string& p) { return p; }, 2, 3,
                      true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WindowTest, NoPortListedLeavesBothNamesEmpty)
{
    listedPorts = {};
    TMainWindow& f = Open();
    EXPECT_EQ(f.PortBox->count(), 0);
    EXPECT_EQ(board.PortName(), "");
    EXPECT_EQ(loader.PortName(), "");

    // Without a port, starting the board shows no box, while writing the program shows a single
    // error.
    f.StartBoardClicked();   // the board start passes over the port silently
    EXPECT_TRUE(user.Boxes.empty());
    f.ProgramClicked();
    EXPECT_EQ(user.Boxes, (std::vector<ShownBox>{
                              {"Ошибка", "Ошибка коммуникационного порта!\nПорт не выбран: выберите порт в списке.",
                               TBoxKind::Error}}));
}

TEST_F(WindowTest, ChoosingAnotherPortChangesBothNamesAndIsSaved)
{
    TBoardSim other;
    ASSERT_TRUE(other.Start());
    listedPorts = {sim->SlavePath(), other.SlavePath()};
    settings.Port = sim->SlavePath();
    TMainWindow& f = Open();
    ASSERT_EQ(f.PortBox->currentIndex(), 0);

    // Down moves the selection from item 0 to item 1, the other sim.
    QTest::keyClick(f.PortBox, Qt::Key_Down);
    EXPECT_EQ(board.PortName(), other.SlavePath());
    EXPECT_EQ(loader.PortName(), other.SlavePath());

    f.StartBoardClicked();
    EXPECT_EQ(RequestsHeard(other, 1), std::vector<uint8_t>{0xCD});
    // RequestsHeard with no count returns at once, and it shows that nothing reached the first
    // sim.
    EXPECT_TRUE(RequestsHeard(*sim).empty());
    f.close();
    // The chosen port is saved when the window closes.
    EXPECT_EQ(settings.Port, other.SlavePath());
}

TEST_F(WindowTest, ShowAppliesAndHideStoresTheSettings)
{
    settings.Port = sim->SlavePath();
    settings.FontFile = "/fonts/old.gly";
    settings.IncludeFont = true;
    // Left and top are 50 and 60, and the window opens at that point.
    settings.Position = {50, 60, 0, 0};
    settings.LastDir = "/kept/";
    TMainWindow& f = Open();
    EXPECT_EQ(Text(f.FontFileEdit->text()), "/fonts/old.gly");
    EXPECT_TRUE(f.IncludeFontsBox->isChecked());
    EXPECT_EQ(f.pos(), QPoint(50, 60));

    f.FontFileEdit->setText("/fonts/new.gly");
    f.IncludeFontsBox->setChecked(false);
    f.move(30, 40);
    EXPECT_TRUE(f.close());
    QRect bounds = f.frameGeometry();
    EXPECT_EQ(settings.FontFile, "/fonts/new.gly");
    EXPECT_FALSE(settings.IncludeFont);
    EXPECT_EQ(settings.Port, sim->SlavePath());
    // The stored position is left, top, right and bottom of the frame: 30, 40, then 30 and 40 plus
    // the frame's width and height.
    EXPECT_EQ(settings.Position, (std::array<int32_t, 4>{30, 40, 30 + bounds.width(), 40 + bounds.height()}));
    // A LastDir the window did not use is kept as it was.
    EXPECT_EQ(settings.LastDir, "/kept/");
}

TEST_F(WindowTest, ClosingWithoutSelectionKeepsTheSavedPort)
{
    settings.Port = "/dev/ttyGONE7";
    TMainWindow& f = Open();
    // A saved port that does not exist selects nothing, and closing then keeps it saved.
    ASSERT_EQ(f.PortBox->currentIndex(), -1);
    f.close();
    EXPECT_EQ(settings.Port, "/dev/ttyGONE7");
}

TEST_F(WindowTest, CommandLinePortIsSelectedButNotSaved)
{
    listedPorts = {"/dev/ttyFAKE0"};
    settings.Port = "/dev/ttyFAKE0";
    // A port given on the command line is added to the list and selected, while the saved port
    // stays as it was.
    TMainWindow& f = Open(sim->SlavePath());
    EXPECT_EQ(f.PortBox->count(), 2);
    EXPECT_EQ(Text(f.PortBox->currentText()), sim->SlavePath());
    EXPECT_EQ(board.PortName(), sim->SlavePath());
    EXPECT_EQ(loader.PortName(), sim->SlavePath());
    f.close();
    EXPECT_EQ(settings.Port, "/dev/ttyFAKE0");
}

TEST_F(WindowTest, BrowseCancelledChangesNothing)
{
    settings.FontFile = "/fonts/old.gly";
    settings.LastFontDir = "/fonts/";
    TMainWindow& f = Open();
    f.FontFileEdit->setText("typed by hand");
    user.Choices.push_back(std::nullopt);
    // The dialog opens in the last font folder with the saved font file, not with the text typed
    // into the edit. Cancelling leaves both the edit and the settings unchanged.
    QTest::mouseClick(f.BrowseFontsButton, Qt::LeftButton);

    ASSERT_EQ(user.Dialogs.size(), 1u);
    const TFileDialogSetup& d = user.Dialogs[0];
    EXPECT_EQ(d.Title, "Файл шрифтов для прошивки");
    EXPECT_EQ(d.NameFilters, std::vector<std::string>{"Файлы шрифтов для прошивки (*.gly)"});
    EXPECT_EQ(d.Folder, "/fonts/");
    EXPECT_EQ(d.FileName, "/fonts/old.gly");
    // -1 means no filter is preselected.
    EXPECT_EQ(d.SelectedFilter, -1);
    EXPECT_FALSE(d.Several);
    EXPECT_EQ(Text(f.FontFileEdit->text()), "typed by hand");
    EXPECT_EQ(settings.FontFile, "/fonts/old.gly");
    EXPECT_EQ(settings.LastFontDir, "/fonts/");
}

TEST_F(WindowTest, BrowseConfirmedStoresTheFileAndItsFolder)
{
    settings.FontFile = "/fonts/old.gly";
    settings.LastFontDir = "/fonts/";
    TMainWindow& f = Open();
    user.Choices.push_back(std::vector<std::string>{"/home/tech/шрифты/big.gly"});
    f.BrowseFontsClicked();
    EXPECT_EQ(settings.FontFile, "/home/tech/шрифты/big.gly");
    // The folder is stored with its trailing slash.
    EXPECT_EQ(settings.LastFontDir, "/home/tech/шрифты/");
    EXPECT_EQ(Text(f.FontFileEdit->text()), "/home/tech/шрифты/big.gly");
}

TEST_F(WindowTest, ExitButtonClosesTheWindowAndStoresItsState)
{
    TMainWindow& f = Open();
    f.IncludeFontsBox->setChecked(true);
    // Closing through the button stores the checkbox state just like any other close.
    QTest::mouseClick(f.ExitButton, Qt::LeftButton);
    EXPECT_FALSE(f.isVisible());
    EXPECT_TRUE(settings.IncludeFont);
}

TEST_F(WindowTest, HighPriorityIsAttemptedAndFailuresIgnored)
{
    TMainWindow& f = Open();
    // The nice value is read for the calling thread by its id, and restored afterwards.
    const id_t self = static_cast<id_t>(gettid());
    int before = getpriority(PRIO_PROCESS, self);
    f.SetHighPriority();
    int after = getpriority(PRIO_PROCESS, self);
    setpriority(PRIO_PROCESS, self, before);
    // As root the thread is expected at nice -15. Otherwise raising priority may fail, and the
    // test only checks that the nice value did not grow.
    if (geteuid() == 0) {
        EXPECT_EQ(after, -15);
    } else {
        EXPECT_LE(after, before);
    }
}
