// The run log's path looked at before every line: a log removed or replaced meanwhile is opened anew
// by its path, and what is no file is refused before a line is written.
#include "util/RunLog.h"

#include "tests/common/TestFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
class RunLogPathTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir = FreshTestFolder("runlog-path-");
        path = (dir / "run.log").string();
        ASSERT_EQ(ReasonOf(log.Open(path)), "");
        ASSERT_TRUE(log.Append("{\"board\":1}\n").Written);
    }
    void TearDown() override { fs::remove_all(dir); }
    fs::path dir;
    std::string path;
    TRunLog log;
};
}   // namespace

TEST_F(RunLogPathTest, RemovedLogIsOpenedAnew)
{
    fs::remove(path);
    TLogAppend append = log.Append("{\"board\":2}\n");
    EXPECT_TRUE(append.Written);
    EXPECT_TRUE(append.Reopened);
    EXPECT_EQ(FileText(path), "{\"board\":2}\n");
    EXPECT_FALSE(log.Append("{\"board\":3}\n").Reopened) << "once is enough";
    EXPECT_EQ(FileText(path), "{\"board\":2}\n{\"board\":3}\n");
}

// A rotation: the old log moved aside and a new file put in its place.
TEST_F(RunLogPathTest, ReplacedLogIsOpenedAnew)
{
    fs::rename(path, path + ".1");
    std::ofstream(path) << "{\"new\":0}\n";
    TLogAppend append = log.Append("{\"board\":2}\n");
    EXPECT_TRUE(append.Written);
    EXPECT_TRUE(append.Reopened);
    EXPECT_EQ(FileText(path + ".1"), "{\"board\":1}\n");
    EXPECT_EQ(FileText(path), "{\"new\":0}\n{\"board\":2}\n");
}

// A path that becomes a folder: the line stays out with the reason, and goes in once it is a file again.
TEST_F(RunLogPathTest, LogReplacedByAFolderKeepsTheLineOut)
{
    fs::remove(path);
    fs::create_directory(path);
    TLogAppend append = log.Append("{\"board\":2}\n");
    EXPECT_FALSE(append.Written);
    EXPECT_EQ(append.Reason, "это папка, а не файл");
    fs::remove(path);
    EXPECT_TRUE(log.Append("{\"board\":2}\n").Written);
    EXPECT_EQ(FileText(path), "{\"board\":2}\n");
}

TEST_F(RunLogPathTest, FifoAndSocketAreRefusedAtOnce)
{
    std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TRunLog other;
    TMaybeProblem refused = other.Open(fifo);   // a FIFO without a reader would hold the open
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Kind(), TProblemKind::NotRegular);
    EXPECT_EQ(refused->Reason(), "это именованный канал (FIFO), а не файл");

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string socketPath = (dir / "socket").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(ReasonOf(other.Open(socketPath)), "это сокет, а не файл");
    close(fd);
}

TEST_F(RunLogPathTest, NullDeviceTakesLines)
{
    TRunLog null;
    ASSERT_EQ(ReasonOf(null.Open("/dev/null")), "");
    EXPECT_TRUE(null.Append("{}\n").Written);
}

// The kernel's own short write: a line crossing the file-size limit is partly written, then the
// rest refused (EFBIG, with SIGXFSZ, which must not end the program). Cut back, said, and written
// whole once the limit is lifted.
TEST_F(RunLogPathTest, LinePastTheFileSizeLimitIsCutBack)
{
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit low = before;
    low.rlim_cur = 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &low), 0);
    TLogAppend append = log.Append("{\"board\":2,\"text\":\"ok\"}\n");
    setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_FALSE(append.Written);
    EXPECT_EQ(append.Reason, "File too large");
    EXPECT_EQ(FileText(path), "{\"board\":1}\n");
    EXPECT_TRUE(log.Append("{\"board\":2,\"text\":\"ok\"}\n").Written);
    EXPECT_EQ(FileText(path), "{\"board\":1}\n{\"board\":2,\"text\":\"ok\"}\n");
}
