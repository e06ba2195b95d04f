// The date-time formatter's letters against a pinned set of locale
// settings, the automation-date arithmetic behind it, the conversion of
// the locale's strftime formats, and floats as text.

#include <Pavex/PavexDateTimeFormat.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

using namespace Pavex;

// The date separator is a dot while the formats are written with slashes, so the output shows
// whether "/" was replaced by the setting or copied through. The decimal comma does the same for
// floats.
TFormatSettings Pinned()
{
    TFormatSettings settings;
    settings.ShortDateFormat = "dd/mm/yyyy";
    settings.LongDateFormat = "dddd d mmmm yyyy";
    settings.ShortTimeFormat = "hh:nn";
    settings.LongTimeFormat = "hh:nn:ss";
    settings.DateSeparator = ".";
    settings.TimeSeparator = ":";
    settings.DecimalSeparator = ",";
    return settings;
}

// 12 December 2000, 23:49:58.224 (a Tuesday).
constexpr double SAMPLE = 36872.993035;

// The meaning of m depends on its place: alone it is the month (12), after an hour it is the
// minutes, so "hh:mm:ss.zzz" gives 49. An am/pm mark later in the format also changes the hour
// before it, from 23 to 11. Text in either kind of quotes is copied, and an empty format acts as
// "c".
TEST(DateTimeFormat, EveryLetterOfTheSample)
{
    const TFormatSettings settings = Pinned();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"c", "12.12.2000 23:49:58"},
        {"", "12.12.2000 23:49:58"},
        {"ddddd t", "12.12.2000 23:49"},
        {"ddddd tt", "12.12.2000 23:49:58"},
        {"dddddd", "Tuesday 12 December 2000"},
        {"d dd ddd dddd", "12 12 Tue Tuesday"},
        {"m mm mmm mmmm", "12 12 Dec December"},
        {"yy yyyy", "00 2000"},
        {"h:n:s.z", "23:49:58.224"},
        {"hh:mm:ss.zzz", "23:49:58.224"},
        {"h:nn am/pm", "11:49 pm"},
        {"hh a/p", "11 p"},
        {"hh AMPM", "11 PM"},
        {"yyyy/mm/dd", "2000.12.12"},
        {"\"Day\" d 'of' mmmm", "Day 12 of December"},
        {"DD-MM-YYYY", "12-12-2000"},
        {"[yyyy]", "[2000]"},
    };
    for (const auto& [format, expected] : cases)
        EXPECT_EQ(FormatDateTime(format, SAMPLE, settings), expected) << format;
}

// Day 0 is 30 December 1899. Day 2 is 1 January 1900, so 59 is 27 February and 61 is 1 March: 1900
// has no leap day. For -1.25 the whole part steps back to the 29th, while the fraction 0.25 still
// counts forward from midnight to 06:00.
TEST(DateTimeFormat, DatesAroundTheEpochAndSmallValues)
{
    const TFormatSettings settings = Pinned();
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "30.12.1899"},           // "c" leaves out a time of 0
        {1.0, "31.12.1899"},
        {2.0, "01.01.1900"},
        {-1.25, "29.12.1899 06:00:00"},  // backwards by days, the time forwards
        {0.5, "30.12.1899 12:00:00"},
        {36526.0, "01.01.2000"},
        {59.0, "27.02.1900"},
        {61.0, "01.03.1900"},
        {2958465.0, "31.12.9999"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(FormatDateTime("c", value, settings), expected) << value;
    // Rounding the milliseconds up to a whole day moves to the next one.
    EXPECT_EQ(FormatDateTime("c", 1.9999999999, settings), "01.01.1900");
    EXPECT_EQ(FormatDateTime("dddd", 0.0, settings), "Saturday");
}

TEST(DateTimeFormat, TheSampleIsTheDateItStandsFor)
{
    // 1e-8 of a day is 0.864 milliseconds, so a result that is off by one whole millisecond fails.
    EXPECT_NEAR(EncodeDate(2000, 12, 12) + EncodeTime(23, 49, 58, 224), SAMPLE, 1e-8);
    const TFormatSettings settings = Pinned();
    // Day names across a leap day and a century that is not one.
    EXPECT_EQ(FormatDateTime("ddd dd/mm", EncodeDate(2024, 2, 29), settings), "Thu 29.02");
    EXPECT_EQ(FormatDateTime("ddd dd/mm", EncodeDate(2100, 3, 1), settings), "Mon 01.03");
}

// The separator found in the locale's format is handed back on its own and replaced in the format
// by the neutral letter, "/" for dates and ":" for times. "%d.%m.%Y" thus becomes "dd/mm/yyyy"
// with "." beside it.
TEST(DateTimeFormat, TheLocalesStrftimeFormatsBecomeTheFormattersLetters)
{
    struct Case {
        const char* format;
        const char* expected;
        const char* separator;
    };
    // A literal h is quoted in the result, since the formatter would read it as an hour. The
    // expected text with "dd" after a byte escape is split into two literals because a hex escape
    // takes in every hex digit that follows, and d is one.
    const std::vector<Case> cases = {
        {"%m/%d/%y", "mm/dd/yy", "/"},
        {"%d.%m.%Y", "dd/mm/yyyy", "."},
        {"%Y-%m-%d", "yyyy/mm/dd", "-"},
        {"%F", "yyyy/mm/dd", "-"},
        {"%e %B %Y", "d mmmm yyyy", "?"},
        {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "yyyy\xE5\xB9\xB4mm\xE6\x9C\x88" "dd\xE6\x97\xA5", "?"},
        {"%H:%M:%S", "hh:nn:ss", ":"},
        {"%T", "hh:nn:ss", ":"},
        {"%I:%M:%S %p", "hh:nn:ss ampm", ":"},
        {"%Hh%M", "hh\"h\"nn", "?"},
        {"%-d/%-m/%Y", "d/m/yyyy", "/"},
    };
    for (const Case& c : cases) {
        // Conversion leaves the separator alone when it finds none, so a "?" that survives marks
        // that case. It is set anew for each format to keep an earlier result out.
        std::string separator = "?";
        const char letter = std::string(c.format).find('H') != std::string::npos ||
                                    std::string(c.format).find('T') != std::string::npos ||
                                    std::string(c.format).find('I') != std::string::npos
                                ? ':'
                                : '/';
        EXPECT_EQ(TFormatSettings::ConvertStrftimeFormat(c.format, &separator, letter), c.expected) << c.format;
        EXPECT_EQ(separator, c.separator) << c.format;
    }
}

TEST(DateTimeFormat, TheCLocaleGivesItsOwnFormats)
{
    // Copied into a string because a later setlocale call may overwrite the text its returned
    // pointer refers to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    const TFormatSettings settings = TFormatSettings::FromLocale();
    // The locale goes back before the first check, so a failing expectation cannot leave the
    // process in the C locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(settings.ShortDateFormat, "mm/dd/yy");
    EXPECT_EQ(settings.DateSeparator, "/");
    EXPECT_EQ(settings.LongTimeFormat, "hh:nn:ss");
    EXPECT_EQ(settings.ShortTimeFormat, "hh:nn");
    EXPECT_EQ(settings.TimeSeparator, ":");
    EXPECT_EQ(settings.DecimalSeparator, ".");
    // The name tables count from 0: January is 0 and December 11, Sunday is 0 and Tuesday 2.
    EXPECT_EQ(settings.LongMonthNames[11], "December");
    EXPECT_EQ(settings.ShortDayNames[2], "Tue");
    EXPECT_EQ(FormatDateTime("ddddd t", SAMPLE, settings), "12/12/00 23:49");
    EXPECT_EQ(FormatDateTime("dddddd", SAMPLE, settings), "Tuesday, December 12, 2000");

    // The process's settings can be pinned.
    SetFormatSettings(Pinned());
    EXPECT_EQ(FormatDateTime("ddddd", SAMPLE), "12.12.2000");
    SetFormatSettings(settings);
    EXPECT_EQ(FormatDateTime("ddddd", SAMPLE), "12/12/00");
}

// At most 15 significant digits are written, so a third ends after fifteen threes. Very large and
// very small values take the exponent form, without a plus sign or padding zeros.
TEST(DateTimeFormat, FloatsAsShortestText)
{
    const TFormatSettings settings = Pinned();
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0"},        {0.5, "0,5"},          {-3.25, "-3,25"}, {1e20, "1E20"},
        {1e-5, "1E-5"},    {123456.789, "123456,789"}, {1.0 / 3.0, "0,333333333333333"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(FloatToStr(value, settings), expected) << value;
}

} // namespace
