/*
 * Checks the text helpers against fixed cases: blank trimming, splitting on a separator, clock
 * times and dates, the ISO weekday, half-to-even percentages, widths counted in characters, the
 * Russian wording of numbers, rates and durations, and UTF-8 checking. Most suites are
 * parameterised: a case struct holds the inputs and the expected result, a TEST_P makes one call
 * and compares, and INSTANTIATE_TEST_SUITE_P lists the cases. Several cases pass out-of-range
 * input on purpose (minute 123, month 13, day 0, a zero total), which fixes what the functions
 * return for it rather than treating it as an error.
 */
#include "util/TextFormat.h"

#include <gtest/gtest.h>

using Items = std::vector<std::string>;

TEST(TrimBlanks, OnlySpaceAndTabAreBlanks)
{
    // A carriage return is not a blank, so the trailing "\r" survives.
    EXPECT_EQ(TrimBlanks("\t  x\r"), "x\r");
    EXPECT_EQ(TrimBlanks(" \t "), "");
    EXPECT_EQ(TrimBlanks(""), "");
    EXPECT_EQ(TrimBlanks("\na b\n"), "\na b\n");
}

// The cases fix that pieces lose their blanks ("a, b,c" gives "b"), that empty pieces at either
// end are kept, that an all-blank text or an empty separator gives no items, and that a separator
// of two characters splits only where it occurs whole.
struct SplitCase {
    const char* text;
    const char* sep;
    Items items;
};
class SplitTextTest : public testing::TestWithParam<SplitCase> {};
TEST_P(SplitTextTest, Splits) { EXPECT_EQ(SplitText(GetParam().text, GetParam().sep), GetParam().items); }
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, SplitTextTest, testing::Values(
    SplitCase{"a, b,c", ",", {"a", "b", "c"}},
    SplitCase{"a,b,", ",", {"a", "b", ""}},
    SplitCase{",a", ",", {"", "a"}},
    SplitCase{"  ", ",", {}},
    SplitCase{"a", ",", {"a"}},
    SplitCase{"a,b", "", {}},
    SplitCase{"a::b:c", "::", {"a", "b:c"}}));
// clang-format on

struct TimeCase {
    // Hours, minutes and seconds in that order, as the case {9, 5, 7} printing "9:05.07" shows.
    TimeOfDay t;
    // `units` writes the Russian unit words instead of the colon form; `seconds` adds the seconds
    // to either form.
    bool units, seconds;
    const char* text;
};
class FormatTimeTest : public testing::TestWithParam<TimeCase> {};
TEST_P(FormatTimeTest, Formats)
{
    EXPECT_EQ(FormatTime(GetParam().t, GetParam().units, GetParam().seconds), GetParam().text);
}
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, FormatTimeTest, testing::Values(
    TimeCase{{9, 5, 7}, false, false, "9:05"},
    TimeCase{{9, 5, 7}, false, true, "9:05.07"},
    TimeCase{{9, 5, 7}, true, false, "9ч. 05мин."},
    TimeCase{{9, 5, 7}, true, true, "9ч. 05мин. 07с."},
    TimeCase{{25, 123, 0}, false, false, "1:12"},
    TimeCase{{0, -5, 0}, false, false, "0:-5"},
    TimeCase{{-1, 0, 0}, false, false, "-1:00"},
    TimeCase{{22, 22, 0}, false, false, "22:22"}));
// clang-format on

TEST(FormatDate, DayPlainMonthTwoDigits)
{
    // Unlike FormatTime's minutes, a month of three digits is printed whole.
    EXPECT_EQ(FormatDate({5, 8, 2004}), "5.08.2004");
    EXPECT_EQ(FormatDate({13, 12, 2004}), "13.12.2004");
    EXPECT_EQ(FormatDate({1, 123, 2004}), "1.123.2004");
}

// The expected weekday runs 1 for Monday to 7 for Sunday. The impossible dates (30 February, 29
// February 2023, year 0, month 13, day 0) all expect 1, the same value as a Monday.
struct DowCase {
    int d, m, y, dow;
};
class IsoDayOfWeekTest : public testing::TestWithParam<DowCase> {};
TEST_P(IsoDayOfWeekTest, Computes)
{
    EXPECT_EQ(IsoDayOfWeek(GetParam().d, GetParam().m, GetParam().y), GetParam().dow);
}
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, IsoDayOfWeekTest, testing::Values(
    DowCase{31, 12, 2023, 7}, DowCase{1, 1, 2024, 1}, DowCase{29, 2, 2024, 4},
    DowCase{30, 2, 2024, 1}, DowCase{29, 2, 2023, 1}, DowCase{1, 1, 1, 1}, DowCase{31, 12, 9999, 5},
    DowCase{1, 1, 0, 1}, DowCase{1, 13, 2024, 1}, DowCase{0, 1, 2024, 1}, DowCase{13, 8, 2004, 5}));
// clang-format on

TEST(Percent, RoundsHalfToEven)
{
    EXPECT_EQ(PercentHalfEven(38, 304), 12);   // 12.5 -> 12
    EXPECT_EQ(PercentHalfEven(1, 304), 0);
    EXPECT_EQ(PercentHalfEven(304, 304), 100);
    EXPECT_EQ(PercentHalfEven(128, 1024), 12);   // 12.5 -> 12
    EXPECT_EQ(PercentHalfEven(3, 8), 38);        // 37.5 -> 38
    // Above the half, so it goes up whatever the parity.
    EXPECT_EQ(PercentHalfEven(5, 32), 16);       // 15.625
    // A zero total gives 0 instead of dividing by zero.
    EXPECT_EQ(PercentHalfEven(1, 0), 0);
    // 20.5 is exact in a double, so it is a true tie and goes to the even 20.
    EXPECT_EQ(RoundHalfEven(20.5), 20);
    EXPECT_EQ(RoundHalfEven(205.1), 205);
}

// The columns of the command line's tables and live lines, and the words of the station file.
TEST(TextColumns, CountCharactersNotBytes)
{
    // Every character of "Верх" takes two bytes in UTF-8, so the byte count would be 8.
    EXPECT_EQ(CharacterCount(""), 0);
    EXPECT_EQ(CharacterCount("COM7"), 4);
    EXPECT_EQ(CharacterCount("Верх"), 4);
    // The literal is split so that the hex escape stops before the "1", which is itself a hex
    // digit and would otherwise be taken into the escape.
    EXPECT_EQ(CharacterCount("порт \xE2\x84\x96"
                             "1"),
              7);   // "№" is three bytes
    // Padding is counted in characters: four letters plus two spaces make 6.
    EXPECT_EQ(PadRight("Порт", 6), "Порт  ");
    // A text wider than the width is returned whole, never cut.
    EXPECT_EQ(PadRight("/dev/ttyUSB0", 4), "/dev/ttyUSB0");
    // Only ASCII letters are lowered; the Cyrillic "Да" is left as it is.
    EXPECT_EQ(Lower("FormatLoader=YES Да"), "formatloader=yes Да");
}

// A row cut to the terminal counts characters, not bytes, and says it was cut.
TEST(TextColumns, FitCutsByCharactersWithAnEllipsis)
{
    struct TCase {
        const char* Text;
        int Width;
        const char* Fitted;
    };
    // A text exactly the width stays whole. One over is cut to width minus one characters plus the
    // ellipsis, e.g. "Годных:" (7) and "…" make 8. Trailing blanks go before the text is measured,
    // so "брак   " fits 4 without an ellipsis. Width 1 leaves only the ellipsis.
    for (const TCase& c : {TCase{"Годных: 4", 20, "Годных: 4"}, TCase{"Годных: 4", 9, "Годных: 4"},
                           TCase{"Годных: 4", 8, "Годных:…"}, TCase{"брак   ", 4, "брак"}, TCase{"Верх", 1, "…"},
                           TCase{"Верх", 0, ""}})
        EXPECT_EQ(FitText(c.Text, c.Width), c.Fitted) << c.Text << " in " << c.Width;
    // Rows break at spaces: " прошивка" would take the first row to 24 characters. The last row
    // ends with the ellipsis because text remains.
    EXPECT_EQ(FitRows("Станция st.ini: прошивка main.bin, шрифты f.fnt", 20, 2),
              (std::vector<std::string>{"Станция st.ini:", "прошивка main.bin,…"}));
    EXPECT_EQ(FitRows("короткая", 20, 2), std::vector<std::string>{"короткая"});
    // A word longer than the width is broken inside the word: 10 characters, then 9 and the
    // ellipsis.
    EXPECT_EQ(FitRows("ДлинноеСловоБезПробелов", 10, 2), (std::vector<std::string>{"ДлинноеСло", "воБезПроб…"}));
}

struct NumberCase {
    const char* Name;
    std::string Text;
    const char* Expected;
};
class RussianNumbers : public testing::TestWithParam<NumberCase> {};
// The strings are computed when the case list is built; the test only compares them, and Name
// becomes the test's name.
TEST_P(RussianNumbers, WriteADecimalComma) { EXPECT_EQ(GetParam().Text, GetParam().Expected); }
// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, RussianNumbers, testing::Values(
    NumberCase{"OneDecimal", DecimalText(4.25), "4,2"},          // 4.25 is exact: half to even
    NumberCase{"RoundsUp", DecimalText(87.56), "87,6"},
    NumberCase{"Zero", DecimalText(0), "0,0"},
    NumberCase{"Large", DecimalText(123456.78), "123456,8"},
    NumberCase{"BytesBelowAThousand", RateText(850.4), "850 Б/с"},
    NumberCase{"BytesJustBelow", RateText(999.4), "999 Б/с"},
    NumberCase{"KilobytesFromAThousand", RateText(1000), "1,0 КБ/с"},
    NumberCase{"Kilobytes", RateText(1945.6), "1,9 КБ/с"},
    NumberCase{"SecondsPadded", DurationText(7.4), "0:07"},
    NumberCase{"HalfRoundsUp", DurationText(59.5), "1:00"},
    NumberCase{"Minutes", DurationText(760), "12:40"},
    NumberCase{"Hours", DurationText(3725), "62:05"},
    NumberCase{"PaceRunning", PaceText(1945.6, 7.4), "1,9 КБ/с, осталось 0:07"},
    NumberCase{"PaceDone", PaceText(850, 3, 12.2), "850 Б/с, за 0:12"},
    NumberCase{"PaceWithoutRate", PaceText(0, 65), "осталось 1:05"},
    NumberCase{"PaceWithoutTimeLeft", PaceText(850, -1), "850 Б/с"},
    NumberCase{"PaceUnknown", PaceText(0, -1), ""}),
    [](const testing::TestParamInfo<NumberCase>& info) { return info.param.Name; });
// clang-format on

// The decoder's edges on the valid side; the malformed forms are Cp1251Test's table.
struct Utf8Case {
    // Bytes is a NUL-terminated literal, so no case can hold a zero byte.
    const char* Name;
    const char* Bytes;
    bool Valid;
};
class Utf8Check : public testing::TestWithParam<Utf8Case> {};
TEST_P(Utf8Check, TakesTheShortestFormsUpToU10FFFF) { EXPECT_EQ(IsUtf8(GetParam().Bytes), GetParam().Valid); }
// clang-format off
INSTANTIATE_TEST_SUITE_P(Edges, Utf8Check, testing::Values(
    Utf8Case{"Ascii", "A1=/dev/ttyUSB0", true},
    Utf8Case{"Cyrillic", "Табло", true},
    Utf8Case{"LastOfTwoBytes", "\xDF\xBF", true},                 // U+07FF
    Utf8Case{"FirstOfThreeBytes", "\xE0\xA0\x80", true},          // U+0800
    Utf8Case{"BeforeTheSurrogates", "\xED\x9F\xBF", true},        // U+D7FF
    Utf8Case{"AfterTheSurrogates", "\xEE\x80\x80", true},         // U+E000
    Utf8Case{"FirstOfFourBytes", "\xF0\x90\x80\x80", true},       // U+10000
    Utf8Case{"LastCodePoint", "\xF4\x8F\xBF\xBF", true},          // U+10FFFF
    Utf8Case{"Surrogate", "\xED\xA0\x80", false},
    Utf8Case{"Overlong", "\xC1\xBF", false},
    Utf8Case{"PastTheLast", "\xF4\x90\x80\x80", false},
    Utf8Case{"CutShort", "\xD0", false}),
    [](const testing::TestParamInfo<Utf8Case>& info) { return info.param.Name; });
// clang-format on
