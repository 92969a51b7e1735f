// The Windows watcher's logic over a scripted scan of Plug and Play's ports (wine cannot add a COM
// port while a program runs): a slot's port comes, stays and goes, bound by the socket's location
// path, a device instance id or a COM name.
#include "station/PortWatch.h"
#include "station/PortLookWin32.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {
const std::string SocketA = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)";
const std::string SocketB = "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(3)";

// The machine as a test says it is on the next look.
class TScriptedScan : public TPortScan {
public:
    std::vector<TPresentPort> Ports;
    std::set<std::string> DosNames;   // COM names besides Plug and Play's (wine's dosdevices)

    std::vector<TPresentPort> PresentPorts() override
    {
        ++Scans;
        return Ports;
    }
    bool NameExists(const std::string& name) override
    {
        for (const TPresentPort& port : Ports)
            if (port.Name == name) return true;
        return DosNames.count(name) > 0;
    }

    int Scans = 0;
};

// An FTDI adapter as Plug and Play shows it: the port's node (FTDI's driver), its USB interface
// and the USB device on socket `socket`, whose instance id ends in the serial number.
TPresentPort Adapter(const std::string& name, const std::string& socket, const std::string& serial)
{
    return {
        name,
        {{"FTDIBUS\\VID_0403+PID_6001+" + serial + "A\\0000", {}},
         {"USB\\VID_0403&PID_6001&MI_00\\6&1234&0&0000", {socket + "#USBMI(0)"}},
         {"USB\\VID_0403&PID_6001\\" + serial, {socket, "ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)#ACPI(RHUB)#ACPI(HS02)"}}}};
}
}   // namespace

struct BindingCase {
    const char* port;
    TSlotBinding binding;
};
class WindowsBinding : public testing::TestWithParam<BindingCase> {};
TEST_P(WindowsBinding, FollowsTheFormOfThePortString)
{
    EXPECT_EQ(BindingOf(GetParam().port), GetParam().binding) << GetParam().port;
}
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, WindowsBinding, testing::Values(
    BindingCase{"COM7", TSlotBinding::PortName},
    BindingCase{"com12", TSlotBinding::PortName},
    BindingCase{"\\\\.\\COM12", TSlotBinding::PortName},
    BindingCase{"USB\\VID_0403&PID_6001\\A700ABCD", TSlotBinding::ById},
    BindingCase{"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)", TSlotBinding::Socket},
    BindingCase{"pciroot(0)#pci(1400)#usbroot(0)#usb(1)#usb(2)", TSlotBinding::Socket}));
// clang-format on

class PortLookTest : public testing::Test {
protected:
    // Slots: socket A, an adapter's instance id (any case), a COM name, socket B.
    std::vector<std::string> slots{SocketA, "usb\\vid_0403&pid_6001\\a700abcd", "\\\\.\\com9", SocketB};
    TScriptedScan scan;
    TPortLook look{slots, scan};

    std::vector<std::string> Devices() const
    {
        std::vector<std::string> devices;
        for (size_t i = 0; i < slots.size(); ++i) devices.push_back(look.Device(i));
        return devices;
    }
    std::vector<uint64_t> Removals() const
    {
        std::vector<uint64_t> removals;
        for (size_t i = 0; i < slots.size(); ++i) removals.push_back(look.Removals(i));
        return removals;
    }
};

TEST_F(PortLookTest, APortAppearsStaysAndGoes)
{
    look.Look();
    EXPECT_EQ(Devices(), (std::vector<std::string>{"", "", "", ""}));

    scan.Ports = {Adapter("COM7", SocketA, "B100XYZ")};
    look.Look();
    EXPECT_EQ(Devices(), (std::vector<std::string>{"COM7", "", "", ""}));
    for (int i = 0; i < 3; ++i) look.Look();   // it settles: the same device on every look
    EXPECT_EQ(Devices(), (std::vector<std::string>{"COM7", "", "", ""}));
    EXPECT_EQ(Removals(), (std::vector<uint64_t>{0, 0, 0, 0}));

    scan.Ports.clear();
    look.Look();
    EXPECT_EQ(Devices(), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(Removals(), (std::vector<uint64_t>{1, 0, 0, 0}));
    EXPECT_EQ(scan.Scans, 6) << "one scan per look, whatever the number of slots";
}

// Pulled and plugged again between two looks, the adapter comes back under another COM number:
// the slot still sees that its board was changed.
TEST_F(PortLookTest, APullAndPlugBetweenTwoLooksIsNotMissed)
{
    scan.Ports = {Adapter("COM7", SocketA, "B100XYZ")};
    look.Look();
    scan.Ports = {Adapter("COM8", SocketA, "C200XYZ")};
    look.Look();
    EXPECT_EQ(look.Device(0), "COM8");
    EXPECT_EQ(look.Removals(0), 1u);
}

TEST_F(PortLookTest, BindsBySocketInstanceIdOrComName)
{
    scan.Ports = {Adapter("COM3", SocketB, "A700ABCD"), Adapter("COM4", SocketA, "D400XYZ")};
    scan.DosNames = {"COM9"};
    look.Look();
    // Socket A holds COM4; the adapter A700ABCD sits in socket B as COM3; COM9 is a plain name.
    EXPECT_EQ(Devices(), (std::vector<std::string>{"COM4", "COM3", "COM9", "COM3"}));

    // The same adapter moved to socket A: the id follows it, the sockets follow the sockets.
    scan.Ports = {Adapter("COM5", SocketA, "A700ABCD")};
    look.Look();
    EXPECT_EQ(Devices(), (std::vector<std::string>{"COM5", "COM5", "COM9", ""}));
    EXPECT_EQ(Removals(), (std::vector<uint64_t>{1, 1, 0, 1}));
}

// A socket learnt here is written "usb:" and its location path; written by hand it may lack the
// prefix or be in lower case: one socket all the same, found and compared as one.
TEST(LearntSocket, IsFoundAndComparedWithOrWithoutItsPrefix)
{
    TScriptedScan scan;
    scan.Ports = {Adapter("COM4", SocketA, "D400XYZ"), Adapter("COM5", SocketB, "E500XYZ")};
    for (const std::string& slot :
         std::vector<std::string>{"usb:" + SocketA, "USB:pciroot(0)#pci(1400)#usbroot(0)#usb(1)#usb(2)", SocketA})
        EXPECT_EQ(DeviceAmong(slot, scan.Ports, scan), "COM4") << slot;
    EXPECT_EQ(DeviceAmong("usb:" + SocketB + "#USB(1)", scan.Ports, scan), "");
    EXPECT_EQ(SlotPortKey("usb:" + SocketA), SlotPortKey(SocketA));
    EXPECT_EQ(SlotPortKey("usb:pciroot(0)#pci(1400)#usbroot(0)#usb(1)#usb(2)"), SlotPortKey(SocketA));
    EXPECT_NE(SlotPortKey("usb:" + SocketA), SlotPortKey("usb:" + SocketB));
    EXPECT_EQ(BindingOf("usb:" + SocketA), TSlotBinding::Socket);
    EXPECT_TRUE(IsWellFormedUsbSocket("usb:" + SocketA));
    EXPECT_FALSE(IsWellFormedUsbSocket("usb:1-1.4.2")) << "Linux's kernel names mean nothing here";
}
