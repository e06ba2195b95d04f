// The whole range of the 32-bit value, day by day: a date the value holds
// converts to itself, from SYSTEMTIME and OLE dates and back, as the C
// library's timegm and gmtime read it; a date past the largest value
// (2038-01-19 03:14:07 UTC) is that largest value.

#include "TimeZone.h"

#include <VorskCore/VorskDateTime.h>

#include <Platform/OleTime.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace Vorsk::Testing::DateTimeRange {


constexpr std::int64_t LARGEST = 2147483647; // 2038-01-19 03:14:07 UTC
constexpr std::int64_t DAY = 86400;

Platform::SYSTEMTIME SystemTimeOf(const std::tm& fields)
{
    Platform::SYSTEMTIME time{};
    time.wYear = static_cast<std::uint16_t>(fields.tm_year + 1900);
    time.wMonth = static_cast<std::uint16_t>(fields.tm_mon + 1);
    time.wDayOfWeek = static_cast<std::uint16_t>(fields.tm_wday);
    time.wDay = static_cast<std::uint16_t>(fields.tm_mday);
    time.wHour = static_cast<std::uint16_t>(fields.tm_hour);
    time.wMinute = static_cast<std::uint16_t>(fields.tm_min);
    time.wSecond = static_cast<std::uint16_t>(fields.tm_sec);
    return time;
}

bool SameFields(const Platform::SYSTEMTIME& a, const Platform::SYSTEMTIME& b)
{
    return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDayOfWeek == b.wDayOfWeek && a.wDay == b.wDay &&
           a.wHour == b.wHour && a.wMinute == b.wMinute && a.wSecond == b.wSecond && a.wMilliseconds == 0;
}

// Mismatches of a long table: counted, the first few told.
class Mismatches {
public:
    void Add(std::int64_t instant, const std::string& what, std::int64_t got, std::int64_t expected)
    {
        if (++m_Count <= 5)
            m_Text << instant << ": " << what << " gave " << got << ", expected " << expected << '\n';
    }
    int Count() const { return m_Count; }
    std::string Text() const { return m_Text.str(); }

private:
    int m_Count = 0;
    std::ostringstream m_Text;
};

// Every day from 1970-01-01, each at another time of day, up to the largest
// value; then the largest value, the next second and dates past them.
std::vector<std::int64_t> Instants()
{
    std::vector<std::int64_t> instants;
    for (std::int64_t day = 0; day * DAY <= LARGEST; ++day)
        instants.push_back(std::min(day * DAY + (day * 7919) % DAY, LARGEST));
    for (const std::int64_t past : {LARGEST, LARGEST + 1, std::int64_t{2147558400} /* 2038-01-20 */,
                                    std::int64_t{2149545600} /* 2038-02-12 */,
                                    std::int64_t{2177452799} /* 2038-12-31 23:59:59 */,
                                    std::int64_t{2190672000} /* 2039-06-03 */,
                                    std::int64_t{4102444800} /* 2100-01-01 */,
                                    std::int64_t{253402300799} /* 9999-12-31 23:59:59 */})
        instants.push_back(past);
    return instants;
}

TEST(DateTimeRange, DatesConvertToThemselvesUpToTheLargestValueAndBeyondToIt)
{
    // An OLE date converts as local time: UTC makes it the UTC instant.
    UseTimeZone(ZONE_UTC);
    Mismatches mismatches;
    std::size_t checked = 0;
    for (const std::int64_t instant : Instants()) {
        const std::time_t time = instant;
        std::tm fields{};
        ASSERT_NE(gmtime_r(&time, &fields), nullptr) << instant;
        std::tm copy = fields;
        ASSERT_EQ(std::int64_t(timegm(&copy)), instant);
        const std::int64_t expected = std::min(instant, LARGEST);
        const Platform::SYSTEMTIME system = SystemTimeOf(fields);
        Platform::DATE date = 0;
        ASSERT_TRUE(Platform::SystemTimeToVariantTime(&system, &date)) << instant;

        // SYSTEMTIME -> time, fields -> time, DATE -> time.
        const std::int64_t fromSystem = DateTime(system, true).UTCTime();
        if (fromSystem != expected)
            mismatches.Add(instant, "SYSTEMTIME", fromSystem, expected);
        const std::int64_t fromFields = DateTime(fields.tm_year + 1900, fields.tm_mon, fields.tm_mday, fields.tm_hour,
                                                 fields.tm_min, fields.tm_sec, true)
                                            .UTCTime();
        if (fromFields != expected)
            mismatches.Add(instant, "fields", fromFields, expected);
        const std::int64_t fromDate = DateTime(date).UTCTime();
        if (fromDate != expected)
            mismatches.Add(instant, "DATE", fromDate, expected);
        Platform::SYSTEMTIME read{};
        ASSERT_TRUE(Platform::VariantTimeToSystemTime(date, &read)) << instant;
        const std::int64_t fromReadDate = DateTime(read, true).UTCTime();
        if (fromReadDate != expected)
            mismatches.Add(instant, "DATE read as SYSTEMTIME", fromReadDate, expected);

        // Back: time -> SYSTEMTIME and DATE, the fields gmtime gives.
        if (instant <= LARGEST) {
            const DateTime value(static_cast<std::int32_t>(instant));
            if (!SameFields(value.AsSystemTimeUTC(), system))
                mismatches.Add(instant, "AsSystemTimeUTC", value.AsSystemTimeUTC().wDay, system.wDay);
            if (value.AsVariantTimeUTC() != date)
                mismatches.Add(instant, "AsVariantTimeUTC (seconds)",
                               static_cast<std::int64_t>(value.AsVariantTimeUTC() * DAY),
                               static_cast<std::int64_t>(date * DAY));
            if (value.UTCYearMonthDay() !=
                (fields.tm_year + 1900) * 10000 + (fields.tm_mon + 1) * 100 + fields.tm_mday)
                mismatches.Add(instant, "UTCYearMonthDay", value.UTCYearMonthDay(), 0);
        }
        ++checked;
    }
    EXPECT_EQ(mismatches.Count(), 0) << mismatches.Text();
    // The 24856 days of the range and the dates past it.
    EXPECT_EQ(checked, 24856u + 8u);
    // The issue's own example: 2038-01-01 is itself, not 2037-01-01.
    EXPECT_EQ(DateTime(2038, 0, 1, 0, 0, 0, true).UTCTime(), 2145916800);
}

// Local fields: the largest value is reached at its local wall-clock time,
// whatever the zone's side of UTC; a second later is clamped to it.
TEST(DateTimeRange, LocalFieldsReachTheLargestValueInEveryZone)
{
    struct Case {
        const char* zone;
        int month, day, hour, minute, second;
        std::int64_t expected;
    };
    const Case cases[] = {
        {ZONE_PARIS, 0, 19, 4, 14, 7, LARGEST},
        {ZONE_PARIS, 0, 19, 4, 14, 8, LARGEST},
        {ZONE_PARIS, 0, 19, 3, 14, 7, LARGEST - 3600},
        {ZONE_PARIS, 11, 31, 0, 0, 0, LARGEST},
        {ZONE_NEW_YORK, 0, 18, 22, 14, 7, LARGEST},
        {ZONE_NEW_YORK, 0, 18, 22, 14, 8, LARGEST},
        {ZONE_NEW_YORK, 0, 19, 0, 0, 0, LARGEST},
        {ZONE_TOKYO, 0, 19, 12, 14, 7, LARGEST},
        {ZONE_TOKYO, 0, 19, 11, 0, 0, LARGEST - 3600 - 14 * 60 - 7},
    };
    for (const Case& c : cases) {
        UseTimeZone(c.zone);
        EXPECT_EQ(DateTime(2038, c.month, c.day, c.hour, c.minute, c.second, false).UTCTime(), c.expected)
            << c.zone << ' ' << c.month << '-' << c.day << ' ' << c.hour << ':' << c.minute << ':' << c.second;
    }
    UseTimeZone(ZONE_UTC);
}

} // namespace Vorsk::Testing::DateTimeRange
