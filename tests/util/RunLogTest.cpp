// The run log: every line whole or absent, whatever the disk does, and a log that is no file refused.
#include "util/RunLog.h"

#include "tests/common/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
class RunLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir = FreshTestFolder("runlog-");
        path = (dir / "run.log").string();
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string path;
};

// A disk that takes `taken` bytes of the next write, then nothing, until `Free`.
struct TFullDisk {
    size_t Taken = 0;
    bool Full = true;
    size_t operator()(size_t wanted, std::string& reason)
    {
        if (!Full) return wanted;
        reason = "No space left on device";
        return std::min(wanted, std::exchange(Taken, 0));
    }
};

struct FullDiskCase {
    const char* Name;
    size_t Taken;   // bytes of the line the disk takes before it is full
};

class FullDiskTest : public RunLogTest, public testing::WithParamInterface<FullDiskCase> {};
}   // namespace

TEST_F(RunLogTest, LinesAreAppendedAfterWhatTheFileHeld)
{
    std::ofstream(path, std::ios::binary) << "{\"old\":1}\n";
    TRunLog log;
    ASSERT_EQ(ReasonOf(log.Open(path)), "");
    TLogAppend first = log.Append("{\"a\":1}\n");
    EXPECT_TRUE(first.Written);
    EXPECT_FALSE(first.Reopened);
    EXPECT_TRUE(log.Append("{\"b\":2}\n").Written);
    EXPECT_EQ(FileText(path), "{\"old\":1}\n{\"a\":1}\n{\"b\":2}\n");
}

// Whatever part of a line a full disk took, it is cut off again: the file holds whole lines only,
// the reason is the system's, and once there is room the next line goes in whole, on a line of its own.
TEST_P(FullDiskTest, LineIsWholeOrAbsent)
{
    TRunLog log;
    ASSERT_EQ(ReasonOf(log.Open(path)), "");
    ASSERT_TRUE(log.Append("{\"board\":1}\n").Written);
    TFullDisk disk{GetParam().Taken};
    log.SetWriteLimit([&disk](size_t wanted, std::string& reason) { return disk(wanted, reason); });
    TLogAppend refused = log.Append("{\"board\":2,\"text\":\"Программирование завершено!\"}\n");
    EXPECT_FALSE(refused.Written);
    EXPECT_EQ(refused.Reason, "No space left on device");
    EXPECT_EQ(FileText(path), "{\"board\":1}\n") << "a torn line stayed";
    disk.Full = false;
    EXPECT_TRUE(log.Append("{\"board\":2}\n").Written);
    EXPECT_EQ(FileText(path), "{\"board\":1}\n{\"board\":2}\n");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Disk, FullDiskTest,
                         testing::Values(FullDiskCase{"NothingTaken", 0},
                                         FullDiskCase{"PartTaken", 10},
                                         FullDiskCase{"AllButTheLineEnd", 65}),
                         [](const testing::TestParamInfo<FullDiskCase>& info) { return info.param.Name; });
// clang-format on

TEST_F(RunLogTest, FolderIsRefused)
{
    TRunLog log;
    TMaybeProblem refused = log.Open(dir.string());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Kind(), TProblemKind::NotRegular);
    EXPECT_EQ(refused->Reason(), "это папка, а не файл");
    EXPECT_FALSE(log.Ok());
}

TEST_F(RunLogTest, MissingFolderIsSaid)
{
    TRunLog log;
    TMaybeProblem refused = log.Open((dir / "none" / "run.log").string());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Kind(), TProblemKind::Missing);
}
