// A socket's power switched off and on: which way is chosen over a fake sysfs tree, and what is
// written while the socket is off and after.
#include "serial/PortPower.h"
#include "tests/common/FakeUsbTree.h"
#include "tests/common/TestFolder.h"

#include <gtest/gtest.h>

namespace {
std::string Content(const std::string& file)
{
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A root hub, a hub on its port 1 whose ports the kernel can switch, one on port 2 that only has a
// usbfs node, one on port 3 with neither; an adapter on each.
class PortPower : public testing::Test {
protected:
    void SetUp() override
    {
        tree.Hub("usb1", 480);
        tree.Hub("1-1", 480);
        tree.Hub("1-2", 480);
        tree.Hub("1-3", 480);
        tree.Adapter("1-1.2", {{"1.0", "ttyUSB0"}}, "A");
        tree.Adapter("1-2.4", {{"1.0", "ttyUSB1"}}, "B");
        tree.Adapter("1-3.1", {{"1.0", "ttyUSB2"}}, "C");
        disable = tree.PortFile("1-1", "2", "disable", "0\n");
        tree.DeviceFile("1-2", "busnum", "1\n");
        tree.DeviceFile("1-2", "devnum", "5\n");
        hubNode = tree.DevFile("bus/usb/001/005");
        for (const char* node : {"1-1.2", "1-2.4", "1-3.1"}) authorized[node] = tree.DeviceFile(node, "authorized", "1\n");
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir = FreshTestFolder("port-power-");
    TFakeUsbTree tree{dir};
    std::string disable, hubNode;
    std::map<std::string, std::string> authorized;
};
}   // namespace

TEST_F(PortPower, TheWayIsChosenByWhatTheHubAllows)
{
    struct Case {
        std::string Node;
        TPortPowerMethod Method;
        std::string Target;
        int Port;
    };
    for (const Case& c : std::vector<Case>{
             {"1-1.2", TPortPowerMethod::HubPort, disable, 2},
             {"1-2.4", TPortPowerMethod::HubRequest, hubNode, 4},
             {"1-3.1", TPortPowerMethod::Authorized, authorized["1-3.1"], 1},
         }) {
        TPortPowerPlan plan = PortPowerPlan(tree.Roots(), c.Node);
        EXPECT_EQ(plan.Method, c.Method) << c.Node;
        EXPECT_TRUE(std::filesystem::equivalent(plan.Target, c.Target)) << c.Node << ": " << plan.Target;
        EXPECT_EQ(plan.Port, c.Port) << c.Node;
    }
    // The adapter gone from a hub that switches nothing: nothing to switch, and why.
    tree.Remove("1-3.1");
    TPortPowerPlan gone = PortPowerPlan(tree.Roots(), "1-3.1");
    EXPECT_EQ(gone.Method, TPortPowerMethod::None);
    EXPECT_NE(gone.Reason.find("1-3"), std::string::npos) << gone.Reason;
    EXPECT_EQ(PortPowerPlan(tree.Roots(), "").Method, TPortPowerMethod::None);
}

TEST_F(PortPower, OffWhilePausedThenOnAgain)
{
    struct Case {
        std::string Node;
        std::string File;
        std::string WhileOff, After;
    };
    for (const Case& c : std::vector<Case>{
             {"1-1.2", disable, "1", "0"},
             {"1-3.1", authorized["1-3.1"], "0", "1"},
         }) {
        std::string seen;
        TPortPowerResult result =
            CyclePortPower(PortPowerPlan(tree.Roots(), c.Node), [&] { seen = Content(c.File); });
        EXPECT_EQ(result.Problem, "") << c.Node;
        EXPECT_EQ(seen, c.WhileOff) << c.Node;
        EXPECT_EQ(Content(c.File), c.After) << c.Node;
    }
}

// A usbfs node that is no hub (here a plain file) refuses the hub's requests: the adapter's
// `authorized` is used instead; without it, the failure is said and nothing counts as switched.
TEST_F(PortPower, AHubThatCannotSwitchFallsBackToTheAdapter)
{
    TPortPowerPlan plan = PortPowerPlan(tree.Roots(), "1-2.4");
    int paused = 0;
    TPortPowerResult result = CyclePortPower(plan, [&] { ++paused; });
    EXPECT_EQ(result.Method, TPortPowerMethod::Authorized);
    EXPECT_EQ(result.Problem, "");
    EXPECT_EQ(paused, 1);
    EXPECT_EQ(Content(authorized["1-2.4"]), "1");

    plan.Fallback.clear();
    result = CyclePortPower(plan, [&] { ++paused; });
    EXPECT_EQ(result.Method, TPortPowerMethod::None);
    EXPECT_FALSE(result.Problem.empty());
    EXPECT_EQ(paused, 1);
}

TEST_F(PortPower, ASlotsAdapterIsFoundByItsSocketOrItsTty)
{
    EXPECT_EQ(UsbNodeOf(tree.Roots(), "usb:1-2.4"), "1-2.4");
    EXPECT_EQ(UsbNodeOf(tree.Roots(), tree.Dev("ttyUSB0")), "1-1.2");
    std::filesystem::create_symlink(tree.Dev("ttyUSB2"), dir / "by-path-link");
    EXPECT_EQ(UsbNodeOf(tree.Roots(), (dir / "by-path-link").string()), "1-3.1");
    EXPECT_EQ(UsbNodeOf(tree.Roots(), "/nonexistent/tty"), "");
}
