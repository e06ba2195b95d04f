// The calendar rules on worked examples, in a time zone the test sets.

#include "SchedulerTestSupport.h"

#include <VorskScheduler/VorskSchedule.h>

#include <VorskConfig/VorskXMLConfig.h>

#include <gtest/gtest.h>

#include <vector>

namespace VorskSchedulerNS {
namespace {

using Testing::ClockScope;
using Testing::Local;
using Testing::SetClock;
using Testing::Text;
using Testing::TimeZoneScope;

// Sets the zone before a test body runs, because Local() and the schedules both read it. Tests
// build a schedule with Make(), add filters, and hand Expect() pairs of a time and the next date
// wanted. The schedules of one test share m_Events, through which they report changes.
class ScheduleRulesTest : public ::testing::Test {
protected:
    ScheduleRulesTest() : m_Zone("Europe/Paris"), m_Events(new VorskThread::MultiEventSemaphore(2)) {}

    // The schedule has no filters, no end date and no sub-interval. Its setters may already have
    // signalled m_Events, so a test that watches signals has to clear them first.
    Vorsk::SmartPtr<Schedule> Make(ScheduleType type, Vorsk::DateTime start, std::int32_t interval = 1)
    {
        Vorsk::SmartPtr<Schedule> schedule(new Schedule(nullptr, m_Events));
        schedule->PutType(type);
        schedule->PutStartDate(start);
        schedule->PutFrameInterval(interval);
        return schedule;
    }

    // The answer must be strictly later than Now; an Expected of 0 means that no date is left.
    struct Case {
        Vorsk::DateTime Now;
        Vorsk::DateTime Expected;
    };

    static void Expect(const Schedule& schedule, const std::vector<Case>& cases)
    {
        // Dates are compared as text so that a failure shows readable times instead of seconds.
        for (const Case& c : cases)
            EXPECT_EQ(Text(schedule.GetNextDate(c.Now)), Text(c.Expected)) << "from " << Text(c.Now);
    }

    TimeZoneScope m_Zone;
    ChangeEvents m_Events;
};

TEST_F(ScheduleRulesTest, ANewScheduleIsOnceAtItsConstruction)
{
    const Vorsk::SmartPtr<SetClock> clock(new SetClock(Local(2026, 5, 4, 10)));
    // The constructor takes its start date from the clock in force, so the scope has to exist
    // before the schedule does.
    const ClockScope scope(clock);
    const Vorsk::SmartPtr<Schedule> schedule(new Schedule(nullptr, m_Events));
    EXPECT_EQ(schedule->GetType(), SCHEDULE_ONCE);
    EXPECT_TRUE(schedule->GetEnabled());
    EXPECT_EQ(schedule->GetStartDate(), Local(2026, 5, 4, 10));
    EXPECT_EQ(schedule->GetFrameInterval(), 1);
    Expect(*schedule, {{Local(2026, 5, 4, 9), Local(2026, 5, 4, 10)},
                       {Local(2026, 5, 4, 10), 0},
                       {Local(2026, 5, 4, 11), 0}});
}

TEST_F(ScheduleRulesTest, SecondsIntervalAndItsSubIntervals)
{
    const auto hourly = Make(SCHEDULE_SECONDS, Local(2026, 5, 4, 10), 3600);
    // A time that lies exactly on the grid gives the next point, 13:00 to 14:00, while a time
    // before the start gives the start itself.
    Expect(*hourly, {{Local(2026, 5, 4, 12, 30), Local(2026, 5, 4, 13)},
                     {Local(2026, 5, 4, 13), Local(2026, 5, 4, 14)},
                     {Local(2026, 5, 4, 9), Local(2026, 5, 4, 10)},
                     {Local(2026, 5, 4, 10), Local(2026, 5, 4, 11)}});

    // Within each hour the dates are now :00, :10, :20 and :30. The last is exactly 1800 seconds
    // in and still counts; after it the next hour's frame begins.
    hourly->PutSubInterval(600);
    hourly->PutFrameDuration(1800);
    Expect(*hourly, {{Local(2026, 5, 4, 10, 5), Local(2026, 5, 4, 10, 10)},
                     {Local(2026, 5, 4, 10, 25), Local(2026, 5, 4, 10, 30)},
                     {Local(2026, 5, 4, 10, 31), Local(2026, 5, 4, 11)},
                     {Local(2026, 5, 4, 10, 30), Local(2026, 5, 4, 11)}});
}

TEST_F(ScheduleRulesTest, EndDateBoundsOnlyWhenAfterStart)
{
    const auto hourly = Make(SCHEDULE_SECONDS, Local(2026, 5, 4, 10), 3600);
    hourly->PutEndDate(Local(2026, 5, 4, 12));
    Expect(*hourly, {{Local(2026, 5, 4, 11, 30), Local(2026, 5, 4, 12)}, {Local(2026, 5, 4, 12), 0}});
    // An end equal to the start does not bound the schedule, nor does 0 below.
    hourly->PutEndDate(Local(2026, 5, 4, 10));
    Expect(*hourly, {{Local(2026, 5, 4, 12), Local(2026, 5, 4, 13)}});
    hourly->PutEndDate(0);
    Expect(*hourly, {{Local(2030, 1, 1, 0, 30), Local(2030, 1, 1, 1)}});

    // The weekly rule honours it too.
    const auto weekly = Make(SCHEDULE_WEEKLY, Local(2026, 5, 4, 10));
    // The end is midnight at the start of the 14th. Monday the 11th fits, but the next date, the
    // 18th, does not.
    weekly->PutEndDate(Local(2026, 5, 14));
    Expect(*weekly, {{Local(2026, 5, 5), Local(2026, 5, 11, 10)}, {Local(2026, 5, 12), 0}});
}

TEST_F(ScheduleRulesTest, DailyKeepsTheTimeOfDay)
{
    const auto everyThird = Make(SCHEDULE_DAILY, Local(2026, 5, 4, 10, 15), 3);
    // The grid is 4, 7, 10 May and so on; 3 June is ten steps of three days after the start. On 7
    // May at 10:14 that day's date is still ahead.
    Expect(*everyThird, {{Local(2026, 5, 4, 10, 15), Local(2026, 5, 7, 10, 15)},
                         {Local(2026, 5, 5), Local(2026, 5, 7, 10, 15)},
                         {Local(2026, 5, 7, 10, 14), Local(2026, 5, 7, 10, 15)},
                         {Local(2026, 6, 1), Local(2026, 6, 3, 10, 15)}});
}

TEST_F(ScheduleRulesTest, WeeklyWithWeekDaysSkipsTheOffWeeks)
{
    // 2026-05-04 is a Monday.
    const auto weekly = Make(SCHEDULE_WEEKLY, Local(2026, 5, 4, 10), 2);
    weekly->PutWeekDay(MONDAY, true);
    weekly->PutWeekDay(WEDNESDAY, true);
    // Seven-day blocks from the start make 4 to 10 May active, 11 to 17 May idle and 18 to 24 May
    // active. From the 7th, both chosen days of the first block are past, so the answer is Monday
    // the 18th.
    Expect(*weekly, {{Local(2026, 5, 5, 12), Local(2026, 5, 6, 10)},
                     {Local(2026, 5, 7, 12), Local(2026, 5, 18, 10)},
                     {Local(2026, 5, 12, 9), Local(2026, 5, 18, 10)},
                     {Local(2026, 5, 18, 10), Local(2026, 5, 20, 10)},
                     {Local(2026, 5, 1), Local(2026, 5, 4, 10)}});
}

TEST_F(ScheduleRulesTest, WeeklyWithoutWeekDaysGivesTheNextActiveWeek)
{
    const auto weekly = Make(SCHEDULE_WEEKLY, Local(2026, 5, 4, 10), 2);
    // With no week days chosen, the start's own week day is kept and the dates are 14 days apart:
    // 4 May, 18 May, 1 June.
    Expect(*weekly, {{Local(2026, 5, 4, 10), Local(2026, 5, 18, 10)},
                     {Local(2026, 5, 3), Local(2026, 5, 4, 10)},
                     {Local(2026, 5, 6), Local(2026, 5, 18, 10)},
                     {Local(2026, 5, 18, 10), Local(2026, 6, 1, 10)}});
}

TEST_F(ScheduleRulesTest, MonthlyOnTheThirtyFirst)
{
    const auto monthly = Make(SCHEDULE_MONTHLY, Local(2025, 1, 31, 10));
    // Short months cut the day to 30 April or 28 February, but the 31st returns in March, so the
    // cut does not carry over. 2028 is a leap year and gives the 29th.
    Expect(*monthly, {{Local(2025, 4, 5), Local(2025, 4, 30, 10)},
                      {Local(2025, 2, 28, 12), Local(2025, 3, 31, 10)},
                      {Local(2025, 3, 31, 9), Local(2025, 3, 31, 10)},
                      {Local(2028, 2, 1), Local(2028, 2, 29, 10)}});
    const auto quarterly = Make(SCHEDULE_MONTHLY, Local(2025, 1, 15, 10), 3);
    Expect(*quarterly, {{Local(2025, 4, 10), Local(2025, 4, 15, 10)}, {Local(2025, 4, 20), Local(2025, 7, 15, 10)}});
}

TEST_F(ScheduleRulesTest, WeekBitsOfMonthsStartingAndEndingOnSaturday)
{
    // August 2026 starts on a Saturday; October 2026 ends on one.
    EXPECT_EQ(Schedule::WhichWeekBits(Local(2026, 8, 1, 12)), 2u);
    // Saturday the 1st already closed the first week, so the 2nd is in the second: 1 << 2 = 4.
    EXPECT_EQ(Schedule::WhichWeekBits(Local(2026, 8, 2, 12)), 4u);
    // Five Saturdays lie before the 31st, which puts it in the sixth week, and none is left after
    // it, so it is in the last week as well.
    EXPECT_EQ(Schedule::WhichWeekBits(Local(2026, 8, 31, 12)), (1u << 6) | (1u << 7));
    // Saturday the 31st is still ahead of, or equal to, each day of this October, so the last-week
    // bit stays clear throughout.
    for (int day = 1; day <= 31; ++day)
        EXPECT_EQ(Schedule::WhichWeekBits(Local(2026, 10, day, 12)) & (1u << 7), 0u) << day;
    // The Saturdays 3, 10, 17 and 24 are past, hence the fifth week.
    EXPECT_EQ(Schedule::WhichWeekBits(Local(2026, 10, 25, 12)), 1u << 5);
}

TEST_F(ScheduleRulesTest, FiltersMoveToLocalMidnight)
{
    const auto daily = Make(SCHEDULE_DAILY, Local(2025, 1, 1, 10));
    daily->PutMonth(FEBRUARY, true);
    // The filter moves to 1 February 00:00, and the daily grid then supplies 10:00 on that day.
    Expect(*daily, {{Local(2026, 1, 30, 12), Local(2026, 2, 1, 10)}});
    // Every second: the move itself is the result's grid point.
    const auto seconds = Make(SCHEDULE_SECONDS, Local(2025, 1, 1), 1);
    seconds->PutMonth(FEBRUARY, true);
    Expect(*seconds, {{Local(2026, 1, 30, 12), Local(2026, 2, 1)}});
    // The week-day filter ends on the allowed day's midnight.
    const auto hourly = Make(SCHEDULE_SECONDS, Local(2025, 1, 1, 10, 30), 3600);
    hourly->PutWeekDay(SATURDAY, true);
    // The grid lies on the half hours, yet the first answer is Saturday 00:00 because the week-day
    // move is itself the date. From noon on the Saturday the filter already holds, and the grid
    // gives 12:30.
    Expect(*hourly, {{Local(2026, 5, 4, 12), Local(2026, 5, 9)}, {Local(2026, 5, 9, 12), Local(2026, 5, 9, 12, 30)}});
    // Which-week filter: the second week of May 2026 runs from the 3rd to the 9th.
    const auto weeks = Make(SCHEDULE_DAILY, Local(2025, 1, 1, 8));
    weeks->PutWhichWeek(SECOND_WEEK, true);
    // After 12 May the second week comes round again on Sunday 7 June, since 6 June is that
    // month's first Saturday.
    Expect(*weeks, {{Local(2026, 5, 12, 9), Local(2026, 6, 7, 8)}, {Local(2026, 5, 4, 9), Local(2026, 5, 5, 8)}});
    // Month days, with off-grid moves: days 10 and 20 of an every-3-days grid
    // (from 1 May, the grid meets them on 10 May and next on 20 August).
    const auto days = Make(SCHEDULE_DAILY, Local(2026, 5, 1, 6), 3);
    days->PutMonthDay(10, true);
    days->PutMonthDay(20, true);
    // 10 May is nine days after the start and fits the grid, but 20 May is 19 days after it and
    // does not. The next match is 20 August, 111 days or 37 steps on.
    Expect(*days, {{Local(2026, 5, 1, 6), Local(2026, 5, 10, 6)}, {Local(2026, 5, 10, 6), Local(2026, 8, 20, 6)}});
}

TEST_F(ScheduleRulesTest, ImpossibleSetsAndBadIntervalsEndWithNoDate)
{
    const auto daily = Make(SCHEDULE_DAILY, Local(2025, 1, 1, 10));
    daily->PutMonth(FEBRUARY, true);
    daily->PutMonthDay(30, true);
    // The two filters hold one at a time but not together, since February has no 30th. The search
    // must come to an end and give no date rather than loop.
    Expect(*daily, {{Local(2026, 1, 1), 0}});

    const auto never = Make(SCHEDULE_MONTHLY, Local(2025, 1, 1, 10));
    never->PutMonth(static_cast<ScheduleMonth>(13), true); // no such month: no filter
    never->PutWeekDay(static_cast<ScheduleWeekDay>(0), true);
    // Week day 0 does not exist either, so both sets count as empty and the plain monthly grid
    // gives 1 February.
    Expect(*never, {{Local(2026, 1, 5), Local(2026, 2, 1, 10)}});

    for (const std::int32_t interval : {0, -5}) {
        for (const ScheduleType type : {SCHEDULE_SECONDS, SCHEDULE_DAILY, SCHEDULE_WEEKLY, SCHEDULE_MONTHLY}) {
            const auto schedule = Make(type, Local(2026, 5, 4, 10), interval);
            // The setter keeps the bad value as given. It is the search for a date that copes with
            // it, so that a date is still found for these four types.
            EXPECT_EQ(schedule->GetFrameInterval(), interval);
            EXPECT_NE(schedule->GetNextDate(Local(2026, 5, 10)).UTCTime(), 0) << type;
        }
    }
    const auto late = Make(SCHEDULE_MONTHLY, Local(2037, 11, 15, 10));
    // The next date would be 15 January 2038, which still fits in 32 bits; it is the limit at the
    // end of 2037 that leaves none.
    Expect(*late, {{Local(2037, 12, 20), 0}});
    const auto other = Make(static_cast<ScheduleType>(9), Local(2026, 5, 4, 10));
    // An unknown type gives no date even from before the start, where the known types would give
    // the start itself.
    Expect(*other, {{Local(2026, 5, 1), 0}});
}

TEST_F(ScheduleRulesTest, SettersSignalOnlyChanges)
{
    const auto schedule = Make(SCHEDULE_DAILY, Local(2026, 5, 4, 10));
    std::vector<std::uint32_t> signalled;
    // Make() changed several fields, so signals may be pending. A wait with no timeout clears
    // them; otherwise the timeout expected below would not hold.
    m_Events->Wait(signalled, 0);
    // These three calls repeat the values already set, so nothing has changed and nothing may be
    // signalled.
    schedule->PutType(SCHEDULE_DAILY);
    schedule->PutWeekDay(MONDAY, false);
    schedule->PutEnabled(true);
    EXPECT_EQ(m_Events->Wait(signalled, 0), VorskThread::TIMED_OUT);
    schedule->PutWeekDay(MONDAY, true);
    EXPECT_TRUE(schedule->GetWeekDay(MONDAY));
    EXPECT_EQ(m_Events->Wait(signalled, 0), VorskThread::SIGNALED);
    // Of the two events in the semaphore, schedules signal the one at index 0.
    EXPECT_EQ(signalled, std::vector<std::uint32_t>{0});
    schedule->PutEnabled(false);
    EXPECT_EQ(m_Events->Wait(signalled, 0), VorskThread::SIGNALED);
}

TEST_F(ScheduleRulesTest, SaveAndLoadKeepEveryField)
{
    // The values differ from those of the freshly made schedule loaded into below, so a field that
    // is not saved or not loaded shows up.
    const auto schedule = Make(SCHEDULE_MONTHLY, Local(2026, 5, 4, 10, 20, 30), 2);
    schedule->PutEndDate(Local(2027, 1, 1));
    schedule->PutMonth(MARCH, true);
    schedule->PutMonthDay(31, true);
    schedule->PutWeekDay(FRIDAY, true);
    schedule->PutWhichWeek(LAST_WEEK, true);
    schedule->PutSubInterval(60);
    schedule->PutFrameDuration(600);
    schedule->PutTimeToLive(99);
    schedule->PutName(u"monthly");

    Vorsk::SmartPtr<VorskConfig::XMLConfig> config(new VorskConfig::XMLConfig);
    const auto section = config->GetSection(u"/")->CreateSection(u"Schedule0", u"");
    config->CommitModifications(); // from here the section records its new values in order
    schedule->Save(*section);
    // Pins the order in which the values are written as well as their names: the schedule's own
    // fields come first, then the identity, name and state fields.
    EXPECT_EQ(Testing::CreatedValues(*section), (std::vector<std::u16string>{u"Type", u"StartDate", u"EndDate", u"Months", u"MonthDays",
                                                 u"WeekDays", u"WhichWeeks", u"SubInterval", u"FrameInterval",
                                                 u"FrameDuration", u"TimeToLive", u"ObjectId", u"Name", u"Tag",
                                                 u"Enabled", u"Data"}));

    const auto loaded = Make(SCHEDULE_ONCE, 0);
    std::vector<std::uint32_t> signalled;
    // Clears what Make() signalled, so that the timeout below speaks for Load() alone: loading is
    // not reported as a change.
    m_Events->Wait(signalled, 0);
    loaded->Load(*section);
    EXPECT_EQ(m_Events->Wait(signalled, 0), VorskThread::TIMED_OUT);
    EXPECT_EQ(loaded->GetType(), SCHEDULE_MONTHLY);
    EXPECT_EQ(loaded->GetStartDate(), Local(2026, 5, 4, 10, 20, 30));
    EXPECT_EQ(loaded->GetEndDate(), Local(2027, 1, 1));
    EXPECT_TRUE(loaded->GetMonth(MARCH));
    EXPECT_TRUE(loaded->GetMonthDay(31));
    EXPECT_TRUE(loaded->GetWeekDay(FRIDAY));
    EXPECT_TRUE(loaded->GetWhichWeek(LAST_WEEK));
    EXPECT_EQ(loaded->GetSubInterval(), 60);
    EXPECT_EQ(loaded->GetFrameInterval(), 2);
    EXPECT_EQ(loaded->GetFrameDuration(), 600);
    EXPECT_EQ(loaded->GetTimeToLive(), 99);
    std::u16string name;
    loaded->GetName(name);
    EXPECT_EQ(name, u"monthly");
}

} // namespace
} // namespace VorskSchedulerNS
