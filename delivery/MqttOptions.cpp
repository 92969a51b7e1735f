/*
 * Reads the broker options file's text line by line into a TMqttOptions. Blank lines and # lines
 * are skipped; the first word of each line is the option and the trimmed rest is its value.
 * Options that name where and as whom to connect fill fields, -p is checked as a port, and
 * mosquitto_pub's flags that the station sets itself are passed over. The caller's options are
 * replaced only when every line and the final checks pass; otherwise the first problem is
 * returned, naming its line.
 */
#include "delivery/MqttOptions.h"

#include <sstream>
#include <vector>

namespace {
std::string Trimmed(const std::string& text)
{
    // Trims spaces, tabs and carriage returns at both ends, so a CRLF file reads the same: " -p
    // 8883\r" becomes "-p 8883".
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// mosquitto_pub's options that say nothing of where and who: the station sets them itself.
bool IgnoredFlag(const std::string& option)
{
    return option == "-d" || option == "--debug" || option == "--quiet" || option == "-r" || option == "--retain";
}
bool IgnoredWithValue(const std::string& option)
{
    return option == "-V" || option == "--protocol-version" || option == "-q" || option == "--qos" || option == "-k" ||
           option == "--keepalive";
}

// Gives a pointer into `o` for an option that takes a string value, and null for any other; used
// both to ask whether an option is known and to fill it.
std::string* Field(const std::string& option, TMqttOptions& o)
{
    if (option == "-h" || option == "--host") return &o.Host;
    if (option == "--cafile") return &o.CaFile;
    if (option == "--capath") return &o.CaPath;
    if (option == "--cert") return &o.Cert;
    if (option == "--key") return &o.Key;
    if (option == "-u" || option == "--username") return &o.User;
    if (option == "-P" || option == "--pw") return &o.Password;
    if (option == "-i" || option == "--id") return &o.ClientId;
    return nullptr;
}

TProblem Refused(int line, const std::string& why)
{
    return TProblem(TProblemKind::WrongContents, "строка " + std::to_string(line) + ": " + why);
}
}   // namespace

TMaybeProblem ParseMqttOptions(const std::string& text, TMqttOptions& options)
{
    TMqttOptions read;
    // File is carried over from the caller, since no line sets it; `read` is built apart, so a
    // refused file leaves `options` as it was.
    read.File = options.File;
    std::istringstream lines(text);
    std::string raw;
    for (int line = 1; std::getline(lines, raw); ++line) {
        std::string entry = Trimmed(raw);
        if (entry.empty() || entry[0] == '#') continue;
        size_t blank = entry.find_first_of(" \t");
        std::string option = entry.substr(0, blank);
        // Later words stay in the value: "-u station two" gives the user "station two".
        std::string value = blank == std::string::npos ? std::string() : Trimmed(entry.substr(blank));
        if (IgnoredFlag(option)) continue;
        if (option == "-p" || option == "--port") {
            int port = 0;
            try {
                size_t used = 0;
                // "8883x" stops at 4 of its 5 characters, and "abc" or an empty value throws; each
                // becomes 0 and gets the range message, as 70000 does.
                port = std::stoi(value, &used);
                if (used != value.size()) port = 0;
            } catch (...) {
                port = 0;
            }
            if (port < 1 || port > 65535) return Refused(line, "-p «" + value + "»: ожидается порт от 1 до 65535");
            read.Port = port;
            continue;
        }
        // Checked before the ignored and field cases, so "-q" alone or "-h" alone is refused, not
        // skipped or stored empty.
        if (value.empty() && (IgnoredWithValue(option) || Field(option, read)))
            return Refused(line, option + " без значения");
        if (IgnoredWithValue(option)) continue;
        std::string* field = Field(option, read);
        if (!field)
            return Refused(line, "«" + option +
                                     "» станция не понимает; ожидаются -h, -p, --cafile, --capath, --cert, --key, -u, "
                                     "-P, -i");
        *field = value;
    }
    // Checked after all lines, on the last value each option got, since a repeated option
    // overwrites the earlier one.
    if (read.Host.empty()) return TProblem(TProblemKind::WrongContents, "не указан брокер: добавьте строку -h АДРЕС");
    if (read.Cert.empty() != read.Key.empty())
        return TProblem(TProblemKind::WrongContents, "--cert и --key указываются вместе");
    options = std::move(read);
    return std::nullopt;
}
