// Windows: a slot is bound to a COM name, a device instance id (USB\VID_0403&PID_6001\A700ABCD,
// what by-id means here) or a location path (PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)),
// which names the physical socket whatever COM number the adapter gets. A light poll of Plug and
// Play's present ports (twice a second) notices adapters coming and going: a few SetupAPI calls,
// no busy loop. What a look makes of the ports is TPortLook's (PortLookWin32.h).
#include "station/PortWatch.h"

#include "station/PortLookWin32.h"
#include "station/PortScanWin32.h"
#include "util/Win32Text.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>

namespace {
constexpr DWORD PollMs = 500;
}   // namespace

TSlotBinding BindingOf(const std::string& port)
{
    std::wstring name = WideFromUtf8(port);
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towupper(c));
    if (name.find(L'#') != std::wstring::npos && name.find(L'(') != std::wstring::npos) return TSlotBinding::Socket;
    if (name.find(L'\\') != std::wstring::npos && name.rfind(L"\\\\.\\", 0) != 0) return TSlotBinding::ById;
    return TSlotBinding::PortName;
}

std::string PresentDevice(const std::string& port)
{
    std::unique_ptr<TPortScan> scan = SystemPortScan();
    return DeviceAmong(port, scan->PresentPorts(), *scan);
}

struct TPortWatch::TImpl {
    explicit TImpl(std::vector<std::string> ports) : Look(std::move(ports), *Scan) {}

    std::unique_ptr<TPortScan> Scan = SystemPortScan();
    TPortLook Look;
    HANDLE WakeEvent = nullptr;
};

TPortWatch::TPortWatch(std::vector<std::string> ports) : impl_(std::make_unique<TImpl>(std::move(ports))) {}

TPortWatch::~TPortWatch()
{
    if (impl_->WakeEvent) CloseHandle(impl_->WakeEvent);
}

bool TPortWatch::Start(std::string& error)
{
    impl_->WakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!impl_->WakeEvent) {
        error = "CreateEvent: " + std::to_string(GetLastError());
        return false;
    }
    impl_->Look.Look();
    return true;
}

void TPortWatch::Wait(int64_t ms)
{
    DWORD limit = ms < 0 ? PollMs : static_cast<DWORD>(std::min<int64_t>(ms, PollMs));
    WaitForSingleObject(impl_->WakeEvent, limit);
    impl_->Look.Look();
}

void TPortWatch::Wake() { SetEvent(impl_->WakeEvent); }

uint64_t TPortWatch::Removals(size_t index) const { return impl_->Look.Removals(index); }

std::string TPortWatch::Device(size_t index) const { return impl_->Look.Device(index); }
