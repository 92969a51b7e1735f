// The proportional grid: the arithmetic on its own, then the widget (shown on the offscreen
// platform, so that resizes reach it as they do on a screen).
#include "loaderui/TableGrid.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <string>
#include <vector>

namespace {
using Props = std::vector<long double>;

// Starts the sum at 0.0L so the whole accumulation runs in long double; an int 0 as the start
// would make std::accumulate truncate every partial sum to int.
long double Sum(std::span<const long double> p) { return std::accumulate(p.begin(), p.end(), 0.0L); }
}   // namespace

// ---- arithmetic ----

struct SpreadCase {
    // Becomes the test's name suffix through the name generator, so it has to stay a valid
    // test-name identifier.
    const char* Name;
    Props Proportions;
    // Pixel width shared out among the columns.
    int Available;
    // Expected width of each column in order; they add up to Available except where the last
    // column's one-pixel floor applies.
    std::vector<int> Widths;
};

class SpreadWidthsTest : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(SpreadWidthsTest, GivesEachColumnItsShareAndTheLastTheRest)
{
    const SpreadCase& c = GetParam();
    // Every column but the last gets its proportion times Available, rounded half to even, and the
    // last gets what is left: for 0.1, 0.7, 0.2 over 293, 29.3 gives 29 and 205.1 gives 205,
    // leaving 293 − 234 = 59; half of 41 is 20.5 and comes out 20, half of 43 is 21.5 and comes
    // out 22; with 0.6, 0.6, 0 over 50 the −10 left for the last column comes out as 1.
    EXPECT_EQ(SpreadWidths(c.Proportions, c.Available), c.Widths);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    BlockGrid, SpreadWidthsTest,
    ::testing::Values(
        SpreadCase{"BlockList", {0.1L, 0.7L, 0.2L}, 293, {29, 205, 59}},
        SpreadCase{"HalfRoundsDownToEven", {0.5L, 0.5L}, 41, {20, 21}},
        SpreadCase{"HalfRoundsUpToEven", {0.5L, 0.5L}, 43, {22, 21}},
        SpreadCase{"AllZeroLeavesEverythingToTheLast", {0, 0, 0}, 120, {0, 0, 120}},
        SpreadCase{"LastColumnKeepsOnePixel", {0.6L, 0.6L, 0.0L}, 50, {30, 30, 1}},
        SpreadCase{"OneColumnTakesAll", {1.0L}, 77, {77}}),
    [](const auto& info) { return std::string(info.param.Name); });
// clang-format on

TEST(GridArithmetic, AvailableWidthSetsGridLinesAsideAndNeverGoesBelowForty)
{
    EXPECT_EQ(AvailableWidth(296, 1, 3), 293);
    EXPECT_EQ(AvailableWidth(293, 0, 3), 293);
    // 42 − 3 = 39 falls under the floor, so MinAvailableWidth (forty, by the test's name) comes
    // back; zero and negative widths land on the same floor.
    EXPECT_EQ(AvailableWidth(42, 1, 3), MinAvailableWidth);
    EXPECT_EQ(AvailableWidth(0, 0, 3), MinAvailableWidth);
    EXPECT_EQ(AvailableWidth(-10, 0, 3), MinAvailableWidth);
}

TEST(GridArithmetic, ProportionsAtOrBelowTheThresholdKeepTheOldValue)
{
    Props p{0.1L, 0.7L, 0.2L, 0.3L};
    // The new values come first and the current ones second, updated in place: 0.0001 keeps the
    // old 0.1, 0.00011 replaces 0.7, and 0 and −1 keep 0.2 and 0.3. The threshold therefore lies
    // between 0.0001, inclusive, and 0.00011.
    MergeProportions(Props{0.0001L, 0.00011L, 0.0L, -1.0L}, p);
    EXPECT_EQ(p, (Props{0.1L, 0.00011L, 0.2L, 0.3L}));
}

TEST(GridArithmetic, NormalizingScalesToOneAndTreatsAZeroSumAsOne)
{
    Props p{1, 3};
    // {1, 3} sums to 4, so each value is divided by 4.
    NormalizeProportions(p);
    EXPECT_EQ(p, (Props{0.25L, 0.75L}));
    Props zero{0, 0, 0};
    // A zero sum is divided by as one, so all-zero proportions stay zero rather than turning into
    // NaN.
    NormalizeProportions(zero);
    EXPECT_EQ(zero, (Props{0, 0, 0}));
}

TEST(GridArithmetic, CaptureTakesEachWidthsShareAndKeepsTheOldProportionsForAZeroSum)
{
    Props p{0.5L, 0.5L, 0};
    // Each width over the total of 100 becomes its proportion, and true reports the capture.
    EXPECT_TRUE(CaptureProportions(std::vector<int>{10, 30, 60}, p));
    EXPECT_EQ(p, (Props{0.1L, 0.3L, 0.6L}));
    // Widths that sum to zero return false and leave the proportions untouched.
    EXPECT_FALSE(CaptureProportions(std::vector<int>{0, 0, 0}, p));
    EXPECT_EQ(p, (Props{0.1L, 0.3L, 0.6L}));
}

struct NeighbourCase {
    const char* Name;
    // Width is the column's current width, Next its right neighbour's, and Value the width asked
    // for.
    int Width, Next, Value;
    int NewWidth, NewNext;
};

class NeighbourRuleTest : public ::testing::TestWithParam<NeighbourCase> {};

TEST_P(NeighbourRuleTest, TheRightNeighbourAbsorbsTheChange)
{
    const NeighbourCase& c = GetParam();
    // The pair keeps its total: the neighbour takes what the column gives up or gives back, it
    // never drops below two pixels, and the column never drops below zero. Asking 200 of 50 + 30
    // gives 78 and 2; asking −5 gives 0 and 80.
    TNeighbourWidths w = NeighbourWidths(c.Width, c.Next, c.Value);
    EXPECT_EQ(w.Width, c.NewWidth);
    EXPECT_EQ(w.Next, c.NewNext);
    EXPECT_EQ(w.Width + w.Next, c.Width + c.Next);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    BlockGrid, NeighbourRuleTest,
    ::testing::Values(NeighbourCase{"Wider", 50, 30, 60, 60, 20}, NeighbourCase{"Narrower", 50, 30, 10, 10, 70},
                      NeighbourCase{"StopsAtATwoPixelNeighbour", 50, 30, 200, 78, 2},
                      NeighbourCase{"ExactlyTwoPixelsLeft", 50, 30, 78, 78, 2},
                      NeighbourCase{"NoWidthBelowZero", 50, 30, -5, 0, 80}),
    [](const auto& info) { return std::string(info.param.Name); });
// clang-format on

// ---- the widget ----

class GridTest : public ::testing::Test {
protected:
    // Three columns, as the block list has; a fresh grid has four.
    void SetUp() override { grid.SetColCount(3); }

    // Shows the grid with this client width (its first resize lays it out).
    void Show(int clientWidth)
    {
        // The frame lies on both sides, so adding it twice makes the client area exactly
        // clientWidth. Showing delivers the first resize, which lays the grid out. A failed ASSERT
        // here only leaves this helper, not the calling test.
        grid.resize(clientWidth + 2 * grid.frameWidth(), 200);
        grid.show();
        ASSERT_TRUE(grid.LaidOut());
        ASSERT_EQ(grid.ClientWidth(), clientWidth);
    }
    // Same frame arithmetic as Show, keeping the current height.
    void ResizeClient(int clientWidth) { grid.resize(clientWidth + 2 * grid.frameWidth(), grid.height()); }

    std::vector<int> Widths() const
    {
        std::vector<int> w;
        for (int i = 0; i < grid.ColCount(); ++i) w.push_back(grid.ColWidth(i));
        return w;
    }
    // The block list's proportions, used by most of the widget tests.
    void SetBlockProportions() { grid.SetColProportions(Props{0.1L, 0.7L, 0.2L}); }

    // gtest builds a new fixture for each test, so every test starts with a fresh grid.
    TTableGrid grid;
};

TEST_F(GridTest, StartsWithTheHeaderAndOneRow)
{
    TTableGrid fresh;
    // A fresh grid has one row under the header, four columns, no current row and no proportions,
    // so there is nothing to spread until proportions are set.
    EXPECT_EQ(fresh.RowCount(), 1);
    EXPECT_EQ(fresh.ColCount(), 4);
    EXPECT_EQ(fresh.Row(), -1);
    EXPECT_FALSE(fresh.LaidOut());
    EXPECT_EQ(Sum(fresh.Proportions()), 0);
    EXPECT_EQ(fresh.verticalHeader()->defaultSectionSize(), GridRowHeight);
    EXPECT_EQ(fresh.rowHeight(0), GridRowHeight);
    EXPECT_TRUE(fresh.horizontalHeader()->isVisibleTo(&fresh));
    EXPECT_FALSE(fresh.verticalHeader()->isVisibleTo(&fresh));
    EXPECT_EQ(fresh.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    EXPECT_TRUE(fresh.showGrid());
    EXPECT_EQ(fresh.editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(fresh.selectionBehavior(), QAbstractItemView::SelectItems);
    EXPECT_EQ(fresh.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(fresh.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    // Row selection changes only the selection behaviour.
    fresh.SetRowSelect(true);
    EXPECT_EQ(fresh.selectionBehavior(), QAbstractItemView::SelectRows);
    // Construction is over: a width set now is the user's, taken from the right neighbour.
    fresh.SetColWidth(0, 10);
    EXPECT_EQ(fresh.ColWidth(0), 10);
    // Column 0 drops from the default 64 to 10, and the 54 pixels it gives up go to column 1.
    EXPECT_EQ(fresh.ColWidth(1), 64 + 54);
}

TEST_F(GridTest, ProportionsSetBeforeTheFirstResizeTakeEffectThere)
{
    SetBlockProportions();
    // Before the grid is laid out, setting proportions only stores them; the columns keep the
    // default 64.
    EXPECT_EQ(Widths(), (std::vector<int>{64, 64, 64}));
    Show(293);
    // The first resize spreads 293 just as the arithmetic test did.
    EXPECT_EQ(Widths(), (std::vector<int>{29, 205, 59}));
}

TEST_F(GridTest, ProportionsSetOnceLaidOutApplyAtOnceAndSmallValuesKeepTheOldOnes)
{
    SetBlockProportions();
    Show(293);
    // Merged with the stored 0.1, 0.7, 0.2: 0.0001 and 0.0 are at or below the threshold and keep
    // 0.1 and 0.2, and only 0.5 replaces 0.7.
    grid.SetColProportions(Props{0.0001L, 0.5L, 0.0L});
    // 0.1 : 0.5 : 0.2 normalised is 0.125, 0.625, 0.25.
    EXPECT_EQ(Widths(), (std::vector<int>{37, 183, 73}));
    // The widths come out as 0.125 × 293 = 36.6 → 37, then 0.625 × 293 = 183.1 → 183, and last 293
    // − 220 = 73. The stored proportions are the normalised ones.
    EXPECT_DOUBLE_EQ(static_cast<double>(Sum(grid.Proportions())), 1.0);
}

TEST_F(GridTest, NoProportionsAtAllGiveEverythingToTheLastColumn)
{
    grid.SetColProportions(Props{0, 0, 0});
    Show(150);
    // With no proportion anywhere, all 150 pixels go to the last column.
    EXPECT_EQ(Widths(), (std::vector<int>{0, 0, 150}));
}

TEST_F(GridTest, ANarrowGridSpreadsFortyPixels)
{
    SetBlockProportions();
    Show(293);
    // A client width of 20 lies under the floor, so 40 pixels are spread as 4, 28, 8. That is
    // wider than the client, and the horizontal scroll bar stays off.
    ResizeClient(20);
    EXPECT_EQ(Widths(), (std::vector<int>{4, 28, 8}));
}

TEST_F(GridTest, SettingAWidthTakesItFromTheRightNeighbourAndRemembersTheRatio)
{
    SetBlockProportions();
    Show(293);
    // Going from 29 to 49 takes 20 from column 1 (205 → 185), and the new width is kept as the
    // proportion 49/293.
    grid.SetColWidth(0, 49);
    EXPECT_EQ(Widths(), (std::vector<int>{49, 185, 59}));
    EXPECT_DOUBLE_EQ(static_cast<double>(grid.Proportions()[0]), 49.0 / 293);
    // Column 1's neighbour is column 2: their 185 + 59 = 244 is shared as 242 and the two-pixel
    // minimum.
    grid.SetColWidth(1, 1000);
    EXPECT_EQ(Widths(), (std::vector<int>{49, 242, 2}));
}

TEST_F(GridTest, TheLastColumnCannotBeSet)
{
    SetBlockProportions();
    Show(293);
    // The last column has no right neighbour, so setting its width changes nothing.
    grid.SetColWidth(2, 100);
    EXPECT_EQ(Widths(), (std::vector<int>{29, 205, 59}));
}

TEST_F(GridTest, AUsersDragFollowsTheNeighbourRule)
{
    SetBlockProportions();
    Show(293);
    // What the header does while the user drags the border of a column.
    grid.horizontalHeader()->resizeSection(0, 400);
    EXPECT_EQ(Widths(), (std::vector<int>{232, 2, 59}));
    // A drag on the last column is ignored as well.
    grid.horizontalHeader()->resizeSection(2, 100);
    EXPECT_EQ(Widths(), (std::vector<int>{232, 2, 59}));
    // The dragged width is also captured as a proportion of the client width.
    EXPECT_DOUBLE_EQ(static_cast<double>(grid.Proportions()[0]), 232.0 / 293);
}

TEST_F(GridTest, AResizeAfterTheUserNarrowedAColumnKeepsTheNewRatio)
{
    SetBlockProportions();
    Show(293);
    // Going from 29 to 15 hands 14 to column 1 (219), and the captured proportions become 15/293,
    // 219/293 and 59/293.
    grid.horizontalHeader()->resizeSection(0, 15);
    EXPECT_EQ(Widths(), (std::vector<int>{15, 219, 59}));
    ResizeClient(586);
    // Doubling the client to 586 doubles every width exactly, and going back restores the dragged
    // widths. So a resize spreads the captured proportions, not the first 0.1, 0.7, 0.2.
    EXPECT_EQ(Widths(), (std::vector<int>{30, 438, 118}));
    ResizeClient(293);
    EXPECT_EQ(Widths(), (std::vector<int>{15, 219, 59}));
}

TEST_F(GridTest, ColumnsStillFillTheGridWhenTheScrollBarComes)
{
    SetBlockProportions();
    Show(293);
    // Enough rows to need the vertical scroll bar; processEvents lets the bar appear and the grid
    // spread its columns again over the narrower client.
    grid.SetRowCount(39);
    QCoreApplication::processEvents();
    ASSERT_TRUE(grid.verticalScrollBar()->isVisible());
    std::vector<int> w = Widths();
    // The columns fill the narrowed client width, not the 293 they had.
    EXPECT_EQ(std::accumulate(w.begin(), w.end(), 0), grid.ClientWidth());
    EXPECT_LT(grid.ClientWidth(), 293);
}

// ---- rows ----

class GridRowsTest : public GridTest {
protected:
    // n rows under the header with "a1", "b1", ... "an", "bn" in columns 0 and 1, and 1 .. n as column 0's objects.
    void Fill(int rows)
    {
        grid.SetRowCount(rows);
        grid.SetHeaderTexts({"No", "Name", "Size"});
        for (int row = 0; row < rows; ++row) {
            // Only columns 0 and 1 get text; column 2 stays empty.
            grid.SetRowTexts(row, {QString("a%1").arg(row + 1), QString("b%1").arg(row + 1)});
            // The object sits on column 0, so Objects0 reads back 1..n.
            grid.SetObject(0, row, row + 1);
        }
    }
    std::vector<std::string> Column0() const
    {
        std::vector<std::string> texts;
        for (int row = 0; row < grid.RowCount(); ++row) texts.push_back(grid.Cell(0, row).toStdString());
        return texts;
    }
    std::vector<int> Objects0() const
    {
        std::vector<int> objects;
        // An invalid object reads as 0, so a row without an object shows 0 in the expectations.
        for (int row = 0; row < grid.RowCount(); ++row)
            objects.push_back(grid.Object(0, row).isValid() ? grid.Object(0, row).toInt() : 0);
        return objects;
    }
};

struct DeleteCase {
    const char* Name;
    // Rows filled before the delete.
    int Rows;
    // Row passed to DeleteRow, which may lie out of range.
    int Row;
    std::vector<std::string> Column0;
    std::vector<int> Objects;
};

class DeleteRowTest : public GridRowsTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteRowTest, RemovesOneRowAndLeavesTheHeader)
{
    const DeleteCase& c = GetParam();
    Fill(c.Rows);
    // A negative or past-the-end row changes nothing; deleting the only row leaves one row,
    // emptied of text and object.
    grid.DeleteRow(c.Row);
    EXPECT_EQ(Column0(), c.Column0);
    EXPECT_EQ(Objects0(), c.Objects);
    // Deleting a row never shifts the header.
    EXPECT_EQ(grid.HeaderText(0).toStdString(), "No");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    BlockGrid, DeleteRowTest,
    ::testing::Values(DeleteCase{"NegativeRow", 3, -1, {"a1", "a2", "a3"}, {1, 2, 3}},
                      DeleteCase{"RowPastTheEnd", 3, 3, {"a1", "a2", "a3"}, {1, 2, 3}},
                      DeleteCase{"OnlyRowIsEmptied", 1, 0, {""}, {0}},
                      DeleteCase{"MiddleRowMovesTheRestUp", 3, 1, {"a1", "a3"}, {1, 3}},
                      DeleteCase{"FirstRow", 3, 0, {"a2", "a3"}, {2, 3}},
                      DeleteCase{"LastRow", 3, 2, {"a1", "a2"}, {1, 2}}),
    [](const auto& info) { return std::string(info.param.Name); });
// clang-format on

TEST_F(GridRowsTest, ClearKeepsTheHeaderTextsAndDropsEveryObject)
{
    Fill(3);
    // Clear goes back to one empty row without objects but keeps the header texts.
    grid.Clear();
    EXPECT_EQ(grid.RowCount(), 1);
    EXPECT_EQ(grid.HeaderText(1).toStdString(), "Name");
    EXPECT_EQ(grid.Cell(0, 0).toStdString(), "");
    EXPECT_EQ(grid.Cell(1, 0).toStdString(), "");
    EXPECT_FALSE(grid.Object(0, 0).isValid());
}

TEST_F(GridRowsTest, MoveRowCopiesTextsAndObjectsAndKeepsTheSource)
{
    Fill(3);
    // Row 2 is copied into row 0, the texts of every column and the object alike, and row 2 keeps
    // its own copy.
    grid.MoveRow(2, 0);
    EXPECT_EQ(Column0(), (std::vector<std::string>{"a3", "a2", "a3"}));
    EXPECT_EQ(grid.Cell(1, 0).toStdString(), "b3");
    EXPECT_EQ(Objects0(), (std::vector<int>{3, 2, 3}));
    grid.MoveRow(0, 7);   // no such row: nothing happens
    // A negative source is ignored in the same way.
    grid.MoveRow(-1, 1);
    EXPECT_EQ(Column0(), (std::vector<std::string>{"a3", "a2", "a3"}));
    EXPECT_EQ(grid.HeaderText(0).toStdString(), "No");
}
