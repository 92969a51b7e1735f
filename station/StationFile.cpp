/*
 * Reads a station file's INI text into a TStationFile and refuses it at the first line that breaks
 * a rule. ReadStationFile reads at most StationFileLimit bytes, then ParseStationText resets every
 * part of the file and feeds each line, with its BOM and CR removed, to a TParser. The parser
 * remembers the current section and hands each KEY=VALUE to that section's handler. A handler
 * either fills the file or writes a TProblem and the refused line into variables the caller owns.
 * After the last line, Finish checks the rules that span several keys, and the caller puts the
 * path and line number in front of the reason.
 */
#include "station/StationFile.h"

#include "station/HttpAddress.h"
#include "station/JobShiftKeys.h"
#include "station/NativeRecordKeys.h"
#include "station/StationKeys.h"
#include "station/UnitKeys.h"
#include "util/HostName.h"
#include "util/InputFile.h"
#include "util/TextFormat.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace {
// The limit is checked with CharacterCount rather than the byte size.
constexpr int MaxLoaderName = 63;
// Upper bound for LoaderBlock, whose numbers start at 1; the job writes block LoaderBlock - 1.
constexpr int32_t BlockCountInLoader = 8;

// Accepts only plain decimal digits: no sign, no blanks, at most 9 of them, so std::stoi cannot
// overflow int32_t. "007" gives 7, while "-1", "+5" and "1e3" are refused before the range check.
bool ParseNumber(const std::string& text, int32_t low, int32_t high, int32_t& value)
{
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::stoi(text);
    return value >= low && value <= high;
}

// Seconds as "10", "0.5" or "2,5".
bool ParseSeconds(const std::string& text, double low, double high, double& value)
{
    // Works on a copy so that a decimal comma can become a point: "2,5" becomes "2.5".
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', '.');
    // ".5", "5.", "1.2.3", "" and anything longer than 12 characters are refused. Once this
    // passes, the whole string is one number, so strtod's end pointer is not needed.
    if (t.empty() || t.size() > 12 || t.front() == '.' || t.back() == '.' || std::count(t.begin(), t.end(), '.') > 1 ||
        !std::all_of(t.begin(), t.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        return false;
    value = std::strtod(t.c_str(), nullptr);
    return value >= low && value <= high;
}

bool ParseYesNo(const std::string& text, bool& value)
{
    // Anything but the listed words returns false and leaves `value` as it was, so the field keeps
    // its default.
    std::string t = Lower(text);
    if (t == "yes" || t == "1" || t == "true" || t == "да") value = true;
    else if (t == "no" || t == "0" || t == "false" || t == "нет") value = false;
    else return false;
    return true;
}

// A ';' after a blank starts a comment at the end of a line ("Settle=500   ; ms").
std::string_view WithoutComment(std::string_view value)
{
    // Starts at 1 because a ';' opens a comment only after a space or tab; "a;b" stays whole. "500
    // ; ms" gives "500   ", which the caller trims. " ;x" gives " ", an empty value.
    for (size_t i = 1; i < value.size(); ++i)
        if (value[i] == ';' && (value[i - 1] == ' ' || value[i - 1] == '\t')) return value.substr(0, i);
    return value;
}

// A label as labels are compared: Latin and Cyrillic letters in one case ("A1" and "a1" are one slot).
std::string LabelKey(const std::string& label)
{
    // After Lower, walks the UTF-8 pairs and moves Cyrillic capitals (lead byte 0xD0) to their
    // lower-case codes. For example, 0xD0 0x95 becomes 0xD0 0xB5, and 0xD0 0xA0 becomes 0xD1 0x80.
    std::string key = Lower(label);
    for (size_t i = 0; i + 1 < key.size(); ++i) {
        auto lead = static_cast<unsigned char>(key[i]), next = static_cast<unsigned char>(key[i + 1]);
        if (lead == 0xD0 && next >= 0x90 && next <= 0x9F) key[i + 1] = static_cast<char>(next + 0x20);   // А..П
        else if (lead == 0xD0 && next >= 0xA0 && next <= 0xAF) {                                         // Р..Я
            key[i] = static_cast<char>(0xD1);
            key[i + 1] = static_cast<char>(next - 0x20);
        } else if (lead == 0xD0 && next >= 0x80 && next <= 0x8F) {   // Ё and the other capitals before А
            key[i] = static_cast<char>(0xD1);
            key[i + 1] = static_cast<char>(next + 0x10);
        }
        // Steps over the continuation byte of a multibyte lead, so it is never read as a lead.
        // Bytes of longer sequences are never 0xD0 and pass unchanged.
        if (lead >= 0xC0) ++i;
    }
    return key;
}

// Absolute names, or any name when there is no folder, come back unchanged. "board.bin" in folder
// "/etc/st" gives "/etc/st/board.bin".
std::string FullName(const std::string& folder, const std::string& name)
{
    std::filesystem::path path(name);
    if (path.is_absolute() || folder.empty()) return name;
    return (std::filesystem::path(folder) / path).string();
}

// Shares the caller's file, problem and line through references. Call Line for each line in order,
// then Finish once.
class TParser {
public:
    TParser(const std::string& folder, TStationFile& file, TMaybeProblem& problem, int32_t& line)
        : folder_(folder), file_(file), problem_(problem), line_(line)
    {
    }

    bool Line(const std::string& raw, int32_t number);
    bool Finish();

private:
    bool Fail(int32_t line, std::string reason)
    {
        problem_ = TProblem(TProblemKind::WrongContents, std::move(reason));
        line_ = line;
        return false;
    }
    bool UnknownKey(const char* section, const std::string& key, int32_t line)
    {
        return Fail(line, "неизвестный ключ «" + key + "» в [" + section + "]: ожидаются " + StationKeyList(section));
    }
    bool JobKey(const std::string& key, const std::string& value, int32_t line);
    bool RecordKey(const std::string& key, const std::string& value, int32_t line);
    bool DeviceKey(const char* section, const std::string& key, const std::string& value, int32_t line);
    bool StatusKey(const std::string& key, const std::string& value, int32_t line);
    // False (and refused) when `section`'s `key` was given before; FlagAfter is [Job]'s in [Slots] too.
    bool FirstTime(const std::string& section, const std::string& key, int32_t line);
    bool Slot(const std::string& label, const std::string& port, int32_t line);
    bool SlotScanner(const std::string& port, int32_t line);

    std::string folder_;
    TStationFile& file_;
    TMaybeProblem& problem_;
    int32_t& line_;
    // The lower-cased name of the last header. It is empty before the first header, so keys there
    // are refused.
    std::string section_;
    // Entries are "Section.key" with the key lower-cased, so "Settle" and "settle" count as one
    // key.
    std::vector<std::string> seenKeys_;
    // Kept so that Finish can point at LoaderName when LoaderBlock is missing.
    int32_t nameLine_ = 0;
    bool sawSlots_ = false;
};

bool TParser::Line(const std::string& raw, int32_t number)
{
    // Trimmed first, so indented comment lines are skipped too. Comment lines are skipped before
    // the UTF-8 check.
    std::string line = TrimBlanks(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') return true;
    if (!IsUtf8(line)) return Fail(number, "строка не в кодировке UTF-8");
    if (line.front() == '[') {
        line = TrimBlanks(WithoutComment(line));   // "[Record]   ; optional", as values take comments
        // The line starts with '[', so it is not empty here. A lone "[" is refused, and "[]" gives
        // an empty name that is refused below.
        if (line.back() != ']') return Fail(number, "заголовок раздела без закрывающей скобки «]»");
        // Lower-cased, so "[JOB]" and "[Job]" are one section.
        section_ = Lower(TrimBlanks(std::string_view(line).substr(1, line.size() - 2)));
        if (section_ != "job" && section_ != "slots" && section_ != "record" && section_ != "signals" &&
            section_ != "label" && section_ != "status")
            return Fail(number, "неизвестный раздел «" + line +
                                    "»: ожидаются [Job], [Slots], [Record], [Signals], [Label] и [Status]");
        // Set even for an empty [Slots]; Finish still requires at least one slot.
        if (section_ == "slots") sawSlots_ = true;
        return true;
    }
    // Splits at the first '=', so "OnResult=a=b" has the value "a=b".
    size_t eq = line.find('=');
    if (eq == std::string::npos) return Fail(number, "строка без «=»: ожидается КЛЮЧ=ЗНАЧЕНИЕ");
    std::string key = TrimBlanks(std::string_view(line).substr(0, eq));
    std::string value = TrimBlanks(WithoutComment(std::string_view(line).substr(eq + 1)));
    if (key.empty()) return Fail(number, "пустой ключ перед «=»");
    if (section_.empty()) return Fail(number, "ключ «" + key + "» вне раздела: начните с [Job] или [Slots]");
    if (section_ == "job") return JobKey(key, value, number);
    if (section_ == "record") return RecordKey(key, value, number);
    if (section_ == "signals") return DeviceKey("Signals", key, value, number);
    if (section_ == "label") return DeviceKey("Label", key, value, number);
    if (section_ == "status") return StatusKey(key, value, number);
    // Everything under [Slots] goes to Slot, which itself turns Scanner and the slots' own
    // settings aside.
    return Slot(key, value, number);
}

bool TParser::FirstTime(const std::string& section, const std::string& key, int32_t line)
{
    std::string k = section + "." + Lower(key);
    if (std::find(seenKeys_.begin(), seenKeys_.end(), k) != seenKeys_.end())
        return Fail(line, "ключ «" + key + "» указан в [" + section + "] второй раз");
    seenKeys_.push_back(k);
    return true;
}

bool TParser::JobKey(const std::string& key, const std::string& value, int32_t line)
{
    // The duplicate check comes before the key check, so any key named twice is refused as a
    // duplicate.
    if (!FirstTime("Job", key, line)) return false;
    if (!FindStationKey("Job", key)) return UnknownKey("Job", key, line);
    std::string k = Lower(key);
    TJobEntry& job = file_.Job;
    std::string reason;
    if (k == "firmware") {
        if (value.empty()) return Fail(line, "Firmware без имени файла");
        job.Firmware = FullName(folder_, value);
    } else if (k == "fonts") {
        if (value.empty()) return Fail(line, "Fonts без имени файла");
        job.Fonts = FullName(folder_, value);
    } else if (k == "loaderblock") {
        if (!ParseNumber(value, 1, BlockCountInLoader, job.LoaderBlock))
            return Fail(line, "LoaderBlock «" + value + "»: ожидается номер блока от 1 до 8");
    } else if (k == "loadername") {
        if (CharacterCount(value) > MaxLoaderName) return Fail(line, "LoaderName длиннее 63 символов");
        job.LoaderName = value;
        nameLine_ = line;
    } else if (k == "formatloader") {
        bool format = false;
        if (!ParseYesNo(value, format)) return Fail(line, "FormatLoader «" + value + "»: ожидается yes или no");
        // yes gives Any and no gives Never. Without the key the default Blank stays.
        job.FormatLoader = format ? TLoaderFormatting::Any : TLoaderFormatting::Never;
    } else if (k == "settle") {
        // Stored in the file, not in the job.
        if (!ParseNumber(value, 0, MaxSettleMs, file_.SettleMs))
            return Fail(line, "Settle «" + value + "»: ожидается время в мс от 0 до 60000");
    } else if (k == "powercycle") {
        if (!ParseYesNo(value, job.PowerCycle)) return Fail(line, "PowerCycle «" + value + "»: ожидается yes или no");
    } else if (k == "powercycleafter") {
        if (!ParseNumber(value, 1, MaxPowerCycleAfter, job.PowerCycleAfter))
            return Fail(line, "PowerCycleAfter «" + value + "»: ожидается время в секундах от 1 до " +
                                  std::to_string(MaxPowerCycleAfter));
    } else if (TKeyRead read = ReadJobShiftKey(key, k, value, job, reason); read != TKeyRead::Unknown) {
        if (read == TKeyRead::Refused) return Fail(line, reason);
    } else if (TKeyRead unit = ReadUnitKey(key, k, value, folder_, job, reason); unit != TKeyRead::Unknown) {
        if (unit == TKeyRead::Refused) return Fail(line, reason);
    } else {
        return UnknownKey("Job", key, line);
    }
    return true;
}

bool TParser::RecordKey(const std::string& key, const std::string& value, int32_t line)
{
    if (!FirstTime("Record", key, line)) return false;
    if (!FindStationKey("Record", key)) return UnknownKey("Record", key, line);
    std::string k = Lower(key);
    std::string reason;
    TRecordEntry& record = file_.Record;
    if (k == "log") {
        if (value.empty()) return Fail(line, "Log без имени файла");
        record.Log = FullName(folder_, value);
    } else if (k == "onresult") {
        if (value.empty()) return Fail(line, "OnResult без команды");
        // Kept as written, not joined to the folder.
        record.OnResult = value;
    } else if (k == "onresulttimeout") {
        if (!ParseOnResultSeconds(value, record.OnResultSeconds))
            return Fail(line, "OnResultTimeout «" + value + "»: " + OnResultSecondsRule);
    } else if (TKeyRead read = ReadNativeRecordKey(k, FullName(folder_, value), value, record, reason);
               read != TKeyRead::Unknown) {
        if (read == TKeyRead::Refused) return Fail(line, reason);
    } else {
        return UnknownKey("Record", key, line);
    }
    return true;
}

bool TParser::DeviceKey(const char* section, const std::string& key, const std::string& value, int32_t line)
{
    if (!FirstTime(section, key, line)) return false;
    if (!FindStationKey(section, key)) return UnknownKey(section, key, line);
    std::string reason;
    // The section name picks the reader. A key the reader does not know is refused as unknown.
    TKeyRead read = section == std::string("Signals")
                        ? ReadSignalsKey(key, Lower(key), value, folder_, file_.Signals, reason)
                        : ReadLabelKey(key, Lower(key), value, folder_, file_.Label, reason);
    if (read == TKeyRead::Refused) return Fail(line, reason);
    if (read == TKeyRead::Unknown) return UnknownKey(section, key, line);
    return true;
}

bool TParser::StatusKey(const std::string& key, const std::string& value, int32_t line)
{
    if (!FirstTime("Status", key, line)) return false;
    if (!FindStationKey("Status", key)) return UnknownKey("Status", key, line);
    THttpAddress address;
    std::string reason;
    // The parsed address only validates the text; the value is stored as written.
    if (!ParseHttpAddress(value, address, reason)) return Fail(line, "Http " + reason);
    file_.Status.Http = value;
    return true;
}

// Scanner= among the slots is the slot's above it; before the first slot, the bench's, as in [Job].
bool TParser::SlotScanner(const std::string& written, int32_t line)
{
    // Before any slot, Scanner is the bench's own [Job] key, with [Job]'s duplicate check.
    if (file_.Slots.empty()) return JobKey("Scanner", written, line);
    const std::string& label = file_.Slots.back().Label;
    if (written.empty()) return Fail(line, "Scanner без порта сканера");
    // emplace fails when the slot above already has a scanner, so a second Scanner after one slot
    // is refused.
    if (!file_.Job.Units.SlotScanners.emplace(label, ScannerPath(folder_, written)).second)
        return Fail(line, "у гнезда «" + label + "» уже есть сканер");
    return true;
}

bool TParser::Slot(const std::string& label, const std::string& written, int32_t line)
{
    if (Lower(label) == "scanner") return SlotScanner(written, line);
    // Settings such as FlagAfter are read as [Job] keys, so they share [Job]'s duplicate check and
    // cannot be used as labels.
    if (FindStationKey("Slots", label)) return JobKey(label, written, line);   // the slots' own setting
    if (written.empty()) return Fail(line, "гнездо «" + label + "» без порта");
    if (IsUsbSocketName(written) && !IsWellFormedUsbSocket(written))
        return Fail(line, "гнездо «" + label + "»: «" + written +
                              "» — не место на шине USB: ожидается " + UsbSocketForm());
    // Relative port paths are taken from the station file's folder. The key says which socket the
    // port names, however it is written.
    std::string port = SlotPortName(written, folder_);
    std::string key = SlotPortKey(port);
    // The checks go from most to least exact: the same label, the same label in another case, the
    // same port text, and the same socket written another way.
    for (const TSlotEntry& slot : file_.Slots) {
        std::string other = " (строка " + std::to_string(slot.Line) + ")";
        if (slot.Label == label)
            return Fail(line, "метка «" + label + "» уже занята строкой " + std::to_string(slot.Line));
        if (LabelKey(slot.Label) == LabelKey(label))
            return Fail(line, "метка «" + label + "» совпадает с меткой «" + slot.Label + "»" + other +
                                  ": большие и малые буквы в метках не различаются");
        if (slot.Port == port) return Fail(line, "порт " + port + " уже назначен гнезду «" + slot.Label + "»" + other);
        if (slot.Key == key)
            return Fail(line,
                        "порт " + port + " — то же гнездо, что " + slot.Port + " гнезда «" + slot.Label + "»" + other);
    }
    file_.Slots.push_back({label, port, BindingOf(port), line, key});
    return true;
}

bool TParser::Finish()
{
    // The order is fixed: LoaderName needs LoaderBlock, FontsSha256 needs Fonts, [Label] needs
    // both Printer and its other keys or neither, and at least one slot is required.
    if (!file_.Job.LoaderName.empty() && file_.Job.LoaderBlock == 0)
        return Fail(nameLine_, "LoaderName без LoaderBlock: укажите номер блока");
    if (!file_.Job.FontsSha256.empty() && file_.Job.Fonts.empty())
        return Fail(0, "FontsSha256 без Fonts: у задания нет файла шрифтов");
    // Any() and a non-empty Printer must agree. The message names the half that is missing.
    if (file_.Label.Any() != !file_.Label.Printer.empty())
        return Fail(0, file_.Label.Any() ? "в [Label] нет Printer: куда печатать этикетки"
                                         : "в [Label] нет Template: шаблон этикетки");
    if (!sawSlots_ || file_.Slots.empty())
        return Fail(0, "нет ни одного гнезда: добавьте раздел [Slots] с строками МЕТКА=ПОРТ");
    return true;
}
}   // namespace

TMaybeProblem ParseStationText(const std::string& text, const std::string& folder, TStationFile& file,
                               int32_t& refusedLine)
{
    // Each part is reset, so a reused TStationFile keeps nothing from an earlier parse. SettleMs
    // goes back to its default of 500.
    file.Job = {};
    file.Slots.clear();
    file.Record = {};
    file.Signals = {};
    file.Label = {};
    file.Status = {};
    file.SettleMs = 500;
    file.Folder = folder;
    TMaybeProblem problem;
    refusedLine = 0;
    TParser parser(folder, file, problem, refusedLine);
    std::istringstream in(text);
    std::string line;
    int32_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        // A BOM counts only at the very start of the text.
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);   // a BOM some editors write
        // Removes the CR of CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!parser.Line(line, number)) return problem;
    }
    // Finish reports through `problem`, so its return value is not needed here.
    parser.Finish();
    return problem;
}

TMaybeProblem ReadStationFile(const std::string& path, TStationFile& file)
{
    std::vector<uint8_t> bytes;
    // Files larger than StationFileLimit are refused by ReadInputFile.
    if (TMaybeProblem problem = ReadInputFile(path, StationFileLimit, bytes))
        return TProblem(problem->Kind(), path + ": " + problem->Reason());
    // For a bare "station.ini" the folder is empty, so FullName keeps names as written.
    std::string folder = std::filesystem::path(path).parent_path().string();
    int32_t line = 0;
    // With a line this gives "path:12: reason", otherwise "path: reason".
    if (TMaybeProblem problem = ParseStationText(std::string(bytes.begin(), bytes.end()), folder, file, line))
        return TProblem(problem->Kind(),
                        (line > 0 ? path + ":" + std::to_string(line) : path) + ": " + problem->Reason());
    // Path is set only after the whole file has been taken.
    file.Path = path;
    return std::nullopt;
}

const char* BindingText(TSlotBinding binding)
{
    switch (binding) {
    case TSlotBinding::Socket: return "гнездо";
    case TSlotBinding::ById: return "by-id";
    case TSlotBinding::PortName: return "порт";
    }
    // Reached only for a value outside the enum's three cases.
    return "";
}

std::string SlotLabelKey(const std::string& label) { return LabelKey(label); }

bool ParseOnResultSeconds(const std::string& text, double& seconds)
{
    double value = 0;
    // Parses into a local so that a refused text leaves `seconds` unchanged. "0" and "0.05" are
    // below 0.1 and are refused.
    if (!ParseSeconds(text, 0.1, MaxOnResultSeconds, value)) return false;
    seconds = value;
    return true;
}

std::string StationNameOf(const TStationFile& file)
{
    if (!file.Job.Station.empty()) return file.Job.Station;
    // Without Station=, "/etc/bench.ini" on host pc-7 gives "bench@pc-7".
    return std::filesystem::path(file.Path).stem().string() + "@" + HostName();
}
