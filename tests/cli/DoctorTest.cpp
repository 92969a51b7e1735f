// The machine looked over before a shift: the findings over a fake machine (its processes, udev
// rules, sysfs and /dev), and the real flasher-cli's doctor on the machine the tests run on.
#include "station/BenchCheck.h"
#include "tests/cli/CliFixture.h"
#include "tests/cli/Processes.h"
#include "tests/common/FakeUsbTree.h"
#include "tests/common/JsonLine.h"
#include "tests/common/TestFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <tuple>

namespace fs = std::filesystem;

namespace {
// Each test gets a fake machine in its own fresh folder, and `roots` points the checks at that
// folder's USB tree, proc folder and rule folders instead of the machine's own.
class FakeBench : public testing::Test {
protected:
    void SetUp() override
    {
        // The checks judge a user with uid 1000 who is in group 20, and the tree starts with a
        // root hub usb1 at 480 that the hubs and adapters of the tests hang under.
        roots.Usb = tree.Roots();
        roots.Proc = (dir / "proc").string();
        // The two folders are searched as a pair: a file in the first masks a file of the same
        // name in the second, as the "brltty's rule masked" case shows.
        roots.RuleFolders = {(dir / "etc-rules").string(), (dir / "lib-rules").string()};
        for (const std::string& folder : roots.RuleFolders) fs::create_directories(folder);
        fs::create_directories(roots.Proc);
        roots.As = TPortUser{1000, {20}};
        tree.Hub("usb1", 480);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Mimics /proc: the process's program name goes into proc/<pid>/comm, ended by a newline.
    void Process(int pid, const std::string& program)
    {
        fs::path process = fs::path(roots.Proc) / std::to_string(pid);
        fs::create_directories(process);
        std::ofstream(process / "comm") << program << "\n";
    }
    // `folder` indexes RuleFolders: 0 is the etc-rules folder, which masks, and 1 is the lib-rules
    // folder.
    void Rule(int folder, const std::string& name, const std::string& text)
    {
        std::ofstream(fs::path(roots.RuleFolders[folder]) / name) << text;
    }
    // The tty's mode and group as udev would set them.
    void Mode(const std::string& tty, fs::perms perms, gid_t group)
    {
        // The owner becomes uid 0, so user 1000 can open the tty only through its group bits and
        // group 20.
        fs::permissions(tree.Dev(tty), perms);
        ASSERT_EQ(::chown(tree.Dev(tty).c_str(), 0, group), 0);
    }
    // Each finding as (check, level, what).
    std::vector<std::tuple<std::string, TFindingLevel, std::string>> Found(const TStationFile* file = nullptr)
    {
        std::vector<std::tuple<std::string, TFindingLevel, std::string>> rows;
        for (const TFinding& f : CheckBench(roots, file)) rows.emplace_back(f.Check, f.Level, f.What);
        return rows;
    }
    // Looks through CheckMachine, not CheckBench, and returns the first finding of that check. If
    // there is none, it records a failure and returns Fine so the case's other expectations still
    // run.
    TFindingLevel LevelOf(const std::string& check)
    {
        for (const TFinding& f : CheckMachine(roots))
            if (f.Check == check) return f.Level;
        ADD_FAILURE() << "no finding " << check;
        return TFindingLevel::Fine;
    }

    // Members start in the order they are declared, so `dir` exists before `tree` is built on it.
    fs::path dir = FreshTestFolder("doctor-");
    TFakeUsbTree tree{dir};
    TBenchRoots roots;
};
}   // namespace

TEST_F(FakeBench, ServicesThatTakePortsAreWeighedWithTheRulesThatKeepThemOff)
{
    struct Case {
        const char* Name;
        // Which processes run and which rules exist on the case's machine, then the levels
        // expected for modemmanager and brltty.
        bool ModemManager, MmRule, Brltty, BrlttyMasked;
        TFindingLevel Mm, Brl;
    };
    const Case cases[] = {
        {"none running", false, false, false, false, TFindingLevel::Fine, TFindingLevel::Fine},
        {"ModemManager, no rule", true, false, false, false, TFindingLevel::Warning, TFindingLevel::Fine},
        {"ModemManager kept off", true, true, false, false, TFindingLevel::Fine, TFindingLevel::Fine},
        {"brltty with its rule", false, false, true, false, TFindingLevel::Fine, TFindingLevel::Blocking},
        {"brltty's rule masked", false, false, true, true, TFindingLevel::Fine, TFindingLevel::Fine},
    };
    // Each case gets its own proc and rule folders, so processes and rules from earlier cases
    // cannot leak into it; roots.Usb is shared and stays as it is.
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        fs::path machine = dir / ("machine-" + std::to_string(i));
        roots.Proc = (machine / "proc").string();
        roots.RuleFolders = {(machine / "etc-rules").string(), (machine / "lib-rules").string()};
        for (const std::string& folder : roots.RuleFolders) fs::create_directories(folder);
        Process(1, "systemd");
        if (c.ModemManager) Process(100, "ModemManager");
        if (c.Brltty) Process(101, "brltty");
        // Only in this folder does a rule set ID_MM_DEVICE_IGNORE for vendor 0403. That turns
        // "ModemManager, no rule" from Warning into "ModemManager kept off" at Fine.
        if (c.MmRule) Rule(0, "60-flasher-serial.rules", "ATTRS{idVendor}==\"0403\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"\n");
        // brltty's own rule is always there. It blocks only while brltty runs, as in the fourth
        // case; an empty file of the same name in folder 0 makes it Fine, as in the fifth.
        Rule(1, "85-brltty.rules", "ACTION==\"add\", RUN+=\"brltty\"\n");
        if (c.BrlttyMasked) Rule(0, "85-brltty.rules", "");
        EXPECT_EQ(LevelOf("modemmanager"), c.Mm);
        EXPECT_EQ(LevelOf("brltty"), c.Brl);
    }
}

// A hub chain with two adapters of one serial number (one the user may not open, its FTDI
// latency timer at the driver's 16 ms), one without a serial number, and a hub that can switch
// its ports off.
TEST_F(FakeBench, AdaptersAndHubsOfTheBench)
{
    tree.Hub("1-1", 480);
    // Both adapters carry serial A10KZ1XB, so they come out as one Note that lists usb:1-1.2 and
    // usb:1-1.3.
    tree.Adapter("1-1.2", {{"1.0", "ttyUSB0"}}, "A10KZ1XB");
    tree.Adapter("1-1.3", {{"1.0", "ttyUSB1"}}, "A10KZ1XB");
    tree.Adapter("1-1.4", {{"1.0", "ttyACM0"}}, "", true);
    // A latency timer of 16 gives the Warning for ttyUSB0, while 1 on ttyUSB1 gives no finding.
    // ttyACM0 has no latency_timer file and no latency finding either.
    std::ofstream(dir / "sys/bus/usb/devices/1-1.2/1-1.2:1.0/ttyUSB0/latency_timer") << "16\n";
    std::ofstream(dir / "sys/bus/usb/devices/1-1.3/1-1.3:1.0/ttyUSB1/latency_timer") << "1\n";
    // The disable file under port2 makes hub 1-1 one that can switch its ports; usb1 has no such
    // file and is not listed.
    fs::create_directories(dir / "sys/bus/usb/devices/1-1/1-1:1.0/1-1-port2");
    std::ofstream(dir / "sys/bus/usb/devices/1-1/1-1:1.0/1-1-port2/disable") << "0\n";
    // Owner-only access with owner root leaves user 1000 shut out of ttyUSB0: this is the Blocking
    // access row.
    Mode("ttyUSB0", fs::perms::owner_read | fs::perms::owner_write, 20);
    for (const char* tty : {"ttyUSB1", "ttyACM0"})
        Mode(tty, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write, 20);

    using L = TFindingLevel;
    using Row = std::tuple<std::string, TFindingLevel, std::string>;
    // The rows are compared as a whole vector, so a missing or extra finding fails the test, and
    // so does any change in the order.
    EXPECT_EQ(Found(),
              (std::vector<Row>{
                  {"modemmanager", L::Fine, "ModemManager не запущен"},
                  {"brltty", L::Fine, "brltty не запущен"},
                  {"access", L::Blocking, "Порт " + tree.Dev("ttyUSB0") + " (usb:1-1.2) не открыть этому пользователю"},
                  {"latency", L::Warning, "Адаптер " + tree.Dev("ttyUSB0") + " (usb:1-1.2) держит ответ 16 мс"},
                  {"serial", L::Note, "Адаптеры без серийного номера: usb:1-1.4"},
                  {"serial", L::Note, "Адаптеры с одним серийным номером A10KZ1XB: usb:1-1.2, usb:1-1.3"},
                  {"hub-power", L::Fine, "Хабы, что могут выключить и включить порт: usb:1-1"},
              }));
    // The Blocking access finding alone is what makes the shift blocked here.
    EXPECT_TRUE(BlocksShift(CheckMachine(roots)));
    // Once the user is in the port's group too, nothing blocks.
    Mode("ttyUSB0", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write,
         20);
    EXPECT_FALSE(BlocksShift(CheckMachine(roots)));
}

TEST_F(FakeBench, EachSocketOfTheStationFileIsPresentOrNot)
{
    tree.Hub("1-1", 480);
    tree.Adapter("1-1.2", {{"1.0", "ttyUSB0"}}, "A1");
    TStationFile file;
    // A1's place has an adapter, at 1-1.2. Nothing sits at 1-1.3, so A2 gets a Note and not a
    // Blocking finding: the station waits for the adapter.
    file.Slots = {{"A1", "usb:1-1.2", TSlotBinding::Socket, 2, "usb:1-1.2"},
                  {"A2", "usb:1-1.3", TSlotBinding::Socket, 3, "usb:1-1.3"}};
    // The findings come back in the order of file.Slots, one for each slot.
    std::vector<TFinding> found = CheckSockets(roots, file);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].Level, TFindingLevel::Fine);
    EXPECT_EQ(found[0].What, "Гнездо «A1» (usb:1-1.2): адаптер есть, " + tree.Dev("ttyUSB0"));
    EXPECT_EQ(found[1].Level, TFindingLevel::Note);
    // FindingLine gives more than What: the absent socket's line goes on to advise checking the
    // socket's name.
    EXPECT_EQ(FindingLine(found[1]), "Гнездо «A2» (usb:1-1.3): адаптера сейчас нет: станция будет ждать его. Если "
                                     "адаптер в гнезде, проверьте имя гнезда.");
}

// What CI runs on the build machine: whatever it finds, every line is a JSON object, each finding
// says what, why and what to do, and the exit status is the documented one.
TEST(DoctorOnThisMachine, PrintsJsonAndExitsZeroOrOne)
{
    RunResult run = RunProcess({FLASHER_CLI, "doctor", "--json"}, {}, std::chrono::seconds(60));
    ASSERT_FALSE(run.TimedOut);
    // Only 0 and 1 may come out, whatever the real machine looks like; on failure the message
    // shows the status and stderr.
    EXPECT_TRUE(run.Status == 0 || run.Status == 1) << run.Status << "\n" << run.Err;
    std::optional<std::vector<JsonObject>> lines = ParseJsonLines(run.Out);
    ASSERT_TRUE(lines) << run.Out;
    ASSERT_FALSE(lines->empty());
    bool blocking = false;
    for (const JsonObject& line : *lines) {
        if (line.at("event") != "finding") continue;
        for (const char* key : {"check", "level", "what", "why", "todo"}) EXPECT_TRUE(line.count(key)) << key;
        blocking |= line.at("level") == "blocking";
    }
    // The last line must be the summary, and its blocking field is the string "true" or "false",
    // matching whether any finding was blocking.
    EXPECT_EQ(lines->back().at("event"), "summary");
    EXPECT_EQ(lines->back().at("blocking"), blocking ? "true" : "false");
    // The exit status is 1 exactly when some finding is blocking, and 0 otherwise.
    EXPECT_EQ(run.Status, blocking ? 1 : 0);
}

TEST(DoctorOnThisMachine, AStationFileItCannotReadBlocksTheShift)
{
    fs::path dir = FreshTestFolder("doctor-file-");
    // The parser rejects the slot entry on the file's second line, so the expected message names
    // the file with ":2:".
    std::ofstream(dir / "line.station") << "[Slots]\nA1=usb:1-1.x\n";
    RunResult run = RunProcess({FLASHER_CLI, "doctor", (dir / "line.station").string()}, {}, std::chrono::seconds(60));
    EXPECT_EQ(run.Status, 1) << run.Out << run.Err;
    // Run.Out is already captured, so the folder can go before the output is checked; only its
    // path is used after this.
    fs::remove_all(dir);
    EXPECT_NE(run.Out.find("мешает   Файл станции не принят: " + (dir / "line.station").string() + ":2:"),
              std::string::npos)
        << run.Out;
}
