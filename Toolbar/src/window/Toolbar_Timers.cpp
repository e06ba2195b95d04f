#include <ZorvoExplorerToolbar/Toolbar_Timers.h>

#include <QTimer>

#include <algorithm>
#include <limits>

namespace Toolbar {

TToolbarTimer::~TToolbarTimer() = default;
IToolbarClock::~IToolbarClock() = default;

namespace TimersDetail {

class QtTimer final : public TToolbarTimer {
public:
    explicit QtTimer(std::int32_t interval) : m_Interval(interval)
    {
        m_Timer.setInterval(interval);
        QObject::connect(&m_Timer, &QTimer::timeout, [this] {
            if (OnTimer)
                OnTimer();
        });
    }
    void SetEnabled(bool enabled) override
    {
        if (enabled)
            m_Timer.start();
        else
            m_Timer.stop();
    }
    bool Enabled() const override { return m_Timer.isActive(); }
    std::int32_t Interval() const override { return m_Interval; }

private:
    QTimer m_Timer;
    std::int32_t m_Interval;
};

class QtClock final : public IToolbarClock {
public:
    std::unique_ptr<TToolbarTimer> CreateTimer(std::int32_t intervalMs) override
    {
        return std::make_unique<QtTimer>(intervalMs);
    }
};

IToolbarClock*& Current()
{
    static IToolbarClock* clock = nullptr;
    return clock;
}

} // namespace TimersDetail

IToolbarClock& ToolbarClock()
{
    static TimersDetail::QtClock qt;
    IToolbarClock* clock = TimersDetail::Current();
    return clock != nullptr ? *clock : qt;
}

void SetToolbarClock(IToolbarClock* clock)
{
    TimersDetail::Current() = clock;
}

class TManualToolbarClock::Timer final : public TToolbarTimer {
public:
    Timer(TManualToolbarClock& clock, std::int32_t interval) : m_Clock(&clock), m_Interval(std::max(interval, 1))
    {
        m_Clock->m_Timers.push_back(this);
    }
    ~Timer() override
    {
        if (m_Clock != nullptr) {
            auto& timers = m_Clock->m_Timers;
            timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
        }
    }
    void SetEnabled(bool enabled) override
    {
        m_Enabled = enabled;
        if (enabled && m_Clock != nullptr)
            m_Due = m_Clock->m_Now + m_Interval;
    }
    bool Enabled() const override { return m_Enabled; }
    std::int32_t Interval() const override { return m_Interval; }

    TManualToolbarClock* m_Clock;
    std::int32_t m_Interval;
    bool m_Enabled = false;
    std::int64_t m_Due = 0;
};

TManualToolbarClock::TManualToolbarClock() = default;

TManualToolbarClock::~TManualToolbarClock()
{
    for (Timer* timer : m_Timers)
        timer->m_Clock = nullptr;
}

std::unique_ptr<TToolbarTimer> TManualToolbarClock::CreateTimer(std::int32_t intervalMs)
{
    return std::make_unique<Timer>(*this, intervalMs);
}

void TManualToolbarClock::Advance(std::int64_t milliseconds)
{
    const std::int64_t target = m_Now + std::max<std::int64_t>(milliseconds, 0);
    for (;;) {
        Timer* next = nullptr;
        for (Timer* timer : m_Timers)
            if (timer->m_Enabled && timer->m_Due <= target && (next == nullptr || timer->m_Due < next->m_Due))
                next = timer;
        if (next == nullptr)
            break;
        m_Now = next->m_Due;
        next->m_Due += next->m_Interval;
        // The tick may free the timer (or others): nothing of it is used after.
        if (next->OnTimer) {
            auto tick = next->OnTimer;
            tick();
        }
    }
    m_Now = target;
}

std::size_t TManualToolbarClock::EnabledCount() const
{
    return static_cast<std::size_t>(
        std::count_if(m_Timers.begin(), m_Timers.end(), [](const Timer* timer) { return timer->m_Enabled; }));
}

} // namespace Toolbar
