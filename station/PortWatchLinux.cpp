// Linux: udev makes and removes /dev/serial/by-path/... and by-id/... links as adapters come and
// go, and the kernel the /dev/tty... nodes; inotify on the folders holding the slots' names hears
// both. A slot bound by its USB place is looked up in sysfs, and /dev, where the kernel makes and
// removes the tty node itself (no udev needed), is watched for it. A folder that does not exist yet (by-path appears with the first USB adapter) is waited
// for on its nearest existing ancestor.
#include "station/PortWatch.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr uint32_t NameEvents = IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB;
constexpr uint32_t FolderEvents = NameEvents | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr uint32_t GoneEvents = IN_DELETE | IN_MOVED_FROM;

std::string FolderOf(const std::string& path)
{
    std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? "." : folder;
}

std::string NameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::string NearestExisting(std::string folder)
{
    while (!IsFolder(folder)) {
        std::string parent = FolderOf(folder);
        if (parent == folder) break;
        folder = parent;
    }
    return folder;
}
}   // namespace

TSlotBinding BindingOf(const std::string& port)
{
    if (IsUsbSocketName(port)) return TSlotBinding::Socket;
    if (port.rfind("/dev/serial/by-path/", 0) == 0) return TSlotBinding::Socket;
    if (port.rfind("/dev/serial/by-id/", 0) == 0) return TSlotBinding::ById;
    return TSlotBinding::PortName;
}

std::string PresentDevice(const std::string& port)
{
    if (IsUsbSocketName(port)) return UsbSocketDevice({}, port);
    // A link whose device is gone (udev not done yet) is not a port.
    struct stat info {};
    if (::stat(port.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) return {};
    return port;
}

struct TPortWatch::TImpl {
    std::vector<std::string> Ports;
    std::vector<uint64_t> Removals;
    TUsbRoots Usb;
    // A USB place's tty as last seen: its node's removal from /dev is the slot's.
    mutable std::vector<std::string> LastTty;
    int Notify = -1;
    int WakeFd = -1;
    std::map<int, std::string> Watched;   // watch descriptor -> folder

    void Arm();
    void Drain();
    std::string FolderWatched(const std::string& port) const;
    void CountTtyRemoval(const std::string& folder, const std::string& name);
    std::string Device(size_t index) const;
};

std::string TPortWatch::TImpl::FolderWatched(const std::string& port) const
{
    return NearestExisting(IsUsbSocketName(port) ? Usb.Devices : FolderOf(port));
}

void TPortWatch::TImpl::CountTtyRemoval(const std::string& folder, const std::string& name)
{
    for (size_t i = 0; i < Ports.size(); ++i)
        if (IsUsbSocketName(Ports[i]) && !LastTty[i].empty() && FolderOf(LastTty[i]) == folder &&
            NameOf(LastTty[i]) == name)
            ++Removals[i];
}

std::string TPortWatch::TImpl::Device(size_t index) const
{
    if (!IsUsbSocketName(Ports[index])) return PresentDevice(Ports[index]);
    std::string device = UsbSocketDevice(Usb, Ports[index]);
    if (!device.empty()) LastTty[index] = device;
    return device;
}

void TPortWatch::TImpl::Arm()
{
    for (const std::string& port : Ports) {
        std::string folder = FolderWatched(port);
        int wd = ::inotify_add_watch(Notify, folder.c_str(), FolderEvents);
        if (wd >= 0) Watched[wd] = folder;
    }
}

void TPortWatch::TImpl::Drain()
{
    alignas(inotify_event) char buffer[8192];
    bool rearm = false;
    for (;;) {
        ssize_t length = ::read(Notify, buffer, sizeof buffer);
        if (length <= 0) break;
        for (char* at = buffer; at < buffer + length;) {
            auto* event = reinterpret_cast<inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            auto folder = Watched.find(event->wd);
            // A re-arm's own inotify_rm_watch comes back as IN_IGNORED for a watch no longer kept:
            // taken as news, it re-armed again at once, for ever, at a core's full speed.
            if ((event->mask & IN_IGNORED) && folder == Watched.end()) continue;
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_Q_OVERFLOW)) rearm = true;
            if (folder == Watched.end()) continue;
            if (event->mask & IN_ISDIR) rearm = true;   // a folder on the way to a slot's may have come
            if (!(event->mask & GoneEvents) || event->len == 0) continue;
            CountTtyRemoval(folder->second, event->name);
            for (size_t i = 0; i < Ports.size(); ++i)
                if (FolderOf(Ports[i]) == folder->second && NameOf(Ports[i]) == event->name) ++Removals[i];
        }
    }
    for (size_t i = 0; i < Ports.size(); ++i)
        if (IsUsbSocketName(Ports[i])) Device(i);   // the tty a later removal is of
    if (rearm) {
        for (auto& [wd, folder] : Watched) ::inotify_rm_watch(Notify, wd);
        Watched.clear();
        Arm();
    }
}

TPortWatch::TPortWatch(std::vector<std::string> ports) : TPortWatch(std::move(ports), TUsbRoots{}) {}

TPortWatch::TPortWatch(std::vector<std::string> ports, const TUsbRoots& usb) : impl_(std::make_unique<TImpl>())
{
    impl_->Removals.assign(ports.size(), 0);
    impl_->LastTty.assign(ports.size(), {});
    impl_->Usb = usb;
    impl_->Ports = std::move(ports);
    for (size_t i = 0; i < impl_->Ports.size(); ++i) impl_->Device(i);
}

TPortWatch::~TPortWatch()
{
    if (impl_->Notify >= 0) ::close(impl_->Notify);
    if (impl_->WakeFd >= 0) ::close(impl_->WakeFd);
}

bool TPortWatch::Start(std::string& error)
{
    impl_->Notify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    impl_->WakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (impl_->Notify < 0 || impl_->WakeFd < 0) {
        error = std::string("inotify: ") + std::strerror(errno);
        return false;
    }
    impl_->Arm();
    if (impl_->Watched.empty()) {
        error = "не удалось следить ни за одной папкой портов гнёзд";
        return false;
    }
    return true;
}

void TPortWatch::Wait(int64_t ms)
{
    pollfd fds[2] = {{impl_->Notify, POLLIN, 0}, {impl_->WakeFd, POLLIN, 0}};
    int timeout = ms < 0 ? -1 : static_cast<int>(std::min<int64_t>(ms, 1 << 30));
    if (::poll(fds, 2, timeout) <= 0) return;
    if (fds[0].revents) impl_->Drain();
    if (fds[1].revents) {
        uint64_t count;
        while (::read(impl_->WakeFd, &count, sizeof count) > 0) {}
    }
}

void TPortWatch::Wake()
{
    uint64_t one = 1;
    while (::write(impl_->WakeFd, &one, sizeof one) < 0 && errno == EINTR) {}
}

uint64_t TPortWatch::Removals(size_t index) const { return impl_->Removals[index]; }

std::string TPortWatch::Device(size_t index) const { return impl_->Device(index); }
