// The station window on the screens it meets: sixteen slots on a laptop (1366 x 768 or 1280 x 800,
// less a panel and a title bar) all in sight; on a smaller screen the tiles scroll, and the job,
// the counters and "Закрыть" stay in sight whatever the size.
#include "tests/stationui/StationWindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

namespace {
struct TScreen {
    const char* Name;
    QSize Window;           // what is left for the window's contents
    bool AllTilesInSight;   // else the tiles scroll
};

class StationWindowLayout : public StationWindowTest, public testing::WithParamInterface<TScreen> {
protected:
    // Whether `widget` is drawn whole inside the window.
    bool InSight(const QWidget* widget) const
    {
        QRect rect(widget->mapTo(window.get(), QPoint(0, 0)), widget->size());
        return widget->isVisible() && window->rect().contains(rect);
    }
    // Whether `tile` is drawn whole inside the scroll area's view.
    bool TileInView(const QWidget* tile) const
    {
        QWidget* view = window->TileScroll->viewport();
        QRect rect(tile->mapTo(view, QPoint(0, 0)), tile->size());
        return view->rect().contains(rect);
    }
};
}   // namespace

TEST_P(StationWindowLayout, SixteenSlotsWithCountersAndCloseInSight)
{
    std::vector<std::string> sixteen;
    for (int i = 1; i <= 16; ++i)
        sixteen.push_back(std::string(1, static_cast<char>('A' + (i - 1) / 4)) + std::to_string((i - 1) % 4 + 1));
    WriteStation(sixteen);
    TStationWindow& w = Open(false);
    const QSize size = GetParam().Window;
    EXPECT_LE(w.minimumSizeHint().width(), size.width());
    EXPECT_LE(w.minimumSizeHint().height(), size.height());
    w.resize(size);
    QApplication::processEvents();
    ASSERT_EQ(w.size(), size);
    EXPECT_TRUE(InSight(w.CloseButton));
    for (QLabel* counter : {w.PassedLabel, w.FailedLabel, w.YieldLabel, w.RateLabel, w.ShiftLabel})
        EXPECT_TRUE(InSight(counter)) << counter->objectName().toStdString();
    EXPECT_TRUE(InSight(w.FirmwareLabel));
    size_t inView = 0;
    for (TSlotTile* tile : w.Tiles) inView += TileInView(tile);
    if (GetParam().AllTilesInSight) {
        EXPECT_EQ(inView, 16u);
        EXPECT_FALSE(w.TileScroll->verticalScrollBar()->isVisible());
    } else {
        EXPECT_LT(inView, 16u);
        EXPECT_TRUE(w.TileScroll->verticalScrollBar()->isVisible()) << "the tiles out of sight are scrolled to";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Screens, StationWindowLayout,
    testing::Values(TScreen{"Laptop1366x768", QSize(1366, 700), true},
                    TScreen{"Laptop1280x800", QSize(1280, 730), true},
                    TScreen{"Netbook1024x600", QSize(1024, 530), false}),
    [](const testing::TestParamInfo<TScreen>& info) { return info.param.Name; });
// clang-format on
