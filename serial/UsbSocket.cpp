// The names of USB places, on every system: what a station file may write after "usb:".
#include "serial/UsbSocket.h"

#include "serial/LocationPath.h"

#include <algorithm>
#include <cctype>

namespace {
// True only for a nonempty run of decimal digits; the cast to unsigned char keeps std::isdigit
// from seeing negative char values such as UTF-8 bytes.
bool Digits(const std::string& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}
}   // namespace

bool IsUsbNodeName(const std::string& text)
{
    // The bus is everything before the first dash and must be digits; the rest is split on dots,
    // so "1-1.4.2" passes while "1-", "1-1..2" and "1-1.4." fail, because an empty piece is not
    // Digits.
    size_t dash = text.find('-');
    if (dash == std::string::npos || !Digits(text.substr(0, dash))) return false;
    std::string rest = text.substr(dash + 1);
    for (size_t start = 0;;) {
        size_t dot = rest.find('.', start);
        // On the last piece dot is npos, so dot - start wraps to a huge count and substr takes the
        // rest of the string.
        if (!Digits(rest.substr(start, dot - start))) return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
}

bool IsUsbInterfaceName(const std::string& text)
{
    // Only the first dot splits: "1.0.2" fails because "0.2" is not all digits.
    size_t dot = text.find('.');
    return dot != std::string::npos && Digits(text.substr(0, dot)) && Digits(text.substr(dot + 1));
}

TUsbPlace UsbPlaceOf(const std::string& port)
{
    // Precondition: port starts with "usb:" (IsWellFormedUsbSocket checks it first); a string
    // shorter than the prefix makes substr throw std::out_of_range.
    std::string rest = port.substr(std::string(UsbSocketPrefix).size());
    size_t colon = rest.find(':');
    if (colon == std::string::npos) return {rest, {}};
    return {rest.substr(0, colon), rest.substr(colon + 1)};
}

std::pair<std::string, std::string> UsbHubAndPort(const std::string& node)
{
    // "1-1.4.2" gives {"1-1.4", "2"}; a node without a dot, "1-1", gives the root hub by the
    // kernel's name, {"usb1", "1"}.
    size_t dot = node.rfind('.');
    if (dot != std::string::npos) return {node.substr(0, dot), node.substr(dot + 1)};
    size_t dash = node.find('-');
    return {"usb" + node.substr(0, dash), node.substr(dash + 1)};
}

bool IsUsbSocketName(const std::string& port) { return port.rfind(UsbSocketPrefix, 0) == 0; }

bool IsWellFormedUsbSocket(const std::string& port)
{
    if (!IsUsbSocketName(port)) return false;
#ifdef _WIN32
    return !NormalLocationPath(port).empty();
#else
    TUsbPlace place = UsbPlaceOf(port);
    if (!IsUsbNodeName(place.Node)) return false;
    // The colon itself is looked for, so "usb:1-1.4:" with an empty interface is refused rather
    // than read as an interface not said.
    bool interfaceWritten = port.find(':', std::string(UsbSocketPrefix).size()) != std::string::npos;
    return !interfaceWritten || IsUsbInterfaceName(place.Interface);
#endif
}

std::string UsbSocketForm()
{
#ifdef _WIN32
    return "путь расположения: usb:ШАГ(…)#ШАГ(…)…, например usb:PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(1)#USB(2)";
#else
    return "usb:ШИНА-ПОРТ[.ПОРТ…][:КОНФИГУРАЦИЯ.ИНТЕРФЕЙС], например usb:1-1.4.2 или usb:1-1.4.2:1.0";
#endif
}
