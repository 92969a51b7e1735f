// The pace beside a gauge, on a clock the test moves.
#include "util/TransferPace.h"

#include <gtest/gtest.h>

namespace {
class TransferPaceTest : public testing::Test {
protected:
    double now = 100;
    TTransferPace pace{[this] { return now; }};
};
}   // namespace

TEST_F(TransferPaceTest, MeasuresFromTheFirstReportAndSaysTheTimeTakenAtTheEnd)
{
    EXPECT_EQ(pace.Text({0, 0, 9728}), "") << "nothing measured yet";
    now += 0.1;
    EXPECT_EQ(pace.Text({1, 100, 9728}), "") << "too short a time to say anything";
    now += 1.9;
    EXPECT_EQ(pace.Text({20, 2048, 9728}), "1,0 КБ/с, осталось 0:08");
    now += 8;
    EXPECT_EQ(pace.Text({100, 9728, 9728}), "973 Б/с, за 0:10");
}

TEST_F(TransferPaceTest, AStepWithoutBytesSaysNothingAndANewPhaseStartsAgain)
{
    pace.Text({0, 0, 9728});
    now += 5;
    EXPECT_EQ(pace.Text({50, 0, 0}), "");
    pace.Restart();
    EXPECT_EQ(pace.Text({3, 304, 9728}), "");
    now += 1;
    EXPECT_EQ(pace.Text({6, 608, 9728}), "608 Б/с, осталось 0:15");
}

// A stall long past no longer holds the rate down: it is the last few seconds'.
TEST_F(TransferPaceTest, AStallIsForgottenOnceTheBytesFlowAgain)
{
    pace.Text({0, 0, 20000});
    for (int second = 1; second <= 4; ++second) {
        now += 1;
        pace.Text({0, 1000 * second, 20000});
    }
    now += 6;   // six seconds for the last thousand bytes
    EXPECT_EQ(pace.Text({0, 5000, 20000}), "167 Б/с, осталось 1:30");
    for (int second = 1; second <= 4; ++second) {
        now += 1;
        pace.Text({0, 5000 + 1000 * second, 20000});
    }
    EXPECT_EQ(pace.Text({0, 9000, 20000}), "1,0 КБ/с, осталось 0:11");
}

// A job's phases keep one measure, and the time left is the whole job's.
TEST_F(TransferPaceTest, TheTimeLeftCoversThePhasesToCome)
{
    pace.Text({0, 0, 9728, 0, 19456, 1, 2});
    now += 4;
    EXPECT_EQ(pace.Text({50, 4864, 9728, 4864, 19456, 1, 2}), "1,2 КБ/с, осталось 0:12");
    now += 4;
    pace.Text({100, 9728, 9728, 9728, 19456, 1, 2});
    pace.Restart();   // the verification begins
    now += 1;
    EXPECT_EQ(pace.Text({12, 1216, 9728, 10944, 19456, 2, 2}), "1,2 КБ/с, осталось 0:07");
    EXPECT_EQ(PhaseText({12, 1216, 9728, 10944, 19456, 2, 2}), "этап 2 из 2");
    EXPECT_EQ(PhaseText({12, 1216, 9728}), "");
}

// While a reply is late the rate falls and the time left grows with the quiet.
TEST_F(TransferPaceTest, QuietWithoutNewBytesLetsTheRateFall)
{
    pace.Text({0, 0, 10000});
    now += 2;
    EXPECT_EQ(pace.Text({20, 2000, 10000}), "1,0 КБ/с, осталось 0:08");
    now += 2;
    EXPECT_EQ(pace.Quiet(), "500 Б/с, осталось 0:16");
}
