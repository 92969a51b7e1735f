// Stateless text and date routines shared by the whole program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TimeOfDay {
    int32_t Hours = 0;
    int32_t Minutes = 0;
    int32_t Seconds = 0;
};

struct CalendarDate {
    int32_t Day = 0;
    int32_t Month = 0;
    int32_t Year = 0;
};

// Only space and tab are blanks; line breaks stay.
bool IsBlank(char c);
std::string TrimBlanks(std::string_view s);

// Plain separator search, items trimmed; an empty text or separator gives no items.
std::vector<std::string> SplitText(std::string_view s, std::string_view separator);

// ASCII letters in lower case, every other byte as it is: keys and words a file may spell in either case.
std::string Lower(std::string_view s);

// Decodes the UTF-8 sequence at s[i] into `cp` and moves `i` past it (up to the first byte that
// cannot continue it). False for a malformed one: cut short, overlong, a surrogate, past U+10FFFF,
// or a byte that starts none.
bool NextCodePoint(std::string_view s, size_t& i, uint32_t& cp);
// Every sequence of `s` well formed.
bool IsUtf8(std::string_view s);
// Characters of UTF-8 text (each byte that starts a sequence): the columns a terminal gives the
// Cyrillic and Latin texts the program prints.
int CharacterCount(std::string_view utf8);
// The text, then spaces up to `width` characters; a longer text as it is.
std::string PadRight(std::string_view utf8, int width);
// The text cut to `width` characters, its last one "…" when it was longer; trailing blanks dropped.
std::string FitText(std::string_view utf8, int width);
// The text over at most `rows` rows of `width` characters, broken after a blank where one is near
// the end of a row; the last row cut with "…" when the text goes on.
std::vector<std::string> FitRows(std::string_view utf8, int width, int rows);

// Numbers as Russian writes them, whatever the C locale: one decimal after a comma ("4,2").
std::string DecimalText(double value);
// "12.5": `value` with `decimals` digits after a point, whatever the locale (for machines: SVG, JSON).
std::string FixedPoint(double value, int decimals);
// A transfer's rate: "850 Б/с" below 1000 bytes a second, "1,9 КБ/с" from there.
std::string RateText(double bytesPerSecond);
// Minutes and seconds, rounded to the second: "0:07", "12:40".
std::string DurationText(double seconds);
// A transfer's pace as every front end says it beside its gauge: "1,9 КБ/с, осталось 0:07" while it
// runs, "1,9 КБ/с, за 0:12" once it is done (secondsTaken given). A figure not known (a rate of 0,
// seconds below 0) is left out.
std::string PaceText(double bytesPerSecond, double secondsLeft, double secondsTaken = -1);

std::string FormatTime(const TimeOfDay& time, bool withUnits, bool withSeconds);
std::string FormatDate(const CalendarDate& date);

// 1 = Monday ... 7 = Sunday, proleptic Gregorian; 1 for a date that does not exist.
int IsoDayOfWeek(int day, int month, int year);

// Percentages everywhere are rounded half to even, as the board's progress displays expect.
int32_t RoundHalfEven(double value);
// num * 100 / den rounded half to even, computed exactly in integers.
int32_t PercentHalfEven(int64_t num, int64_t den);
