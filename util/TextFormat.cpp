#include "util/TextFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string TrimBlanks(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

std::vector<std::string> SplitText(std::string_view s, std::string_view separator)
{
    std::vector<std::string> items;
    std::string rest = TrimBlanks(s);
    if (rest.empty() || separator.empty()) return items;
    for (;;) {
        size_t p = rest.find(separator);
        if (p == std::string::npos) {
            items.push_back(TrimBlanks(rest));
            return items;
        }
        items.push_back(TrimBlanks(std::string_view(rest).substr(0, p)));
        rest.erase(0, p + separator.size());
    }
}

// Not std::tolower: under a window program's locale (taken from the environment) that may change
// bytes of UTF-8 text.
std::string Lower(std::string_view s)
{
    std::string l(s);
    for (char& c : l)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return l;
}

namespace {
// Bytes of the sequence a lead byte starts; the 5- and 6-byte forms of early UTF-8 are counted
// so that each is one malformed sequence. 0: a continuation byte or 0xFE/0xFF, malformed alone.
int SequenceLength(unsigned char c)
{
    if (c < 0x80) return 1;
    if (c < 0xC0) return 0;
    if (c < 0xE0) return 2;
    if (c < 0xF0) return 3;
    if (c < 0xF8) return 4;
    if (c < 0xFC) return 5;
    return c < 0xFE ? 6 : 0;
}

// The smallest code point each length may carry: anything less is an overlong form, which would
// smuggle "/" or a control character past a check made on the UTF-8 text.
constexpr uint32_t kLeastOfLength[] = {0, 0, 0x80, 0x800, 0x10000};

bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}   // namespace

bool NextCodePoint(std::string_view s, size_t& i, uint32_t& cp)
{
    const unsigned char c = static_cast<unsigned char>(s[i++]);
    const int length = SequenceLength(c);
    if (length == 0) return false;
    cp = length == 1 ? c : c & (0x7Fu >> length);
    for (int k = 1; k < length; ++k) {
        if (i >= s.size() || !IsContinuation(s[i])) return false;
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
    }
    return length <= 4 && cp >= kLeastOfLength[length] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

bool IsUtf8(std::string_view s)
{
    uint32_t cp = 0;
    for (size_t i = 0; i < s.size();)
        if (!NextCodePoint(s, i, cp)) return false;
    return true;
}

int CharacterCount(std::string_view utf8)
{
    return static_cast<int>(std::count_if(utf8.begin(), utf8.end(), [](char c) { return !IsContinuation(c); }));
}

std::string PadRight(std::string_view utf8, int width)
{
    std::string padded(utf8);
    padded.append(static_cast<size_t>(std::max(0, width - CharacterCount(utf8))), ' ');
    return padded;
}

namespace {
// The byte where the `count`th character of `utf8` starts (its size when it has fewer).
size_t CharacterStart(std::string_view utf8, int count)
{
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (IsContinuation(utf8[i])) continue;
        if (count-- == 0) return i;
    }
    return utf8.size();
}

std::string WithoutTrailingBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return std::string(s);
}
}   // namespace

std::string FitText(std::string_view utf8, int width)
{
    std::string text = WithoutTrailingBlanks(utf8);
    if (CharacterCount(text) <= width) return text;
    if (width <= 0) return {};
    return WithoutTrailingBlanks(std::string_view(text).substr(0, CharacterStart(text, width - 1))) + "…";
}

std::vector<std::string> FitRows(std::string_view utf8, int width, int rows)
{
    std::vector<std::string> fitted;
    std::string_view rest = utf8;
    while (!rest.empty() && static_cast<int>(fitted.size()) + 1 < rows && CharacterCount(rest) > width && width > 0) {
        size_t cut = CharacterStart(rest, width);
        // A break after a blank in the row's last third reads better than a cut word.
        size_t blank = rest.substr(0, cut + 1).rfind(' ');
        if (blank != std::string_view::npos && blank >= CharacterStart(rest, width * 2 / 3)) cut = blank + 1;
        fitted.push_back(WithoutTrailingBlanks(rest.substr(0, cut)));
        rest.remove_prefix(cut);
        while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
    }
    if (!rest.empty() || fitted.empty()) fitted.push_back(FitText(rest, width));
    return fitted;
}

// std::to_chars rounds as printf does and never asks the C locale, which a window program sets
// from the environment. Room for the largest double's 309 digits.
std::string FixedPoint(double value, int decimals)
{
    char text[330];
    auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    if (error != std::errc()) return "?";
    return std::string(text, end);
}

namespace {
std::string Fixed(double value, int decimals)
{
    std::string fixed = FixedPoint(value, decimals);
    std::replace(fixed.begin(), fixed.end(), '.', ',');
    return fixed;
}
}   // namespace

std::string DecimalText(double value) { return Fixed(value, 1); }

std::string RateText(double bytesPerSecond)
{
    if (bytesPerSecond < 1000) return Fixed(bytesPerSecond, 0) + " Б/с";
    return Fixed(bytesPerSecond / 1024, 1) + " КБ/с";
}

std::string DurationText(double seconds)
{
    long whole = static_cast<long>(seconds + 0.5);
    std::string secondsText = std::to_string(whole % 60);
    return std::to_string(whole / 60) + ":" + (secondsText.size() < 2 ? "0" : "") + secondsText;
}

std::string PaceText(double bytesPerSecond, double secondsLeft, double secondsTaken)
{
    std::string text = bytesPerSecond > 0 ? RateText(bytesPerSecond) : "";
    auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (secondsTaken >= 0) add("за " + DurationText(secondsTaken));
    else if (secondsLeft >= 0) add("осталось " + DurationText(secondsLeft));
    return text;
}

namespace {
// Two characters at most; a single character gets a leading "0" ("-5" stays "-5").
std::string TwoCharField(int32_t v)
{
    std::string t = std::to_string(v);
    if (t.size() > 2) t.resize(2);
    if (t.size() < 2) t = "0" + t;
    return t;
}
}   // namespace

std::string FormatTime(const TimeOfDay& time, bool withUnits, bool withSeconds)
{
    std::string minutes = TwoCharField(time.Minutes);
    std::string hours = std::to_string(time.Hours % 24);
    std::string text = withUnits ? hours + "ч. " + minutes + "мин." : hours + ":" + minutes;
    if (withSeconds) {
        std::string seconds = TwoCharField(time.Seconds);
        text += withUnits ? " " + seconds + "с." : "." + seconds;
    }
    return text;
}

std::string FormatDate(const CalendarDate& date)
{
    std::string month = std::to_string(date.Month);
    if (month.size() == 1) month = "0" + month;
    return std::to_string(date.Day) + "." + month + "." + std::to_string(date.Year);
}

namespace {
bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int month, int year)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}
}   // namespace

int IsoDayOfWeek(int day, int month, int year)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12) return 1;
    if (day < 1 || day > DaysInMonth(month, year)) return 1;
    // Days since 0001-01-01 (a Monday) in the proleptic Gregorian calendar.
    int y = year - 1;
    long days = 365L * y + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m) days += DaysInMonth(m, year);
    days += day - 1;
    return static_cast<int>(days % 7) + 1;
}

int32_t RoundHalfEven(double value) { return static_cast<int32_t>(std::nearbyint(value)); }

int32_t PercentHalfEven(int64_t num, int64_t den)
{
    if (den <= 0) return 0;
    int64_t scaled = num * 100;
    int64_t q = scaled / den, r = scaled % den;
    if (2 * r > den || (2 * r == den && (q % 2) != 0)) ++q;
    return static_cast<int32_t>(q);
}
