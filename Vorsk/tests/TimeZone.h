#pragma once
// Fixed time zones for the tests: POSIX rules, so no zone database is needed.

#include <cstdlib>
#include <ctime>

namespace Vorsk::Testing {

inline constexpr const char* ZONE_UTC = "UTC0";
// Central Europe: UTC+1, summer time UTC+2 from the last Sunday of March
// 02:00 to the last Sunday of October 03:00.
inline constexpr const char* ZONE_PARIS = "CET-1CEST,M3.5.0,M10.5.0/3";
// US Eastern: UTC-5, summer time UTC-4 (the rules in force from 2007).
inline constexpr const char* ZONE_NEW_YORK = "EST5EDT,M3.2.0,M11.1.0";
// Japan: UTC+9, no summer time.
inline constexpr const char* ZONE_TOKYO = "JST-9";

inline void UseTimeZone(const char* zone)
{
    setenv("TZ", zone, 1);
    tzset();
}

} // namespace Vorsk::Testing
