#pragma once
// Static services on the calling thread or a given one: ids, sleeping,
// priorities, privileges and thread-local slots.

#include <VorskThread/VorskThreadExport.h>
#include <VorskThread/VorskThread.h>

#include <cstdint>

namespace VorskThread {

// What EnablePrivilege replaced, for RestorePrivilege.
struct VORSKTHREAD_EXPORT PrivilegeState {
    // The thread's effective capability sets before the change.
    std::uint32_t m_Effective[2] = {0, 0};
    bool m_Saved = false;
};

class VORSKTHREAD_EXPORT ThisThread {
public:
    static ThreadId Id() noexcept;
    static std::uint32_t Key() noexcept;
    static pthread_t Handle() noexcept;

    static void Sleep(std::uint32_t seconds);
    static void MilliSleep(std::uint32_t milliseconds);
    static void YieldCPU() noexcept;

    // The priority of `thread`, or of the calling thread when null (see
    // ThreadPriority for the mapping). A failure throws ThreadException.
    static ThreadPriority::Priority Priority(const ThreadId* thread = nullptr);
    static void Priority(ThreadPriority::Priority priority, const ThreadId* thread = nullptr);
    // The same, but false (and the thread's priority unchanged) when the
    // system refuses the level for want of privilege: raising a thread's
    // priority (lowering its nice) needs CAP_SYS_NICE or room under
    // RLIMIT_NICE, lowering it never does. Other failures throw.
    static bool TryPriority(ThreadPriority::Priority priority, const ThreadId* thread = nullptr);

    // The process's priority class as a level: IDLE, BELOW_NORMAL, NORMAL,
    // ABOVE_NORMAL, HIGHEST (the high class) or TIME_CRITICAL (the top
    // class). On Linux a class is a base nice value (idle 15, below normal
    // 5, normal 0, above normal -5, high -10, top -15; no real-time
    // scheduling), read at first use from the process's main thread.
    static ThreadPriority::Priority ProcessPriority();
    // Sets the class (levels map as the design's classes do: -1 and -2 below
    // normal, 1 above normal, 2 high, 15 top, -15 idle, anything else
    // normal) and moves every thread of the process by the change of base.
    // A failure (raising without CAP_SYS_NICE) throws ThreadException.
    static void ProcessPriority(ThreadPriority::Priority level);

    // Waits up to `milliseconds` (0 or INFINITE: without limit) for
    // `thread` to end. True when it ended or does not run; false at the
    // limit.
    static bool WaitForThread(const Thread& thread, std::uint32_t milliseconds);

    // Forced termination is not offered: throws ThreadException
    // (EOPNOTSUPP).
    [[noreturn]] static void Terminate(const ThreadId& thread);

    // Privileges are Linux capabilities of the calling thread. Known names
    // (case-insensitive): "SeBackupPrivilege" (CAP_DAC_READ_SEARCH),
    // "SeRestorePrivilege" (CAP_DAC_OVERRIDE), "SeTakeOwnershipPrivilege"
    // (CAP_FOWNER), "SeDebugPrivilege" (CAP_SYS_PTRACE),
    // "SeShutdownPrivilege" (CAP_SYS_BOOT), "SeIncreaseBasePriorityPrivilege"
    // (CAP_SYS_NICE), "SeImpersonatePrivilege" (CAP_SETUID) and
    // "SeChangeNotifyPrivilege", which every thread holds. Enabling makes
    // the capability effective for the thread when it is permitted; false
    // for an unknown name or a capability the thread may not use.
    static bool EnablePrivilege(const char16_t* privilege, PrivilegeState& previous);
    static bool RestorePrivilege(const PrivilegeState& previous);

    // Thread-local slots. A slot that holds null cannot be read: set it
    // first (GetThreadData throws ThreadException, ENODATA).
    static std::uint32_t AllocateDataSpace();
    static void ReleaseDataSpace(std::uint32_t slot);
    static void SetThreadData(std::uint32_t slot, void* value);
    static void* GetThreadData(std::uint32_t slot);
};

} // namespace VorskThread
