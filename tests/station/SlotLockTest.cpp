// One station per socket: the lock of a slot's port, held and let go, and what a second station
// hears. flock locks an open file, not a process, so two locks in this process meet as two
// stations would.
#include "station/SlotLock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace {
std::string TestKey()
{
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    return std::string("/test/") + test->name() + "/" + std::to_string(getpid());
}
}   // namespace

TEST(SlotLock, SecondTakerHearsTheHolderUntilItLetsGo)
{
    const std::string key = TestKey();
    auto first = std::make_unique<TSlotLock>();
    ASSERT_EQ(ReasonOf(first->Take(key, "/srv/bench/участок-1.ini")), "");
    TSlotLock second;
    TMaybeProblem taken = second.Take(key, "/srv/bench/участок-2.ini");
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->Kind(), TProblemKind::Busy);
    EXPECT_EQ(taken->Reason(), "его уже обслуживает другая станция: файл станции /srv/bench/участок-1.ini, процесс " +
                                   std::to_string(getpid()));
    EXPECT_EQ(ReasonOf(TSlotLock().Take(key + "/other", "/srv/bench/участок-2.ini")), "") << "another socket is free";

    first.reset();
    EXPECT_EQ(ReasonOf(second.Take(key, "/srv/bench/участок-2.ini")), "");
}

TEST(SlotLock, LockFileGoesWithItsHolder)
{
    const std::string key = TestKey();
    const std::filesystem::path file = std::filesystem::path("/run/lock") / SlotLockName(key);
    if (access("/run/lock", W_OK) != 0) GTEST_SKIP() << "no /run/lock here";
    {
        TSlotLock lock;
        ASSERT_EQ(ReasonOf(lock.Take(key, "/srv/bench.ini")), "");
        EXPECT_TRUE(std::filesystem::exists(file));
    }
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(SlotLock, HolderNotWrittenYetIsStillAnotherStation)
{
    EXPECT_EQ(SlotTakenReason(""), "его уже обслуживает другая станция");
    EXPECT_EQ(SlotTakenReason(SlotLockText(77, "/a b/st.ini")),
              "его уже обслуживает другая станция: файл станции /a b/st.ini, процесс 77");
    EXPECT_NE(SlotLockName("/dev/serial/by-path/a"), SlotLockName("/dev/serial/by-path/b"));
}
