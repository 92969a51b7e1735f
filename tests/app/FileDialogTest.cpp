// The open-file dialog's set-up and answer, the message boxes of each kind, and which saved
// ports count as terminal devices.
#include "widgets/FileDialog.h"
#include "app/TerminalDevice.h"
#include "tests/app/AppTestSupport.h"
#include "util/Dialogue.h"
#include "widgets/MessageBox.h"

#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace {
// A name that already carries its pattern in parentheses. Filters alternate name and pattern,
// separated by '|'.
const std::string FontFilter = "Файлы шрифтов для прошивки (*.gly)|*.gly";
// Two filters; the second pattern joins two masks with ';'.
const std::string TwoFilters = "Шрифты|*.gly|Тексты|*.txt;*.log";
}   // namespace

struct NameFilterCase {
    const char* Name;
    std::string Filter;
    std::vector<std::string> Expected;
};

class NameFilters : public ::testing::TestWithParam<NameFilterCase> {};

// Each name and pattern pair becomes one Qt filter: the pattern is added in parentheses, with ';'
// turned into a space, unless the name already shows it. A final name without a pattern is
// dropped, and an empty filter gives no entries.
TEST_P(NameFilters, BecomeQtFilters) { EXPECT_EQ(QtNameFilters(GetParam().Filter), GetParam().Expected); }

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    FileDialog, NameFilters,
    ::testing::Values(NameFilterCase{"PatternAlreadyNamed", FontFilter, {"Файлы шрифтов для прошивки (*.gly)"}},
                      NameFilterCase{"PatternsAdded", TwoFilters, {"Шрифты (*.gly)", "Тексты (*.txt *.log)"}},
                      NameFilterCase{"OddLastItemDropped", "A|*.a|B", {"A (*.a)"}},
                      NameFilterCase{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.Name); });
// clang-format on

struct PreselectCase {
    const char* Name;
    std::string Filter;
    std::string FileName;
    // The filter index passed to OpenFileDialog.
    int32_t FilterIndex;
    // The filter the dialog is set to preselect, counted from 0, or -1 for none.
    int SelectedFilter;
    // The file name the dialog is set to show.
    std::string ShownName;
};

class Preselect : public ::testing::TestWithParam<PreselectCase> {};

// Index 0 selects no filter and keeps the full path. Index 1 selects filter 0 and shows only the
// file's name. A negative index picks the filter whose masks fit the extension regardless of case
// (c.LOG fits filter 1), or filter 0 when none fits. Index 5, past the two filters, selects none.
TEST_P(Preselect, PicksFilterAndFileName)
{
    ScriptedUser user;
    std::string folder = "/start/", fileName = GetParam().FileName;
    // No choice is scripted, so the dialog counts as cancelled and OpenFileDialog returns false;
    // only the dialog's set-up is checked.
    EXPECT_FALSE(OpenFileDialog("Title", GetParam().Filter, folder, false, fileName, GetParam().FilterIndex));
    ASSERT_EQ(user.Dialogs.size(), 1u);
    EXPECT_EQ(user.Dialogs[0].SelectedFilter, GetParam().SelectedFilter);
    EXPECT_EQ(user.Dialogs[0].FileName, GetParam().ShownName);
    EXPECT_EQ(user.Dialogs[0].Folder, "/start/");
    EXPECT_EQ(user.Dialogs[0].Title, "Title");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    FileDialog, Preselect,
    ::testing::Values(PreselectCase{"IndexZeroKeepsTheFullName", TwoFilters, "/a/b/c.txt", 0, -1, "/a/b/c.txt"},
                      PreselectCase{"GivenIndex", TwoFilters, "/a/b/c.txt", 1, 0, "c.txt"},
                      PreselectCase{"NegativeIndexFitsTheExtension", TwoFilters, "/a/b/c.LOG", -1, 1, "c.LOG"},
                      PreselectCase{"NegativeIndexWithoutFitTakesTheFirst", TwoFilters, "/a/b/c.bin", -1, 0,
                                    "c.bin"},
                      PreselectCase{"IndexPastTheFiltersLeftToTheDialog", TwoFilters, "c.gly", 5, -1, "c.gly"}),
    [](const auto& info) { return std::string(info.param.Name); });
// clang-format on

TEST(FileDialog, CancelLeavesFolderAndNameAlone)
{
    ScriptedUser user;
    // A nullopt choice stands for a cancelled dialog.
    user.Choices.push_back(std::nullopt);
    std::string folder = "/start/", fileName = "/start/a.gly";
    EXPECT_FALSE(OpenFileDialog("T", FontFilter, folder, false, fileName, 0));
    EXPECT_EQ(folder, "/start/");
    EXPECT_EQ(fileName, "/start/a.gly");
}

TEST(FileDialog, ConfirmationWithoutAFileChangesNothing)
{
    ScriptedUser user;
    // A dialog confirmed with no file chosen still returns false and leaves the name as it was.
    user.Choices.push_back(std::vector<std::string>{});
    std::string folder = "/start/", fileName = "/start/a.gly";
    EXPECT_FALSE(OpenFileDialog("T", FontFilter, folder, false, fileName, 0));
    EXPECT_EQ(fileName, "/start/a.gly");
}

TEST(FileDialog, OneChosenFileGivesItsNameAndFolder)
{
    ScriptedUser user;
    // Two files chosen in a single-file dialog: only the first is taken, and the folder becomes
    // its directory with a trailing slash.
    user.Choices.push_back(std::vector<std::string>{"/x/y/first.gly", "/x/z/second.gly"});
    std::string folder = "/start/", fileName;
    EXPECT_TRUE(OpenFileDialog("T", FontFilter, folder, false, fileName, 0));
    EXPECT_EQ(fileName, "/x/y/first.gly");
    EXPECT_EQ(folder, "/x/y/");
}

TEST(FileDialog, SeveralChosenFilesAreJoinedByLineBreaks)
{
    ScriptedUser user;
    user.Choices.push_back(std::vector<std::string>{"/x/y/first.gly", "/x/z/second.gly"});
    std::string folder, fileName;
    EXPECT_TRUE(OpenFileDialog("T", FontFilter, folder, true, fileName, 0));
    // Several files come back joined by "\r\n", with the folder taken from the first file.
    EXPECT_EQ(fileName, "/x/y/first.gly\r\n/x/z/second.gly");
    EXPECT_EQ(folder, "/x/y/");
    EXPECT_TRUE(user.Dialogs[0].Several);
}

struct BoxCase {
    TBoxKind Kind;
    QMessageBox::Icon Icon;
    std::vector<QMessageBox::StandardButton> Buttons;
    QMessageBox::StandardButton Default;
    // The answer of a box closed without any button pressed.
    TAnswer EscapeAnswer;
};

class MessageBoxKinds : public ::testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxKinds, GiveIconButtonsAndDefault)
{
    std::unique_ptr<QMessageBox> box = BuildMessageBox(nullptr, "Внимание!", "Текст", GetParam().Kind);
    EXPECT_EQ(box->windowTitle().toStdString(), "Внимание!");
    EXPECT_EQ(box->text().toStdString(), "Текст");
    EXPECT_EQ(box->icon(), GetParam().Icon);
    std::vector<QMessageBox::StandardButton> buttons;
    // Buttons are compared as sorted lists, because their order in the box is not checked.
    for (QAbstractButton* b : box->buttons()) buttons.push_back(box->standardButton(b));
    std::sort(buttons.begin(), buttons.end());
    std::vector<QMessageBox::StandardButton> expected = GetParam().Buttons;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(buttons, expected);
    EXPECT_EQ(box->standardButton(box->defaultButton()), GetParam().Default);
    EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
    // Left unpressed, even the box whose default is Yes answers No, and the single-button kinds
    // answer Ok.
    EXPECT_EQ(MessageBoxAnswer(*box), GetParam().EscapeAnswer);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    FileDialog, MessageBoxKinds,
    ::testing::Values(BoxCase{TBoxKind::Error, QMessageBox::Critical, {QMessageBox::Ok}, QMessageBox::Ok, TAnswer::Ok},
                      BoxCase{TBoxKind::Information, QMessageBox::Information, {QMessageBox::Ok}, QMessageBox::Ok, TAnswer::Ok},
                      BoxCase{TBoxKind::AskDefaultNo, QMessageBox::Warning, {QMessageBox::Yes, QMessageBox::No},
                              QMessageBox::No, TAnswer::No},
                      BoxCase{TBoxKind::AskDefaultYes, QMessageBox::Warning, {QMessageBox::Yes, QMessageBox::No},
                              QMessageBox::Yes, TAnswer::No}));
// clang-format on

TEST(FileDialog, PressedButtonGivesItsAnswer)
{
    for (auto [button, answer] : {std::pair{QMessageBox::Yes, TAnswer::Yes}, std::pair{QMessageBox::No, TAnswer::No}}) {
        std::unique_ptr<QMessageBox> box = BuildMessageBox(nullptr, "c", "t", TBoxKind::AskDefaultNo);
        // The answer follows the button pressed, not the default.
        box->button(button)->click();
        EXPECT_EQ(MessageBoxAnswer(*box), answer);
    }
}

// A summary with a link to its report: the link opens, the plain text stays plain.
TEST(FileDialog, RichTextLinksOpen)
{
    std::unique_ptr<QMessageBox> box =
        BuildMessageBox(nullptr, "Итог смены", "<qt>годных 1<br><a href=\"file:///tmp/r.html\">Отчёт смены…</a></qt>",
                        TBoxKind::Information);
    // Finds the text label by the object name QMessageBox gives it.
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->openExternalLinks());
    EXPECT_TRUE(label->textInteractionFlags() & Qt::LinksAccessibleByMouse);
}

TEST(FileDialog, StandardButtonsSpeakRussian)
{
    std::unique_ptr<QMessageBox> box = BuildMessageBox(nullptr, "Внимание!", "Стереть блок?", TBoxKind::AskDefaultNo);
    // The '&' of a keyboard mnemonic is removed before the texts are compared.
    EXPECT_EQ(box->button(QMessageBox::Yes)->text().remove('&').toStdString(), "Да");
    EXPECT_EQ(box->button(QMessageBox::No)->text().remove('&').toStdString(), "Нет");
}

// A short text under a long caption: the box must not be narrower than its caption.
TEST(FileDialog, BoxIsAsWideAsItsCaption)
{
    const QString caption = QString::fromUtf8("Проверка RAM закончена! Ошибок нет, можно продолжать");
    std::unique_ptr<QMessageBox> box = BuildMessageBox(nullptr, caption.toStdString(), "M!", TBoxKind::Information);
    box->show();
    QFont titleFont = box->font();
    titleFont.setBold(true);
    // The caption is measured in the box's own font made bold.
    EXPECT_GT(box->width(), QFontMetrics(titleFont).horizontalAdvance(caption));
}

// Every window's boxes go through the handler, caption first; every kind is task-modal (above).
TEST(FileDialog, MessageBoxTakesTheCaptionBeforeTheText)
{
    ScriptedUser user;
    user.Answers.push_back(TAnswer::Yes);
    EXPECT_EQ(ShowMessageBox(nullptr, "Внимание!", "Стереть блок?", TBoxKind::AskDefaultNo), TAnswer::Yes);
    // Only one answer is scripted; the information box is expected to give Ok without one of its
    // own.
    EXPECT_EQ(ShowMessageBox(nullptr, "Информация!", "Готово", TBoxKind::Information), TAnswer::Ok);
    EXPECT_EQ(user.Boxes, (std::vector<ShownBox>{{"Внимание!", "Стереть блок?", TBoxKind::AskDefaultNo},
                                                 {"Информация!", "Готово", TBoxKind::Information}}));
}

TEST(TerminalDevice, DriversFromProcDevices)
{
    // Text in the layout of /proc/devices: a major number and a driver name on each line,
    // character devices first, then block devices.
    const std::string devices = "Character devices:\n  1 mem\n  4 /dev/vc/0\n  4 tty\n  5 /dev/tty\n"
                                "136 pts\n188 ttyUSB\n\nBlock devices:\n  7 loop\n 42 ttyfake\n";
    EXPECT_FALSE(HasTerminalMajor(devices, 1));
    // Major 4 is listed twice, and one terminal driver name among them is enough.
    EXPECT_TRUE(HasTerminalMajor(devices, 4));
    EXPECT_FALSE(HasTerminalMajor(devices, 5));   // the controlling terminal, not a port
    EXPECT_TRUE(HasTerminalMajor(devices, 136));
    EXPECT_TRUE(HasTerminalMajor(devices, 188));
    EXPECT_FALSE(HasTerminalMajor(devices, 42));   // a block device
}

TEST(TerminalDevice, OnlyExistingTerminalsCount)
{
    // A fresh pseudo-terminal, whose slave path exists and is a terminal while the master stays
    // open.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    EXPECT_TRUE(IsTerminalDevice(ptsname(master)));
    close(master);
    EXPECT_FALSE(IsTerminalDevice("/dev/null"));
    // A character device that is not a terminal, a regular file, a missing device and an empty
    // path all fail.
    EXPECT_FALSE(IsTerminalDevice("/etc/hostname"));
    EXPECT_FALSE(IsTerminalDevice("/dev/ttyGONE7"));
    EXPECT_FALSE(IsTerminalDevice(""));
}
