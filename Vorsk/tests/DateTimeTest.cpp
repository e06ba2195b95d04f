/*
 * Checks DateTime, a signed 32-bit count of seconds since 1970-01-01 UTC, through the ways into it
 * (fields, platform times, streams, text) and the ways out. Results are compared either as the raw
 * count from UTCTime() or as local text, so the selected time zone is shared state that most
 * expectations depend on. The fixture selects Paris before a test starts, and a test that needs
 * another zone must select it before it builds or reads a value. Negative counts can be stored but
 * are refused once calendar fields are needed.
 */
#include "TimeZone.h"

#include <VorskCore/VorskCoreMessageIds.h>
#include <VorskCore/VorskDateTime.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

namespace {

using namespace Vorsk;
using namespace Vorsk::Testing;

// 2004-12-10 00:00:00 UTC, a Friday.
constexpr std::int32_t DEC_10_2004 = 1102636800;
constexpr std::int32_t HOUR = 3600;
constexpr std::int32_t DAY = 86400;

// Paris is one hour ahead of UTC in winter and two in summer, so a mix-up of local and UTC time
// shows in the results. A test may leave another zone selected, because SetUp runs again before
// the next one in this fixture.
class DateTimeTest : public ::testing::Test {
protected:
    void SetUp() override { UseTimeZone(ZONE_PARIS); }
};

// Months count from 0, so 11 is December, while days count from 1. With isUTC set the zone has no
// influence; without it the fields are wall-clock time. Midnight of 10 December in Tokyo is 15:00
// UTC on the 9th, hence DEC_10_2004 - 9 * HOUR.
TEST_F(DateTimeTest, FieldConstructorReadsUtcOrLocalFields)
{
    struct Case {
        const char* zone;
        int year, month, day, hour;
        bool isUTC;
        std::int32_t expected;
    };
    // A day its month lacks rolls over: 31 April 2004 gives 1083369600, which is 1 May. Years
    // outside the range are clamped instead of refused, 1960 to 0 and 2040 to 2147483647.
    const Case cases[] = {
        {ZONE_UTC, 2004, 11, 10, 0, true, DEC_10_2004},
        {ZONE_PARIS, 2004, 11, 10, 0, true, DEC_10_2004},
        {ZONE_NEW_YORK, 2004, 11, 10, 0, true, DEC_10_2004},
        {ZONE_TOKYO, 2004, 11, 10, 0, true, DEC_10_2004},
        // Summer dates: UTC fields ignore the local summer time.
        {ZONE_PARIS, 2004, 6, 10, 12, true, 1089460800},
        {ZONE_NEW_YORK, 2010, 6, 10, 12, true, 1278763200},
        // Local fields: the zone's offset west of UTC at that date.
        {ZONE_UTC, 2004, 11, 10, 0, false, DEC_10_2004},
        {ZONE_PARIS, 2004, 11, 10, 0, false, DEC_10_2004 - HOUR},
        {ZONE_NEW_YORK, 2004, 11, 10, 0, false, DEC_10_2004 + 5 * HOUR},
        {ZONE_TOKYO, 2004, 11, 10, 0, false, DEC_10_2004 - 9 * HOUR},
        {ZONE_PARIS, 2004, 6, 10, 12, false, 1089460800 - 2 * HOUR},
        {ZONE_NEW_YORK, 2010, 6, 10, 12, false, 1278763200 + 4 * HOUR},
        // The day is not checked against its month; years before 1970 are
        // 1970, dates past the largest value that largest value.
        {ZONE_UTC, 2004, 3, 31, 0, true, 1083369600},
        {ZONE_UTC, 2040, 0, 1, 0, true, 2147483647},
        {ZONE_UTC, 1960, 0, 1, 0, true, 0},
    };
    for (const Case& c : cases) {
        UseTimeZone(c.zone);
        EXPECT_EQ(DateTime(c.year, c.month, c.day, c.hour, 0, 0, c.isUTC).UTCTime(), c.expected)
            << c.zone << ' ' << c.year << '-' << c.month << '-' << c.day << ' ' << c.isUTC;
    }
}

// The clamping of years does not extend to the result: 1970 is an accepted year, but its first
// midnight in Paris is -3600 and throws. New York lies west of UTC, so the same fields give 18000
// there. The other fields must lie in 0-11 for the month, 1-31 for the day, 0-23 for the hour and
// 0-59 for minutes and seconds.
TEST_F(DateTimeTest, FieldConstructorRefusesFieldsAndResultsOutOfRange)
{
    // Local midnight of 1970-01-01 east of UTC lies before the epoch.
    EXPECT_THROW(DateTime(1970, 0, 1, 0, 0, 0, false), DateTimeInvalidException);
    UseTimeZone(ZONE_TOKYO);
    EXPECT_THROW(DateTime(1970, 0, 1, 0, 0, 0, false), DateTimeInvalidException);
    UseTimeZone(ZONE_NEW_YORK);
    EXPECT_EQ(DateTime(1970, 0, 1, 0, 0, 0, false).UTCTime(), 5 * HOUR);

    EXPECT_THROW(DateTime(2004, 12, 1, 0, 0, 0, true), DateTimeInvalidException);
    EXPECT_THROW(DateTime(2004, -1, 1, 0, 0, 0, true), DateTimeInvalidException);
    EXPECT_THROW(DateTime(2004, 0, 0, 0, 0, 0, true), DateTimeInvalidException);
    EXPECT_THROW(DateTime(2004, 0, 32, 0, 0, 0, true), DateTimeInvalidException);
    EXPECT_THROW(DateTime(2004, 0, 1, 24, 0, 0, true), DateTimeInvalidException);
    EXPECT_THROW(DateTime(2004, 0, 1, 0, 60, 0, true), DateTimeInvalidException);
    EXPECT_THROW(DateTime(2004, 0, 1, 0, 0, 60, true), DateTimeInvalidException);
    // Refused fields give an exception with empty text, whereas a text that fails to parse with a
    // format is quoted in the message.
    try {
        DateTime(2004, 12, 1, 0, 0, 0, true);
    } catch (const DateTimeInvalidException& error) {
        EXPECT_TRUE(error.What().empty());
    }
}

// The year day and the week day count from 0, with Sunday as 0: 10 December of a leap year is day
// 344 and this Friday is 5. The packed form is year * 10000 + month * 100 + day with the month
// counted from 1, hence 20041210.
TEST_F(DateTimeTest, FieldsOfValidValuesAndRefusalOfInvalidOnes)
{
    const DateTime date(DEC_10_2004 + 14 * HOUR + 42 * 60 + 24);
    EXPECT_EQ(date.UTCYear(), 2004);
    EXPECT_EQ(date.UTCMonth(), 11);
    EXPECT_EQ(date.UTCMonthDay(), 10);
    EXPECT_EQ(date.UTCYearDay(), 344);
    EXPECT_EQ(date.UTCWeekDay(), 5);
    EXPECT_EQ(date.UTCHour(), 14);
    EXPECT_EQ(date.UTCMin(), 42);
    EXPECT_EQ(date.UTCSec(), 24);
    EXPECT_EQ(date.UTCYearMonthDay(), 20041210);
    EXPECT_EQ(date.LocalHour(), 15);
    EXPECT_EQ(date.LocalYearMonthDay(), 20041210);
    EXPECT_FALSE(date.IsDST());
    EXPECT_TRUE(DateTime(1089460800).IsDST());
    EXPECT_TRUE(date.IsValid());

    // The largest 32-bit value is still a date; a negative value is none,
    // although the C library would convert it.
    EXPECT_EQ(DateTime(2147483647).UTCYearMonthDay(), 20380119);
    // Building a DateTime from -1 succeeds; the exception comes when a field, a text or a platform
    // time is asked for. Setters refuse it too, so LocalYear(2000) cannot repair an invalid value.
    const DateTime invalid(-1);
    EXPECT_FALSE(invalid.IsValid());
    EXPECT_THROW(invalid.UTCYear(), DateTimeInvalidException);
    EXPECT_THROW(invalid.LocalHour(), DateTimeInvalidException);
    EXPECT_THROW(invalid.AsStringUTC("%Y"), DateTimeInvalidException);
    EXPECT_THROW(invalid.AsSystemTimeLocal(), DateTimeInvalidException);
    EXPECT_THROW(DateTime(invalid).LocalYear(2000), DateTimeInvalidException);
    EXPECT_EQ(DateTime::minimum.UTCTime(), 0);
    // The constant maximum is one day less than the largest 32-bit value: 2147483647 - 86400 =
    // 2147397247. Later dates are still valid, as the check of 2147483647 above shows.
    EXPECT_EQ(DateTime::maximum.UTCTime(), 2147397247);
}

// The same value printed in UTC and in Paris differs by the winter hour, so second 0 reads
// 01:00:00 locally. An empty pattern gives an empty result without an error.
TEST_F(DateTimeTest, FormatsWithStrftimePatterns)
{
    EXPECT_EQ(DateTime(0).AsStringUTC(DateTime::ms_DefaultStringFormat), "1970/01/01 00:00:00");
    EXPECT_EQ(DateTime(0).AsStringLocal(DateTime::ms_DefaultStringFormat), "1970/01/01 01:00:00");
    EXPECT_EQ(DateTime(0).AsWStringUTC(DateTime::ms_DefaultWStringFormat), u"1970/01/01 00:00:00");
    EXPECT_EQ(DateTime(DEC_10_2004).AsWStringLocal(u"%a %d %b %Y, %H h é"), u"Fri 10 Dec 2004, 01 h é");
    EXPECT_EQ(DateTime(0).AsStringUTC(""), "");
    EXPECT_EQ(DateTime(0).AsWStringUTC(u""), u"");
    // Results are limited to 127 characters.
    EXPECT_EQ(DateTime(0).AsStringUTC(std::string(127, 'x')), std::string(127, 'x'));
    // One character too many yields an empty string, not a shortened one, so a caller cannot tell
    // an overlong result from an empty pattern.
    EXPECT_EQ(DateTime(0).AsStringUTC(std::string(128, 'x')), "");
    // The limit for wide text counts UTF-16 units: 127 letters é pass although they would take 254
    // bytes in UTF-8.
    EXPECT_EQ(DateTime(0).AsWStringUTC(std::u16string(127, u'é')), std::u16string(127, u'é'));
    EXPECT_EQ(DateTime(0).AsWStringUTC(std::u16string(128, u'x')), u"");
}

// SYSTEMTIME counts months from 1, so December is 12 here and 11 in the field constructor.
// Milliseconds come out as 0 because the value holds whole seconds.
TEST_F(DateTimeTest, ConvertsToAndFromPlatformTimes)
{
    const DateTime date(DEC_10_2004 + 14 * HOUR);
    const Platform::SYSTEMTIME utc = date.AsSystemTimeUTC();
    EXPECT_EQ(utc.wYear, 2004);
    EXPECT_EQ(utc.wMonth, 12);
    EXPECT_EQ(utc.wDay, 10);
    EXPECT_EQ(utc.wDayOfWeek, 5);
    EXPECT_EQ(utc.wHour, 14);
    EXPECT_EQ(utc.wMilliseconds, 0);
    EXPECT_EQ(date.AsSystemTimeLocal().wHour, 15);
    EXPECT_EQ(DateTime(utc, true), date);
    // The same fields read as Paris time name an instant one hour earlier than when they are read
    // as UTC.
    EXPECT_EQ(DateTime(utc, false), date - HOUR);

    Platform::FILETIME fileTime = date.AsFileTimeUTC();
    std::int32_t seconds = 0;
    FileTimeToUnixTime(fileTime, &seconds);
    EXPECT_EQ(seconds, date.UTCTime());
    EXPECT_EQ(DateTime(fileTime), date);
    // The local form holds the wall-clock fields.
    FileTimeToUnixTime(date.AsFileTimeLocal(), &seconds);
    EXPECT_EQ(seconds, date.UTCTime() + HOUR);

    // FILETIME is a 64-bit count of 100 ns steps split into a low and a high half, the low one
    // first. This count is the start of 1970 and must give 0; the next one is 10,000,000 steps
    // larger, which is one second.
    fileTime = {static_cast<std::uint32_t>(116444736000000000ULL), static_cast<std::uint32_t>(116444736000000000ULL >> 32)};
    FileTimeToUnixTime(fileTime, &seconds);
    EXPECT_EQ(seconds, 0);
    fileTime = {static_cast<std::uint32_t>(116444736010000000ULL), static_cast<std::uint32_t>(116444736010000000ULL >> 32)};
    FileTimeToUnixTime(fileTime, &seconds);
    EXPECT_EQ(seconds, 1);

    // OLE dates: days since 1899-12-30, taken as local time.
    EXPECT_DOUBLE_EQ(DateTime(DEC_10_2004).AsVariantTimeUTC(), 38331.0);
    // An hour of local offset is 1/24 of a day. In the other direction 38331.5 is noon in Paris,
    // so it gives 11:00 UTC. A day number far before 1970 gives 0 instead of an exception.
    EXPECT_DOUBLE_EQ(DateTime(DEC_10_2004).AsVariantTimeLocal(), 38331.0 + 1.0 / 24);
    EXPECT_EQ(DateTime(38331.5).UTCTime(), DEC_10_2004 + 11 * HOUR);
    EXPECT_EQ(DateTime(-700000.0).UTCTime(), 0);
}

// The binary form is four bytes, least significant first: 2147397247 is 0x7FFEAE7F and is written
// 7F AE FE 7F. The text form is the plain decimal count, and it writes invalid values such as -5
// as well.
TEST_F(DateTimeTest, StreamForms)
{
    EXPECT_EQ(Encode(DateTime(0)), Bytes({0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(Encode(DateTime::maximum), Bytes({0x7F, 0xAE, 0xFE, 0x7F}));
    EXPECT_EQ(Decode<DateTime>(Bytes({0x7F, 0xAE, 0xFE, 0x7F})), DateTime::maximum);

    std::ostringstream out;
    out << DateTime(-5) << ' ' << DateTime(DEC_10_2004);
    EXPECT_EQ(out.str(), "-5 1102636800");
    std::istringstream in("1102636800 x");
    DateTime read;
    in >> read;
    EXPECT_EQ(read.UTCTime(), DEC_10_2004);
    in >> read;
    // A failed read sets the stream's fail state and leaves the target untouched, so read still
    // holds the number read before. The same holds for 4294967296, which is 2 to the power 32 and
    // does not fit the value.
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(read.UTCTime(), DEC_10_2004);
    std::istringstream tooLarge("4294967296");
    tooLarge >> read;
    EXPECT_TRUE(tooLarge.fail());
    EXPECT_EQ(read.UTCTime(), DEC_10_2004);
}

// ---- Parsing ---------------------------------------------------------------------

TEST_F(DateTimeTest, ParsesTheDirectives)
{
    // In UTC a text without a zone and the same text marked GMT give the same count, so the table
    // can use one base value for both.
    UseTimeZone(ZONE_UTC);
    struct Case {
        const char* text;
        const char* format;
        std::int32_t expected;
    };
    constexpr std::int32_t T = DEC_10_2004 + 14 * HOUR + 42 * 60 + 24; // 14:42:24
    // Parts the format leaves out default to 1 January, 00:00:00: "70" with %y gives 0, and "2004
    // %10" gives 10 January. %% steps over a percent sign, and the unknown %Q consumes no text.
    // With %p, 12 am becomes hour 0, 12 pm stays 12, and 13 pm stays 13. A directive read later
    // replaces an earlier value, so "EST 1999" turns the year 2004 into 1999.
    const Case cases[] = {
        {"2004/12/10 14:42:24", "%Y/%m/%d %H:%M:%S", T},
        {"   2004/12/10 14:42:24", "%Y/%m/%d %H:%M:%S", T},
        // Separators are stepped over, not matched.
        {"2004x12x10x14x42x24", "%Y/%m/%d %H:%M:%S", T},
        {"04/12/10", "%y/%m/%d", DEC_10_2004},
        {"70", "%y", 0},
        // One-digit numbers advance one character.
        {"2004 3/4", "%Y %m/%d", 1078358400},
        {"2004 03/4", "%Y %m/%d", 1078358400},
        {"2004 12/1 9:05", "%Y %m/%D %h:%M", 1101891900},
        {"2004 12/1 9:05", "%Y %m/%d %H:%M", 1101891900},
        {"Dec 10 2004", "%o %d %Y", DEC_10_2004},
        {"DEC 10 2004", "%o %d %Y", DEC_10_2004},
        {"2004 %10", "%Y %%%d", 1073692800},
        {"2004 10", "%Y %Q%d", 1073692800},
        // The 12-hour clock.
        {"2004/12/10 12:30pm", "%Y/%m/%d %H:%M%p", DEC_10_2004 + 12 * HOUR + 30 * 60},
        {"2004/12/10 12:30am", "%Y/%m/%d %H:%M%p", DEC_10_2004 + 30 * 60},
        {"2004/12/10 01:30PM", "%Y/%m/%d %H:%M%p", DEC_10_2004 + 13 * HOUR + 30 * 60},
        {"2004/12/10 11:30am", "%Y/%m/%d %H:%M%p", DEC_10_2004 + 11 * HOUR + 30 * 60},
        {"2004/12/10 13:30pm", "%Y/%m/%d %H:%M%p", DEC_10_2004 + 13 * HOUR + 30 * 60},
        {"2004/12/10 1:30pm GMT", "%Y/%m/%d %h:%M%p %G", DEC_10_2004 + 13 * HOUR + 30 * 60},
        // Zones: the time is in that zone.
        {"2004/12/10 14:42:24 GMT", "%Y/%m/%d %H:%M:%S %G", T},
        {"2004/12/10 14:42:24 +0100", "%Y/%m/%d %H:%M:%S %G", T - HOUR},
        {"2004/12/10 14:42:24 NST", "%Y/%m/%d %H:%M:%S %G", T + 3 * HOUR + 30 * 60},
        {"2004/12/10 14:42:24 est", "%Y/%m/%d %H:%M:%S %G", T},
        {"2004/12/10 14:42:24 EST 1999", "%Y/%m/%d %H:%M:%S %G %Y", 944836944 + 5 * HOUR},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateTime(c.text, c.format).UTCTime(), c.expected) << c.text << " / " << c.format;
}

// Paris is at +0100 in December and at +0200 in July, so 14:42:24 is 13:42:24 UTC in the first
// text and 12:42:24 UTC in the second. The offset follows the date in the text, not the day the
// test runs.
TEST_F(DateTimeTest, TextWithoutZoneIsLocalTime)
{
    // 2004-12-10 14:42:24 in Paris (winter), then in summer.
    EXPECT_EQ(DateTime("2004/12/10 14:42:24", "%Y/%m/%d %H:%M:%S").UTCTime(), 1102686144);
    EXPECT_EQ(DateTime("2004/07/10 14:42:24", "%Y/%m/%d %H:%M:%S").UTCTime(), 1089463344);
    // An unknown zone word (case matters) leaves the time local.
    EXPECT_EQ(DateTime("2004/12/10 14:42:24 est", "%Y/%m/%d %H:%M:%S %G").UTCTime(), 1102686144);
    // A zone makes it an instant on every machine.
    for (const char* zone : {ZONE_UTC, ZONE_PARIS, ZONE_NEW_YORK, ZONE_TOKYO}) {
        UseTimeZone(zone);
        EXPECT_EQ(DateTime("2004/12/10 14:42:24 GMT", "%Y/%m/%d %H:%M:%S %G").UTCTime(), 1102689744) << zone;
        EXPECT_EQ(DateTime("2004/07/10 14:42:24 GMT", "%Y/%m/%d %H:%M:%S %G").UTCTime(), 1089470544) << zone;
    }
}

TEST_F(DateTimeTest, ZoneTable)
{
    // A name that is not recognised leaves the time local, which in Tokyo means nine hours before
    // NOON. That sets a missing entry apart from GMT and its neighbours, which could pass
    // unnoticed if the local zone were UTC.
    UseTimeZone(ZONE_TOKYO);
    struct Zone {
        const char* name;
        // Hours east of UTC, so they are subtracted from the written time. Whole and half hours
        // are exact in a float, which keeps the cast to seconds exact: 9.5 gives 34200 and -2.5
        // gives -9000.
        float hours;
    };
    const Zone zones[] = {
        {"+1300", 13}, {"NZDT", 13}, {"+1200", 12}, {"M", 12}, {"IDLE", 12}, {"NZST", 12}, {"NZT", 12},
        {"+1100", 11}, {"L", 11}, {"AESST", 11}, {"ACSST", 10.5f}, {"CADT", 10.5f}, {"SADT", 10.5f},
        {"+1000", 10}, {"K", 10}, {"AEST", 10}, {"EAST", 10}, {"LIGT", 10}, {"ACST", 9.5f}, {"CAST", 9.5f},
        {"SAT", 9.5f}, {"+0900", 9}, {"I", 9}, {"AWSST", 9}, {"JST", 9}, {"KST", 9}, {"WDT", 9},
        {"MT", 8.5f}, {"+0800", 8}, {"H", 8}, {"AWST", 8}, {"CCT", 8}, {"WADT", 8}, {"WST", 8},
        {"JT", 7.5f}, {"+0700", 7}, {"G", 7}, {"WAST", 7}, {"+0600", 6}, {"F", 6}, {"+0500", 5}, {"E", 5},
        {"+0400", 4}, {"D", 4}, {"IT", 3.5f}, {"+0300", 3}, {"C", 3}, {"BT", 3}, {"EETDST", 3}, {"GST", 3},
        {"+0200", 2}, {"B", 2}, {"CETDST", 2}, {"EET", 2}, {"FWT", 2}, {"IST", 2}, {"MEST", 2},
        {"METDST", 2}, {"SST", 2}, {"+0100", 1}, {"A", 1}, {"BST", 1}, {"CET", 1}, {"DNT", 1}, {"DST", 1},
        {"FST", 1}, {"MET", 1}, {"MEWT", 1}, {"MEZ", 1}, {"NOR", 1}, {"SET", 1}, {"SWT", 1},
        {"WETDST", 1}, {"+0000", 0}, {"Z", 0}, {"UT", 0}, {"UTC", 0}, {"GMT", 0}, {"WET", 0},
        {"-0100", -1}, {"N", -1}, {"WAT", -1}, {"-0200", -2}, {"O", -2}, {"NDT", -2.5f}, {"-0300", -3},
        {"P", -3}, {"ADT", -3}, {"NFT", -3.5f}, {"NST", -3.5f}, {"-0400", -4}, {"Q", -4}, {"AST", -4},
        {"EDT", -4}, {"ZP4", -4}, {"-0500", -5}, {"R", -5}, {"CDT", -5}, {"EST", -5}, {"ZP5", -5},
        {"-0600", -6}, {"S", -6}, {"CST", -6}, {"MDT", -6}, {"ZP6", -6}, {"-0700", -7}, {"T", -7},
        {"MST", -7}, {"PDT", -7}, {"-0800", -8}, {"U", -8}, {"PST", -8}, {"YDT", -8}, {"-0900", -9},
        {"V", -9}, {"HDT", -9}, {"YST", -9}, {"-1000", -10}, {"W", -10}, {"HST", -10}, {"BDT", -10},
        {"AHST", -10}, {"CAT", -10}, {"-1100", -11}, {"X", -11}, {"NT", -11}, {"-1200", -12}, {"Y", -12},
        {"IDLW", -12},
    };
    // Fixes the number of rows, so that a zone dropped from the list fails here before the loop
    // runs.
    ASSERT_EQ(std::size(zones), 129u);
    constexpr std::int32_t NOON = DEC_10_2004 + 12 * HOUR;
    for (const Zone& zone : zones) {
        const DateTime date("2004/12/10 12:00:00 " + std::string(zone.name), "%Y/%m/%d %H:%M:%S %G");
        EXPECT_EQ(date.UTCTime(), NOON - static_cast<std::int32_t>(zone.hours * 3600)) << zone.name;
    }
    // Names are matched whole and case-sensitively: the time stays local.
    for (const char* unknown : {"gmt", "GMTX", "Utc", "+0130", "EST5"}) {
        // Numeric offsets are looked up as names, not calculated: +0130 has the right shape but no
        // entry, so the text is read as Tokyo time just like a misspelt word.
        const DateTime date("2004/12/10 12:00:00 " + std::string(unknown), "%Y/%m/%d %H:%M:%S %G");
        EXPECT_EQ(date.UTCTime(), NOON - 9 * HOUR) << unknown;
    }
}

TEST_F(DateTimeTest, ParseFailures)
{
    // Returns the text of the exception that the parse raises. If none is raised, the failure is
    // recorded and "(none)" is returned, which cannot be confused with the empty text expected for
    // some inputs. ADD_FAILURE fits here because it does not return from the lambda, which has to
    // yield a string.
    const auto message = [](const std::string& text, const std::string& format) -> std::u16string {
        try {
            DateTime date(text, format);
            ADD_FAILURE() << text << " gave " << date.UTCTime();
        } catch (const DateTimeInvalidException& error) {
            return error.What();
        }
        return u"(none)";
    };
    // Fields the calendar refuses, and results outside the 32-bit range.
    EXPECT_EQ(message("12/10", "%m/%d"), u"Invalid date time '12/10'.");
    // Two-digit years switch between 69 and 70: "70" is 1970 and parses to 0 in UTC, while "69"
    // gives a date outside the range.
    EXPECT_EQ(message("69", "%y"), u"Invalid date time '69'.");
    // Text is stricter than the field constructor, which turns the year 2040 into the largest
    // value; a year past the range is refused here.
    EXPECT_EQ(message("2039/01/01", "%Y/%m/%d"), u"Invalid date time '2039/01/01'.");
    // This is local midnight in Paris and therefore -3600. The next text fails for the same reason
    // by way of its zone: 23:00 at +0100 is 22:00 UTC on the last day of 1969.
    EXPECT_EQ(message("1970/01/01 00:00:00", "%Y/%m/%d %H:%M:%S"), u"Invalid date time '1970/01/01 00:00:00'.");
    EXPECT_EQ(message("1969/12/31 23:00:00 +0100", "%Y/%m/%d %H:%M:%S %G"),
              u"Invalid date time '1969/12/31 23:00:00 +0100'.");
    EXPECT_EQ(message("", "%Y"), u"Invalid date time '\"\"'.");
    // An unknown month name and texts the grammar refuses carry no text.
    EXPECT_EQ(message("Dez 10 2004", "%o %d %Y"), u"");
    EXPECT_EQ(message("De", "%o"), u"");
    EXPECT_EQ(message("", ""), u"");
    EXPECT_EQ(message("10 December 2004", ""), u"");
    EXPECT_EQ(message("2004/12/10\t14:42", ""), u"");
    // Besides the text the exception keeps its message info, so a caller can recognise the error
    // by its id whatever the wording.
    try {
        DateTime("12/10", "%m/%d");
        ADD_FAILURE();
    } catch (const DateTimeInvalidException& error) {
        ASSERT_TRUE(error.GetMessageInfo());
        EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), CoreMessages::INVALID_DATE_TIME);
    }
}

TEST_F(DateTimeTest, FreeFormTextsGoThroughTheGrammar)
{
    struct Case {
        const char* text;
        std::int32_t expected;
    };
    // Zoneless rows are Paris time, so in December they equal the row marked +0100, and the rows
    // marked GMT are 3600 larger. The am/pm layout carries no seconds, hence 1102686120 for
    // 2:42PM, 24 less than 14:42:24. 12:42am is 23:42 UTC on the day before.
    const Case cases[] = {
        {"2004-12-10", DEC_10_2004 - HOUR},
        {"2004/12/10 14:42:24", 1102686144},
        {"12/10/2004", DEC_10_2004 - HOUR},
        {"10-Dec-04", DEC_10_2004 - HOUR},
        {"Fri, 10 Dec 2004 14:42:24 +0100", 1102686144},
        {"Fri, 10 Dec 2004 14:42:24 GMT", 1102689744},
        {"Fri Dec 10 14:42:24 GMT 2004", 1102689744},
        {"Fri Dec 10 14:42:24 2004", 1102686144},
        {"Dec 10 2004 2:42PM", 1102686120},
        {"Dec 10 2004 2:42am", 1102642920},
        {"Dec 10 2004 12:42am", 1102635720},
        {"Dec 10 2004 12:42pm", 1102678920},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DateTime(c.text).UTCTime(), c.expected) << c.text;
}

// ---- Calendar arithmetic -----------------------------------------------------------

TEST_F(DateTimeTest, AddDeltaNormalisesLocalFields)
{
    struct Case {
        const char* zone;
        const char* start; // local time
        int amount;
        DateTime::DateModifier unit;
        const char* expected; // local time
    };
    // The unit is added to the local field and an overflow is carried on: one month after 31
    // January is 31 February, which becomes 3 March in 2005 and 2 March in the leap year 2004.
    // Expect no stop at the end of the month.
    const Case cases[] = {
        {ZONE_UTC, "2005/01/31 10:00:00", 1, DateTime::MONTHS, "2005/03/03 10:00:00"},
        {ZONE_UTC, "2004/01/31 10:00:00", 1, DateTime::MONTHS, "2004/03/02 10:00:00"},
        {ZONE_UTC, "2004/03/01 10:00:00", -1, DateTime::DAYS, "2004/02/29 10:00:00"},
        {ZONE_UTC, "2004/02/29 10:00:00", 1, DateTime::YEARS, "2005/03/01 10:00:00"},
        {ZONE_UTC, "2004/12/31 23:59:59", 1, DateTime::SECONDS, "2005/01/01 00:00:00"},
        {ZONE_UTC, "2004/12/31 23:59:00", 90, DateTime::MINUTES, "2005/01/01 01:29:00"},
        {ZONE_UTC, "2004/12/31 23:00:00", -48, DateTime::HOURS, "2004/12/29 23:00:00"},
        {ZONE_PARIS, "2005/01/31 10:00:00", 1, DateTime::MONTHS, "2005/03/03 10:00:00"},
        // Across a change of season the local time of day is kept.
        {ZONE_PARIS, "2005/03/26 12:00:00", 1, DateTime::DAYS, "2005/03/27 12:00:00"},
        {ZONE_PARIS, "2005/01/15 12:00:00", 6, DateTime::MONTHS, "2005/07/15 12:00:00"},
        {ZONE_PARIS, "2005/07/15 12:00:00", 6, DateTime::MONTHS, "2006/01/15 12:00:00"},
        {ZONE_NEW_YORK, "2010/11/06 08:00:00", 1, DateTime::DAYS, "2010/11/07 08:00:00"},
        // Other units change nothing.
        {ZONE_UTC, "2004/12/10 10:00:00", 5, static_cast<DateTime::DateModifier>(6), "2004/12/10 10:00:00"},
    };
    const std::string format = "%Y/%m/%d %H:%M:%S";
    for (const Case& c : cases) {
        // The zone has to be set before the text is parsed, since start and expected are both
        // wall-clock times in it.
        UseTimeZone(c.zone);
        DateTime date(c.start, format);
        date.AddDelta(c.amount, c.unit);
        EXPECT_EQ(date.AsStringLocal(format), c.expected) << c.zone << ' ' << c.start << " + " << c.amount;
    }
    // Across summer time the day is 23 hours long.
    UseTimeZone(ZONE_PARIS);
    DateTime spring("2005/03/26 12:00:00", format);
    const DateTime before = spring;
    spring.AddDelta(1, DateTime::DAYS);
    // Clocks in Paris went forward on 27 March 2005, so noon to noon is 23 hours. DAYS therefore
    // moves the calendar date and does not add 86400 seconds.
    EXPECT_EQ(spring - before, 23 * HOUR);
}

TEST_F(DateTimeTest, AddDeltaRefusesResultsOutOfRange)
{
    DateTime date(2037, 11, 1, 0, 0, 0, true);
    EXPECT_THROW(date.AddDelta(1, DateTime::YEARS), DateTimeInvalidException);
    // A failed AddDelta does not keep the old date: the object is left at -1. Code that catches
    // the exception must assign a new value before it uses the object again.
    EXPECT_EQ(date.UTCTime(), -1);
    // 12:00 UTC on the first day of 1970; one day earlier would be -43200.
    DateTime early(HOUR * 12);
    EXPECT_THROW(early.AddDelta(-1, DateTime::DAYS), DateTimeInvalidException);
    DateTime huge(DEC_10_2004);
    EXPECT_THROW(huge.AddDelta(2147483647, DateTime::SECONDS), DateTimeInvalidException);
    EXPECT_THROW(DateTime(-1).AddDelta(1, DateTime::DAYS), DateTimeInvalidException);
}

TEST_F(DateTimeTest, LastDayOfTheMonth)
{
    struct Case {
        const char* zone;
        const char* date;
        const char* expected;
    };
    // The time of day is kept and the day moves to the month's end, even if it is there already.
    // In the March row the start is in winter time and the result in summer time, yet both read
    // 12:00:00.
    const Case cases[] = {
        {ZONE_UTC, "2004/02/01 08:30:00", "2004/02/29 08:30:00"},
        {ZONE_UTC, "2004/02/29 23:59:59", "2004/02/29 23:59:59"},
        {ZONE_UTC, "2005/02/14 08:30:00", "2005/02/28 08:30:00"},
        {ZONE_UTC, "2004/04/30 08:30:00", "2004/04/30 08:30:00"},
        {ZONE_UTC, "2004/12/10 08:30:00", "2004/12/31 08:30:00"},
        {ZONE_PARIS, "2004/02/10 08:30:00", "2004/02/29 08:30:00"},
        // The month ends after the change of season.
        {ZONE_PARIS, "2005/03/10 12:00:00", "2005/03/31 12:00:00"},
        {ZONE_PARIS, "2010/10/10 12:00:00", "2010/10/31 12:00:00"},
        // December 2037 ends on its 31st, in January 2038's reach.
        {ZONE_UTC, "2037/12/10 08:30:00", "2037/12/31 08:30:00"},
        {ZONE_PARIS, "2037/12/10 08:30:00", "2037/12/31 08:30:00"},
    };
    const std::string format = "%Y/%m/%d %H:%M:%S";
    for (const Case& c : cases) {
        UseTimeZone(c.zone);
        EXPECT_EQ(DateTime::GetLastMonthDay(DateTime(c.date, format)).AsStringLocal(format), c.expected)
            << c.zone << ' ' << c.date;
    }
    // Invalid input throws, and so does a month end the value cannot hold. The result is not
    // clamped, unlike a year passed to the field constructor.
    EXPECT_THROW(DateTime::GetLastMonthDay(DateTime(-1)), DateTimeInvalidException);
    // 31 January 2038 lies past the largest value.
    EXPECT_THROW(DateTime::GetLastMonthDay(DateTime(2038, 0, 10, 0, 0, 0, true)), DateTimeInvalidException);
}

TEST_F(DateTimeTest, LocalSetters)
{
    const std::string format = "%Y/%m/%d %H:%M:%S";
    DateTime date("2004/12/10 14:42:24", format); // a Friday
    // Moves within the week that starts on Sunday: from Friday the 10th, 3 gives Wednesday the 8th
    // and 0 gives Sunday the 5th.
    date.LocalWeekDay(3);
    EXPECT_EQ(date.AsStringLocal(format), "2004/12/08 14:42:24");
    const DateTime wednesday = date;
    date.LocalWeekDay(0);
    EXPECT_EQ(wednesday - date, 3 * DAY);

    // Summer time is decided for the new date: the wall clock is kept.
    DateTime january("2005/01/15 12:00:00", format);
    // Month 6 is July. Noon moves from 11:00 UTC to 10:00 UTC, because the offset is worked out
    // again for the new date.
    january.LocalMonth(6);
    EXPECT_EQ(january.AsStringLocal(format), "2005/07/15 12:00:00");
    EXPECT_TRUE(january.IsDST());

    date = DateTime("2004/12/10 14:42:24", format);
    date.SetLocalDate(2005, 2, 27);
    EXPECT_EQ(date.AsStringLocal(format), "2005/03/27 14:42:24");
    date.SetLocalTime(1, 2, 3);
    EXPECT_EQ(date.AsStringLocal(format), "2005/03/27 01:02:03");
    date.LocalHour(5);
    date.LocalMin(6);
    date.LocalSec(7);
    EXPECT_EQ(date.AsStringLocal(format), "2005/03/27 05:06:07");
    date.LocalMonthDay(31);
    // The year day counts from 0 and overrides month and day, so the 31 March set just before
    // becomes 1 January.
    date.LocalYearDay(0);
    EXPECT_EQ(date.AsStringLocal(format), "2005/01/01 05:06:07");
    // Years before 1970 become 1970. The time 05:06:07 matters here: it is 04:06:07 UTC, whereas
    // local midnight on 1 January would fall below 0.
    date.LocalYear(1950);
    EXPECT_EQ(date.LocalYear(), 1970);
    // A later year is 2038 where the value holds the date, else 2037.
    date.LocalYear(2100);
    EXPECT_EQ(date.AsStringLocal(format), "2038/01/01 05:06:07");
    date.LocalYear(2037);
    date.LocalMonthDay(19);
    date.LocalHour(4);
    date.LocalMin(14);
    date.LocalSec(7);
    date.LocalYear(2038); // 03:14:07 UTC: the largest value
    EXPECT_EQ(date.UTCTime(), 2147483647);
    // The year goes back to 2037 first, because second 8 on 19 January 2038 would already pass the
    // largest value. Asking for 2038 again then falls back to 2037, one second after the case that
    // fitted.
    date.LocalYear(2037);
    date.LocalSec(8);
    date.LocalYear(2038);
    EXPECT_EQ(date.AsStringLocal(format), "2037/01/19 04:14:08");
    // SetLocalDate follows the same rule as LocalYear: 1 June 2038 does not fit and becomes 2037,
    // while 2 January below fits and becomes 2038.
    date.SetLocalDate(2040, 5, 1);
    EXPECT_EQ(date.AsStringLocal(format), "2037/06/01 04:14:08");
    date.SetLocalDate(2040, 0, 2);
    EXPECT_EQ(date.AsStringLocal(format), "2038/01/02 04:14:08");
    // Past the 32-bit range the value becomes invalid.
    date.LocalMonth(24);
    // Month 24 counted from January 2038 is January 2040. The setter itself does not throw but
    // stores -1, and the exception comes from the next setter. AddDelta, by contrast, throws at
    // once.
    EXPECT_EQ(date.UTCTime(), -1);
    EXPECT_THROW(date.LocalHour(1), DateTimeInvalidException);
}

TEST_F(DateTimeTest, ArithmeticAndComparison)
{
    // Plain arithmetic works on seconds without a range check: 130 - 200 gives -70, an invalid
    // value, and no exception. The difference of two dates is a number of seconds, here 200 - 130
    // = 70.
    DateTime date(100);
    date += 50;
    date -= 20;
    EXPECT_EQ(date.UTCTime(), 130);
    EXPECT_EQ((date + 10).UTCTime(), 140);
    EXPECT_EQ((date - 200).UTCTime(), -70);
    EXPECT_EQ(DateTime(200) - date, 70);
    EXPECT_TRUE(DateTime(-1) < DateTime(0));
    EXPECT_TRUE(DateTime(1) >= DateTime(1));
    EXPECT_TRUE(DateTime(2) > DateTime(1));
    EXPECT_TRUE(DateTime(2) != DateTime(1));
    // Unchecked arithmetic wraps around 32 bits.
    EXPECT_EQ((DateTime(2147483647) + 1).UTCTime(), -2147483647 - 1);
    // The clock is compared with a fixed past date, so the check does not depend on the day it
    // runs.
    const DateTime now = DateTime::GetCurrentDateTime();
    EXPECT_GT(now.UTCTime(), DEC_10_2004);
}

} // namespace
