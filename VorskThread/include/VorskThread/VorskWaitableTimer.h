#pragma once
// A periodic timer on the monotonic clock.
//
// The timer is first due one period after it is armed, then every period.
// An auto-reset timer releases one Wait per expiry (expiries nobody waited
// for are merged into one); a manual-reset timer stays signalled from its
// first expiry until it is armed again. A period of 0 is due at once and
// does not repeat. The descriptor (a timerfd) is readable while the timer
// is signalled, so a poll can watch it beside sockets.

#include <VorskThread/VorskThreadExport.h>

#include <VorskBase/VorskHandle.h>

#include <cstdint>

namespace VorskThread {

class VORSKTHREAD_EXPORT WaitableTimer : public Vorsk::Handle {
public:
    // Throws ThreadException when the timer cannot be made or the period
    // is negative (EINVAL).
    WaitableTimer(std::int32_t period, bool manualReset);
    ~WaitableTimer() override;

    // Arms the timer again with a new period (milliseconds).
    void Interval(std::int32_t period);
    // Waits without limit for the timer; throws ThreadException on failure.
    void Wait();

    bool IsManualReset() const noexcept { return m_ManualReset; }

private:
    bool m_ManualReset;
};

} // namespace VorskThread
