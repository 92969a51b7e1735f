// What flasher-cli station prints of a slot's count and flag: on a terminal's live line while the
// slot is flagged, in a pipe once when the flag is raised and once when it is cleared, and in the
// text summary.
#include "cli/StationOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {
class StationOutputTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_NE(out_, nullptr); }
    void TearDown() override { std::fclose(out_); }

    // Everything printed since the last call.
    std::string Printed()
    {
        std::fflush(out_);
        long end = std::ftell(out_);
        std::string text(static_cast<size_t>(end - read_), '\0');
        std::fseek(out_, read_, SEEK_SET);
        EXPECT_EQ(std::fread(text.data(), 1, text.size(), out_), text.size());
        read_ = end;
        return text;
    }
    // A1's board ended with `outcome`, its tally moved on as the core does it.
    void Board(TStationOutput& output, TOutcome outcome)
    {
        view_.Tally = TallyBoard(view_.Tally, outcome, 2);
        view_.State = outcome == TOutcome::Done ? TSlotState::Passed : TSlotState::Failed;
        view_.HasResult = true;
        view_.Last.Label = "A1";
        view_.Last.Outcome = outcome;
        output.BoardFinished(0, view_, {});
    }
    std::vector<TSlotView> Slots() const
    {
        std::vector<TSlotView> slots(1);
        slots[0].Label = "A1";
        return slots;
    }

    std::FILE* out_ = std::tmpfile();
    long read_ = 0;
    TSlotView view_ = Slots()[0];
};
}   // namespace

TEST_F(StationOutputTest, LiveLineShowsTheCountsAndTheFlagWhileItStands)
{
    TStationOutput output(TOutputMode::Live, "Станция", Slots(), out_);
    Board(output, TOutcome::BoardBad);
    std::string once = Printed();
    EXPECT_NE(once.find("годных 0, брак 1"), std::string::npos) << once;
    EXPECT_EQ(once.find(SlotFlagText), std::string::npos) << once;
    Board(output, TOutcome::LinkLost);
    std::string twice = Printed();
    EXPECT_NE(twice.find("годных 0, брак 2"), std::string::npos) << twice;
    EXPECT_NE(twice.find(std::string("брак 2 раза подряд: ") + SlotFlagText), std::string::npos) << twice;
    Board(output, TOutcome::Done);
    std::string passed = Printed();
    EXPECT_NE(passed.find("годных 1, брак 2"), std::string::npos) << passed;
    EXPECT_EQ(passed.find(SlotFlagText), std::string::npos) << passed;
}

TEST_F(StationOutputTest, PipeSaysTheFlagRaisedAndClearedOnceEachAndTheSummaryCountsTheSlot)
{
    TStationOutput output(TOutputMode::Lines, "Станция", Slots(), out_);
    for (TOutcome outcome : {TOutcome::BoardBad, TOutcome::BoardBad, TOutcome::BoardBad, TOutcome::Done}) {
        Board(output, outcome);
    }
    std::string text = Printed();
    size_t raised = text.find("A1: ВНИМАНИЕ: брак 2 раза подряд: " + std::string(SlotFlagText));
    ASSERT_NE(raised, std::string::npos) << text;
    EXPECT_EQ(text.find("ВНИМАНИЕ", text.find('\n', raised)), std::string::npos)
        << "said once while it stands: " << text;
    EXPECT_NE(text.find("A1: плата годна, отметка гнезда снята", raised), std::string::npos) << text;

    output.Summary({}, false, {}, {"Иванова", "7"});
    std::string summary = Printed();
    EXPECT_NE(summary.find("  A1: годных 1, брак 3\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Оператор: Иванова; партия: 7."), std::string::npos) << summary;
}
