#pragma once
// The calendar rules of a schedule over a copy of its fields: the search
// for the next date, free of locks and of the schedule object.

#include <cstdint>

namespace VorskSchedulerNS {

struct ScheduleRule {
    std::int32_t Type = 0;
    std::int64_t Start = 0;
    std::int64_t End = 0;
    std::uint32_t Months = 0;     // only bits 1 to 12 count
    std::uint32_t MonthDays = 0;  // bits 1 to 31
    std::uint32_t WeekDays = 0;   // bits 1 (Sunday) to 7
    std::uint32_t WhichWeeks = 0; // bits 1 to 7
    std::int32_t SubInterval = 0;
    std::int32_t FrameInterval = 1; // below 1 counts as 1
    std::int32_t FrameDuration = 1;

    // The next date after `now` (see Schedule::GetNextDate); 0 for none.
    std::int64_t Next(std::int64_t now) const;
};

// Week-of-the-month bits of an instant (see Schedule::WhichWeekBits).
std::uint32_t WhichWeekBitsOf(std::int64_t instant);

} // namespace VorskSchedulerNS
