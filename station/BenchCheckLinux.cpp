// Linux: the services in /proc, the udev rules' folders, the USB adapters and hubs in sysfs, and
// whether the ports' modes let the user at them.
#include "station/BenchCheck.h"

#include "station/PortWatch.h"
#include "station/ProcessLook.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {
// A latency_timer value at or below this many milliseconds produces no finding.
constexpr long LeastLatencyMs = 1;
// Said after a full stop, and after "или".
constexpr const char* RuleAdvice =
    "Поставьте правило 60-flasher-serial.rules из пакета в /etc/udev/rules.d/, затем sudo udevadm control "
    "--reload и вставьте адаптер снова";
// The same advice in a lowercase form that starts with "или", so it can follow another remedy in
// one sentence.
constexpr const char* OrRuleAdvice =
    "или поставьте правило 60-flasher-serial.rules из пакета в /etc/udev/rules.d/, затем sudo udevadm control "
    "--reload и вставьте адаптер снова";

// Reads the whole file as bytes; a file that cannot be opened gives an empty string.
std::string TextOf(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool Running(const std::vector<std::string>& programs, const char* name)
{
    return std::find(programs.begin(), programs.end(), name) != programs.end();
}

// Whether a rule in any of the folders has `text` in it.
bool SomeRuleSays(const TBenchRoots& roots, const std::string& text)
{
    // A folder that is missing or unreadable sets the error code and is skipped, so the search
    // carries on with the next folder.
    for (const std::string& folder : roots.RuleFolders) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
            if (it->path().extension() == ".rules" && TextOf(it->path()).find(text) != std::string::npos) return true;
    }
    return false;
}

// brltty takes adapters through its udev rule; a rule of that name in an earlier folder that is
// empty (or a link to /dev/null) switches it off, as udev's own masking does.
bool BrlttyRuleMasked(const TBenchRoots& roots)
{
    // Decides on the first brltty .rules file it finds, in folder order, and does not look at
    // later ones. The file counts as masked when it resolves to /dev/null or has no text.
    for (const std::string& folder : roots.RuleFolders) {
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            std::string name = it->path().filename().string();
            if (name.find("brltty") == std::string::npos || it->path().extension() != ".rules") continue;
            std::error_code missing;
            // A link that cannot be resolved compares unequal to "/dev/null", so only the
            // empty-text test decides.
            return fs::canonical(it->path(), missing) == "/dev/null" || TextOf(it->path()).empty();
        }
    }
    return false;
}

// Three outcomes: not running is Fine, running with an ignore rule present is Fine, and running
// with no such rule is a Warning.
TFinding ModemManagerFinding(const TBenchRoots& roots, const std::vector<std::string>& programs)
{
    if (!Running(programs, "ModemManager"))
        return {"modemmanager", TFindingLevel::Fine, "ModemManager не запущен", {}, {}};
    if (SomeRuleSays(roots, "ID_MM_DEVICE_IGNORE"))
        return {"modemmanager",
                TFindingLevel::Fine,
                "ModemManager запущен, правило udev (ID_MM_DEVICE_IGNORE) не даёт ему трогать адаптеры",
                {},
                {}};
    return {"modemmanager", TFindingLevel::Warning,
            "Запущен ModemManager, и ни одно правило udev не отводит его от адаптеров",
            "он открывает каждый новый порт на несколько секунд: станция ждёт его, а его байты уходят в плату",
            std::string(RuleAdvice) + "; или остановите его: sudo systemctl stop ModemManager"};
}

// A running brltty whose rule is not masked is Blocking, the only service finding that stops a
// shift.
TFinding BrlttyFinding(const TBenchRoots& roots, const std::vector<std::string>& programs)
{
    if (!Running(programs, "brltty")) return {"brltty", TFindingLevel::Fine, "brltty не запущен", {}, {}};
    if (BrlttyRuleMasked(roots))
        return {
            "brltty", TFindingLevel::Fine, "brltty запущен, его правило udev отключено: адаптеры он не берёт", {}, {}};
    return {"brltty", TFindingLevel::Blocking, "Запущен brltty, и его правило udev действует",
            "он забирает адаптеры CH340, CP210x и FTDI как брайлевские дисплеи, и порт исчезает через секунду после "
            "подключения",
            "Если брайлевского дисплея нет: sudo apt remove brltty"};
}

bool InGroup(const TPortUser& user, uint32_t group)
{
    return std::find(user.Groups.begin(), user.Groups.end(), group) != user.Groups.end();
}

// By the mode bits for a given user; this process asks the system, which knows the ACLs (uaccess).
bool CanOpen(const TBenchRoots& roots, const std::string& device, const struct stat& info)
{
    // Without a given user this process asks the kernel through access(), which also takes ACLs
    // into account. With a given user only the mode bits are read, and user 0 always passes.
    if (!roots.As) return ::access(device.c_str(), R_OK | W_OK) == 0;
    const TPortUser& user = *roots.As;
    if (user.User == 0) return true;
    // Only one class applies, as the kernel does it: owner, then group, then others. Mode 0660
    // with the group listed in Groups asks for S_IRGRP|S_IWGRP and passes; an owner with mode 0060
    // fails even if in the group.
    mode_t wanted = info.st_uid == user.User     ? S_IRUSR | S_IWUSR
                    : InGroup(user, info.st_gid) ? S_IRGRP | S_IWGRP
                                                 : S_IROTH | S_IWOTH;
    return (info.st_mode & wanted) == wanted;
}

std::string GroupName(gid_t group)
{
    struct group* entry = ::getgrgid(group);
    // A group with no name entry is shown by its number.
    return entry ? entry->gr_name : std::to_string(group);
}

std::vector<TFinding> AccessFindings(const TBenchRoots& roots, const std::vector<TUsbTty>& ttys)
{
    std::vector<TFinding> findings;
    for (const TUsbTty& tty : ttys) {
        struct stat info {};
        // A port that has gone away since the listing fails stat and is skipped rather than
        // reported.
        if (::stat(tty.Device.c_str(), &info) != 0 || CanOpen(roots, tty.Device, info)) continue;
        std::string group = GroupName(info.st_gid);
        findings.push_back({"access", TFindingLevel::Blocking,
                            "Порт " + tty.Device + " (" + tty.Socket + ") не открыть этому пользователю",
                            "станция не запишет плату в этом гнезде",
                            "Добавьте пользователя в группу " + group + ": sudo usermod -aG " + group +
                                " $USER, затем войдите снова; " + OrRuleAdvice +
                                " (uaccess: доступ тому, кто "
                                "работает за этим компьютером)"});
    }
    // The single Fine line appears only when adapters exist and none was refused; with no adapters
    // the result is empty.
    if (findings.empty() && !ttys.empty())
        findings.push_back({"access",
                            TFindingLevel::Fine,
                            "Порты адаптеров открываются этому пользователю: " + std::to_string(ttys.size()),
                            {},
                            {}});
    return findings;
}

// The tty's usb-serial port folder, where ftdi_sio keeps latency_timer.
fs::path LatencyFile(const TBenchRoots& roots, const TUsbTty& tty)
{
    std::error_code error;
    // Resolves sysfs class/tty/<name>/device to the real port folder; an error returns an empty
    // path, which the caller treats as nothing to read.
    fs::path device = fs::canonical(fs::path(roots.Usb.Sys) / "class/tty" / fs::path(tty.Device).filename() / "device",
                                    error);
    return error ? fs::path() : device / "latency_timer";
}

std::vector<TFinding> LatencyFindings(const TBenchRoots& roots, const std::vector<TUsbTty>& ttys)
{
    std::vector<TFinding> findings;
    for (const TUsbTty& tty : ttys) {
        fs::path file = LatencyFile(roots, tty);
        std::string text = file.empty() ? std::string() : TextOf(file);
        // An empty text means the adapter has no latency_timer or it could not be read, so it
        // produces no finding.
        if (text.empty()) continue;
        // A text of "16\n" reads as 16, which is above 1 ms and is reported.
        long ms = std::strtol(text.c_str(), nullptr, 10);
        if (ms <= LeastLatencyMs) continue;
        std::string what = "Адаптер " + tty.Device + " (" + tty.Socket + ") держит ответ " + std::to_string(ms) + " мс";
        // A Note when this process can write the file itself; a Warning when it cannot, or when
        // checking for another user, whose own rights are unknown here.
        if (::access(file.c_str(), W_OK) == 0 && !roots.As)
            findings.push_back({"latency", TFindingLevel::Note, what, "станция сама ставит 1 мс, открыв порт", {}});
        else
            findings.push_back({"latency", TFindingLevel::Warning, what,
                                "станции не дано это изменить: запись платы идёт на секунды дольше",
                                RuleAdvice + std::string(" (оно ставит latency_timer=1)")});
    }
    return findings;
}

std::vector<TFinding> SerialFindings(const std::vector<TUsbTty>& ttys)
{
    // Places are collected per serial without duplicates, so two ttys of one adapter count as a
    // single place.
    std::map<std::string, std::vector<std::string>> bySerial;   // serial -> the adapters' places
    for (const TUsbTty& tty : ttys) {
        std::vector<std::string>& places = bySerial[tty.Serial];
        std::string place = UsbSocketPrefix + tty.Node;
        if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
    }
    std::vector<TFinding> findings;
    const char* why = "имя by-id и серийный номер в записи платы не различают эти гнёзда";
    const char* todo = "Привяжите гнёзда к месту на шине USB: flasher-cli station ФАЙЛ --learn";
    for (const auto& [serial, places] : bySerial) {
        std::string list;
        for (const std::string& place : places) list += (list.empty() ? "" : ", ") + place;
        // All adapters with an empty serial share one Note. A non-empty serial is reported only
        // when more than one place carries it.
        if (serial.empty())
            findings.push_back({"serial", TFindingLevel::Note, "Адаптеры без серийного номера: " + list, why, todo});
        else if (places.size() > 1)
            findings.push_back({"serial", TFindingLevel::Note,
                                "Адаптеры с одним серийным номером " + serial + ": " + list, why, todo});
    }
    return findings;
}

// Hubs whose ports the kernel can switch off and on (a port's `disable`), by their places.
std::vector<std::string> HubsWithPortPower(const TBenchRoots& roots)
{
    // Looks at each USB device under the sysfs devices folder; a missing folder yields no hubs.
    std::vector<std::string> hubs;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(roots.Usb.Sys) / "bus/usb/devices", error), end; !error && it != end;
         it.increment(error)) {
        std::string hub = it->path().filename().string();
        if (!IsUsbNodeName(hub)) continue;   // interfaces and root hubs
        // A hub's ports sit under its first interface, named "<node>:1.0". A hub counts once any
        // of those entries has a disable file.
        fs::path ports = it->path() / (hub + ":1.0");
        std::error_code none;
        for (fs::directory_iterator port(ports, none), last; !none && port != last; port.increment(none))
            if (fs::exists(port->path() / "disable", none)) {
                hubs.push_back(UsbSocketPrefix + hub);
                break;
            }
    }
    // Sorted so that the listed hubs come out in a stable order whatever order the directory
    // gives.
    std::sort(hubs.begin(), hubs.end());
    return hubs;
}

TFinding HubPowerFinding(const TBenchRoots& roots)
{
    std::vector<std::string> hubs = HubsWithPortPower(roots);
    // Having no switchable hub is only a Note: the shift runs, but a hung adapter must be
    // replugged by hand.
    if (hubs.empty())
        return {"hub-power",
                TFindingLevel::Note,
                "Ни один хаб не даёт выключать питание своих портов",
                "адаптер, что завис, придётся вынуть и вставить руками",
                {}};
    std::string list;
    for (const std::string& hub : hubs) list += (list.empty() ? "" : ", ") + hub;
    return {"hub-power", TFindingLevel::Fine, "Хабы, что могут выключить и включить порт: " + list, {}, {}};
}
}   // namespace

// The findings come in a fixed order: ModemManager, brltty, access, latency, serials, hub power.
// The process list and the tty listing are each read once and shared by the checks.
std::vector<TFinding> CheckMachine(const TBenchRoots& roots)
{
    std::vector<std::string> programs = RunningPrograms(roots.Proc);
    std::vector<TUsbTty> ttys = UsbTtysIn(roots.Usb);
    std::vector<TFinding> findings = {ModemManagerFinding(roots, programs), BrlttyFinding(roots, programs)};
    for (auto part : {AccessFindings(roots, ttys), LatencyFindings(roots, ttys), SerialFindings(ttys)})
        findings.insert(findings.end(), part.begin(), part.end());
    findings.push_back(HubPowerFinding(roots));
    return findings;
}

namespace {
// USB socket names are resolved through the sysfs roots; any other name is checked as a device
// path.
std::string SocketDevice(const TBenchRoots& roots, const std::string& port)
{
    return IsUsbSocketName(port) ? UsbSocketDevice(roots.Usb, port) : PresentDevice(port);
}

// True only for a socket-bound port given as a path, not as a USB socket name, whose parent folder
// (where udev would put the link) does not exist.
bool ByPathMissing(const std::string& port)
{
    std::error_code error;
    return BindingOf(port) == TSlotBinding::Socket && !IsUsbSocketName(port) &&
           !fs::exists(fs::path(port).parent_path(), error);
}
}   // namespace

std::vector<TFinding> CheckSockets(const TBenchRoots& roots, const TStationFile& file)
{
    std::vector<TFinding> findings;
    // Missing by-path links are blamed only when some adapter is plugged in; with none, an absent
    // socket is just a Note.
    bool anyAdapter = !UsbTtysIn(roots.Usb).empty();
    for (const TSlotEntry& slot : file.Slots) {
        std::string what = "Гнездо «" + slot.Label + "» (" + slot.Port + ")";
        std::string device = SocketDevice(roots, slot.Port);
        if (!device.empty())
            findings.push_back({"socket", TFindingLevel::Fine, what + ": адаптер есть, " + device, {}, {}});
        else if (anyAdapter && ByPathMissing(slot.Port))
            findings.push_back({"socket", TFindingLevel::Warning, what + ": udev не сделал ссылок by-path",
                                "станция не увидит адаптер в этом гнезде",
                                "Привяжите гнёзда к месту на шине USB: flasher-cli station ФАЙЛ --learn"});
        else
            findings.push_back({"socket", TFindingLevel::Note, what + ": адаптера сейчас нет",
                                "станция будет ждать его", "Если адаптер в гнезде, проверьте имя гнезда"});
    }
    return findings;
}
