#pragma once
// The timers of the toolbar's window (its start-up timer, the keyword
// buttons' timer) run on a clock: Qt's event loop by default. Tests set a
// clock of their own, TManualToolbarClock, and move it on.

#include <ZorvoExplorerToolbar/ZorvoExplorerToolbarExport.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace Toolbar {

// A periodic timer: once enabled, OnTimer runs every interval until it is
// disabled; enabling it again starts a new interval.
class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarTimer {
public:
    virtual ~TToolbarTimer();
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;
    virtual std::int32_t Interval() const = 0;

    std::function<void()> OnTimer;
};

class ZORVOEXPLORERTOOLBAR_EXPORT IToolbarClock {
public:
    virtual ~IToolbarClock();
    // A disabled timer of the interval (milliseconds).
    virtual std::unique_ptr<TToolbarTimer> CreateTimer(std::int32_t intervalMs) = 0;
};

// The clock timers are made on; SetToolbarClock(null) goes back to Qt's.
ZORVOEXPLORERTOOLBAR_EXPORT IToolbarClock& ToolbarClock();
ZORVOEXPLORERTOOLBAR_EXPORT void SetToolbarClock(IToolbarClock* clock);

// A clock that moves only when told: Advance runs the timers that fall due
// on the way, in the order of their due times (a timer enabled or disabled
// by another's tick counts from that moment). Its timers must not outlive
// it.
class ZORVOEXPLORERTOOLBAR_EXPORT TManualToolbarClock : public IToolbarClock {
public:
    TManualToolbarClock();
    ~TManualToolbarClock() override;
    TManualToolbarClock(const TManualToolbarClock&) = delete;
    TManualToolbarClock& operator=(const TManualToolbarClock&) = delete;

    std::unique_ptr<TToolbarTimer> CreateTimer(std::int32_t intervalMs) override;
    void Advance(std::int64_t milliseconds);
    std::int64_t Now() const noexcept { return m_Now; }
    // The timers enabled now.
    std::size_t EnabledCount() const;

private:
    class Timer;
    friend class Timer;
    std::int64_t m_Now = 0;
    std::vector<Timer*> m_Timers;
};

} // namespace Toolbar
