// A sysfs tree of USB hubs and serial adapters, and the /dev beside it, built by a test: the
// shape the kernel gives (devices below their hubs, interfaces below their devices, ttys below
// their interfaces, /sys/bus/usb/devices and /sys/class/tty links), nothing else.
#pragma once

#include "serial/UsbSocket.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

class TFakeUsbTree {
public:
    explicit TFakeUsbTree(const std::filesystem::path& root) : root_(root)
    {
        roots_.Sys = (root / "sys").string();
        roots_.Devices = (root / "dev").string();
        std::filesystem::create_directories(root / "sys/class/tty");
        std::filesystem::create_directories(root / "sys/bus/usb/devices");
        std::filesystem::create_directories(root / "dev");
    }

    const TUsbRoots& Roots() const { return roots_; }

    // A hub ("usb1" for a bus's root, "1-1.4" for one on a port) at `mbps` (480, 5000).
    void Hub(const std::string& node, int mbps) { Device(node, mbps, {}, {}); }

    // An adapter at `node` with a tty per interface ({"1.0", "ttyUSB0"}); `acm`: the tty hangs
    // straight below its interface, as cdc_acm's do, not below a usb-serial port.
    void Adapter(const std::string& node, const std::vector<std::pair<std::string, std::string>>& ttys,
                 const std::string& serial, bool acm = false)
    {
        std::filesystem::path dir = Device(node, 12, "0403", serial);
        for (const auto& [interface, tty] : ttys) {
            std::filesystem::path owner = dir / (node + ":" + interface);
            if (!acm) owner /= tty;
            std::filesystem::create_directories(owner / "tty" / tty);
            std::filesystem::path cls = root_ / "sys/class/tty" / tty;
            std::filesystem::create_directories(cls);
            std::filesystem::create_directory_symlink(owner, cls / "device");
            Write(root_ / "dev" / tty, "");
        }
    }

    // The ports `hub`-port`port` and `twin`-port`port` are one socket's two halves.
    void Twins(const std::string& hub, const std::string& twin, const std::string& port)
    {
        std::filesystem::path a = PortDir(hub, port), b = PortDir(twin, port);
        std::filesystem::create_directory_symlink(b, a / "peer");
        std::filesystem::create_directory_symlink(a, b / "peer");
    }

    // The kernel's /dev node of a tty going and coming (its sysfs nodes stay: nothing reads them
    // without the node).
    void Unplug(const std::string& tty) { std::filesystem::remove(root_ / "dev" / tty); }
    void Replug(const std::string& tty) { Write(root_ / "dev" / tty, ""); }
    std::string Dev(const std::string& tty) const { return (root_ / "dev" / tty).string(); }

    // A file of a hub's port folder ("disable") or of a device's folder ("authorized", "busnum"),
    // and one below /dev ("bus/usb/001/005"); its path.
    std::string PortFile(const std::string& hub, const std::string& port, const std::string& name,
                         const std::string& text)
    {
        Write(PortDir(hub, port) / name, text);
        return (PortDir(hub, port) / name).string();
    }
    std::string DeviceFile(const std::string& node, const std::string& name, const std::string& text)
    {
        Write(dirs_.at(node) / name, text);
        return (dirs_.at(node) / name).string();
    }
    std::string DevFile(const std::string& name)
    {
        std::filesystem::create_directories((root_ / "dev" / name).parent_path());
        Write(root_ / "dev" / name, "");
        return (root_ / "dev" / name).string();
    }
    // A device gone from the bus: its folder and its link.
    void Remove(const std::string& node)
    {
        std::filesystem::remove(root_ / "sys/bus/usb/devices" / node);
        std::filesystem::remove_all(dirs_.at(node));
    }

private:
    static void Write(const std::filesystem::path& file, const std::string& text) { std::ofstream(file) << text; }

    static std::string InterfaceOf(const std::string& node)
    {
        return node.rfind("usb", 0) == 0 ? node.substr(3) + "-0:1.0" : node + ":1.0";
    }

    std::filesystem::path Device(const std::string& node, int mbps, const std::string& vendor,
                                 const std::string& serial)
    {
        std::filesystem::path dir;
        if (node.rfind("usb", 0) == 0) {
            dir = root_ / "sys/devices/pci0000:00/0000:00:14.0" / node;
        } else {
            size_t dot = node.rfind('.');
            std::string parent = dot == std::string::npos ? "usb" + node.substr(0, node.find('-'))
                                                          : node.substr(0, dot);
            dir = dirs_.at(parent) / node;
        }
        std::filesystem::create_directories(dir / InterfaceOf(node));
        dirs_[node] = dir;
        Write(dir / "speed", std::to_string(mbps) + "\n");
        if (!vendor.empty()) {
            Write(dir / "idVendor", vendor + "\n");
            Write(dir / "idProduct", "6001\n");
            if (!serial.empty()) Write(dir / "serial", serial + "\n");
        }
        std::filesystem::create_directory_symlink(dir, root_ / "sys/bus/usb/devices" / node);
        return dir;
    }

    std::filesystem::path PortDir(const std::string& hub, const std::string& port)
    {
        std::filesystem::path dir = dirs_.at(hub) / InterfaceOf(hub) / (hub + "-port" + port);
        std::filesystem::create_directories(dir);
        return dir;
    }

    std::filesystem::path root_;
    TUsbRoots roots_;
    std::map<std::string, std::filesystem::path> dirs_;
};
