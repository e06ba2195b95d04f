#pragma once
// When a job is due: one calendar rule with its filters.
//
// Rules (Type): 0 once at StartDate; 1 every FrameInterval seconds from
// StartDate; 2 every FrameInterval days at StartDate's local time of day;
// 3 every FrameInterval weeks, on the chosen week days, at StartDate's
// local time of day; 4 every FrameInterval months on StartDate's day of the
// month (or the month's last day) at its local time of day. Rules 1, 2 and
// 4 may repeat every SubInterval seconds within FrameDuration seconds of
// each occurrence, and are narrowed by the filter sets (Months, MonthDays,
// WeekDays, WhichWeeks; 0 is no filter) and by EndDate when it is after
// StartDate; rule 3 honours EndDate as well.
//
// Calendar fields are the process's local time; every day, week or month
// step is a calendar step, so daily and weekly results keep their local
// time across season changes (a time missing that day moves forward by the
// gap, a repeated one takes its first occurrence). Filter moves land on
// local midnight. A FrameInterval below 1 counts as 1 (the value stored is
// kept), filter bits that can never match are ignored, and a search that
// would pass the end of 2037 gives no date (0).
//
// Setters that change a field signal event 0 of the scheduler's change
// events, so the scheduler recomputes the next due date.

#include <VorskScheduler/VorskSchedulerExport.h>
#include <VorskScheduler/VorskBasicObject.h>

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskThread/VorskMultiEventSemaphore.h>

#include <cstdint>

namespace VorskSchedulerNS {

class Job;
struct ScheduleRule;

enum ScheduleType : std::int32_t {
    SCHEDULE_ONCE = 0,
    SCHEDULE_SECONDS = 1,
    SCHEDULE_DAILY = 2,
    SCHEDULE_WEEKLY = 3,
    SCHEDULE_MONTHLY = 4,
};

// Bit numbers of the Months set.
enum ScheduleMonth : std::int32_t {
    JANUARY = 1, FEBRUARY, MARCH, APRIL, MAY, JUNE, JULY, AUGUST, SEPTEMBER, OCTOBER, NOVEMBER, DECEMBER
};

// Bit numbers of the WeekDays set.
enum ScheduleWeekDay : std::int32_t { SUNDAY = 1, MONDAY, TUESDAY, WEDNESDAY, THURSDAY, FRIDAY, SATURDAY };

// Bit numbers of the WhichWeeks set: the weeks of the month (Sunday to
// Saturday, the first one from the 1st to the first Saturday) and the last.
enum ScheduleWhichWeek : std::int32_t {
    FIRST_WEEK = 1, SECOND_WEEK, THIRD_WEEK, FOURTH_WEEK, FIFTH_WEEK, SIXTH_WEEK, LAST_WEEK
};

using ChangeEvents = Vorsk::RefCount<VorskThread::MultiEventSemaphore>;

class VORSKSCHEDULER_EXPORT Schedule : public BasicObject, public Vorsk::RefCounted {
public:
    VORSK_DECLARE_EXCEPTION(ScheduleException, Vorsk::Exception);

    // Made by Job::CreateSchedule: enabled, type 0, StartDate now.
    Schedule(Job* owner, const ChangeEvents& events);
    ~Schedule() override;

    void Save(VorskConfig::XMLConfig::Section& section) const override;
    void Load(VorskConfig::XMLConfig::Section& section) override;
    void PutEnabled(bool enabled) override;

    // The first date the rule gives after `now` (at `now` only for a
    // start not yet reached); 0 when there is none.
    Vorsk::DateTime GetNextDate(const Vorsk::DateTime& now) const;

    // Asks the owning job to remove this schedule.
    void Delete();

    ScheduleType GetType() const;
    Vorsk::DateTime GetStartDate() const;
    Vorsk::DateTime GetEndDate() const;
    std::int32_t GetFrameInterval() const;
    std::int32_t GetFrameDuration() const;
    std::int32_t GetSubInterval() const;
    std::int32_t GetTimeToLive() const;
    bool GetMonth(ScheduleMonth month) const;
    bool GetMonthDay(unsigned int day) const;
    bool GetWeekDay(ScheduleWeekDay day) const;
    bool GetWhichWeek(ScheduleWhichWeek week) const;

    void PutType(const ScheduleType& type);
    void PutStartDate(const Vorsk::DateTime& date);
    void PutEndDate(const Vorsk::DateTime& date);
    void PutFrameInterval(const std::int32_t& interval);
    void PutFrameDuration(const std::int32_t& duration);
    void PutSubInterval(const std::int32_t& interval);
    void PutTimeToLive(const std::int32_t& timeToLive);
    void PutMonth(ScheduleMonth month, bool on);
    void PutMonthDay(unsigned int day, bool on);
    void PutWeekDay(ScheduleWeekDay day, bool on);
    void PutWhichWeek(ScheduleWhichWeek week, bool on);

    // The week-of-the-month bits of `date`: bit n + 1 for the week after n
    // Saturdays of its month, and bit 7 when it lies in the month's last
    // week (no Saturday from it to the month's end; never the 1st).
    static std::uint32_t WhichWeekBits(const Vorsk::DateTime& date);

private:
    friend class Job;
    void ClearOwner();
    // A copy of the rule's fields, taken under the lock.
    ScheduleRule Rule() const;
    // Stores `value` in `field` under the lock; signals a change when it differs.
    template <class T>
    void PutField(T& field, const T& value);
    void PutBit(std::uint32_t& set, std::uint32_t bit, bool on);
    void SignalChange();

    Job* m_Owner;
    mutable VorskThread::CriticalSection m_ScheduleLock{4000};
    ChangeEvents m_Events;
    ScheduleType m_Type = SCHEDULE_ONCE;
    Vorsk::DateTime m_StartDate;
    Vorsk::DateTime m_EndDate;
    std::uint32_t m_Months = 0;
    std::uint32_t m_MonthDays = 0;
    std::uint32_t m_WeekDays = 0;
    std::uint32_t m_WhichWeeks = 0;
    std::int32_t m_SubInterval = 0;
    std::int32_t m_FrameInterval = 1;
    std::int32_t m_FrameDuration = 1;
    std::int32_t m_TimeToLive = 0;
};

} // namespace VorskSchedulerNS
