/*
 * Makes the toolbar's timers from one shared clock: SetToolbarClock puts in a replacement, null
 * goes back to the Qt clock, and CreateToolbarTimer asks whichever is set at that moment.
 */
#include <ZorvoExplorerToolbar/Toolbar_Timers.h>

#include <PavexWidgets/PavexQtTimerClock.h>

namespace Toolbar {

namespace TimersDetail {

Pavex::ITimerClock*& Current()
{
    static Pavex::ITimerClock* clock = nullptr;
    return clock;
}

} // namespace TimersDetail

Pavex::ITimerClock& ToolbarClock()
{
    Pavex::ITimerClock* clock = TimersDetail::Current();
    return clock != nullptr ? *clock : PavexWidgets::TQtTimerClock::Instance();
}

// The clock is not owned; the caller keeps it alive while it is set.
void SetToolbarClock(Pavex::ITimerClock* clock)
{
    TimersDetail::Current() = clock;
}

std::unique_ptr<Pavex::ITimer> CreateToolbarTimer(std::int32_t intervalMs, Pavex::ITimerClock::TTimerEvent onTimer)
{
    std::unique_ptr<Pavex::ITimer> timer = ToolbarClock().CreateTimer(std::move(onTimer));
    timer->SetInterval(intervalMs);
    return timer;
}

} // namespace Toolbar
