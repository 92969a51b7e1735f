/*
 * Turns the devices found into the port list's items: each path is labelled with what is known of
 * it and followed by the by-id links that resolve to it. The links come from a folder's entries,
 * resolved to their targets and sorted.
 */
#include "app/PortChoice.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

std::vector<TPortItem> DescribePorts(const std::vector<std::string>& paths, const std::vector<PortInfo>& known,
                                     const std::vector<TByIdLink>& byId)
{
    std::vector<TPortItem> items;
    for (const std::string& path : paths) {
        auto info = std::find_if(known.begin(), known.end(), [&](const PortInfo& p) { return p.Path == path; });
        std::string label = path;
        if (info != known.end()) {
            // Known fields follow the path, two spaces before each, and empty ones are left out:
            // path p with id A and product B gives "p  A  B".
            for (const std::string* field : {&info->UsbId, &info->Product})
                if (!field->empty()) label += "  " + *field;
        }
        items.push_back({path, label});
        // Links are listed only for devices with a USB id, and each link is labelled with its own
        // path.
        if (info == known.end() || info->UsbId.empty()) continue;
        for (const auto& [link, target] : byId)
            if (target == path) items.push_back({link, link});
    }
    return items;
}

std::vector<TPortItem> DescribePorts(const std::vector<PortInfo>& found, const std::vector<TByIdLink>& byId)
{
    std::vector<std::string> paths;
    for (const PortInfo& port : found) paths.push_back(port.Path);
    return DescribePorts(paths, found, byId);
}

std::vector<PortInfo> MachinePorts() { return EnumeratePorts(false); }

std::vector<TByIdLink> ReadByIdLinks(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::vector<TByIdLink> links;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        // A missing folder gives no entries, and an entry that cannot be resolved is skipped.
        fs::path target = fs::canonical(entry.path(), ec);
        if (!ec) links.emplace_back(entry.path().string(), target.string());
    }
    std::sort(links.begin(), links.end());
    return links;
}
