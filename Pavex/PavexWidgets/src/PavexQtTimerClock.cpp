/*
 * Provides Pavex timers that run on QTimer. A timer starts out disabled with an interval of 1000
 * ms, and each real change of interval or enabled state goes through Update, which alone starts or
 * stops the QTimer.
 */
#include <PavexWidgets/PavexQtTimerClock.h>

#include <Pavex/PavexErrorReport.h>

#include <QTimer>

#include <algorithm>

namespace PavexWidgets {

namespace {

class TQtTimer : public Pavex::ITimer {
public:
    explicit TQtTimer(Pavex::ITimerClock::TTimerEvent onTimer) : m_OnTimer(std::move(onTimer))
    {
        m_Timer.setInterval(1000);
        QObject::connect(&m_Timer, &QTimer::timeout, [this] {
            if (m_OnTimer)
                Pavex::Guarded("Timer.timeout", m_OnTimer);
        });
    }

    std::int32_t Interval() const override { return m_Interval; }
    void SetInterval(std::int32_t milliseconds) override
    {
        // An unchanged value must not reach Update, since that would restart the interval already
        // under way.
        if (milliseconds == m_Interval)
            return;
        m_Interval = milliseconds;
        // QTimer gets no negative interval, while Interval() still returns the value as set: -5 is
        // stored, 0 goes to Qt, and Update stops the timer.
        m_Timer.setInterval(std::max(milliseconds, 0));
        Update();
    }
    bool Enabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override
    {
        if (enabled == m_Enabled)
            return;
        m_Enabled = enabled;
        Update();
    }

private:
    // Running while enabled with a positive interval; (re)starting begins a
    // new interval.
    void Update()
    {
        if (m_Enabled && m_Interval > 0)
            m_Timer.start();
        else
            m_Timer.stop();
    }

    Pavex::ITimerClock::TTimerEvent m_OnTimer;
    QTimer m_Timer;
    std::int32_t m_Interval = 1000;
    bool m_Enabled = false;
};

} // namespace

TQtTimerClock::~TQtTimerClock() = default;

std::unique_ptr<Pavex::ITimer> TQtTimerClock::CreateTimer(TTimerEvent onTimer)
{
    return std::make_unique<TQtTimer>(std::move(onTimer));
}

TQtTimerClock& TQtTimerClock::Instance()
{
    // Never deleted, so the clock can still be used by objects that are destroyed during program
    // exit.
    static TQtTimerClock* s_Clock = new TQtTimerClock();
    return *s_Clock;
}

} // namespace PavexWidgets
