// The hook's run contained: what it writes is captured, its stdin fed without blocking whatever the
// record's size, its life bounded by its limit and by the shift's cut-off, its whole process group
// ended with it, and a child it leaves behind holding its output does not hold the run.
#include "station/HookRun.h"
#include "station/RecordHook.h"

#include "tests/common/TestFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
using namespace std::chrono_literals;

class HookRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        dir = FreshTestFolder("hook-");
        std::ofstream(dir / "here") << "the test's folder\n";
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // Whether the process whose pid the hook wrote into `file` still runs (a zombie waiting for
    // its new parent to reap it has ended).
    bool Alive(const std::string& file) const
    {
        std::string pid = FileText(Path(file));
        if (pid.empty()) return false;
        std::string stat = FileText("/proc/" + std::to_string(std::stoi(pid)) + "/stat");
        size_t state = stat.rfind(')');
        return state != std::string::npos && state + 2 < stat.size() && stat[state + 2] != 'Z';
    }
    // Whether it has ended within a few seconds: a signal sent ends a process a moment later.
    bool Ends(const std::string& file) const
    {
        for (int i = 0; i < 500 && Alive(file); ++i) std::this_thread::sleep_for(10ms);
        return !Alive(file);
    }
    THookRun Run(const std::string& command, const std::string& input, double limit = 20)
    {
        return RunHook(command, dir.string(), input, limit, noCutOff);
    }

    fs::path dir;
    THookCutOff noCutOff{0};
};

struct HookCase {
    const char* Name;
    const char* Command;
    bool Took;
    int Status;
    const char* Output;   // what it wrote, stdout and stderr together
};

class HookOutcomeTest : public HookRunTest, public testing::WithParamInterface<HookCase> {};
}   // namespace

TEST_P(HookOutcomeTest, IsCapturedWithItsStatus)
{
    THookRun run = Run(GetParam().Command, "{\"slot\":\"A1\"}\n");
    EXPECT_TRUE(run.Started) << run.Error;
    EXPECT_EQ(run.Took(), GetParam().Took);
    EXPECT_EQ(run.Status, GetParam().Status);
    EXPECT_EQ(run.Output, GetParam().Output);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Hooks, HookOutcomeTest,
    testing::Values(HookCase{"TakesTheRecord", "cat", true, 0, "{\"slot\":\"A1\"}\n"},
                    HookCase{"Fails", "echo sent; echo refused >&2; exit 3", false, 3, "sent\nrefused\n"},
                    HookCase{"ReadsNothing", "true", true, 0, ""},
                    HookCase{"RunsInTheFolderGiven", "test -e here && echo found", true, 0, "found\n"}),
    [](const testing::TestParamInfo<HookCase>& info) { return info.param.Name; });
// clang-format on

TEST_F(HookRunTest, HookThatCannotStartSaysWhy)
{
    THookRun run = RunHook("true", Path("none"), "{}", 20, noCutOff);
    EXPECT_FALSE(run.Started);
    EXPECT_EQ(run.Error, "No such file or directory");
}

// A record far larger than a pipe holds, to a hook that never reads it: the delivery is bounded by
// the hook's limit, and the hook's whole group (a child it started too) is ended.
TEST_F(HookRunTest, HangingHookWithALargeRecordIsEndedAtItsLimit)
{
    std::string record(1 << 20, 'x');
    THookRun run = Run("sleep 60 & echo $! > child; echo $$ > hook; sleep 60", record, 0.3);
    EXPECT_TRUE(run.TimedOut);
    EXPECT_FALSE(run.Took());
    EXPECT_TRUE(Ends("hook"));
    EXPECT_TRUE(Ends("child")) << "the hook's child outlived it";
}

TEST_F(HookRunTest, LargeRecordIsDeliveredWhole)
{
    THookRun run = Run("wc -c", std::string(1 << 20, 'x'));
    EXPECT_TRUE(run.Took());
    EXPECT_EQ(run.Output, "1048576\n");
}

// A hook that floods its output: the run keeps the last of it only.
TEST_F(HookRunTest, FloodKeepsTheLastOfTheOutput)
{
    THookRun run = Run("yes line | head -n 200000; echo last", "{}");
    EXPECT_TRUE(run.Took());
    EXPECT_EQ(run.Output.size(), HookOutputKept);
    EXPECT_EQ(run.Output.substr(run.Output.size() - 10), "line\nlast\n");
    EXPECT_EQ(LastLines(run.Output, 2), "  line\n  last\n");
}

// A child left behind with the hook's output open: the run ends with the hook, not with the child.
TEST_F(HookRunTest, ChildHoldingTheOutputDoesNotHoldTheRun)
{
    auto start = std::chrono::steady_clock::now();
    THookRun run = Run("sleep 60 & echo $! > child; echo done", "{}", 50);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "waited for the child";
    EXPECT_TRUE(run.Took());
    EXPECT_EQ(run.Output, "done\n");
    EXPECT_TRUE(Alive("child")) << "a child the hook left running is its own business";
    kill(std::stoi(FileText(Path("child"))), SIGKILL);
}

TEST_F(HookRunTest, CutOffEndsARunBeforeItsLimit)
{
    THookCutOff cutOff{0};
    std::thread shiftEnds([&cutOff] {
        std::this_thread::sleep_for(100ms);
        cutOff = HookClockMs() + 100;
    });
    THookRun run = RunHook("echo $$ > hook; sleep 60", dir.string(), "{}", 50, cutOff);
    shiftEnds.join();
    EXPECT_TRUE(run.CutShort);
    EXPECT_FALSE(run.TimedOut);
    EXPECT_TRUE(Ends("hook"));
}

// One process per record: a hook hanging for one board does not hold up the next board's, and at
// the shift's end the hanging one is cut short; every run is heard with whether it took its record.
TEST_F(HookRunTest, HangingRunDoesNotHoldUpTheOthers)
{
    std::mutex lock;
    std::vector<std::pair<std::string, bool>> ended;
    TRecordHook hook("read line; case $line in *A1*) sleep 60;; esac", dir.string(), 50,
                     [&](const THookItem& item, const THookRun& run) {
        std::lock_guard guard(lock);
        ended.emplace_back(item.Label, run.Took());
    });
    hook.Post({"A1", "t1", "{\"slot\":\"A1\"}\n"});
    hook.Post({"A2", "t2", "{\"slot\":\"A2\"}\n"});
    for (int i = 0; i < 2000; ++i) {
        {
            std::lock_guard guard(lock);
            if (!ended.empty()) break;
        }
        std::this_thread::sleep_for(10ms);
    }
    {
        std::lock_guard guard(lock);
        ASSERT_EQ(ended, (std::vector<std::pair<std::string, bool>>{{"A2", true}})) << "A2's run waited for A1's";
    }
    hook.Finish(0.1);
    EXPECT_EQ(ended, (std::vector<std::pair<std::string, bool>>{{"A2", true}, {"A1", false}}));
}
