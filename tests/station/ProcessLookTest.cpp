// The programs that get in a station's way, found in a processes' folder laid out as /proc is.
#include "station/ProcessLook.h"

#include "tests/common/StationFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
// A fake /proc under a fresh station folder: each process is a numbered folder with its program's
// name in comm and its open files as links in fd.
class ProcessLook : public testing::Test {
protected:
    void TearDown() override { fs::remove_all(Dir); }
    // Descriptor links are numbered from 3, past the standard three, one per path in `open`; comm
    // ends in a newline as the kernel's does.
    void Process(const std::string& pid, const std::string& program, const std::vector<fs::path>& open = {})
    {
        fs::create_directories(Proc / pid / "fd");
        std::ofstream(Proc / pid / "comm") << program << "\n";
        for (size_t fd = 0; fd < open.size(); ++fd)
            fs::create_symlink(open[fd], Proc / pid / "fd" / std::to_string(fd + 3));
    }

    const fs::path Dir = FreshStationFolder("process-look-");
    // Declared after Dir, so it is built from Dir's value.
    const fs::path Proc = Dir / "proc";
};
}   // namespace

TEST_F(ProcessLook, ModemManagerAndBrlttyAreSaidOnceEach)
{
    Process("1", "systemd");
    Process("480", "ModemManager");
    Process("512", "brltty");
    Process("513", "brltty");
    // A folder with no comm: the count of two below shows it adds no note.
    fs::create_directories(Proc / "self");   // not a process of its own
    std::vector<std::string> notes = PortGrabberNotes(Proc.string());
    // Two brltty processes still give one note, and ModemManager's note comes first.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].find("ModemManager"), std::string::npos) << notes[0];
    EXPECT_NE(notes[0].find("ID_MM_DEVICE_IGNORE"), std::string::npos) << notes[0];
    EXPECT_NE(notes[1].find("sudo apt remove brltty"), std::string::npos) << notes[1];
}

TEST_F(ProcessLook, NothingIsSaidWithoutThem)
{
    Process("1", "systemd");
    // Only a whole name counts: ModemManagerX is not ModemManager.
    Process("77", "ModemManagerX");
    EXPECT_TRUE(PortGrabberNotes(Proc.string()).empty());
    EXPECT_TRUE(PortGrabberNotes((Dir / "none").string()).empty()) << "no processes' folder: nothing said";
}

// The port's holders by what their descriptors name: the device itself, or through a by-path link.
TEST_F(ProcessLook, PortHoldersAreNamedByProgramAndProcess)
{
    fs::create_directories(Dir / "dev" / "serial");
    std::ofstream(Dir / "dev" / "ttyUSB0");
    std::ofstream(Dir / "dev" / "ttyUSB1");
    fs::create_symlink(Dir / "dev" / "ttyUSB0", Dir / "dev" / "serial" / "port0");
    Process("42", "minicom", {Dir / "dev" / "ttyUSB0"});
    Process("43", "bash", {Dir / "dev" / "ttyUSB1"});
    // One descriptor naming ttyUSB0 is enough, whatever else the process holds.
    Process("44", "ModemManager", {Dir / "dev" / "ttyUSB1", Dir / "dev" / "ttyUSB0"});
    // Asked through the by-path link, which leads to ttyUSB0: minicom and ModemManager hold it,
    // while bash, holding only ttyUSB1, does not.
    std::vector<std::string> holders = PortHolders((Dir / "dev" / "serial" / "port0").string(), Proc.string());
    // Sorted so the check does not rest on the order the processes are read in.
    std::sort(holders.begin(), holders.end());
    EXPECT_EQ(holders, (std::vector<std::string>{"ModemManager, процесс 44", "minicom, процесс 42"}));
    EXPECT_TRUE(PortHolders((Dir / "dev" / "ttyUSB9").string(), Proc.string()).empty());
}
