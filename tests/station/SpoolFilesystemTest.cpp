// The spool on a real filesystem that runs out of room or is read-only: a small tmpfs the test
// mounts (root only; skipped otherwise). The record is kept in memory, said with the system's
// reason, and written to the file, in order, once there is room or the filesystem is writable again.
#ifndef _WIN32
#include "station/RecordSpool.h"
#include "tests/common/TestFolder.h"
#include "tests/station/ReopenedSpool.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {
// Near a page each: the file's next record needs a block the full filesystem does not have.
std::string Record(int n)
{
    return "{\"id\":\"r" + std::to_string(n) + "\",\"slot\":\"A1\",\"text\":\"" + std::string(3000, 'x') + "\"}\n";
}


class SpoolFilesystemTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root (CI runs the tests as root)";
        dir = FreshTestFolder("spool-tmpfs-");
        if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k") != 0)
            GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
        mounted = true;
        path = SpoolPathFor((dir / "run.log").string());
    }
    void TearDown() override
    {
        if (mounted) umount2(dir.c_str(), MNT_DETACH);
        if (!dir.empty()) fs::remove_all(dir);
    }
    // The filesystem filled to its last byte.
    void Fill() const
    {
        std::ofstream filler(dir / "filler", std::ios::binary);
        std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {}
    }
    bool Remount(unsigned long flags) const
    {
        return mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | flags, "size=64k") == 0;
    }
    std::vector<std::string> Reopened() const { return ReopenedSpool(path); }
    fs::path dir;
    std::string path;
    bool mounted = false;
};
}   // namespace

TEST_F(SpoolFilesystemTest, ARecordOnAFullDiskIsKeptSaidAndWrittenOnceThereIsRoom)
{
    TRecordSpool spool;
    ASSERT_EQ(ReasonOf(spool.Open(path)), "");
    ASSERT_EQ(ReasonOf(spool.Add(Record(1))), "");
    Fill();
    EXPECT_EQ(ReasonOf(spool.Add(Record(2))), path + ": No space left on device");
    EXPECT_EQ(spool.InMemory(), std::vector<std::string>{Record(2)});
    EXPECT_EQ(spool.Kept(), 2u) << "kept all the same, and handed on";
    fs::remove(dir / "filler");
    ASSERT_EQ(ReasonOf(spool.Add(Record(3))), "");
    EXPECT_EQ(spool.TakeWrittenLater(), std::vector<std::string>{Record(2)});
    EXPECT_TRUE(spool.InMemory().empty());
    EXPECT_EQ(Reopened(), (std::vector<std::string>{Record(1), Record(2), Record(3)}));
}

TEST_F(SpoolFilesystemTest, ARecordOnAReadOnlyDiskIsKeptSaidAndWrittenOnceItIsWritable)
{
    {
        TRecordSpool before;
        ASSERT_EQ(ReasonOf(before.Open(path)), "");
        ASSERT_EQ(ReasonOf(before.Add(Record(1))), "");
    }
    ASSERT_TRUE(Remount(MS_RDONLY)) << std::strerror(errno);
    TRecordSpool spool;
    ASSERT_EQ(ReasonOf(spool.Open(path)), "") << "what waits is read all the same";
    EXPECT_EQ(ReasonOf(spool.Add(Record(2))), path + ": Read-only file system");
    EXPECT_EQ(spool.InMemory(), std::vector<std::string>{Record(2)});
    EXPECT_EQ(ReasonOf(spool.WriteInMemory()), path + ": Read-only file system");
    ASSERT_TRUE(Remount(0)) << std::strerror(errno);
    EXPECT_EQ(ReasonOf(spool.WriteInMemory()), "");
    EXPECT_EQ(spool.TakeWrittenLater(), std::vector<std::string>{Record(2)});
    EXPECT_EQ(Reopened(), (std::vector<std::string>{Record(1), Record(2)}));
}
#endif
