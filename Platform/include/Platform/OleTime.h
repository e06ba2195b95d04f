#pragma once
// The Windows time structures and OLE automation dates.
//
//   SYSTEMTIME  calendar fields (month 1..12, day of week 0 = Sunday)
//   FILETIME    100-nanosecond units since 1601-01-01 00:00:00, split in
//               two 32-bit halves
//   DATE        an OLE automation date: days since 1899-12-30 00:00:00 as a
//               double; the fraction is the time of day, whatever the
//               sign, so -1.25 is 1899-12-29 06:00
//
// The conversions are pure calendar arithmetic (proleptic Gregorian): they
// know nothing of time zones. They return false for fields or values out
// of their range, leaving the output untouched.

#include <cstdint>

namespace Platform {

struct SYSTEMTIME {
    std::uint16_t wYear;
    std::uint16_t wMonth;
    std::uint16_t wDayOfWeek;
    std::uint16_t wDay;
    std::uint16_t wHour;
    std::uint16_t wMinute;
    std::uint16_t wSecond;
    std::uint16_t wMilliseconds;
};

struct FILETIME {
    std::uint32_t dwLowDateTime;
    std::uint32_t dwHighDateTime;
};

using DATE = double;

// FILETIME of 1970-01-01 00:00:00.
inline constexpr std::uint64_t FILETIME_UNIX_EPOCH = 116444736000000000ULL;

// The FILETIME of a count of seconds since 1970 (UTC), for times after 1601.
constexpr FILETIME FileTimeOfUnixSeconds(std::int64_t seconds)
{
    const std::uint64_t units = static_cast<std::uint64_t>(seconds) * 10000000u + FILETIME_UNIX_EPOCH;
    return FILETIME{static_cast<std::uint32_t>(units & 0xFFFFFFFF), static_cast<std::uint32_t>(units >> 32)};
}

// Years 1601..30827, every field in range (the day within its month);
// wDayOfWeek is ignored.
bool SystemTimeToFileTime(const SYSTEMTIME* time, FILETIME* fileTime);
// Values below 2^63; wDayOfWeek is filled in.
bool FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* time);

// Years 100..9999, every field in range; milliseconds and wDayOfWeek are
// ignored.
bool SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* date);
// Dates of years 100..9999, rounded to the nearest second; wDayOfWeek is
// filled in and wMilliseconds is 0.
bool VariantTimeToSystemTime(DATE date, SYSTEMTIME* time);

} // namespace Platform
