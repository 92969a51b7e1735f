// The Linux watcher on folders that come and go, as udev's /dev/serial/by-path and /dev/serial do
// when the first adapter is plugged in and the last one pulled out.
#include "station/PortWatch.h"

#include "tests/common/StationFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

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
