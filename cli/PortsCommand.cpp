/*
 * Registers `ports` and prints each device EnumeratePorts finds, as one JSON line or as one text
 * line.
 */
#include "cli/PortsCommand.h"

#include "serial/PortList.h"
#include "util/JsonLine.h"

#include <cstdio>

void SetupPorts(CLI::App& app, const TGlobalOptions& global)
{
    // The callback keeps a reference to `global`, so the global options must outlive parsing.
    app.add_subcommand("ports", "List the serial devices: path, USB id, serial number, product")->callback([&global] {
        RunPorts(global.Json);
    });
}

namespace {
// "0403:6001" into its two halves; empty for a device that is not a USB adapter.
std::pair<std::string, std::string> VendorAndProduct(const std::string& usbId)
{
    // Splits at the first colon. An id without a colon gives two empty strings.
    size_t colon = usbId.find(':');
    if (colon == std::string::npos) return {};
    return {usbId.substr(0, colon), usbId.substr(colon + 1)};
}
}   // namespace

std::string PortJson(const PortInfo& p)
{
    // A device with no USB id gets empty vid and pid fields.
    auto [vid, pid] = VendorAndProduct(p.UsbId);
    return TJsonLine()
        .Add("path", p.Path)
        .Add("vid", vid)
        .Add("pid", pid)
        .Add("serial", p.Serial)
        .Add("product", p.Product)
        .Add("free", p.Free)
        .Line();
}

void RunPorts(bool json)
{
    for (const PortInfo& p : EnumeratePorts()) {
        if (json) {
            std::fputs(PortJson(p).c_str(), stdout);
            continue;
        }
        std::string line = p.Path;
        // Empty fields are skipped, and the rest are joined by two spaces, so a device with none
        // of them prints its path alone.
        for (const std::string* field : {&p.UsbId, &p.Serial, &p.Product})
            if (!field->empty()) line += "  " + *field;
        // A device that is not free gets the busy mark at the end.
        if (!p.Free) line += "  (занят)";
        std::printf("%s\n", line.c_str());
    }
}
