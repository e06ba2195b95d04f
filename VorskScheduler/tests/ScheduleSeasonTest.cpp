// Season changes: daily and weekly schedules keep their local time of day,
// a time skipped by the change moves forward by the gap, a repeated one
// takes its first occurrence, and filter moves land on local midnight.

#include "SchedulerTestSupport.h"

#include <VorskScheduler/VorskSchedule.h>

#include <gtest/gtest.h>

#include <ctime>

namespace VorskSchedulerNS {
namespace {

using Testing::Local;
using Testing::LocalFields;
using Testing::Text;
using Testing::TimeZoneScope;

struct Zone {
    const char* Name;
    // A day whose clocks go forward, one whose clocks go back, and the shift.
    int SpringYear, SpringMonth, SpringDay;
    int AutumnYear, AutumnMonth, AutumnDay;
    int ShiftMinutes;
    // A time that day skips and one that it repeats.
    int SkippedHour, SkippedMinute;
    int RepeatedHour, RepeatedMinute;
};

const Zone ZONES[] = {
    {"Europe/Paris", 2026, 3, 29, 2026, 10, 25, 60, 2, 30, 2, 30},
    {"America/New_York", 2026, 3, 8, 2026, 11, 1, 60, 2, 30, 1, 30},
    {"Australia/Lord_Howe", 2026, 10, 4, 2026, 4, 5, 30, 2, 15, 1, 45},
};

int MinuteOfDay(std::int32_t instant)
{
    const std::tm fields = LocalFields(instant);
    return fields.tm_hour * 60 + fields.tm_min;
}

std::int64_t DayIndex(std::int32_t instant)
{
    const std::tm fields = LocalFields(instant);
    std::tm day{};
    day.tm_year = fields.tm_year;
    day.tm_mon = fields.tm_mon;
    day.tm_mday = fields.tm_mday;
    return std::int64_t(timegm(&day)) / 86400;
}

// Whether `hour`:`minute` occurs on the local day of `instant`.
bool WallTimeExists(std::int32_t instant, int hour, int minute)
{
    std::tm fields = LocalFields(instant);
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = 0;
    fields.tm_isdst = -1;
    const std::tm normalised = LocalFields(static_cast<std::int32_t>(std::mktime(&fields)));
    return normalised.tm_hour == hour && normalised.tm_min == minute;
}

class ScheduleSeasonTest : public ::testing::TestWithParam<Zone> {
protected:
    ScheduleSeasonTest() : m_Zone(GetParam().Name), m_Events(new VorskThread::MultiEventSemaphore(2)) {}

    Vorsk::SmartPtr<Schedule> Make(ScheduleType type, Vorsk::DateTime start)
    {
        Vorsk::SmartPtr<Schedule> schedule(new Schedule(nullptr, m_Events));
        schedule->PutType(type);
        schedule->PutStartDate(start);
        return schedule;
    }

    // Follows a schedule from `start` over `steps` results, each `days` after
    // the last at `hour`:`minute` local, but for the skipped time on the
    // days that skip it (forward by the shift).
    void Follow(ScheduleType type, int year, int month, int day, int hour, int minute, int days)
    {
        const Zone& zone = GetParam();
        const auto schedule = Make(type, Local(year, month, day, hour, minute));
        Vorsk::DateTime now = schedule->GetStartDate();
        std::int64_t lastDay = DayIndex(now.UTCTime());
        for (int step = 0; step < 40; ++step) {
            const Vorsk::DateTime next = schedule->GetNextDate(now);
            ASSERT_GT(next, now) << Text(now);
            const std::int64_t nextDay = DayIndex(next.UTCTime());
            EXPECT_EQ(nextDay - lastDay, days) << Text(next);
            const bool skipped = !WallTimeExists(next.UTCTime(), hour, minute);
            EXPECT_EQ(MinuteOfDay(next.UTCTime()), hour * 60 + minute + (skipped ? zone.ShiftMinutes : 0))
                << Text(next);
            // The first occurrence: the same wall time one shift earlier is another time.
            EXPECT_NE(MinuteOfDay(next.UTCTime() - zone.ShiftMinutes * 60), MinuteOfDay(next.UTCTime()));
            lastDay = nextDay;
            now = next;
        }
    }

    TimeZoneScope m_Zone;
    ChangeEvents m_Events;
};

TEST_P(ScheduleSeasonTest, DailyAndWeeklyKeepTheirLocalTime)
{
    const Zone& zone = GetParam();
    for (const auto& [year, month, day] : {std::tuple{zone.SpringYear, zone.SpringMonth, zone.SpringDay - 10},
                                          std::tuple{zone.AutumnYear, zone.AutumnMonth, zone.AutumnDay - 10}}) {
        for (const auto& [hour, minute] : {std::pair{2, 30}, std::pair{0, 0}, std::pair{zone.SkippedHour, zone.SkippedMinute},
                                          std::pair{zone.RepeatedHour, zone.RepeatedMinute}}) {
            SCOPED_TRACE(testing::Message() << year << "-" << month << "-" << day << " " << hour << ":" << minute);
            Follow(SCHEDULE_DAILY, year, month, day, hour, minute, 1);
            const int sunday = day - LocalFields(Local(year, month, day, 12).UTCTime()).tm_wday;
            Follow(SCHEDULE_WEEKLY, year, month, sunday, hour, minute, 7);
        }
    }
}

TEST_P(ScheduleSeasonTest, RepeatedTimeIsTakenOnce)
{
    const Zone& zone = GetParam();
    const auto daily = Make(SCHEDULE_DAILY, Local(zone.AutumnYear, zone.AutumnMonth, zone.AutumnDay - 3,
                                                  zone.RepeatedHour, zone.RepeatedMinute));
    const Vorsk::DateTime first =
        daily->GetNextDate(Local(zone.AutumnYear, zone.AutumnMonth, zone.AutumnDay - 1, zone.RepeatedHour, 59));
    EXPECT_EQ(DayIndex(first.UTCTime()),
              DayIndex(Local(zone.AutumnYear, zone.AutumnMonth, zone.AutumnDay, 12).UTCTime()));
    // From the first occurrence, the second one is skipped: the next day comes.
    const Vorsk::DateTime second = daily->GetNextDate(first);
    EXPECT_EQ(DayIndex(second.UTCTime()) - DayIndex(first.UTCTime()), 1) << Text(second);
}

TEST_P(ScheduleSeasonTest, FilterMovesLandOnLocalMidnight)
{
    const Zone& zone = GetParam();
    // Every 7 minutes from an odd second: nothing of the grid falls on a midnight.
    const auto minutes = Make(SCHEDULE_SECONDS, Local(2020, 1, 1, 0, 3, 17));
    minutes->PutFrameInterval(420);
    const int weekDay = LocalFields(Local(zone.SpringYear, zone.SpringMonth, zone.SpringDay, 12).UTCTime()).tm_wday;
    minutes->PutWeekDay(static_cast<ScheduleWeekDay>((weekDay + 1) % 7 + 1), true); // the day after the change
    const Vorsk::DateTime next = minutes->GetNextDate(Local(zone.SpringYear, zone.SpringMonth, zone.SpringDay - 1, 12));
    EXPECT_EQ(MinuteOfDay(next.UTCTime()), 0) << Text(next);
    EXPECT_EQ(LocalFields(next.UTCTime()).tm_sec, 0);
    EXPECT_EQ(DayIndex(next.UTCTime()),
              DayIndex(Local(zone.SpringYear, zone.SpringMonth, zone.SpringDay, 12).UTCTime()) + 1);

    // A months filter from the month before the change to the month after.
    const auto daily = Make(SCHEDULE_DAILY, Local(2020, 1, 1, 0, 0, 0));
    const int afterMonth = zone.AutumnMonth % 12 + 1;
    daily->PutMonth(static_cast<ScheduleMonth>(afterMonth), true);
    const Vorsk::DateTime moved = daily->GetNextDate(Local(zone.AutumnYear, zone.AutumnMonth, 2, 12));
    const std::tm fields = LocalFields(moved.UTCTime());
    EXPECT_EQ(fields.tm_mon + 1, afterMonth);
    EXPECT_EQ(fields.tm_mday, 1);
    EXPECT_EQ(fields.tm_hour * 3600 + fields.tm_min * 60 + fields.tm_sec, 0) << Text(moved);
}

INSTANTIATE_TEST_SUITE_P(Zones, ScheduleSeasonTest, ::testing::ValuesIn(ZONES),
                         [](const auto& info) {
                             std::string name = info.param.Name;
                             for (char& c : name)
                                 if (c == '/')
                                     c = '_';
                             return name;
                         });

} // namespace
} // namespace VorskSchedulerNS
