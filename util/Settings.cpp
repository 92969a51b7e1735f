/*
 * Keeps the program's settings in an INI text whose single "Settings" section is CP1251 on disk
 * and UTF-8 in memory. LoadSettings reads the file, ReadSection gathers that section's keys in
 * lower case, and ValueOf gives each field the first matching value. A key the file lacks
 * therefore clears its field, while an empty path or a failed read leaves every field as it was.
 * SaveSettings writes the same keys back in a fixed order with CRLF line ends and hands the whole
 * text to ReplaceFile.
 */
#include "util/Settings.h"

#include "util/AtomicFile.h"
#include "util/Cp1251.h"
#include "util/InputFile.h"
#include "util/PathName.h"
#include "util/SettingsPlatform.h"
#include "util/TextFormat.h"

#include <cctype>
#include <cstdlib>
#include <limits>
#include <sstream>


namespace {
const char* const kSection = "Settings";

// The "Settings" section as key (lower case) -> raw value; the first occurrence of a key wins.
std::vector<std::pair<std::string, std::string>> ReadSection(std::istream& in)
{
    std::vector<std::pair<std::string, std::string>> values;
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string t = TrimBlanks(line);
        if (t.empty() || t[0] == ';') continue;
        // Any bracketed line is a section header: only "settings", in any case and with blanks
        // inside the brackets, turns reading on, and every other header turns it off again.
        if (t.front() == '[' && t.back() == ']') {
            inSection = Lower(TrimBlanks(std::string_view(t).substr(1, t.size() - 2))) == "settings";
            continue;
        }
        // The key before the first '=' is trimmed and lowered; the value keeps its blanks and is
        // converted from CP1251. Duplicate keys are all kept here.
        size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos) continue;
        values.emplace_back(Lower(TrimBlanks(std::string_view(line).substr(0, eq))),
                            Cp1251ToUtf8(std::string_view(line).substr(eq + 1)));
    }
    return values;
}

// Searches in file order, so an earlier duplicate hides later ones; an absent key gives an empty
// string, which the loader stores as it is.
std::string ValueOf(const std::vector<std::pair<std::string, std::string>>& values, const char* key)
{
    std::string k = Lower(key);
    for (const auto& [name, value] : values)
        if (name == k) return value;
    return {};
}

// A whole-text integer, as the INI reader's integer reading takes it; anything else gives def.
int32_t IntegerOr(std::string_view text, int32_t def)
{
    std::string t = TrimBlanks(text);
    if (t.empty()) return def;
    char* end = nullptr;
    bool hex = t[0] == '$';
    long long v = hex ? std::strtoll(t.c_str() + 1, &end, 16) : std::strtoll(t.c_str(), &end, 10);
    // Rejects trailing characters such as "12a" and a text with no digits such as a lone "$";
    // strtoll's overflow result lies outside int32, so the next check turns it into def.
    if (*end != '\0' || end == t.c_str() + (hex ? 1 : 0)) return def;
    if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return def;
    return static_cast<int32_t>(v);
}
}   // namespace

// Uses the program's folder unless it is a system program folder or cannot be written, and then
// the user's settings folder. An empty folder gives an empty path, which LoadSettings skips and
// SaveSettings reports as Missing.
std::string DefaultSettingsPath()
{
    std::string dir = ProgramDir();
    if (IsSystemProgramDir(dir) || !IsWritableDir(dir)) dir = UserSettingsDir();
    return dir.empty() ? std::string() : dir + SettingsFileName;
}

void LoadSettings(TSettings& set, const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (path.empty() || ReadInputFile(path, SettingsFileLimit, bytes)) return;
    std::istringstream in(std::string(bytes.begin(), bytes.end()));
    auto values = ReadSection(in);
    TextToFourInts(ValueOf(values, "Position"), set.Position);
    set.LastDir = ValueOf(values, "LastDir");
    set.FileName = ValueOf(values, "FileName");
    set.Port = ValueOf(values, "Port");
    set.LastFontDir = ValueOf(values, "LastFontDir");
    set.FontFile = ValueOf(values, "FontFile");
    // Any nonzero integer counts as true, which covers the "1" and "0" that SaveSettings writes.
    set.IncludeFont = IntegerOr(ValueOf(values, "IncludeFont"), 0) != 0;
    set.RomName = ValueOf(values, "RomName");
}

TMaybeProblem SaveSettings(const TSettings& set, const std::string& path)
{
    if (path.empty())
        return TProblem(TProblemKind::Missing, "нет папки для файла настроек: не найдена домашняя папка пользователя");
    std::ostringstream text;
    auto line = [&text](std::string_view key, std::string_view value) {
        text << key << '=' << Utf8ToCp1251(value) << "\r\n";
    };
    text << '[' << kSection << "]\r\n";
    line("Position", FourIntsToText(set.Position));
    line("LastDir", set.LastDir);
    line("FileName", set.FileName);
    line("Port", set.Port);
    line("LastFontDir", set.LastFontDir);
    line("FontFile", set.FontFile);
    line("IncludeFont", set.IncludeFont ? "1" : "0");
    line("RomName", set.RomName);

    return ReplaceFile(path, text.str());
}

std::string FourIntsToText(const std::array<int32_t, 4>& values)
{
    return std::to_string(values[0]) + "," + std::to_string(values[1]) + "," + std::to_string(values[2]) + "," +
           std::to_string(values[3]);
}

// Accepts "+"/"-" and decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X"
// without a sign. Anything else yields the digits read before the first character that does not
// fit, without the sign. Values outside the signed 32-bit range are clamped to it (a position far
// off the screen stays far off the screen instead of wrapping onto it).
int32_t ItemToInt(std::string_view item)
{
    size_t i = 0;
    int base = 10;
    bool negative = false;
    if (item.substr(0, 2) == "0x" || item.substr(0, 2) == "0X") {
        base = 16;
        i = 2;
    } else if (!item.empty() && (item[0] == '$' || item[0] == 'x' || item[0] == 'X')) {
        base = 16;
        i = 1;
    } else if (!item.empty() && (item[0] == '+' || item[0] == '-')) {
        negative = item[0] == '-';
        i = 1;
    }
    // The largest magnitude allowed is 2147483648 under a minus sign, so INT32_MIN itself can be
    // reached, and 2147483647 otherwise.
    const long long limit = negative ? -static_cast<long long>(std::numeric_limits<int32_t>::min())
                                     : std::numeric_limits<int32_t>::max();
    long long value = 0;
    size_t digits = 0;
    for (; i < item.size(); ++i, ++digits) {
        int c = static_cast<unsigned char>(item[i]);
        int d = std::isdigit(c) ? c - '0' : base == 16 && std::isxdigit(c) ? std::tolower(c) - 'a' + 10 : -1;
        if (d < 0) break;
        // Clamping at every step keeps value at most limit*16+15, well inside long long.
        value = std::min(value * base + d, limit);
    }
    bool whole = i == item.size() && digits > 0;
    // A sign on a partly read item is dropped: "-12a" gives 12, and "-2147483649x" stops at
    // 2147483648, which the next line clamps to 2147483647.
    if (!whole) negative = false;
    if (!negative && value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(negative ? -value : value);
}

void TextToFourInts(std::string_view text, std::array<int32_t, 4>& values)
{
    std::vector<std::string> items = SplitTopLevel(text, ',');
    // Missing items stay 0 and items past the fourth are ignored, so "10,20" gives {10,20,0,0}.
    values = {0, 0, 0, 0};
    for (size_t k = 0; k < items.size() && k < 4; ++k) values[k] = ItemToInt(TrimBlanks(items[k]));
}

std::vector<std::string> SplitTopLevel(std::string_view text, char separator)
{
    std::vector<std::string> items;
    std::string rest = TrimBlanks(text);
    if (rest.empty()) return items;
    const std::string sep(1, separator);
    for (;;) {
        // FindTopLevel returns one past the separator's index, with 0 meaning none. So p-1 is the
        // item's length, and erasing p characters drops the separator as well. "1,(2,3)" splits
        // into "1" and "(2,3)", and a trailing separator yields a final empty item.
        size_t p = FindTopLevel(sep, rest);
        if (p == 0) {
            items.push_back(TrimBlanks(rest));
            return items;
        }
        items.push_back(TrimBlanks(std::string_view(rest).substr(0, p - 1)));
        rest.erase(0, p);
    }
}

size_t FindTopLevel(std::string_view sub, std::string_view text)
{
    bool quoted = false;
    int parens = 0, squares = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // An apostrophe toggles quoting, and inside quotes neither brackets nor separators count,
        // so "'a,b',c" splits only once.
        if (c == '\'') quoted = !quoted;
        if (!quoted) {
            if (c == '(') ++parens;
            else if (c == ')') --parens;
            else if (c == '[') ++squares;
            else if (c == ']') --squares;
        }
        if (!quoted && parens == 0 && squares == 0 && text.substr(i, sub.size()) == sub) return i + 1;
    }
    return 0;
}
