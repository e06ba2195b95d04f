#pragma once
// Local calendar arithmetic of the schedules.
//
// Instants are seconds since 1970 held in 64 bits so that stepping past the
// 32-bit range cannot wrap; NEVER stands for a date past the end of 2037
// (where years are held) or outside the 32-bit range.
//
// Compose turns a local date and time into an instant deterministically: a
// time that occurs twice (the hour repeated when clocks go back) gives its
// first occurrence, and a time that does not occur (skipped when clocks go
// forward) moves forward by the gap, as the platform's normalisation does.
// The platform's own normalisation is not used for this: which of two
// occurrences it returns depends on its previous calls.

#include <cstdint>
#include <limits>

namespace VorskSchedulerNS::LocalCalendar {

inline constexpr std::int64_t NEVER = std::numeric_limits<std::int64_t>::max();
inline constexpr std::int64_t DAY = 86400;
inline constexpr int LAST_YEAR = 2037;

struct Date {
    int Year;  // 1970 to 2037 for instants in range
    int Month; // 1 to 12
    int Day;   // 1 to 31
};

struct TimeOfDay {
    int Hour;
    int Minute;
    int Second;
};

struct Fields {
    Date LocalDate;
    TimeOfDay Time;
    int WeekDay; // 0 Sunday to 6 Saturday
};

// The local fields of an instant within the 32-bit range (the date-time
// library's invalid-date exception otherwise).
Fields Split(std::int64_t instant);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DayNumber(const Date& date);
Date FromDayNumber(std::int64_t dayNumber);
// 0 Sunday to 6 Saturday.
int WeekDayOf(std::int64_t dayNumber);
int DaysInMonth(int year, int month);

// The instant of a local date and time; NEVER past 2037 or out of range.
std::int64_t Compose(const Date& date, const TimeOfDay& time);
// Local midnight of the day `days` after the local day of `instant`.
std::int64_t MidnightAfter(std::int64_t instant, std::int64_t days);
// Local midnight of the 1st of the month after the instant's.
std::int64_t FirstOfNextMonth(std::int64_t instant);

} // namespace VorskSchedulerNS::LocalCalendar
