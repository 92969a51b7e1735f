// Windows' location paths as the configuration manager reports them, recorded from real machines'
// device trees: the form a slot is written and compared in, and which node's path names a COM
// port's socket. Plain text work: run on Linux and, in the Windows build, under wine.
#include "serial/LocationPath.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {
const std::string Hub = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)";
}   // namespace

TEST(LocationPath, IsNormalisedOrRefused)
{
    struct Case {
        std::string Written, Normal;
    };
    for (const Case& c : std::vector<Case>{
             {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)", "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)"},
             {"usb:pciroot(0)#pci(1400)#usbroot(0)#usb(1)#usb(2)", "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)"},
             {"  USB: PCIROOT(0)#PCI(1C03)#PCI(0000)#USBROOT(0)#USB(4)\r\n",
              "PCIROOT(0)#PCI(1C03)#PCI(0000)#USBROOT(0)#USB(4)"},
             {"ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS01)", "ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS01)"},
             {"COM7", ""},
             {"usb:1-1.4.2", ""},                    // Linux's kernel name
             {"USB\\VID_0403&PID_6001\\A700ABCD", ""},   // an instance id
             {"PCIROOT(0)##USB(2)", ""},
             {"PCIROOT(0)#PCI(14 00)", ""},
             {"PCIROOT(0)#USB(2", ""},
             {"(0)#USB(2)", ""},
             {"usb:", ""},
         })
        EXPECT_EQ(NormalLocationPath(c.Written), c.Normal) << c.Written;
}

TEST(LocationPath, StoredListsAreSplit)
{
    using namespace std::string_literals;
    EXPECT_EQ(SplitStringList("A#USB(1)\0B#USB(1)\0\0"s), (std::vector<std::string>{"A#USB(1)", "B#USB(1)"}));
    EXPECT_EQ(SplitStringList("A#USB(1)"s), (std::vector<std::string>{"A#USB(1)"}));   // the last NUL lost
    EXPECT_EQ(SplitStringList("A\0\0B\0"s), (std::vector<std::string>{"A"}));   // the list ends at the empty string
    EXPECT_TRUE(SplitStringList("\0\0"s).empty());
    EXPECT_TRUE(SplitStringList(""s).empty());
}

TEST(LocationPath, TheUsbPathOfANodeIsThePciRootedOne)
{
    EXPECT_EQ(UsbLocationPathOf({"ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS01)#USB(2)", Hub + "#USB(2)"}),
              Hub + "#USB(2)");
    EXPECT_EQ(UsbLocationPathOf({"ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS01)#USB(2)"}),
              "ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS01)#USB(2)");
    // A root hub's own port is no USB port below it; a built-in UART is on no USB at all.
    EXPECT_EQ(UsbLocationPathOf({"PCIROOT(0)#PCI(1400)#USBROOT(0)", "ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)"}), "");
    EXPECT_EQ(UsbLocationPathOf({"ACPI(_SB_)#ACPI(PCI0)#ACPI(LPCB)#ACPI(UAR1)"}), "");
    EXPECT_EQ(UsbLocationPathOf({}), "");
}

// One machine's tree: a hub on root port 1 with an FT232R (FTDI's bus driver's node below the USB
// device), an FT2232H (two interfaces, a port on each) and an adapter without a serial number whose
// one port is its composite interface's; a CDC board on root port 4; the board's own COM1.
TEST(LocationPath, EachComPortIsNamedByItsSocket)
{
    std::vector<TDeviceRow> tree = {
        {"USB\\ROOT_HUB30\\4&2A8A0E9F&0&0", "PCI\\VEN_8086&DEV_A36D&SUBSYS_00000000&REV_10\\3&11583659&0&A0",
         {"PCIROOT(0)#PCI(1400)#USBROOT(0)", "ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)"}, ""},
        {"USB\\VID_05E3&PID_0610\\5&1A2B3C&0&1", "USB\\ROOT_HUB30\\4&2A8A0E9F&0&0",
         {Hub, "ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS01)"}, ""},
        {"USB\\VID_0403&PID_6001\\A700ABCD", "USB\\VID_05E3&PID_0610\\5&1A2B3C&0&1",
         {"ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS01)#USB(2)", Hub + "#USB(2)"}, ""},
        {"FTDIBUS\\VID_0403+PID_6001+A700ABCDA\\0000", "USB\\VID_0403&PID_6001\\A700ABCD", {}, "COM7"},
        {"USB\\VID_0403&PID_6010\\FT4ZQ1", "USB\\VID_05E3&PID_0610\\5&1A2B3C&0&1", {Hub + "#USB(3)"}, ""},
        {"USB\\VID_0403&PID_6010&MI_00\\6&3B1C&0&0000", "USB\\VID_0403&PID_6010\\FT4ZQ1", {Hub + "#USB(3)#USBMI(0)"}, ""},
        {"USB\\VID_0403&PID_6010&MI_01\\6&3B1C&0&0001", "USB\\VID_0403&PID_6010\\FT4ZQ1", {Hub + "#USB(3)#USBMI(1)"}, ""},
        {"FTDIBUS\\VID_0403+PID_6010+FT4ZQ1A\\0000", "usb\\vid_0403&pid_6010&mi_00\\6&3b1c&0&0000", {}, "COM8"},
        {"FTDIBUS\\VID_0403+PID_6010+FT4ZQ1B\\0000", "USB\\VID_0403&PID_6010&MI_01\\6&3B1C&0&0001", {}, "COM9"},
        {"USB\\VID_1A86&PID_55D4\\5&2F0E&0&4", "USB\\VID_05E3&PID_0610\\5&1A2B3C&0&1", {Hub + "#USB(4)"}, ""},
        {"USB\\VID_1A86&PID_55D4&MI_00\\6&11&0&0000", "USB\\VID_1A86&PID_55D4\\5&2F0E&0&4", {Hub + "#USB(4)#USBMI(0)"},
         "COM4"},
        {"USB\\VID_2341&PID_0043\\75830333", "USB\\ROOT_HUB30\\4&2A8A0E9F&0&0", {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)"},
         "COM3"},
        {"ACPI\\PNP0501\\0", "ACPI\\PNP0A08\\0", {"ACPI(_SB_)#ACPI(PCI0)#ACPI(LPCB)#ACPI(UAR1)"}, "COM1"},
    };
    using Row = std::tuple<std::string, std::string, std::string, std::string, std::string>;
    std::vector<Row> rows;
    for (const TUsbTty& tty : ComSocketsIn(tree))
        rows.emplace_back(tty.Device, tty.Socket, tty.Interface, tty.Serial, tty.UsbId);
    EXPECT_EQ(rows, (std::vector<Row>{
                        {"COM7", "usb:" + Hub + "#USB(2)", "", "A700ABCD", "0403:6001"},   // the FTDI node's parent
                        {"COM8", "usb:" + Hub + "#USB(3)#USBMI(0)", "0", "FT4ZQ1", "0403:6010"},
                        {"COM9", "usb:" + Hub + "#USB(3)#USBMI(1)", "1", "FT4ZQ1", "0403:6010"},
                        {"COM4", "usb:" + Hub + "#USB(4)", "0", "", "1a86:55d4"},   // its only port
                        {"COM3", "usb:PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)", "", "75830333", "2341:0043"},
                    }));
    // The adapters' own places, which the learning tells adapters apart by.
    std::vector<std::string> nodes;
    for (const TUsbTty& tty : ComSocketsIn(tree)) nodes.push_back(tty.Node);
    EXPECT_EQ(nodes, (std::vector<std::string>{Hub + "#USB(2)", Hub + "#USB(3)", Hub + "#USB(3)", Hub + "#USB(4)",
                                               "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)"}));
}

// A port whose nodes above it are not in the table (the walk stopped, a node gone meanwhile) is on
// no known socket, and a cycle in a broken table does not hang the walk.
TEST(LocationPath, APortWithoutAUsbPlaceIsLeftOut)
{
    EXPECT_TRUE(ComSocketsIn({{"FTDIBUS\\VID_0403+PID_6001+XA\\0000", "USB\\VID_0403&PID_6001\\X", {}, "COM5"}}).empty());
    EXPECT_TRUE(ComSocketsIn({{"A\\1", "B\\1", {}, "COM5"}, {"B\\1", "A\\1", {}, ""}}).empty());
}
