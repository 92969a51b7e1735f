// Linux: the socket's hub and its port in sysfs, switched through sysfs or the hub's usbfs node.
#include "serial/PortPower.h"
#include "serial/SysfsLine.h"

#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/ch11.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {
constexpr unsigned ControlTimeoutMs = 1000;
// Descriptor types asked for in turn: the USB 2 hub descriptor, then the SuperSpeed hub
// descriptor.
constexpr uint8_t HubDescriptor = 0x29;
constexpr uint8_t SuperSpeedHubDescriptor = 0x2A;
constexpr uint16_t PowerSwitchingMask = 0x03;   // wHubCharacteristics: 0 ganged, 1 per port, 2-3 none

// The error_code overload makes a missing or unreadable path count as absent instead of throwing.
bool Exists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

fs::path DeviceDir(const TUsbRoots& roots, const std::string& node)
{
    return fs::path(roots.Sys) / "bus/usb/devices" / node;
}

// The hub's port folder: "<hub>:1.0/<hub>-port<N>" ("usb1": "1-0:1.0/usb1-port<N>").
fs::path PortDir(const TUsbRoots& roots, const std::string& hub, const std::string& port)
{
    // For hub "1-1.4" and port "2" this is devices/1-1.4/1-1.4:1.0/1-1.4-port2; for the root hub
    // "usb1" it is devices/usb1/1-0:1.0/usb1-port2.
    std::string interface = hub.rfind("usb", 0) == 0 ? hub.substr(3) + "-0:1.0" : hub + ":1.0";
    return DeviceDir(roots, hub) / interface / (hub + "-port" + port);
}

// The hub's usbfs node: /dev/bus/usb/BBB/DDD; empty when sysfs does not say it.
std::string HubNode(const TUsbRoots& roots, const std::string& hub)
{
    // A missing or unreadable attribute reads as 0 through atoi, which the check below rejects;
    // bus 1, device 5 becomes "bus/usb/001/005".
    int bus = std::atoi(SysfsLine(DeviceDir(roots, hub) / "busnum").c_str());
    int device = std::atoi(SysfsLine(DeviceDir(roots, hub) / "devnum").c_str());
    if (bus <= 0 || device <= 0) return {};
    char name[32];
    std::snprintf(name, sizeof name, "bus/usb/%03d/%03d", bus, device);
    return (fs::path(roots.Devices) / name).string();
}

std::string Write(const std::string& file, const char* value)
{
    int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);   // as a shell's "echo 1 >" does
    if (fd < 0) return file + ": " + std::strerror(errno);
    bool written = ::write(fd, value, std::strlen(value)) == static_cast<ssize_t>(std::strlen(value));
    // errno is saved before close, which may change it; a short write counts as a failure too.
    int error = errno;
    ::close(fd);
    return written ? std::string() : file + ": " + std::strerror(error);
}

int Control(int fd, uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, void* data, uint16_t length)
{
    // Returns the bytes transferred, or a negative value with errno set.
    usbdevfs_ctrltransfer transfer{requestType, request, value, index, length, ControlTimeoutMs, data};
    return ::ioctl(fd, USBDEVFS_CONTROL, &transfer);
}

// Whether the hub says it switches its ports' power (ganged or each port): its class descriptor.
bool HubSwitchesPower(int fd)
{
    uint8_t descriptor[16] = {};
    // The first descriptor answered with at least 5 bytes decides; bytes 3 and 4 hold
    // wHubCharacteristics, low byte first. For 0x0009 the low bits are 01 (per port), so true; for
    // 0x0002 they are 10, so false.
    for (uint8_t type : {HubDescriptor, SuperSpeedHubDescriptor})
        if (Control(fd, USB_DIR_IN | USB_TYPE_CLASS | USB_RECIP_DEVICE, USB_REQ_GET_DESCRIPTOR,
                    static_cast<uint16_t>(type << 8), 0, descriptor, sizeof descriptor) >= 5)
            return ((descriptor[3] | descriptor[4] << 8) & PowerSwitchingMask) < 2;
    return false;
}

TPortPowerResult CycleByRequest(const TPortPowerPlan& plan, const std::function<void()>& whileOff)
{
    // When the node cannot be opened nothing was switched, so Method is None and CyclePortPower
    // may still try the authorized file.
    int fd = ::open(plan.Target.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return {TPortPowerMethod::None, plan.Target + ": " + std::strerror(errno)};
    TPortPowerResult result{TPortPowerMethod::HubRequest, {}};
    auto feature = [&](uint8_t request) {
        // wValue selects the PORT_POWER feature and wIndex the socket's port number from the plan.
        return Control(fd, USB_RT_PORT, request, USB_PORT_FEAT_POWER, static_cast<uint16_t>(plan.Port), nullptr, 0);
    };
    // Switching is checked before anything is cleared, so a hub that ignores power leaves the port
    // untouched. Once the port is off, a failed SET_FEATURE keeps Method HubRequest with a
    // Problem, because the port was switched and may stay off.
    if (!HubSwitchesPower(fd)) {
        result = {TPortPowerMethod::None, "хаб не переключает питание портов"};
    } else if (feature(USB_REQ_CLEAR_FEATURE) < 0) {
        result = {TPortPowerMethod::None, plan.Target + ": " + std::strerror(errno)};
    } else {
        whileOff();
        if (feature(USB_REQ_SET_FEATURE) < 0) result.Problem = plan.Target + ": " + std::strerror(errno);
    }
    ::close(fd);
    return result;
}

// Off, the pause, on, through a sysfs file.
TPortPowerResult CycleByFile(TPortPowerMethod method, const std::string& file, const char* off, const char* on,
                             const std::function<void()>& whileOff)
{
    // A failed "off" write means nothing changed, so Method is None; after a successful one, the
    // method is reported even when "on" fails, with that failure as the Problem.
    if (std::string problem = Write(file, off); !problem.empty()) return {TPortPowerMethod::None, problem};
    whileOff();
    return {method, Write(file, on)};
}
}   // namespace

std::string UsbNodeOf(const TUsbRoots& roots, const std::string& port)
{
    // A "usb:" socket name is resolved through its key; a malformed one gives no node.
    if (IsUsbSocketName(port)) return IsWellFormedUsbSocket(port) ? UsbPlaceOf(UsbSocketKey(roots, port)).Node : "";
    std::error_code error;
    // Resolving links lets a /dev/serial/by-id name match the tty's own device path; a path that
    // does not exist gives no node.
    fs::path device = fs::canonical(port, error);
    if (error) return {};
    for (const TUsbTty& tty : UsbTtysIn(roots))
        if (fs::canonical(tty.Device, error) == device && !error) return tty.Node;
    return {};
}

TPortPowerPlan PortPowerPlan(const TUsbRoots& roots, const std::string& node)
{
    TPortPowerPlan plan;
    plan.Node = node;
    if (!IsUsbNodeName(node)) {
        plan.Reason = "гнездо не на шине USB";
        return plan;
    }
    auto [hub, port] = UsbHubAndPort(node);
    // A port part that is not a number gives 0.
    plan.Port = std::atoi(port.c_str());
    fs::path authorized = DeviceDir(roots, node) / "authorized";
    // Recorded before the method is chosen, so a HubRequest plan still carries it as a fallback.
    if (Exists(authorized)) plan.Fallback = authorized.string();
    // Preference: the kernel's disable file, then a request to the hub's usbfs node, then the
    // adapter's authorized file.
    if (fs::path disable = PortDir(roots, hub, port) / "disable"; Exists(disable)) {
        plan.Method = TPortPowerMethod::HubPort;
        plan.Target = disable.string();
    } else if (std::string hubNode = HubNode(roots, hub); !hubNode.empty() && Exists(hubNode)) {
        plan.Method = TPortPowerMethod::HubRequest;
        plan.Target = hubNode;
    } else if (!plan.Fallback.empty()) {
        plan.Method = TPortPowerMethod::Authorized;
        plan.Target = plan.Fallback;
    } else {
        plan.Reason = "хаб " + hub + " не даёт переключить питание порта, а адаптера на шине нет";
    }
    return plan;
}

TPortPowerResult CyclePortPower(const TPortPowerPlan& plan, const std::function<void()>& whileOff)
{
    switch (plan.Method) {
    case TPortPowerMethod::None: return {TPortPowerMethod::None, plan.Reason};
    case TPortPowerMethod::HubPort: return CycleByFile(plan.Method, plan.Target, "1", "0", whileOff);
    case TPortPowerMethod::Authorized: return CycleByFile(plan.Method, plan.Target, "0", "1", whileOff);
    // Breaks out of the switch to the hub request below.
    case TPortPowerMethod::HubRequest: break;
    }
    TPortPowerResult byHub = CycleByRequest(plan, whileOff);
    // Falls back only when the request switched nothing and an authorized file exists; a request
    // that switched the port off is returned as it is, never retried.
    if (byHub.Method != TPortPowerMethod::None || plan.Fallback.empty()) return byHub;
    return CycleByFile(TPortPowerMethod::Authorized, plan.Fallback, "0", "1", whileOff);
}
