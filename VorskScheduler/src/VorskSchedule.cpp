#include <VorskScheduler/VorskSchedule.h>

#include "VorskScheduleRule.h"

#include <VorskScheduler/VorskJob.h>
#include <VorskScheduler/VorskSchedulerClock.h>

namespace VorskSchedulerNS {

VORSK_DEFINE_EXCEPTION(Schedule::ScheduleException)

namespace {

std::uint32_t BitOf(std::uint32_t value)
{
    return 1u << (value % 32);
}

} // namespace

Schedule::Schedule(Job* owner, const ChangeEvents& events)
    : BasicObject(true), m_Owner(owner), m_Events(events), m_StartDate(Clock::Current()->Now())
{
}

Schedule::~Schedule() = default;

void Schedule::SignalChange()
{
    if (m_Events)
        m_Events->Post(0);
}

template <class T>
void Schedule::PutField(T& field, const T& value)
{
    VorskThread::CriticalSectionLock lock(m_ScheduleLock);
    if (field == value)
        return;
    field = value;
    SignalChange();
}

void Schedule::PutBit(std::uint32_t& set, std::uint32_t bit, bool on)
{
    VorskThread::CriticalSectionLock lock(m_ScheduleLock);
    const std::uint32_t wanted = on ? (set | BitOf(bit)) : (set & ~BitOf(bit));
    if (wanted == set)
        return;
    set = wanted;
    SignalChange();
}

void Schedule::PutEnabled(bool enabled)
{
    if (GetEnabled() == enabled)
        return;
    BasicObject::PutEnabled(enabled);
    VorskThread::CriticalSectionLock lock(m_ScheduleLock);
    SignalChange();
}

ScheduleRule Schedule::Rule() const
{
    VorskThread::CriticalSectionLock lock(m_ScheduleLock);
    ScheduleRule rule;
    rule.Type = m_Type;
    rule.Start = m_StartDate.UTCTime();
    rule.End = m_EndDate.UTCTime();
    rule.Months = m_Months;
    rule.MonthDays = m_MonthDays;
    rule.WeekDays = m_WeekDays;
    rule.WhichWeeks = m_WhichWeeks;
    rule.SubInterval = m_SubInterval;
    rule.FrameInterval = m_FrameInterval;
    rule.FrameDuration = m_FrameDuration;
    return rule;
}

Vorsk::DateTime Schedule::GetNextDate(const Vorsk::DateTime& now) const
{
    return Vorsk::DateTime(static_cast<std::int32_t>(Rule().Next(now.UTCTime())));
}

std::uint32_t Schedule::WhichWeekBits(const Vorsk::DateTime& date)
{
    return WhichWeekBitsOf(date.UTCTime());
}

void Schedule::Delete()
{
    // The owner is asked outside the schedule lock: the job takes its own
    // lock before a schedule's.
    Vorsk::SmartPtr<Job> owner;
    {
        VorskThread::CriticalSectionLock lock(m_ScheduleLock);
        owner = m_Owner;
    }
    if (owner)
        owner->RemoveSchedule(Vorsk::SmartPtr<Schedule>(this));
}

void Schedule::ClearOwner()
{
    VorskThread::CriticalSectionLock lock(m_ScheduleLock);
    m_Owner = nullptr;
}

void Schedule::Save(VorskConfig::XMLConfig::Section& section) const
{
    const ScheduleRule rule = Rule();
    const std::int32_t timeToLive = GetTimeToLive();
    section.CreateValue(u"Type", static_cast<std::uint32_t>(rule.Type));
    section.CreateValue(u"StartDate", Vorsk::DateTime(static_cast<std::int32_t>(rule.Start)));
    section.CreateValue(u"EndDate", Vorsk::DateTime(static_cast<std::int32_t>(rule.End)));
    section.CreateValue(u"Months", rule.Months);
    section.CreateValue(u"MonthDays", rule.MonthDays);
    section.CreateValue(u"WeekDays", rule.WeekDays);
    section.CreateValue(u"WhichWeeks", rule.WhichWeeks);
    section.CreateValue(u"SubInterval", rule.SubInterval);
    section.CreateValue(u"FrameInterval", rule.FrameInterval);
    section.CreateValue(u"FrameDuration", rule.FrameDuration);
    section.CreateValue(u"TimeToLive", timeToLive);
    BasicObject::Save(section);
}

void Schedule::Load(VorskConfig::XMLConfig::Section& section)
{
    BasicObject::Load(section);
    const auto read = [&section](const char16_t* key) { return section.GetValue(key); };
    VorskThread::CriticalSectionLock lock(m_ScheduleLock);
    m_Type = static_cast<ScheduleType>(read(u"Type")->AsUInt());
    m_StartDate = read(u"StartDate")->AsDateTime(std::string());
    m_EndDate = read(u"EndDate")->AsDateTime(std::string());
    m_Months = read(u"Months")->AsUInt();
    m_MonthDays = read(u"MonthDays")->AsUInt();
    m_WeekDays = read(u"WeekDays")->AsUInt();
    m_WhichWeeks = read(u"WhichWeeks")->AsUInt();
    m_SubInterval = read(u"SubInterval")->AsInt();
    m_FrameInterval = read(u"FrameInterval")->AsInt();
    m_FrameDuration = read(u"FrameDuration")->AsInt();
    m_TimeToLive = read(u"TimeToLive")->AsInt();
}

#define VORSK_SCHEDULE_GETTER(Type, Name, Field)                                                                       \
    Type Schedule::Get##Name() const                                                                                   \
    {                                                                                                                  \
        VorskThread::CriticalSectionLock lock(m_ScheduleLock);                                                         \
        return Field;                                                                                                  \
    }

VORSK_SCHEDULE_GETTER(ScheduleType, Type, m_Type)
VORSK_SCHEDULE_GETTER(Vorsk::DateTime, StartDate, m_StartDate)
VORSK_SCHEDULE_GETTER(Vorsk::DateTime, EndDate, m_EndDate)
VORSK_SCHEDULE_GETTER(std::int32_t, FrameInterval, m_FrameInterval)
VORSK_SCHEDULE_GETTER(std::int32_t, FrameDuration, m_FrameDuration)
VORSK_SCHEDULE_GETTER(std::int32_t, SubInterval, m_SubInterval)
VORSK_SCHEDULE_GETTER(std::int32_t, TimeToLive, m_TimeToLive)
#undef VORSK_SCHEDULE_GETTER

bool Schedule::GetMonth(ScheduleMonth month) const
{
    VorskThread::CriticalSectionLock lock(m_ScheduleLock);
    return (m_Months & BitOf(month)) != 0;
}

bool Schedule::GetMonthDay(unsigned int day) const
{
    VorskThread::CriticalSectionLock lock(m_ScheduleLock);
    return (m_MonthDays & BitOf(day)) != 0;
}

bool Schedule::GetWeekDay(ScheduleWeekDay day) const
{
    VorskThread::CriticalSectionLock lock(m_ScheduleLock);
    return (m_WeekDays & BitOf(day)) != 0;
}

bool Schedule::GetWhichWeek(ScheduleWhichWeek week) const
{
    VorskThread::CriticalSectionLock lock(m_ScheduleLock);
    return (m_WhichWeeks & BitOf(week)) != 0;
}

void Schedule::PutType(const ScheduleType& type) { PutField(m_Type, type); }
void Schedule::PutStartDate(const Vorsk::DateTime& date) { PutField(m_StartDate, date); }
void Schedule::PutEndDate(const Vorsk::DateTime& date) { PutField(m_EndDate, date); }
void Schedule::PutFrameInterval(const std::int32_t& interval) { PutField(m_FrameInterval, interval); }
void Schedule::PutFrameDuration(const std::int32_t& duration) { PutField(m_FrameDuration, duration); }
void Schedule::PutSubInterval(const std::int32_t& interval) { PutField(m_SubInterval, interval); }
void Schedule::PutTimeToLive(const std::int32_t& timeToLive) { PutField(m_TimeToLive, timeToLive); }
void Schedule::PutMonth(ScheduleMonth month, bool on) { PutBit(m_Months, month, on); }
void Schedule::PutMonthDay(unsigned int day, bool on) { PutBit(m_MonthDays, day, on); }
void Schedule::PutWeekDay(ScheduleWeekDay day, bool on) { PutBit(m_WeekDays, day, on); }
void Schedule::PutWhichWeek(ScheduleWhichWeek week, bool on) { PutBit(m_WhichWeeks, week, on); }

} // namespace VorskSchedulerNS
