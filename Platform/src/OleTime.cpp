#include <Platform/OleTime.h>

#include <cmath>

namespace Platform {

namespace {

constexpr std::int64_t SECONDS_PER_DAY = 86400;
// Days from 1601-01-01 and from 1899-12-30 to 1970-01-01.
constexpr std::int64_t FILETIME_EPOCH_DAYS = 134774;
constexpr std::int64_t OLE_EPOCH_DAYS = 25569;
// Valid OLE dates: 0100-01-01 00:00:00 to 9999-12-31 23:59:59.
constexpr double OLE_MIN = -657434.0;
constexpr double OLE_MAX = 2958466.0;

bool IsLeap(std::int64_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(std::int64_t year, int month)
{
    static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : DAYS[month - 1];
}

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t shiftedMonth = month > 2 ? month - 3 : month + 9;
    const std::int64_t dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil.
void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

// 0 = Sunday; 1970-01-01 was a Thursday.
std::uint16_t WeekDay(std::int64_t days)
{
    const std::int64_t weekDay = (days + 4) % 7;
    return static_cast<std::uint16_t>(weekDay < 0 ? weekDay + 7 : weekDay);
}

bool ValidFields(const SYSTEMTIME& time, int minYear, int maxYear)
{
    return time.wYear >= minYear && time.wYear <= maxYear && time.wMonth >= 1 && time.wMonth <= 12 &&
           time.wDay >= 1 && time.wDay <= DaysInMonth(time.wYear, time.wMonth) && time.wHour < 24 &&
           time.wMinute < 60 && time.wSecond < 60;
}

std::int64_t SecondsOfDay(const SYSTEMTIME& time)
{
    return std::int64_t(time.wHour) * 3600 + time.wMinute * 60 + time.wSecond;
}

// Fills the fields from days since 1970 and seconds into that day.
void Fill(std::int64_t days, std::int64_t seconds, SYSTEMTIME& time)
{
    std::int64_t year;
    int month;
    int day;
    CivilFromDays(days, year, month, day);
    time.wYear = static_cast<std::uint16_t>(year);
    time.wMonth = static_cast<std::uint16_t>(month);
    time.wDayOfWeek = WeekDay(days);
    time.wDay = static_cast<std::uint16_t>(day);
    time.wHour = static_cast<std::uint16_t>(seconds / 3600);
    time.wMinute = static_cast<std::uint16_t>(seconds / 60 % 60);
    time.wSecond = static_cast<std::uint16_t>(seconds % 60);
    time.wMilliseconds = 0;
}

} // namespace

bool SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime)
{
    if (time == nullptr || fileTime == nullptr || !ValidFields(*time, 1601, 30827) || time->wMilliseconds > 999)
        return false;
    const std::int64_t days = DaysFromCivil(time->wYear, time->wMonth, time->wDay) + FILETIME_EPOCH_DAYS;
    const std::uint64_t units =
        (std::uint64_t(days) * SECONDS_PER_DAY + std::uint64_t(SecondsOfDay(*time))) * 10000000ULL +
        std::uint64_t(time->wMilliseconds) * 10000ULL;
    fileTime->dwLowDateTime = static_cast<std::uint32_t>(units);
    fileTime->dwHighDateTime = static_cast<std::uint32_t>(units >> 32);
    return true;
}

bool FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time)
{
    if (fileTime == nullptr || time == nullptr)
        return false;
    const std::uint64_t units = (std::uint64_t(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
    if (units >> 63 != 0)
        return false;
    const std::uint64_t seconds = units / 10000000ULL;
    const std::int64_t days = static_cast<std::int64_t>(seconds / SECONDS_PER_DAY) - FILETIME_EPOCH_DAYS;
    Fill(days, static_cast<std::int64_t>(seconds % SECONDS_PER_DAY), *time);
    time->wMilliseconds = static_cast<std::uint16_t>(units / 10000ULL % 1000ULL);
    return true;
}

bool SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* date)
{
    if (time == nullptr || date == nullptr || !ValidFields(*time, 100, 9999))
        return false;
    const std::int64_t days = DaysFromCivil(time->wYear, time->wMonth, time->wDay) + OLE_EPOCH_DAYS;
    const double fraction = double(SecondsOfDay(*time)) / double(SECONDS_PER_DAY);
    // Before the OLE epoch the fraction still counts forward from midnight,
    // so it moves the value away from zero.
    *date = days >= 0 ? double(days) + fraction : double(days) - fraction;
    return true;
}

bool VariantTimeToSystemTime(DATE date, SYSTEMTIME* time)
{
    if (time == nullptr || !(date > OLE_MIN - 1.0 && date < OLE_MAX))
        return false;
    double wholeDays;
    const double fraction = std::fabs(std::modf(date, &wholeDays));
    std::int64_t days = static_cast<std::int64_t>(wholeDays);
    std::int64_t seconds = std::llround(fraction * double(SECONDS_PER_DAY));
    if (seconds >= SECONDS_PER_DAY) {
        seconds -= SECONDS_PER_DAY;
        ++days;
    }
    days -= OLE_EPOCH_DAYS;
    std::int64_t year;
    int month;
    int day;
    CivilFromDays(days, year, month, day);
    if (year < 100 || year > 9999)
        return false;
    Fill(days, seconds, *time);
    return true;
}

} // namespace Platform
