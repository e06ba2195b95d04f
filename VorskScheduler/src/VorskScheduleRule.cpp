#include "VorskScheduleRule.h"

#include "VorskLocalCalendar.h"

#include <algorithm>

namespace VorskSchedulerNS {

namespace {

using namespace LocalCalendar;

constexpr std::uint32_t VALID_MONTHS = 0x1FFEu;
constexpr std::uint32_t VALID_MONTH_DAYS = 0xFFFFFFFEu;
constexpr std::uint32_t VALID_WEEK_BITS = 0xFEu;
constexpr std::int64_t WEEK_DAYS = 7;

std::uint32_t Bit(int number)
{
    return 1u << number;
}

// One search of rules 1 to 4 with the fields made safe: the interval at
// least 1 and the filter sets stripped of bits that never match.
class Search {
public:
    explicit Search(const ScheduleRule& rule)
        : m_Rule(rule), m_Interval(std::max<std::int32_t>(rule.FrameInterval, 1)),
          m_Months(rule.Months & VALID_MONTHS), m_MonthDays(rule.MonthDays & VALID_MONTH_DAYS),
          m_WeekDays(rule.WeekDays & VALID_WEEK_BITS), m_WhichWeeks(rule.WhichWeeks & VALID_WEEK_BITS)
    {
        if (rule.Type == 2 || rule.Type == 3 || rule.Type == 4) {
            const Fields start = Split(rule.Start);
            m_StartDay = DayNumber(start.LocalDate);
            m_StartMonth = std::int64_t(start.LocalDate.Year) * 12 + start.LocalDate.Month - 1;
            m_StartMonthDay = start.LocalDate.Day;
            m_StartTime = start.Time;
        }
    }

    std::int64_t Next(std::int64_t now) const
    {
        switch (m_Rule.Type) {
        case 0:
            return now < m_Rule.Start ? m_Rule.Start : 0;
        case 1:
        case 2:
        case 4:
            return Framed(now);
        case 3:
            return Weekly(now);
        default:
            return 0;
        }
    }

private:
    bool InRange(std::int64_t t) const
    {
        if (t == NEVER)
            return false;
        if (m_Rule.End > m_Rule.Start)
            return m_Rule.Start <= t && t <= m_Rule.End;
        return t >= m_Rule.Start;
    }

    // ---- The grid of rules 1, 2 and 4: point k is the k-th occurrence ----

    std::int64_t Point(std::int64_t k) const
    {
        switch (m_Rule.Type) {
        case 1: {
            const std::int64_t point = m_Rule.Start + k * m_Interval;
            return point <= std::numeric_limits<std::int32_t>::max() ? point : NEVER;
        }
        case 2:
            return DailyPoint(k * m_Interval);
        default: {
            const std::int64_t month = m_StartMonth + k * m_Interval;
            const int year = static_cast<int>(month / 12);
            if (year > LAST_YEAR)
                return NEVER;
            const int monthOfYear = static_cast<int>(month % 12) + 1;
            const int day = std::min(m_StartMonthDay, DaysInMonth(year, monthOfYear));
            return Compose(Date{year, monthOfYear, day}, m_StartTime);
        }
        }
    }

    // S's local time of day, `days` calendar days after S's day.
    std::int64_t DailyPoint(std::int64_t days) const
    {
        if (days > 40000)
            return NEVER;
        return Compose(FromDayNumber(m_StartDay + days), m_StartTime);
    }

    // The index of the latest point at or before `t` (t >= S).
    std::int64_t FloorIndex(std::int64_t t) const
    {
        std::int64_t k = 0;
        if (m_Rule.Type == 1)
            return (t - m_Rule.Start) / m_Interval;
        const Fields fields = Split(t);
        if (m_Rule.Type == 2)
            k = (DayNumber(fields.LocalDate) - m_StartDay) / m_Interval;
        else
            k = (std::int64_t(fields.LocalDate.Year) * 12 + fields.LocalDate.Month - 1 - m_StartMonth) / m_Interval;
        if (k > 0 && Point(k) > t)
            --k;
        return k;
    }

    // Rules 1, 2 and 4. The first pass takes the first point (or sub-point
    // within a frame) after now; a filter that rejects it moves the
    // candidate forward to a day or month it may accept, and the next pass
    // takes the first point at or after that date, so the search only
    // advances and ends at the end of 2037 at the latest.
    std::int64_t Framed(std::int64_t now) const
    {
        bool after = now >= m_Rule.Start;
        std::int64_t t = after ? now : m_Rule.Start;
        bool firstPass = true;
        const std::int64_t sub = m_Rule.SubInterval;
        for (;;) {
            const std::int64_t k = FloorIndex(t);
            const std::int64_t frameStart = Point(k);
            const std::int64_t frameEnd = frameStart + m_Rule.FrameDuration;
            const bool inFrame = sub > 0 && frameStart <= t && t <= frameEnd;
            if (firstPass) {
                if (inFrame) {
                    const std::int64_t subPoint = t - (t - frameStart) % sub + (after ? sub : 0);
                    // Past the frame's end the next occurrence follows, never
                    // one beyond it (a frame that ends near the next
                    // occurrence must not skip that occurrence).
                    t = frameStart <= subPoint && subPoint <= frameEnd ? subPoint : Point(k + (after ? 1 : 0));
                } else {
                    t = Point(k + (after ? 1 : 0));
                }
            } else if (inFrame) {
                const std::int64_t subPoint = t + (sub - (t - frameStart) % sub) % sub;
                t = subPoint <= frameEnd ? subPoint : Point(k + 1);
            } else if (frameStart != t) {
                t = Point(k + 1);
            }
            if (t > std::numeric_limits<std::int32_t>::max())
                return 0;
            firstPass = false;
            after = false;

            bool moved = false;
            const Fields fields = Split(t);
            if (m_Months != 0 && (m_Months & Bit(fields.LocalDate.Month)) == 0) {
                moved = true;
                do
                    t = FirstOfNextMonth(t);
                while (t != NEVER && (m_Months & Bit(Split(t).LocalDate.Month)) == 0);
            } else if (m_WhichWeeks != 0 && (m_WhichWeeks & WhichWeekBitsOf(t)) == 0) {
                moved = true;
                do
                    t = MidnightAfter(t, WEEK_DAYS - Split(t).WeekDay);
                while (t != NEVER && (m_WhichWeeks & WhichWeekBitsOf(t)) == 0);
            } else if (m_WhichWeeks == 0 && m_MonthDays != 0 && (m_MonthDays & Bit(fields.LocalDate.Day)) == 0) {
                moved = true;
                do
                    t = MidnightAfter(t, 1);
                while (t != NEVER && (m_MonthDays & Bit(Split(t).LocalDate.Day)) == 0);
            } else if (m_WeekDays != 0 && (m_WeekDays & Bit(fields.WeekDay + 1)) == 0) {
                // The interval rules end on the first allowed day's midnight;
                // the monthly rule goes back to its occurrences from there.
                moved = m_Rule.Type == 4;
                do
                    t = MidnightAfter(t, 1);
                while (t != NEVER && (m_WeekDays & Bit(Split(t).WeekDay + 1)) == 0);
            }
            if (!InRange(t))
                return 0;
            if (!moved)
                return t;
        }
    }

    // Rule 3: active weeks start every FrameInterval weeks from S; within
    // one, the candidates are the days at S's local time of day.
    std::int64_t Weekly(std::int64_t now) const
    {
        const std::int64_t period = WEEK_DAYS * m_Interval;
        const std::int64_t t = std::max(now, m_Rule.Start);
        std::int64_t week = (DayNumber(Split(t).LocalDate) - m_StartDay) / period;
        if (DailyPoint(week * period + WEEK_DAYS) <= t)
            ++week;
        std::int64_t day = week * period;
        const std::int64_t weekStart = DailyPoint(day);
        if (weekStart == NEVER)
            return 0;
        if (weekStart <= now) {
            day = DayNumber(Split(now).LocalDate) - m_StartDay;
            if (DailyPoint(day) <= now)
                ++day;
        }
        std::int64_t result = NEVER;
        if (m_WeekDays == 0) {
            result = day == week * period ? weekStart : DailyPoint((week + 1) * period);
        } else {
            for (;;) {
                if (day >= week * period + WEEK_DAYS) {
                    ++week;
                    day = week * period;
                }
                if (m_WeekDays & Bit(WeekDayOf(m_StartDay + day) + 1)) {
                    result = DailyPoint(day);
                    break;
                }
                ++day;
            }
        }
        return InRange(result) ? result : 0;
    }

    const ScheduleRule& m_Rule;
    const std::int64_t m_Interval;
    const std::uint32_t m_Months;
    const std::uint32_t m_MonthDays;
    const std::uint32_t m_WeekDays;
    const std::uint32_t m_WhichWeeks;
    std::int64_t m_StartDay = 0;
    std::int64_t m_StartMonth = 0;
    int m_StartMonthDay = 1;
    TimeOfDay m_StartTime{0, 0, 0};
};

} // namespace

std::int64_t ScheduleRule::Next(std::int64_t now) const
{
    return Search(*this).Next(now);
}

std::uint32_t WhichWeekBitsOf(std::int64_t instant)
{
    const Fields fields = Split(instant);
    const int day = fields.LocalDate.Day;
    const int firstWeekDay = ((fields.WeekDay - (day - 1)) % 7 + 7) % 7;
    const int firstSaturday = 1 + (6 - firstWeekDay);
    const int saturdaysBefore = day - 1 >= firstSaturday ? (day - 1 - firstSaturday) / 7 + 1 : 0;
    std::uint32_t bits = Bit(saturdaysBefore + 1);
    const int nextSaturday = day + (6 - fields.WeekDay);
    if (day != 1 && nextSaturday > DaysInMonth(fields.LocalDate.Year, fields.LocalDate.Month))
        bits |= Bit(7);
    return bits;
}

} // namespace VorskSchedulerNS
