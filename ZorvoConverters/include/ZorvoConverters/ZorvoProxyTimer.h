#pragma once
// ProxyTimer: the watchdog of one started conversion module.
//
// The manager makes one for each module it starts and hands it to every
// proxy factory and proxy converter of that module; a manager without a
// watchdog assumes that no module it started is running. Each conversion
// under way arms a timer of its own with two limits: one of silence, which
// every message the module sends for it re-arms, and an overall deadline,
// which nothing re-arms. When a timer runs its whole silence limit without
// being re-armed or released, or its deadline passes before it is
// released, it kills the module (SIGKILL through the module's pidfd). A
// conversion may thus go quiet for no longer than its silence limit, and
// last no longer than its deadline however much progress it reports.
//
// The timer holds the module it was made for, never the manager's current
// one, so a timer of a replaced module can never reach its successor.
// Timer threads ("ProxyTimerThread") are pooled: a released timer waits,
// idle, for the next conversion, so a new thread is made only when more
// conversions are armed at once than ever before on this module. A timer
// that fired has ended its thread; it goes back to the pool like the
// others, and arming it again does nothing (its module is gone anyway).
// A fire belongs to the conversion that was armed on the timer when it
// came: a conversion armed later on that timer is not told it fired, so
// that it fails as any conversion on a module gone from outside does,
// never as one that went on past its own limits.
//
// With a stopper (StopWith: the manager's, which asks the module to stop
// one conversion), a timer that runs out stops its own conversion, not the
// module: the conversion ends alone and every other one in the module goes
// on. Only a module that has not ended the conversion STOP_GRACE after the
// stop is killed, as one without a stopper is at once. A timer that fired
// is not pooled again: the module lives on, and so must the other timers'
// arming.
//
// Destroying the ProxyTimer ends every timer thread without killing
// anything, armed or not. All operations may be called from any thread.

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <VorskBase/VorskSmartPtr.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <deque>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace ZorvoConvertersNS {

class ZORVOCONVERTERS_EXPORT ProxyTimer : public Vorsk::RefCounted {
public:
    explicit ProxyTimer(const Vorsk::SmartPtr<ProxyModuleProcess>& module);
    ~ProxyTimer() override;

    ProxyTimer(const ProxyTimer&) = delete;
    ProxyTimer& operator=(const ProxyTimer&) = delete;

    const Vorsk::SmartPtr<ProxyModuleProcess>& Module() const noexcept { return m_Module; }

    // Asks the module to stop conversion `id`: true once asked, false when
    // it cannot be now (the timer asks again a moment later). Called from a
    // timer's thread, it must not wait for the owner of a lock under which
    // a ProxyTimer may be destroyed.
    using Stopper = std::function<bool(std::uint32_t id)>;
    // Set once, before the first Arm.
    void StopWith(Stopper stopper) { m_Stopper = std::move(stopper); }
    // How long a stopped conversion has to end before its module is killed.
    static constexpr std::chrono::milliseconds STOP_GRACE{5000};

    // Arms a timer for the conversion `owner` (any address unique among the
    // conversions under way): the module is killed once `limit` passes
    // without a Rearm or Disarm for it, or once `deadline` passes without a
    // Disarm (a zero limit or deadline: none of that kind). An owner already
    // armed is armed anew with the new limits.
    // `id`: the conversion the module knows (for the stopper; 0: none,
    // the module is killed).
    void Arm(const void* owner, std::chrono::milliseconds limit,
             std::chrono::milliseconds deadline = std::chrono::milliseconds::zero(), std::uint32_t id = 0);
    // Restarts the owner's silence wait with its full limit (nothing for an
    // owner that is not armed); the deadline stays where it is.
    void Rearm(const void* owner);
    // Disarms the owner's timer and returns it to the pool; true when it
    // fired (killed the module) while the owner was armed, with
    // `atDeadline` (when given) telling whether the deadline rather than
    // the silence limit fired it. False for an owner that is not armed,
    // and for one armed on a timer that had fired before.
    // `killed` (when given) tells whether the module was killed for it (not
    // stopped in time, or no stopper).
    bool Disarm(const void* owner, bool* atDeadline = nullptr, bool* killed = nullptr);
    // Whether the owner's timer has fired while the owner was armed.
    bool Fired(const void* owner) const;

    // Timer threads made so far (armed and idle).
    std::size_t TimerCount() const;

private:
    class ThreadedTimer;

    const Vorsk::SmartPtr<ProxyModuleProcess> m_Module;
    Stopper m_Stopper;
    // Guards the two containers. Re-arming, the most frequent call (every
    // message of every conversion), only reads them, beside the other
    // conversions' re-arms.
    mutable std::shared_mutex m_Lock;
    struct Armed {
        Vorsk::SmartPtr<ThreadedTimer> Timer;
        // The timer had fired before this owner was armed on it.
        bool FiredBefore = false;
    };
    std::map<const void*, Armed> m_Active;
    std::deque<Vorsk::SmartPtr<ThreadedTimer>> m_Idle;
};

} // namespace ZorvoConvertersNS
