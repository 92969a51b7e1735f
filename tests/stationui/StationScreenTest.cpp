// The station window on a laptop's screen (1366 x 768, the platform's own): sixteen slots and the
// whole window in sight, its title bar included. Its own program, since the screen is chosen before
// the application starts.
#include "tests/stationui/StationWindowFixture.h"

#include "widgets/Translation.h"

#include <QApplication>
#include <QScreen>

namespace {
std::vector<std::string> SixteenSlots()
{
    std::vector<std::string> labels;
    for (int i = 0; i < 16; ++i)
        labels.push_back(std::string(1, static_cast<char>('A' + i / 4)) + std::to_string(i % 4 + 1));
    return labels;
}

struct TPlaceCase {
    const char* Name;
    QRect Available;   // the screen less its panels
    QSize Wanted;
    QSize Minimum;
    QMargins Frame;
};

class PlaceOnScreenTest : public testing::TestWithParam<TPlaceCase> {};
}   // namespace

TEST_F(StationWindowTest, SixteenSlotsFitALaptopsScreenTitleBarIncluded)
{
    WriteStation(SixteenSlots());
    TStationWindow& w = Open(false);
    QApplication::processEvents();
    const QRect available = w.screen()->availableGeometry();
    ASSERT_EQ(w.screen()->geometry().size(), QSize(1366, 768)) << "not the laptop's screen";
    EXPECT_TRUE(available.contains(w.frameGeometry()))
        << w.frameGeometry().x() << "," << w.frameGeometry().y() << " " << w.frameGeometry().width() << "x"
        << w.frameGeometry().height();
}

// A title bar of 30 px under a panel at the top: the frame, not only the client, inside the free
// area, whatever the window wanted; a window that cannot fit keeps its title bar in sight.
TEST_P(PlaceOnScreenTest, TheWholeFrameIsInsideTheFreeArea)
{
    const TPlaceCase& c = GetParam();
    QRect client = PlaceOnScreen(c.Available, c.Wanted, c.Minimum, c.Frame);
    QRect outer = client.marginsAdded(c.Frame);
    EXPECT_GE(client.width(), c.Minimum.width());
    EXPECT_GE(client.height(), c.Minimum.height());
    EXPECT_GE(outer.top(), c.Available.top()) << "the title bar above the free area";
    if (c.Minimum.grownBy(c.Frame).height() <= c.Available.height()) {
        EXPECT_TRUE(c.Available.contains(outer))
            << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
    }
    if (c.Wanted.grownBy(c.Frame).height() <= c.Available.height()) {
        EXPECT_EQ(client.size(), c.Wanted) << "a window that fits keeps its size";
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Screens, PlaceOnScreenTest, testing::Values(
    TPlaceCase{"TallerThanTheLaptop", QRect(0, 32, 1366, 736), QSize(1180, 900), QSize(700, 480), QMargins(4, 30, 4, 4)},
    TPlaceCase{"FitsAsItIs", QRect(0, 32, 1366, 736), QSize(900, 600), QSize(700, 480), QMargins(4, 30, 4, 4)},
    TPlaceCase{"PanelAtTheBottom", QRect(0, 0, 1280, 760), QSize(1280, 800), QSize(700, 480), QMargins(1, 28, 1, 1)},
    TPlaceCase{"SecondScreenRight", QRect(1920, 0, 1366, 768), QSize(1400, 800), QSize(700, 480), QMargins(8, 32, 8, 8)},
    TPlaceCase{"EvenTheLeastDoesNotFit", QRect(0, 0, 800, 480), QSize(1180, 900), QSize(700, 520), QMargins(8, 32, 8, 8)}),
    [](const auto& info) { return std::string(info.param.Name); });
// clang-format on

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + FLASHER_LAPTOP_SCREEN);
    QApplication app(argc, argv);
    InstallQtTranslation(app);
    return RUN_ALL_TESTS();
}
