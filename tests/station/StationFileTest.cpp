// The station file's reading: what a good file gives, and the line and reason of each refusal.
#include "station/StationFile.h"

#include "tests/common/StationFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

TEST(StationFile, GoodFileGivesTheJobAndTheSlotsInOrder)
{
    const char* text = "\xEF\xBB\xBF; bench 1\r\n"
                       "[job]\r\n"
                       "Firmware = fw/board.bin\r\n"
                       "Fonts=/opt/fonts.gly\r\n"
                       "LoaderBlock=2\r\n"
                       "LoaderName= Табло 3.00 \r\n"
                       "FormatLoader=yes\r\n"
                       "Settle=750   ; ms\r\n"
                       "\r\n"
                       "[Slots]\r\n"
                       "Верх=/dev/serial/by-path/pci-0000:00:14.0-usb-0:1.1:1.0-port0\r\n"
                       "B=/dev/serial/by-id/usb-FTDI_FT232R_A10KZ1XB-if00-port0\r\n"
                       "C=/dev/ttyUSB2\t; the spare\r\n"
                       "D=COM;3\r\n"
                       "E=usb:1-1.4.2:1.0\r\n";
    TStationFile file;
    int32_t line = -1;
    // Relative paths are joined to the folder "/work". The line out-parameter starts at -1, so the
    // check below shows that the parser wrote 0 on success.
    TMaybeProblem bad = ParseStationText(text, "/work", file, line);
    // gtest builds the streamed message only when the assertion fails, so bad->Reason() runs only
    // when a problem was returned.
    ASSERT_FALSE(bad) << line << ": " << bad->Reason();
    EXPECT_EQ(line, 0);
    // fw/board.bin is relative, so it becomes /work/fw/board.bin. /opt/fonts.gly is absolute and
    // stays as written.
    EXPECT_EQ(file.Job.Firmware, "/work/fw/board.bin");
    EXPECT_EQ(file.Job.Fonts, "/opt/fonts.gly");
    EXPECT_EQ(file.Job.LoaderBlock, 2);
    // The blanks on both sides of the loader name are trimmed; the blank inside it stays.
    EXPECT_EQ(file.Job.LoaderName, "Табло 3.00");
    EXPECT_EQ(file.Job.FormatLoader, TLoaderFormatting::Any);
    // In Settle=750   ; ms the comment after the blanks is dropped, which leaves 750.
    EXPECT_EQ(file.SettleMs, 750);
    ASSERT_EQ(file.Slots.size(), 5u);
    EXPECT_EQ(file.Slots[0].Label, "Верх");
    // The binding follows the path's folder: a by-path name is a Socket, a by-id name is ById, and
    // a plain device name such as /dev/ttyUSB2 is a PortName, with its tab-led comment stripped.
    EXPECT_EQ(file.Slots[0].Binding, TSlotBinding::Socket);
    EXPECT_EQ(file.Slots[0].Line, 11);
    EXPECT_EQ(file.Slots[1].Binding, TSlotBinding::ById);
    EXPECT_EQ(file.Slots[2].Binding, TSlotBinding::PortName);
    EXPECT_EQ(file.Slots[2].Port, "/dev/ttyUSB2");
    // A relative slot path, from the file's folder.
    EXPECT_EQ(file.Slots[3].Port, "/work/COM;3") << "a ';' without a blank before it is no comment";
    // A USB place is a socket, never a file name.
    EXPECT_EQ(file.Slots[4].Port, "usb:1-1.4.2:1.0");
    EXPECT_EQ(file.Slots[4].Binding, TSlotBinding::Socket);
}

// Where the records go: the run log from the file's folder, the hook and its time limit; none of
// them without the section.
TEST(StationFile, RecordSectionNamesTheLogAndTheHook)
{
    // A section's line takes a comment after a blank, as a value's does.
    const char* text = "[Slots]\nA=/dev/ttyUSB0\n"
                       "[Record]          ; optional: where every board's record goes\n"
                       "Log=logs/shift.jsonl\n"
                       "OnResult=./send --slot \"$SLOT\" | tee -a sent.txt   ; the factory's\n"
                       "OnResultTimeout=2,5\n";
    TStationFile file;
    int32_t line = -1;
    TMaybeProblem bad = ParseStationText(text, "/bench", file, line);
    ASSERT_FALSE(bad) << line << ": " << bad->Reason();
    // Log=logs/shift.jsonl is relative, so it becomes /bench/logs/shift.jsonl.
    EXPECT_EQ(file.Record.Log, "/bench/logs/shift.jsonl");
    // The hook command is kept as text, quotes and pipe included. Only the comment after the
    // blanks is cut.
    EXPECT_EQ(file.Record.OnResult, "./send --slot \"$SLOT\" | tee -a sent.txt");
    // OnResultTimeout=2,5 takes the comma as the decimal mark, which gives 2.5 seconds.
    EXPECT_DOUBLE_EQ(file.Record.OnResultSeconds, 2.5);
    EXPECT_EQ(file.Folder, "/bench");

    // The same TStationFile is parsed again, this time without a [Record] section. The values
    // checked next are the defaults, so the parse must reset the fields set by the first text and
    // not keep them.
    ASSERT_FALSE(ParseStationText("[Slots]\nA=/dev/ttyUSB0\n", "/bench", file, line));
    EXPECT_EQ(file.Record.Log, "");
    EXPECT_EQ(file.Record.OnResult, "");
    EXPECT_DOUBLE_EQ(file.Record.OnResultSeconds, 10);
    EXPECT_EQ(file.Record.MqttTopic, "flasher");
}

// The receivers the station speaks to itself: the broker's options file from the file's folder.
TEST(StationFile, RecordSectionNamesTheBrokerAndTheDatabase)
{
    const char* text = "[Slots]\nA=/dev/ttyUSB0\n[Record]\nMqtt=mqtt.conf\nMqttTopic=plant/line-3\nPostgres=factory\n";
    TStationFile file;
    int32_t line = -1;
    // Whether Mqtt and Postgres are accepted depends on the platform. On Windows the parse is
    // refused, and the reason points the user to their own OnResult= command.
    TMaybeProblem bad = ParseStationText(text, "/bench", file, line);
#ifdef _WIN32
    ASSERT_TRUE(bad);
    EXPECT_NE(bad->Reason().find("отправляйте их своей командой OnResult="), std::string::npos) << bad->Reason();
#else
    ASSERT_FALSE(bad) << line << ": " << bad->Reason();
    // Mqtt names a file, so it is joined to the folder. MqttTopic and Postgres are kept as
    // written.
    EXPECT_EQ(file.Record.Mqtt, "/bench/mqtt.conf");
    EXPECT_EQ(file.Record.MqttTopic, "plant/line-3");
    EXPECT_EQ(file.Record.Postgres, "factory");
#endif
}

// FormatLoader unsaid formats a blank loader only; yes formats any, no none.
TEST(StationFile, FormatLoaderUnsaidIsNeitherYesNorNo)
{
    // An empty entry means no FormatLoader line at all. That gives Blank, which differs from both
    // yes (Any) and no (Never).
    const std::pair<const char*, TLoaderFormatting> cases[] = {{"", TLoaderFormatting::Blank},
                                                               {"FormatLoader=yes\n", TLoaderFormatting::Any},
                                                               {"FormatLoader=no\n", TLoaderFormatting::Never}};
    for (const auto& [line, formatting] : cases) {
        TStationFile file;
        int32_t at = -1;
        // Each case sits inside a [Job] with a LoaderBlock and a [Slots] with one slot, because a
        // file without any slot is refused.
        std::string text = std::string("[Job]\nLoaderBlock=1\n") + line + "[Slots]\nA=/dev/ttyS0\n";
        ASSERT_FALSE(ParseStationText(text, "", file, at)) << line;
        EXPECT_EQ(file.Job.FormatLoader, formatting) << line;
    }
}

// A lost adapter's socket is switched off and on only when the file says so.
TEST(StationFile, PowerCycleIsNeverTheDefault)
{
    struct Case {
        const char* Lines;
        bool PowerCycle;
        int32_t After;
    };
    // With neither key set, PowerCycle is false and PowerCycleAfter is 10. The third case shows
    // that PowerCycleAfter is stored even with PowerCycle=no, and that 3600, the top of its 1 to
    // 3600 range, is accepted.
    for (const Case& c : {Case{"", false, 10}, Case{"PowerCycle=yes\n", true, 10},
                          Case{"PowerCycle=no\nPowerCycleAfter=3600\n", false, 3600}}) {
        TStationFile file;
        int32_t at = -1;
        ASSERT_FALSE(ParseStationText(std::string("[Job]\n") + c.Lines + "[Slots]\nA=/dev/ttyS0\n", "", file, at))
            << c.Lines;
        EXPECT_EQ(file.Job.PowerCycle, c.PowerCycle) << c.Lines;
        EXPECT_EQ(file.Job.PowerCycleAfter, c.After) << c.Lines;
    }
}

// Describes one refused text. Name becomes the test's suffix. Line is where the parser must point,
// 0 for a refusal of the whole file such as having no slot. Reason is a substring the message must
// contain.
struct Refusal {
    const char* Name;
    const char* Text;
    int32_t Line;
    const char* Reason;   // a part of it
};

class StationFileRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(StationFileRefusal, SaysTheLineAndWhy)
{
    TStationFile file;
    int32_t line = -1;
    // Every refusal here must be of kind WrongContents and must report the expected line, even
    // though a problem object also comes back.
    TMaybeProblem bad = ParseStationText(GetParam().Text, "", file, line);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->Kind(), TProblemKind::WrongContents);
    EXPECT_EQ(line, GetParam().Line);
    EXPECT_NE(bad->Reason().find(GetParam().Reason), std::string::npos) << bad->Reason();
}

INSTANTIATE_TEST_SUITE_P(
    Lines, StationFileRefusal,
    testing::Values(
        Refusal{"UnknownSection", "[Slot]\nA=/dev/ttyS0\n", 1, "неизвестный раздел «[Slot]»"},
        Refusal{"UnclosedSection", "[Slots\nA=/dev/ttyS0\n", 1, "без закрывающей скобки"},
        Refusal{"KeyOutsideSection", "A=/dev/ttyS0\n", 1, "вне раздела"},
        Refusal{"SameLabelTwice", "[Slots]\nA=/dev/ttyS0\nA=/dev/ttyS1\n", 3, "метка «A» уже занята строкой 2"},
        Refusal{"SlotWithoutPort", "[Slots]\nA=\n", 2, "без порта"},
        Refusal{"UsbPlaceMalformed", "[Slots]\nA=usb:1-1.x\n", 2, "«usb:1-1.x» — не место на шине USB"},
        Refusal{"UsbInterfaceMalformed", "[Slots]\nA=usb:1-1:1\n", 2, "например usb:1-1.4.2"},
        Refusal{"UsbPlaceTwice", "[Slots]\nA=usb:1-1.4\nB=usb:1-1.4\n", 3, "порт usb:1-1.4 уже назначен гнезду «A»"},
        Refusal{"KeyTwice", "[Job]\nSettle=1\nsettle=2\n[Slots]\nA=/dev/ttyS0\n", 3, "второй раз"},
        Refusal{"SettleNotANumber", "[Job]\nSettle=0.5s\n[Slots]\nA=/dev/ttyS0\n", 2, "Settle «0.5s»"},
        Refusal{"SettleTooLong", "[Job]\nSettle=60001\n[Slots]\nA=/dev/ttyS0\n", 2, "от 0 до 60000"},
        Refusal{"PowerCycleNotYesOrNo", "[Job]\nPowerCycle=maybe\n[Slots]\nA=/dev/ttyS0\n", 2, "PowerCycle «maybe»"},
        Refusal{"PowerCycleAfterZero", "[Job]\nPowerCycleAfter=0\n[Slots]\nA=/dev/ttyS0\n", 2, "от 1 до 3600"},
        Refusal{"WindowsLocationPathOnLinux", "[Slots]\nA=usb:PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)\n", 2,
                "не место на шине USB"},
        Refusal{"BlockZero", "[Job]\nLoaderBlock=0\n[Slots]\nA=/dev/ttyS0\n", 2, "от 1 до 8"},
        Refusal{"NameWithoutBlock", "[Job]\nLoaderName=x\n[Slots]\nA=/dev/ttyS0\n", 2, "LoaderName без LoaderBlock"},
        Refusal{"NameTooLong",
                "[Job]\nLoaderBlock=1\nLoaderName=0123456789012345678901234567890123456789012345678901234567890123\n"
                "[Slots]\nA=/dev/ttyS0\n",
                3, "длиннее 63"},
        Refusal{"FormatNotYesNo", "[Job]\nFormatLoader=maybe\n[Slots]\nA=/dev/ttyS0\n", 2, "yes или no"},
        Refusal{"NotUtf8", "[Slots]\n\xC0\xE1=/dev/ttyS0\n", 2, "UTF-8"},
        Refusal{"EmptyFirmware", "[Job]\nFirmware=\n[Slots]\nA=/dev/ttyS0\n", 2, "без имени файла"},
        Refusal{"NoSlots", "; nothing\n[Job]\n", 0, "нет ни одного гнезда"},
        Refusal{"UnknownRecordKey", "[Record]\nLogFile=a\n[Slots]\nA=/dev/ttyS0\n", 2, "ожидаются Log, OnResult"},
        Refusal{"RecordKeyTwice", "[Record]\nLog=a\nlog=b\n[Slots]\nA=/dev/ttyS0\n", 3, "[Record] второй раз"},
        Refusal{"EmptyLog", "[Record]\nLog=\n[Slots]\nA=/dev/ttyS0\n", 2, "Log без имени файла"},
        Refusal{"TimeoutZero", "[Record]\nOnResultTimeout=0\n[Slots]\nA=/dev/ttyS0\n", 2, "от 0.1 до 3600"},
        Refusal{"TimeoutNotANumber", "[Record]\nOnResultTimeout=10s\n[Slots]\nA=/dev/ttyS0\n", 2,
                "OnResultTimeout «10s»"},
        Refusal{"EmptyMqtt", "[Record]\nMqtt=\n[Slots]\nA=/dev/ttyS0\n", 2, "Mqtt без имени файла"},
        Refusal{"EmptyPostgres", "[Record]\nPostgres=\n[Slots]\nA=/dev/ttyS0\n", 2, "Postgres без имени службы"},
        Refusal{"WildcardTopic", "[Record]\nMqttTopic=plant/#\n[Slots]\nA=/dev/ttyS0\n", 2, "MqttTopic «plant/#»"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.Name; });

// One socket written in different ways is one slot: the folder is compared as the folder it is
// (links, "//", ".", ".."), the name as written, since a by-path link may not exist yet. Labels are
// one whatever their letters' case. The second line is refused, naming the first.
struct SameSlot {
    const char* Name;
    const char* First;   // the two slot lines; FOLDER stands for the test's folder
    const char* Second;
    const char* Reason;   // a part of it; FOLDER too
};

// Each case gets a folder holding real/by-path and a link named linked that points at real. One
// socket can then be written through the link, with extra slashes, with . or .. parts, or relative
// to the folder.
class SameSlotTwice : public testing::TestWithParam<SameSlot> {
protected:
    void SetUp() override
    {
        // Only the folders are made and the final name p never exists. The comparison must
        // therefore resolve the folders that exist and take the last part as written.
        std::filesystem::create_directories(Dir / "real" / "by-path");
        std::filesystem::create_directory_symlink(Dir / "real", Dir / "linked");
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    std::string Filled(std::string text) const
    {
        // Each FOLDER, six characters long, is replaced by the test folder's path. The search
        // starts again from the beginning after every replacement.
        for (size_t at; (at = text.find("FOLDER")) != std::string::npos;) text.replace(at, 6, Dir.string());
        return text;
    }

    const std::filesystem::path Dir = FreshStationFolder("station-file-");
};

TEST_P(SameSlotTwice, IsRefusedNamingTheFirst)
{
    TStationFile file;
    int32_t line = -1;
    std::string text = Filled(std::string("[Slots]\n") + GetParam().First + "\n" + GetParam().Second + "\n");
    // The test folder is the file's folder, so the Relative case's ./real/by-path/p resolves to
    // the same place as the absolute first line.
    TMaybeProblem bad = ParseStationText(text, Dir.string(), file, line);
    ASSERT_TRUE(bad) << text;
    EXPECT_EQ(line, 3);
    EXPECT_NE(bad->Reason().find(Filled(GetParam().Reason)), std::string::npos) << bad->Reason();
    EXPECT_NE(bad->Reason().find("(строка 2)"), std::string::npos) << bad->Reason();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Ways, SameSlotTwice,
    testing::Values(
        SameSlot{"DoubleSlash",  "A1=FOLDER/real/by-path/p", "A2=FOLDER/real//by-path/p",    "то же гнездо, что FOLDER/real/by-path/p гнезда «A1»"},
        SameSlot{"Dot",          "A1=FOLDER/real/by-path/p", "A2=FOLDER/real/./by-path/p",   "то же гнездо"},
        SameSlot{"DotDot",       "A1=FOLDER/real/by-path/p", "A2=FOLDER/real/x/../by-path/p", "то же гнездо"},
        SameSlot{"LinkedFolder", "A1=FOLDER/real/by-path/p", "A2=FOLDER/linked/by-path/p",   "то же гнездо"},
        SameSlot{"Relative",     "A1=FOLDER/real/by-path/p", "A2=./real/by-path/p",          "то же гнездо"},
        // by-path made later: the part that exists is resolved, the rest compared as written.
        SameSlot{"FolderNotMadeYet", "A1=FOLDER/linked/later/p", "A2=FOLDER/real/later//p",  "то же гнездо"},
        SameSlot{"SameText",     "A1=FOLDER/real/by-path/p", "A2=FOLDER/real/by-path/p",     "порт FOLDER/real/by-path/p уже назначен гнезду «A1»"},
        SameSlot{"LabelCase",    "A1=FOLDER/real/by-path/p", "a1=FOLDER/real/by-path/q",     "метка «a1» совпадает с меткой «A1»"},
        SameSlot{"CyrillicLabelCase", "Верх=FOLDER/real/by-path/p", "ВЕРХ=FOLDER/real/by-path/q", "метка «ВЕРХ» совпадает с меткой «Верх»"}),
    [](const testing::TestParamInfo<SameSlot>& info) { return info.param.Name; });
// clang-format on

TEST(StationFile, NamesAlikeButNotTheSameAreTwoSlots)
{
    // A1 and A11 are different labels. p and P differ in case and count as different names.
    // by-id/p lies in a different folder from by-path/p. So all three slots are kept.
    TStationFile file;
    int32_t line = -1;
    TMaybeProblem bad = ParseStationText(
        "[Slots]\nA1=/dev/serial/by-path/p\nA11=/dev/serial/by-path/P\nБ1=/dev/serial/by-id/p\n", "/", file, line);
    EXPECT_FALSE(bad) << bad->Reason();
    EXPECT_EQ(file.Slots.size(), 3u);
}
