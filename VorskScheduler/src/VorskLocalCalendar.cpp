#include "VorskLocalCalendar.h"

#include <VorskCore/VorskDateTime.h>

#include <algorithm>

namespace VorskSchedulerNS::LocalCalendar {

namespace {

constexpr std::int64_t MAX_INSTANT = std::numeric_limits<std::int32_t>::max();

std::int64_t ClampToRange(std::int64_t instant)
{
    return std::clamp<std::int64_t>(instant, 0, MAX_INSTANT);
}

// Local time minus UTC at `instant`, in seconds.
std::int64_t OffsetAt(std::int64_t instant)
{
    const Fields fields = Split(instant);
    const std::int64_t local = DayNumber(fields.LocalDate) * DAY + fields.Time.Hour * 3600 +
                               fields.Time.Minute * 60 + fields.Time.Second;
    return local - instant;
}

} // namespace

Fields Split(std::int64_t instant)
{
    if (instant < 0 || instant > MAX_INSTANT)
        throw Vorsk::DateTimeInvalidException();
    const Vorsk::DateTime date(static_cast<std::int32_t>(instant));
    const Platform::SYSTEMTIME local = date.AsSystemTimeLocal();
    return Fields{Date{local.wYear, local.wMonth, local.wDay}, TimeOfDay{local.wHour, local.wMinute, local.wSecond},
                  local.wDayOfWeek};
}

std::int64_t DayNumber(const Date& date)
{
    // Days from civil (H. Hinnant's algorithm), shifted to start the year in March.
    const std::int64_t year = std::int64_t(date.Year) - (date.Month <= 2 ? 1 : 0);
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (date.Month + (date.Month > 2 ? -3 : 9)) + 2) / 5 + date.Day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

Date FromDayNumber(std::int64_t dayNumber)
{
    const std::int64_t z = dayNumber + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    return Date{static_cast<int>(std::clamp<std::int64_t>(year, -100000, 100000)), month, day};
}

int WeekDayOf(std::int64_t dayNumber)
{
    // 1970-01-01 was a Thursday.
    const std::int64_t weekDay = (dayNumber + 4) % 7;
    return static_cast<int>(weekDay < 0 ? weekDay + 7 : weekDay);
}

int DaysInMonth(int year, int month)
{
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)))
        return 29;
    return DAYS[month - 1];
}

std::int64_t Compose(const Date& date, const TimeOfDay& time)
{
    if (date.Year > LAST_YEAR)
        return NEVER;
    const std::int64_t wall = DayNumber(date) * DAY + time.Hour * 3600 + time.Minute * 60 + time.Second;
    // The offsets in force two days either side; a date has at most one
    // change of offset that close to it.
    const std::int64_t before = OffsetAt(ClampToRange(wall - 2 * DAY));
    const std::int64_t after = OffsetAt(ClampToRange(wall + 2 * DAY));
    std::int64_t best = NEVER;
    for (const std::int64_t offset : {before, after}) {
        const std::int64_t candidate = wall - offset;
        if (candidate >= 0 && candidate <= MAX_INSTANT && OffsetAt(candidate) == offset)
            best = std::min(best, candidate);
    }
    if (best == NEVER) {
        // Skipped by a change: read the wall time with the offset before it,
        // which lands as far after the gap as the time was into it.
        best = wall - before;
    }
    return best >= 0 && best <= MAX_INSTANT ? best : NEVER;
}

std::int64_t MidnightAfter(std::int64_t instant, std::int64_t days)
{
    const Fields fields = Split(instant);
    return Compose(FromDayNumber(DayNumber(fields.LocalDate) + days), TimeOfDay{0, 0, 0});
}

std::int64_t FirstOfNextMonth(std::int64_t instant)
{
    const Fields fields = Split(instant);
    const Date first = fields.LocalDate.Month == 12 ? Date{fields.LocalDate.Year + 1, 1, 1}
                                                    : Date{fields.LocalDate.Year, fields.LocalDate.Month + 1, 1};
    return Compose(first, TimeOfDay{0, 0, 0});
}

} // namespace VorskSchedulerNS::LocalCalendar
