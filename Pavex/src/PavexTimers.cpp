/*
 * Simulates timers on a clock that moves only when Advance is called. Each timer enters itself in
 * the clock's list and leaves it when destroyed, so the clock must outlive its timers. Starting a
 * timer stores a due time and a sequence number, and Advance fires due timers by time, then by
 * sequence.
 */
#include <Pavex/PavexTimers.h>

#include <algorithm>

namespace Pavex {

ITimer::~ITimer() = default;
ITimerClock::~ITimerClock() = default;

class TManualTimerClock::TManualTimer : public ITimer {
public:
    TManualTimer(TManualTimerClock& clock, TTimerEvent onTimer) : m_Clock(clock), m_OnTimer(std::move(onTimer))
    {
        m_Clock.m_Timers.push_back(this);
    }
    ~TManualTimer() override
    {
        auto& timers = m_Clock.m_Timers;
        timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
    }

    std::int32_t Interval() const override { return m_Interval; }
    void SetInterval(std::int32_t milliseconds) override
    {
        // Setting the same interval does not restart the wait; a new one restarts it in full if
        // the timer is enabled.
        if (milliseconds == m_Interval)
            return;
        m_Interval = milliseconds;
        if (m_Enabled)
            Start();
    }
    bool Enabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override
    {
        if (enabled == m_Enabled)
            return;
        m_Enabled = enabled;
        if (enabled)
            Start();
    }

    // An interval of 0 must not count as armed: Fire would leave the due time unchanged and
    // Advance would loop forever.
    bool Armed() const noexcept { return m_Enabled && m_Interval > 0; }
    std::int64_t Due() const noexcept { return m_Due; }
    std::uint64_t Sequence() const noexcept { return m_Sequence; }
    void Fire()
    {
        // The next due time follows from the last one, and both fields are set before the
        // callback, so changes made there to the interval or enabled state last.
        m_Due += m_Interval;
        m_Sequence = ++m_Clock.m_Sequence;
        if (m_OnTimer)
            m_OnTimer();
    }

private:
    void Start()
    {
        m_Due = m_Clock.m_Now + m_Interval;
        m_Sequence = ++m_Clock.m_Sequence;
    }

    TManualTimerClock& m_Clock;
    TTimerEvent m_OnTimer;
    std::int32_t m_Interval = 1000;
    bool m_Enabled = false;
    std::int64_t m_Due = 0;
    std::uint64_t m_Sequence = 0;
};

TManualTimerClock::TManualTimerClock() = default;
TManualTimerClock::~TManualTimerClock() = default;

std::unique_ptr<ITimer> TManualTimerClock::CreateTimer(TTimerEvent onTimer)
{
    return std::make_unique<TManualTimer>(*this, std::move(onTimer));
}

void TManualTimerClock::Advance(std::int64_t milliseconds)
{
    // A negative step counts as 0, which still fires timers already due.
    const std::int64_t end = m_Now + std::max<std::int64_t>(milliseconds, 0);
    for (;;) {
        // The armed timer due first (a timer may stop, start or free others
        // when it fires: look again each time).
        TManualTimer* next = nullptr;
        // With timers of 100 and 50 started in that order at 0, Advance(100) fires the second at
        // 50, then the first at 100 and the second again, as its sequence was renewed.
        for (TManualTimer* timer : m_Timers)
            if (timer->Armed() && timer->Due() <= end &&
                (next == nullptr || timer->Due() < next->Due() ||
                 (timer->Due() == next->Due() && timer->Sequence() < next->Sequence())))
                next = timer;
        if (next == nullptr)
            break;
        // Callbacks see the time of their own firing: a timer of 30 started at 50 is due at 80 and
        // still fires within Advance(100).
        m_Now = std::max(m_Now, next->Due());
        next->Fire();
    }
    m_Now = end;
}

std::int32_t TManualTimerClock::ActiveCount() const
{
    return static_cast<std::int32_t>(
        std::count_if(m_Timers.begin(), m_Timers.end(), [](const TManualTimer* timer) { return timer->Armed(); }));
}

} // namespace Pavex
