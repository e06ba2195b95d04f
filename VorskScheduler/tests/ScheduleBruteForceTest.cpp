// Random schedules checked against a brute-force search: the candidates of
// the rule's grid are enumerated one by one from the schedule's start, and
// the filters' moves walk local midnights day by day, with local times
// found by trying every offset the zone uses near the date.

#include "SchedulerTestSupport.h"

#include <VorskScheduler/VorskSchedule.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <random>
#include <set>

namespace VorskSchedulerNS {
namespace {

using Testing::Text;
using Testing::TimeZoneScope;

// Greater than every real instant, so std::min prefers any candidate found. It has to be tested
// before arithmetic, since adding to it would overflow.
constexpr std::int64_t NONE = std::numeric_limits<std::int64_t>::max();
// The schedule's dates are 32-bit seconds, so the search stops at 2147483647, in January 2038.
constexpr std::int64_t MAX_INSTANT = std::numeric_limits<std::int32_t>::max();

// Full year and month from 1, unlike std::tm. Fields may lie outside their range, such as day 35,
// because Instant() normalises them.
struct Wall {
    int Year, Month, Day, Hour, Minute, Second;
};

std::tm Fields(std::int64_t instant)
{
    return Testing::LocalFields(instant);
}

Wall WallOf(std::int64_t instant)
{
    const std::tm f = Fields(instant);
    return Wall{f.tm_year + 1900, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec};
}

// Reads the fields as if they were UTC. The result minus the true instant is therefore the zone's
// offset, which Instant() relies on to turn local times into instants.
std::int64_t WallSeconds(const Wall& wall)
{
    std::tm fields{};
    fields.tm_year = wall.Year - 1900;
    fields.tm_mon = wall.Month - 1;
    fields.tm_mday = wall.Day;
    fields.tm_hour = wall.Hour;
    fields.tm_min = wall.Minute;
    fields.tm_sec = wall.Second;
    return timegm(&fields);
}

// The instant of a local time: the earliest instant that reads as it;
// for a skipped time, the wall time read with the offset in force before.
std::int64_t Instant(Wall wall)
{
    // Normalise the fields (a day past the month's end, month 13).
    const std::int64_t seconds = WallSeconds(wall);
    wall = WallOf(seconds); // only for the year: as UTC fields
    std::tm utc{};
    const std::time_t asUtc = seconds;
    gmtime_r(&asUtc, &utc);
    if (utc.tm_year + 1900 > 2037)
        return NONE;
    // Seventeen probes, six hours apart over two days either way, collect the offsets in use near
    // the date. This avoids trusting mktime's own choice for repeated or skipped times.
    std::set<std::int64_t> offsets;
    for (std::int64_t probe = seconds - 2 * 86400; probe <= seconds + 2 * 86400; probe += 6 * 3600)
        offsets.insert(Fields(std::clamp<std::int64_t>(probe, 0, MAX_INSTANT)).tm_gmtoff);
    std::int64_t best = NONE;
    for (const std::int64_t offset : offsets) {
        // An offset counts only when the instant reads back as the wanted wall time. Paris on 25
        // October 2026 at 02:30 fits both 7200 and 3600, giving 00:30 and 01:30 UTC, and the
        // earlier one is kept.
        const std::int64_t candidate = seconds - offset;
        if (candidate >= 0 && candidate <= MAX_INSTANT && WallSeconds(WallOf(candidate)) == seconds)
            best = std::min(best, candidate);
    }
    // No offset reads back, so the clock jumped over this time. Paris on 29 March 2026 at 02:30
    // takes the earlier offset 3600, giving 01:30 UTC, which local clocks show as 03:30.
    if (best == NONE) {
        const std::int64_t before = Fields(std::clamp<std::int64_t>(seconds - 2 * 86400, 0, MAX_INSTANT)).tm_gmtoff;
        best = seconds - before;
    }
    return best >= 0 && best <= MAX_INSTANT ? best : NONE;
}

// Type selects a single date (0), steps of seconds (1), days (2), weeks (3) or months (4). In the
// sets, bit n stands for number n and an empty set means no filter. Interval must be at least 1,
// since the search divides by it.
struct Rule {
    int Type = 0;
    std::int64_t Start = 0;
    std::int64_t End = 0;
    std::uint32_t Months = 0, MonthDays = 0, WeekDays = 0, WhichWeeks = 0;
    std::int64_t Sub = 0;
    std::int64_t Interval = 1;
    std::int64_t Duration = 1;
};

// Searches the way the rules read, candidate after candidate.
class Reference {
public:
    explicit Reference(const Rule& rule) : m_Rule(rule)
    {
        // Keeps months 1 to 12, month days 1 to 31 and 1 to 7 for the two week sets. A set holding
        // nothing but stray bits, such as month 13, becomes empty and so filters nothing.
        m_Months = rule.Months & 0x1FFEu;
        m_MonthDays = rule.MonthDays & 0xFFFFFFFEu;
        m_WeekDays = rule.WeekDays & 0xFEu;
        m_WhichWeeks = rule.WhichWeeks & 0xFEu;
        m_StartWall = WallOf(rule.Start);
    }

    // Gives the first date strictly after `now`, or 0 when there is none.
    std::int64_t Next(std::int64_t now) const
    {
        switch (m_Rule.Type) {
        case 0:
            return now < m_Rule.Start ? m_Rule.Start : 0;
        case 3:
            return Weekly(now);
        default:
            return Framed(now);
        }
    }

private:
    bool InRange(std::int64_t t) const
    {
        if (t == NONE)
            return false;
        // The end date is inclusive, and it bounds only when it lies after the start. With End
        // equal to Start the schedule runs on. NONE is refused first because it would pass the
        // open-ended test.
        return m_Rule.End > m_Rule.Start ? m_Rule.Start <= t && t <= m_Rule.End : t >= m_Rule.Start;
    }

    // Start of the k-th frame, counted from the schedule's start. Steps of seconds are added to
    // the instant, so their local time shifts when the clocks change; days and months are added to
    // the wall time, which keeps the time of day.
    std::int64_t Point(std::int64_t k) const
    {
        Wall wall = m_StartWall;
        switch (m_Rule.Type) {
        case 1:
            return m_Rule.Start + k * m_Rule.Interval <= MAX_INSTANT ? m_Rule.Start + k * m_Rule.Interval : NONE;
        case 2:
        case 3:
            // 30000 days exceed the whole 32-bit range, so nothing is lost, and the cast to int
            // below stays in range.
            if (k * m_Rule.Interval > 30000)
                return NONE;
            wall.Day += static_cast<int>(k * m_Rule.Interval);
            return Instant(wall);
        default: {
            // Months are counted as one number so that years carry over. January 2025 plus one
            // month is 2025 * 12 + 0 + 1 = 24301, which divides back into 2025 with remainder 1,
            // February.
            const std::int64_t month = std::int64_t(wall.Year) * 12 + wall.Month - 1 + k * m_Rule.Interval;
            wall.Year = static_cast<int>(month / 12);
            wall.Month = static_cast<int>(month % 12) + 1;
            if (wall.Year > 2037)
                return NONE;
            std::tm last{};
            last.tm_year = wall.Year - 1900;
            last.tm_mon = wall.Month; // day 0 of the next month
            last.tm_mday = 0;
            const std::time_t lastTime = timegm(&last);
            std::tm lastFields{};
            gmtime_r(&lastTime, &lastFields);
            // The day is cut from the start's day anew for each k, not from the previous month's
            // result. A start on 31 January thus gives 28 February and then 31 March.
            wall.Day = std::min(wall.Day, lastFields.tm_mday);
            return Instant(wall);
        }
        }
    }

    // The candidates at or after `from`, in order, one by one.
    template <class Visit>
    std::int64_t Scan(std::int64_t from, Visit visit) const
    {
        // Start well before `from` and walk forward.
        std::int64_t k = 0;
        // The guess for k must not be too high, or candidates would be lost; too low costs a few
        // turns. Months are therefore taken as 31 days long, and a margin is subtracted. For a
        // three-day step and `from` ten days after the start, k begins at 10 / 3 - 2 = 1.
        if (m_Rule.Type == 1)
            k = std::max<std::int64_t>(0, (from - m_Rule.Start) / m_Rule.Interval - 1);
        else if (m_Rule.Type == 2)
            k = std::max<std::int64_t>(0, (from - m_Rule.Start) / 86400 / m_Rule.Interval - 2);
        else
            k = std::max<std::int64_t>(0, (from - m_Rule.Start) / (31 * 86400) / m_Rule.Interval - 2);
        for (;; ++k) {
            const std::int64_t point = Point(k);
            if (point == NONE)
                return 0;
            std::int64_t candidate = point;
            // The frame's end is inclusive: Sub 600 with Duration 1800 gives offsets 0, 600, 1200
            // and 1800.
            while (candidate <= point + m_Rule.Duration) {
                if (candidate >= from) {
                    const std::optional<std::int64_t> result = visit(candidate);
                    if (result)
                        return *result;
                }
                // Without a sub-interval the frame's start is its one candidate. Going on would
                // add nothing and repeat it for ever.
                if (m_Rule.Sub <= 0)
                    break;
                candidate += m_Rule.Sub;
            }
        }
    }

    // The first local midnight after `t` that `accept` takes, walking days.
    template <class Accept>
    std::int64_t WalkMidnights(std::int64_t t, Accept accept) const
    {
        // The walk begins with the day after `t`, so today's midnight is not offered. The growing
        // day number is normalised by Instant(), whose NONE after 2037 ends the search for sets
        // that no date can meet.
        Wall wall = WallOf(t);
        for (int day = 1;; ++day) {
            const std::int64_t midnight = Instant(Wall{wall.Year, wall.Month, wall.Day + day, 0, 0, 0});
            if (midnight == NONE)
                return NONE;
            if (accept(midnight))
                return midnight;
        }
    }

    // Weeks run from Sunday to Saturday and are numbered by the Saturdays already past. On Sunday
    // 2 August 2026 one Saturday has gone by, so the bit is 1 << 2. A day can also carry bit 7,
    // the last week.
    static std::uint32_t WeekBits(std::int64_t t)
    {
        const std::tm f = Fields(t);
        int saturdays = 0;
        for (int day = 1; day < f.tm_mday; ++day)
            if ((f.tm_wday - (f.tm_mday - day) % 7 + 7) % 7 == 6)
                ++saturdays;
        std::uint32_t bits = 1u << (saturdays + 1);
        bool saturdayLeft = false;
        std::tm probe = f;
        for (int day = f.tm_mday; day <= 31; ++day) {
            probe = f;
            probe.tm_mday = day;
            // Noon keeps the probe clear of clock changes around midnight, and tm_isdst of -1 lets
            // mktime work out the offset. A day past the month's end turns into the next month,
            // which ends the loop.
            probe.tm_hour = 12;
            probe.tm_isdst = -1;
            const std::time_t when = std::mktime(&probe);
            const std::tm seen = Fields(when);
            if (seen.tm_mon != f.tm_mon)
                break;
            if (seen.tm_wday == 6)
                saturdayLeft = true;
        }
        // The last week is the stretch after the month's final Saturday. A month that ends on a
        // Saturday has no such stretch, so none of its days gets this bit.
        if (f.tm_mday != 1 && !saturdayLeft)
            bits |= 1u << 7;
        return bits;
    }

    std::int64_t Framed(std::int64_t now) const
    {
        // The result must be later than `now`, but the start itself still counts while `now` is
        // before it.
        const std::int64_t from = now >= m_Rule.Start ? now + 1 : m_Rule.Start;
        std::int64_t skipUntil = from;
        std::int64_t final = 0;
        // Called by Scan() for each candidate. An empty result asks for the next one, a value ends
        // the search, and 0 as that value means no date. The first filter that fails decides the
        // move; candidates before the new midnight are then passed over, and the next one is
        // tested against the filters afresh.
        const auto rejects = [&](std::int64_t t) -> std::optional<std::int64_t> {
            if (t < skipUntil)
                return std::nullopt;
            const std::tm f = Fields(t);
            std::int64_t moved = NONE;
            if (m_Months && !(m_Months & (1u << (f.tm_mon + 1)))) {
                moved = WalkMidnights(t, [&](std::int64_t m) {
                    const std::tm g = Fields(m);
                    return g.tm_mday == 1 && (m_Months & (1u << (g.tm_mon + 1)));
                });
            } else if (m_WhichWeeks && !(m_WhichWeeks & WeekBits(t))) {
                // The move lands on Sundays only. A Sunday lies in the first week only when it is
                // the 1st, so for that week the walk goes on to a month that begins on a Sunday.
                moved = WalkMidnights(t, [&](std::int64_t m) {
                    return Fields(m).tm_wday == 0 && (m_WhichWeeks & WeekBits(m));
                });
            } else if (!m_WhichWeeks && m_MonthDays && !(m_MonthDays & (1u << f.tm_mday))) {
                // Month days count only when no weeks of the month are chosen.
                moved = WalkMidnights(t, [&](std::int64_t m) { return (m_MonthDays & (1u << Fields(m).tm_mday)) != 0; });
            } else if (m_WeekDays && !(m_WeekDays & (1u << (f.tm_wday + 1)))) {
                moved = WalkMidnights(t, [&](std::int64_t m) { return (m_WeekDays & (1u << (Fields(m).tm_wday + 1))) != 0; });
                // For steps of seconds and days the midnight itself is the answer, even off the
                // grid, and it is not tested against the other filters again. Monthly schedules go
                // on to their next grid point instead.
                if (m_Rule.Type != 4)
                    return InRange(moved) ? moved : 0;
            } else {
                // Candidates come in rising order, so once one lies past the end date no later one
                // can fit and the search may stop.
                return InRange(t) ? t : 0;
            }
            if (!InRange(moved))
                return 0;
            skipUntil = moved;
            return std::nullopt;
        };
        final = Scan(from, rejects);
        return final;
    }

    std::int64_t Weekly(std::int64_t now) const
    {
        // Day d after S's day is a candidate when its week is active and its
        // week day chosen (or, without week days, when it starts its week).
        for (std::int64_t d = 0;; ++d) {
            if (d > 30000)
                return 0;
            // Weeks are blocks of seven days counted from the start's day, not calendar weeks.
            // With Interval 2, days 0 to 6 are active, 7 to 13 are not, and 14 to 20 are again.
            const bool active = (d / 7) % m_Rule.Interval == 0;
            if (!active)
                continue;
            Wall wall = m_StartWall;
            wall.Day += static_cast<int>(d);
            const std::int64_t t = Instant(wall);
            if (t == NONE)
                return 0;
            if (t <= now)
                continue;
            // The week day is read at noon, so a start time that the clocks skip cannot affect it.
            // Months, month days, weeks of the month and sub-intervals play no part in the weekly
            // rule.
            const bool chosen = m_WeekDays ? (m_WeekDays & (1u << (Fields(Instant(Wall{wall.Year, wall.Month, wall.Day, 12, 0, 0})).tm_wday + 1))) != 0
                                           : d % 7 == 0;
            if (chosen)
                return InRange(t) ? t : 0;
        }
    }

    Rule m_Rule;
    std::uint32_t m_Months, m_MonthDays, m_WeekDays, m_WhichWeeks;
    Wall m_StartWall;
};

// One to four draws that may repeat, so the set has between one and four bits and is not empty.
// `high` must stay below 32.
std::uint32_t RandomSet(std::mt19937& random, int low, int high)
{
    std::uint32_t set = 0;
    const int count = std::uniform_int_distribution<int>(1, 4)(random);
    for (int i = 0; i < count; ++i)
        set |= 1u << std::uniform_int_distribution<int>(low, high)(random);
    return set;
}

class ScheduleBruteForceTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ScheduleBruteForceTest, RandomSchedulesAgreeWithTheSearch)
{
    const TimeZoneScope zone(GetParam());
    ChangeEvents events(new VorskThread::MultiEventSemaphore(2));
    // The seed depends on the zone's name alone, so a failing round comes back at the same number
    // when the same build runs again.
    std::mt19937 random(std::hash<std::string>()(GetParam()) & 0xFFFFFFFF);
    const int rounds = std::getenv("KYTO_SOAK") != nullptr ? 20000 : 1500;
    const auto chance = [&random](int percent) { return std::uniform_int_distribution<int>(0, 99)(random) < percent; };
    for (int round = 0; round < rounds; ++round) {
        Rule rule;
        rule.Type = std::uniform_int_distribution<int>(0, 4)(random);
        rule.Start = std::uniform_int_distribution<std::int64_t>(86400 * 2, 2137000000)(random);
        if (chance(40))
            rule.End = rule.Start + std::uniform_int_distribution<std::int64_t>(-86400 * 30, 86400 * 400)(random);
        // An end 400 days after a late start would pass the 32-bit limit, and the cast in
        // PutEndDate below would change it.
        rule.End = std::clamp<std::int64_t>(rule.End, 0, MAX_INSTANT);
        // The schedule receives this raw value, while the reference gets it raised to at least 1.
        // The few rounds with 0 or -5 thus check that the schedule treats a bad interval as 1.
        std::int32_t storedInterval = 1;
        if (rule.Type == 1) {
            static constexpr std::int32_t INTERVALS[] = {60, 420, 3600, 5400, 7 * 3600, 86400, 90000, 604800};
            storedInterval = INTERVALS[std::uniform_int_distribution<int>(0, 7)(random)];
        } else {
            storedInterval = std::uniform_int_distribution<std::int32_t>(1, 5)(random);
        }
        if (chance(3))
            storedInterval = chance(50) ? 0 : -5;
        rule.Interval = std::max<std::int32_t>(storedInterval, 1);
        if (rule.Type != 3 && chance(25)) {
            // The duration stays below the frame's step, so frames do not overlap and Scan() meets
            // its candidates in rising order.
            const std::int64_t span = rule.Type == 1 ? rule.Interval : 86400;
            rule.Duration = std::uniform_int_distribution<std::int64_t>(0, span - 1)(random);
            rule.Sub = std::uniform_int_distribution<std::int64_t>(1, std::max<std::int64_t>(rule.Duration, 1))(random);
        } else {
            rule.Duration = chance(50) ? 1 : std::uniform_int_distribution<std::int64_t>(0, 7200)(random);
        }
        // The bounds reach past the valid numbers, here 0 and 13, to check that the schedule
        // ignores the same stray bits as the reference's masks.
        if (chance(25))
            rule.Months = RandomSet(random, 0, 13);
        if (chance(20))
            rule.MonthDays = RandomSet(random, 0, 31);
        if (chance(25))
            rule.WeekDays = RandomSet(random, 0, 7);
        if (chance(15))
            rule.WhichWeeks = RandomSet(random, 0, 7);

        Vorsk::SmartPtr<Schedule> schedule(new Schedule(nullptr, events));
        schedule->PutType(static_cast<ScheduleType>(rule.Type));
        schedule->PutStartDate(static_cast<std::int32_t>(rule.Start));
        schedule->PutEndDate(static_cast<std::int32_t>(rule.End));
        schedule->PutFrameInterval(storedInterval);
        schedule->PutFrameDuration(static_cast<std::int32_t>(rule.Duration));
        schedule->PutSubInterval(static_cast<std::int32_t>(rule.Sub));
        // Writes all 32 positions, including those that name no month or week day, so that the
        // setters see out-of-range numbers too.
        for (int bit = 0; bit < 32; ++bit) {
            schedule->PutMonth(static_cast<ScheduleMonth>(bit), (rule.Months >> bit) & 1);
            schedule->PutMonthDay(bit, (rule.MonthDays >> bit) & 1);
            schedule->PutWeekDay(static_cast<ScheduleWeekDay>(bit), (rule.WeekDays >> bit) & 1);
            schedule->PutWhichWeek(static_cast<ScheduleWhichWeek>(bit), (rule.WhichWeeks >> bit) & 1);
        }
        // From ten days before the start to 800 days after it, which covers times before the first
        // date and past many end dates. The upper bound leaves 30 days before the last
        // representable instant.
        const std::int64_t now = std::clamp<std::int64_t>(
            rule.Start + std::uniform_int_distribution<std::int64_t>(-86400 * 10, 86400 * 800)(random), 0,
            MAX_INSTANT - 86400 * 30);
        const std::int64_t expected = Reference(rule).Next(now);
        const Vorsk::DateTime actual = schedule->GetNextDate(static_cast<std::int32_t>(now));
        // A date of 0 means none on both sides. The message prints the whole rule, enough to
        // rebuild the failing schedule by hand.
        ASSERT_EQ(Text(actual), Text(static_cast<std::int32_t>(expected)))
            << "round " << round << " type " << rule.Type << " start " << Text(rule.Start) << " end "
            << Text(rule.End) << " now " << Text(now) << " interval " << storedInterval << " sub " << rule.Sub
            << " duration " << rule.Duration << std::hex << " months " << rule.Months << " days " << rule.MonthDays
            << " weekdays " << rule.WeekDays << " weeks " << rule.WhichWeeks;
    }
}

// Paris and New York change their clocks by an hour, on different dates and on either side of UTC;
// Lord Howe changes by half an hour.
INSTANTIATE_TEST_SUITE_P(Zones, ScheduleBruteForceTest,
                         ::testing::Values("Europe/Paris", "America/New_York", "Australia/Lord_Howe"),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // slash of the zone's name is replaced.
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '/')
                                     c = '_';
                             return name;
                         });

} // namespace
} // namespace VorskSchedulerNS
