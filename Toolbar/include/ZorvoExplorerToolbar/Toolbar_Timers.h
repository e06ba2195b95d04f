#pragma once
// The clock the toolbar window's timers run on (its start-up timer, the
// keyword buttons' timer): the Qt event loop's by default; tests set a
// Pavex::TManualTimerClock and move it on.

#include <ZorvoExplorerToolbar/ZorvoExplorerToolbarExport.h>

#include <Pavex/PavexTimers.h>

#include <cstdint>
#include <memory>

namespace Toolbar {

ZORVOEXPLORERTOOLBAR_EXPORT Pavex::ITimerClock& ToolbarClock();
// SetToolbarClock(null) goes back to the Qt event loop's.
ZORVOEXPLORERTOOLBAR_EXPORT void SetToolbarClock(Pavex::ITimerClock* clock);
// A disabled timer of the interval on the toolbar's clock.
ZORVOEXPLORERTOOLBAR_EXPORT std::unique_ptr<Pavex::ITimer> CreateToolbarTimer(std::int32_t intervalMs,
                                                                              Pavex::ITimerClock::TTimerEvent onTimer);

} // namespace Toolbar
