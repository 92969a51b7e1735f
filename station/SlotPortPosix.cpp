// Linux: a slot's port is a path, or a USB place; two paths are one slot when their folders are one
// folder, two places when they name one socket (a USB 3 hub's two halves are one).
#include "station/PortWatch.h"

#include <filesystem>

namespace fs = std::filesystem;

std::string SlotPortName(const std::string& written, const std::string& folder)
{
    fs::path path(written);
    if (IsUsbSocketName(written)) return written;
    if (path.is_absolute() || folder.empty()) return written;
    return (fs::path(folder) / path).string();
}

std::string SlotPortKey(const std::string& port)
{
    if (IsUsbSocketName(port)) return UsbSocketKey({}, port);
    fs::path path = fs::path(port).lexically_normal();
    fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    // The existing part of the folder resolved, the rest (a by-path folder not made yet) as written.
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(folder, error);
    return ((error ? folder : resolved) / path.filename()).string();
}
