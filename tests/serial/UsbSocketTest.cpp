// Slots bound by their USB place: the ttys found under a fake sysfs tree and the socket names
// they go by.
#include "serial/UsbSocket.h"
#include "tests/common/FakeUsbTree.h"
#include "tests/common/TestFolder.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {
// A hub chain with two adapters of one serial number, a cdc_acm board, a USB 3 hub (its USB 2
// and SuperSpeed halves twinned) with an adapter on each half, and a two-port adapter.
class UsbPlaces : public testing::Test {
protected:
    void SetUp() override
    {
        tree.Hub("usb1", 480);
        tree.Hub("usb2", 5000);
        tree.Hub("1-1", 480);
        tree.Hub("1-1.4", 480);
        tree.Adapter("1-1.4.2", {{"1.0", "ttyUSB0"}}, "A10KZ1XB");
        tree.Adapter("1-1.4.3", {{"1.0", "ttyUSB1"}}, "A10KZ1XB");
        tree.Adapter("1-1.4.1", {{"1.0", "ttyACM0"}}, "", true);
        tree.Hub("1-2", 480);
        tree.Hub("2-2", 5000);
        tree.Twins("usb1", "usb2", "2");
        for (const char* port : {"1", "3"}) tree.Twins("1-2", "2-2", port);
        tree.Adapter("1-2.1", {{"1.0", "ttyUSB2"}}, "B1");
        tree.Adapter("2-2.3", {{"1.0", "ttyUSB5"}}, "B3");
        tree.Adapter("1-3", {{"1.0", "ttyUSB3"}, {"1.1", "ttyUSB4"}}, "FT2232");
    }

    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir = FreshTestFolder("usb-places-");
    TFakeUsbTree tree{dir};
};
}   // namespace

TEST_F(UsbPlaces, EveryUsbTtyIsNamedByItsSocket)
{
    using Row = std::tuple<std::string, std::string, std::string>;
    std::vector<Row> rows;
    for (const TUsbTty& tty : UsbTtysIn(tree.Roots())) rows.emplace_back(tty.Device, tty.Socket, tty.Serial);
    EXPECT_EQ(rows, (std::vector<Row>{
                        {tree.Dev("ttyACM0"), "usb:1-1.4.1", ""},
                        {tree.Dev("ttyUSB0"), "usb:1-1.4.2", "A10KZ1XB"},   // one serial number, two sockets
                        {tree.Dev("ttyUSB1"), "usb:1-1.4.3", "A10KZ1XB"},
                        {tree.Dev("ttyUSB2"), "usb:1-2.1", "B1"},
                        {tree.Dev("ttyUSB3"), "usb:1-3:1.0", "FT2232"},   // two ttys: the interface says which
                        {tree.Dev("ttyUSB4"), "usb:1-3:1.1", "FT2232"},
                        {tree.Dev("ttyUSB5"), "usb:1-2.3", "B3"},   // on the SuperSpeed half: its USB 2 twin
                    }));
}

TEST_F(UsbPlaces, ASlotFindsTheTtyUnderItsSocket)
{
    struct Case {
        const char* Slot;
        const char* Key;
        const char* Tty;   // empty: none there now
    };
    const Case cases[] = {
        {"usb:1-1.4.2", "usb:1-1.4.2", "ttyUSB0"},   // down a hub chain
        {"usb:1-1.4.3", "usb:1-1.4.3", "ttyUSB1"},   // the same serial number, another socket
        {"usb:1-1.4.1", "usb:1-1.4.1", "ttyACM0"},
        {"usb:1-1.4.4", "usb:1-1.4.4", ""},      // an empty socket
        {"usb:1-2.1", "usb:1-2.1", "ttyUSB2"},   // a USB 3 hub's socket by either half
        {"usb:2-2.1", "usb:1-2.1", "ttyUSB2"},
        {"usb:2-2.3", "usb:1-2.3", "ttyUSB5"},
        {"usb:1-2.3", "usb:1-2.3", "ttyUSB5"},
        {"usb:2-2", "usb:1-2", ""},          // the hub itself, twinned at the root
        {"usb:1-3", "usb:1-3", "ttyUSB3"},   // no interface: the adapter's first tty
        {"usb:1-3:1.1", "usb:1-3:1.1", "ttyUSB4"},
        {"usb:1-3:1.2", "usb:1-3:1.2", ""},
        {"usb:9-9", "usb:9-9", ""},   // no such bus
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Slot);
        EXPECT_EQ(UsbSocketKey(tree.Roots(), c.Slot), c.Key);
        EXPECT_EQ(UsbSocketDevice(tree.Roots(), c.Slot), *c.Tty ? tree.Dev(c.Tty) : "");
    }
}

TEST_F(UsbPlaces, ATtyWhoseDeviceNodeIsGoneIsNotThere)
{
    tree.Unplug("ttyUSB0");
    EXPECT_EQ(UsbSocketDevice(tree.Roots(), "usb:1-1.4.2"), "");
    EXPECT_EQ(UsbTtysIn(tree.Roots()).size(), 6u);
}

TEST(UsbSocketNames, OnlyWellFormedPlacesAreSockets)
{
    for (const char* good : {"usb:1-1", "usb:1-1.4.2", "usb:3-10.2:1.0"})
        EXPECT_TRUE(IsWellFormedUsbSocket(good)) << good;
    for (const char* bad : {"usb:", "usb:1", "usb:1-", "usb:1-1.", "usb:1-1.x", "usb:1-1:1", "usb:1-1:", "usb:a-1",
                            "usb:1-1:1.0:2", "/dev/ttyUSB0"})
        EXPECT_FALSE(IsWellFormedUsbSocket(bad)) << bad;
}
