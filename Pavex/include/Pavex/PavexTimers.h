#pragma once
// Timers behind an injectable clock. Components that wait for a pause or
// run on an interval take their timers from an ITimerClock: the widgets
// target's clock runs them on the Qt event loop (PavexWidgets/
// PavexQtTimerClock.h); TManualTimerClock runs them when a test moves its
// time on, so tests drive time instead of waiting for it.
//
// A timer fires on the clock's thread, every Interval milliseconds while
// it is enabled; an interval of 0 or less never fires. Enabling a disabled
// timer, or changing the interval of an enabled one, starts a new interval;
// enabling an enabled timer changes nothing (so a timer enabled at each of
// many events fires once per interval; disable and enable to restart it).

#include <Pavex/PavexExport.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Pavex {

class PAVEX_EXPORT ITimer {
public:
    virtual ~ITimer();
    virtual std::int32_t Interval() const = 0;
    // A different interval restarts an enabled timer.
    virtual void SetInterval(std::int32_t milliseconds) = 0;
    virtual bool Enabled() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
};

class PAVEX_EXPORT ITimerClock {
public:
    using TTimerEvent = std::function<void()>;

    virtual ~ITimerClock();
    // A new timer, disabled, of interval 1000 ms, calling `onTimer` when it
    // fires. The timer must not outlive the clock.
    virtual std::unique_ptr<ITimer> CreateTimer(TTimerEvent onTimer) = 0;
};

// A clock whose time moves only when told: Advance fires every timer whose
// interval has passed, in order of their due times (the order of creation
// for equal ones), as often as it passed.
class PAVEX_EXPORT TManualTimerClock : public ITimerClock {
public:
    TManualTimerClock();
    ~TManualTimerClock() override;

    std::unique_ptr<ITimer> CreateTimer(TTimerEvent onTimer) override;
    // Milliseconds since the clock was made.
    std::int64_t Now() const noexcept { return m_Now; }
    void Advance(std::int64_t milliseconds);
    // Timers alive and enabled now.
    std::int32_t ActiveCount() const;
    std::int32_t TimerCount() const noexcept { return static_cast<std::int32_t>(m_Timers.size()); }

private:
    class TManualTimer;
    friend class TManualTimer;

    std::int64_t m_Now = 0;
    std::uint64_t m_Sequence = 0;
    std::vector<TManualTimer*> m_Timers;
};

} // namespace Pavex
