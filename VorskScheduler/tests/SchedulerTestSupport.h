#pragma once
// Helpers of the scheduler tests: a time zone set for the length of a test,
// local dates written as their fields, and a clock the tests set.

#include <VorskScheduler/VorskSchedulerClock.h>

#include <VorskConfig/VorskXMLConfig.h>
#include <VorskCore/VorskDateTime.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace VorskSchedulerNS::Testing {

// Sets TZ (the date library reads it again on its next call) and restores it.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone)
    {
        if (const char* saved = std::getenv("TZ"))
            m_Saved = saved;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZoneScope()
    {
        if (m_Saved)
            ::setenv("TZ", m_Saved->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    std::optional<std::string> m_Saved;
};

// A local date (month 1 to 12), for times that occur once that day.
inline Vorsk::DateTime Local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return Vorsk::DateTime(static_cast<std::int32_t>(std::mktime(&fields)));
}

// The local fields of an instant.
inline std::tm LocalFields(std::int64_t instant)
{
    const std::time_t time = instant;
    std::tm fields{};
    localtime_r(&time, &fields);
    return fields;
}

inline std::string Text(const Vorsk::DateTime& date)
{
    if (date.UTCTime() == 0)
        return "none";
    return date.AsStringLocal("%Y-%m-%d %H:%M:%S %a");
}

// A clock that stands still until the test moves it.
class SetClock : public Clock {
public:
    explicit SetClock(Vorsk::DateTime now) : m_Now(now.UTCTime()) {}
    Vorsk::DateTime Now() override { return Vorsk::DateTime(m_Now.load()); }
    VorskThread::WaitResults Wait(VorskThread::MultiEventSemaphore& events, std::vector<std::uint32_t>& indexes,
                                  std::uint32_t milliseconds) override
    {
        return events.Wait(indexes, milliseconds);
    }
    void Put(Vorsk::DateTime now) { m_Now = now.UTCTime(); }

private:
    std::atomic<std::int32_t> m_Now;
};

// Installs a clock for the length of a test.
class ClockScope {
public:
    explicit ClockScope(const Vorsk::SmartPtr<Clock>& clock) : m_Previous(Clock::Install(clock)) {}
    ~ClockScope() { Clock::Install(m_Previous); }
    ClockScope(const ClockScope&) = delete;
    ClockScope& operator=(const ClockScope&) = delete;

private:
    Vorsk::SmartPtr<Clock> m_Previous;
};

// The names of the values created in a section, in creation order (the
// section records them once its configuration has committed it).
inline std::vector<std::u16string> CreatedValues(const VorskConfig::XMLConfig::Section& section)
{
    std::vector<std::u16string> names;
    for (const auto& change : section.Modifications())
        if (change.Type == VorskConfig::XMLConfig::VALUE_CREATED)
            names.push_back(change.Name);
    return names;
}

} // namespace VorskSchedulerNS::Testing
