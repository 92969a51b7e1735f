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
