// The Linux watcher on folders that come and go, as udev's /dev/serial/by-path and /dev/serial do
// when the first adapter is plugged in and the last one pulled out.
#include "station/PortWatch.h"

#include "tests/common/FakeUsbTree.h"
#include "tests/common/StationFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;

namespace {
// The highest inotify watch descriptor this process holds (/proc/self/fdinfo, in hex). A re-arm takes new
// ones, so it grows with every re-arm.
int HighestWatch()
{
    int highest = -1;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (fs::read_symlink(entry.path(), error).string() != "anon_inode:inotify") continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        for (std::string word; info >> word;)
            if (word.rfind("wd:", 0) == 0) highest = std::max(highest, std::stoi(word.substr(3), nullptr, 16));
    }
    return highest;
}

class PortWatchLinux : public testing::Test {
protected:
    void TearDown() override { fs::remove_all(Dir); }

    const fs::path Dir = FreshStationFolder("portwatch-");
    const fs::path Serial = Dir / "serial";
    const fs::path ByPath = Serial / "by-path";
    const fs::path Link = ByPath / "slot";
};
}   // namespace

TEST_F(PortWatchLinux, FolderThatCameIsNotReArmedOverAndOver)
{
    TPortWatch watch({Link.string()});
    std::string error;
    ASSERT_TRUE(watch.Start(error)) << error;
    fs::create_directory(Serial);   // the first adapter: udev makes the folder on the way to the slot's
    watch.Wait(0);
    const int armed = HighestWatch();
    for (int look = 0; look < 10; ++look) watch.Wait(0);
    EXPECT_EQ(HighestWatch(), armed) << "re-armed " << HighestWatch() - armed << " times with nothing new";
}

TEST_F(PortWatchLinux, SlotSeenThroughItsFoldersGoingAndComingBack)
{
    TPortWatch watch({Link.string()});
    std::string error;
    ASSERT_TRUE(watch.Start(error)) << error;
    for (uint64_t round = 1; round <= 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        fs::create_directories(ByPath);
        watch.Wait(0);
        fs::create_symlink("/dev/null", Link);   // udev's link to the adapter's character device
        watch.Wait(0);
        EXPECT_EQ(watch.Device(0), Link.string());
        // Pulled and plugged again between two looks: the removal is still counted.
        fs::remove(Link);
        fs::create_symlink("/dev/null", Link);
        watch.Wait(0);
        EXPECT_EQ(watch.Removals(0), 2 * round - 1);
        // The last adapter out: udev removes the link, then both folders.
        fs::remove(Link);
        fs::remove(ByPath);
        fs::remove(Serial);
        watch.Wait(0);
        EXPECT_EQ(watch.Removals(0), 2 * round);
        EXPECT_EQ(watch.Device(0), "");
    }
}

// Whatever is done to the folders on the way to a slot's (udev makes and removes them, a user
// makes folders of their own in them), each change re-arms the watch a bounded number of times,
// and a watch left alone afterwards is never re-armed: it does not spin.
struct FolderChange {
    const char* Name;
    std::function<void(const fs::path& serial)> Make;
    int MostReArms;   // for the change itself; 0 after it, whatever it was
};

class PortWatchFolderChange : public testing::TestWithParam<FolderChange> {
protected:
    void TearDown() override { fs::remove_all(Dir); }
    const fs::path Dir = FreshStationFolder("portwatch-");
};

TEST_P(PortWatchFolderChange, ReArmsBoundedAndThenStill)
{
    const fs::path serial = Dir / "serial";
    const fs::path link = serial / "by-path" / "slot";
    fs::create_directories(serial / "by-path");
    TPortWatch watch({link.string()});
    std::string error;
    ASSERT_TRUE(watch.Start(error)) << error;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int before = HighestWatch();
        GetParam().Make(serial);
        for (int look = 0; look < 3; ++look) watch.Wait(0);
        const int after = HighestWatch();
        EXPECT_LE(after - before, GetParam().MostReArms);
        for (int look = 0; look < 20; ++look) watch.Wait(0);
        EXPECT_EQ(HighestWatch(), after) << "re-armed " << HighestWatch() - after << " times with nothing new";
    }
    // The slot is still seen wherever the folders were left.
    fs::create_directories(link.parent_path());
    fs::create_symlink("/dev/null", link);
    watch.Wait(0);
    EXPECT_EQ(watch.Device(0), link.string());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Folders, PortWatchFolderChange,
    testing::Values(
        FolderChange{"FolderMadeAndRemovedInByPath", [](const fs::path& s) {
            fs::create_directory(s / "by-path" / "x");
            fs::remove(s / "by-path" / "x"); }, 2},
        FolderChange{"NestedFoldersMadeAndRemovedInByPath", [](const fs::path& s) {
            fs::create_directories(s / "by-path" / "a" / "b" / "c");
            fs::remove_all(s / "by-path" / "a"); }, 2},
        FolderChange{"FolderRenamedInByPath", [](const fs::path& s) {
            fs::create_directory(s / "by-path" / "a");
            fs::rename(s / "by-path" / "a", s / "by-path" / "b");
            fs::remove(s / "by-path" / "b"); }, 4},
        FolderChange{"ByIdMadeAndRemovedBeside", [](const fs::path& s) {
            fs::create_directory(s / "by-id");
            fs::remove(s / "by-id"); }, 2},
        FolderChange{"FilesMadeAndRemovedInByPath", [](const fs::path& s) {
            std::ofstream(s / "by-path" / "note");
            fs::remove(s / "by-path" / "note"); }, 0},
        FolderChange{"ByPathRemovedAndMadeAgain", [](const fs::path& s) {
            fs::remove(s / "by-path");
            fs::create_directory(s / "by-path"); }, 3},
        FolderChange{"SerialRemovedAndMadeAgain", [](const fs::path& s) {
            fs::remove_all(s);
            fs::create_directories(s / "by-path"); }, 4}),
    [](const testing::TestParamInfo<FolderChange>& info) { return std::string(info.param.Name); });
// clang-format on

// A slot bound by its USB place: no link at all, the kernel's /dev node under the socket's sysfs
// node; a pull and a plug between two looks still count, and another socket's tty is not the slot's.
TEST_F(PortWatchLinux, UsbPlaceSeenThroughTheKernelsOwnNodes)
{
    TFakeUsbTree tree(Dir);
    tree.Hub("usb1", 480);
    tree.Hub("1-1", 480);
    TPortWatch watch({"usb:1-1.2", "usb:1-1.3"}, tree.Roots());
    std::string error;
    ASSERT_TRUE(watch.Start(error)) << error;
    EXPECT_EQ(watch.Device(0), "");
    tree.Adapter("1-1.2", {{"1.0", "ttyUSB0"}}, "A1");
    tree.Adapter("1-1.3", {{"1.0", "ttyUSB1"}}, "A1");
    watch.Wait(0);
    EXPECT_EQ(watch.Device(0), tree.Dev("ttyUSB0"));
    EXPECT_EQ(watch.Device(1), tree.Dev("ttyUSB1"));
    tree.Unplug("ttyUSB0");
    tree.Replug("ttyUSB0");
    watch.Wait(0);
    EXPECT_EQ(watch.Removals(0), 1u);
    EXPECT_EQ(watch.Removals(1), 0u);
    tree.Unplug("ttyUSB1");
    watch.Wait(0);
    EXPECT_EQ(watch.Removals(1), 1u);
    EXPECT_EQ(watch.Device(1), "");
}
