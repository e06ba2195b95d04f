#pragma once
// Named threads that run one counted Function.
//
// Every system thread of the server side is a Thread. Its start and end
// are fixed in one place, the thread wrapper, which
//   - builds an SEHInit for the thread (faults are reported, see
//     VorskBase/VorskSEHInit.h);
//   - chooses the thread's COM model (its own, else the process default);
//   - names the thread: the kernel keeps the first 15 bytes, reports carry
//     the whole name;
//   - calls CallFunction, and hands an exception that escapes it to
//     UnhandledException of the installed GlobalNotifications with the
//     thread's name (the thread then ends normally);
//   - stores the function's result and clears the running flag.
// A Thread is created stopped; Run starts it. The destructor waits without
// limit for the thread to end, so its owner must first make the function
// return, usually by setting an event the function watches.

#include <VorskThread/VorskThreadExport.h>
#include <VorskThread/VorskEvent.h>
#include <VorskThread/VorskFunction.h>

#include <VorskMem/VorskCriticalSection.h>

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>

namespace Vorsk {
class BaseException;
}

namespace VorskThread {

// A thread's kernel id (the key) and its pthread handle. Equality and order
// compare the keys only.
class VORSKTHREAD_EXPORT ThreadId {
public:
    ThreadId() noexcept = default;
    ThreadId(std::uint32_t key, pthread_t handle) noexcept : m_ThreadKey(key), m_Handle(handle) {}

    std::uint32_t threadKey() const noexcept { return m_ThreadKey; }
    pthread_t handle() const noexcept { return m_Handle; }

    bool operator==(const ThreadId& other) const noexcept { return m_ThreadKey == other.m_ThreadKey; }
    auto operator<=>(const ThreadId& other) const noexcept { return m_ThreadKey <=> other.m_ThreadKey; }

private:
    std::uint32_t m_ThreadKey = 0;
    pthread_t m_Handle = 0;
};

// Thread priority levels, the platform's numbers. On Linux a level is the
// thread's nice value: IDLE is nice 19 and TIME_CRITICAL nice -20; the
// others are the process's base nice (see ThisThread::ProcessPriority)
// minus twice the level (LOWEST +4, BELOW_NORMAL +2, NORMAL +0,
// ABOVE_NORMAL -2, HIGHEST -4), within -20 to 19. Raising a priority above
// the base needs the CAP_SYS_NICE capability.
struct VORSKTHREAD_EXPORT ThreadPriority {
    enum Priority : std::int32_t {
        IDLE = -15,
        LOWEST = -2,
        BELOW_NORMAL = -1,
        NORMAL = 0,
        ABOVE_NORMAL = 1,
        HIGHEST = 2,
        TIME_CRITICAL = 15,
    };

    ThreadPriority(Priority priority = NORMAL) noexcept : m_Priority(priority) {}
    operator Priority() const noexcept { return m_Priority; }

    Priority m_Priority;
};

class VORSKTHREAD_EXPORT Thread {
public:
    // The COM model a thread asks for. COM_NONE on a thread means "the
    // process default". This platform's object runtime has no apartments:
    // the model only tells code on the thread what it asked for
    // (CurrentCOMModel).
    enum COMModel : std::int32_t {
        COM_NONE = 0,
        COM_APARTMENT_THREADED = 1,
        COM_MULTI_THREADED = 2,
    };

    // Keeps the name and one reference to `function`; starts nothing.
    Thread(const std::string& name, const Vorsk::SmartPtr<Function>& function);
    // Waits without limit for the system thread to end, then releases the
    // function.
    virtual ~Thread();

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts a system thread that runs the wrapper, and returns once the
    // thread's id is known and the thread carries its name. Throws ThreadException when the system cannot
    // start it (the running flag is then clear again) and (EBUSY) while the
    // thread started before still runs; a thread that has ended may be run
    // again.
    virtual void Run();
    // Calls the function with a null argument (so its default argument is
    // used) and returns its result.
    virtual void* CallFunction();

    // Waits for the thread to end; 0 or INFINITE wait without limit. True
    // when it ended (or does not run), false at the time limit.
    bool Join(std::uint32_t milliseconds);
    // True while the thread runs and has not ended within 1 ms.
    bool Exists() const;
    bool Running() const;
    // The function's result; null until it has returned normally.
    void* ReturnValue() const;
    pthread_t Handle() const;
    ThreadId Id() const;
    std::uint32_t Key() const;

    ThreadPriority::Priority Priority() const;
    void Priority(ThreadPriority::Priority priority);
    // Sets the priority, or returns false when the system refuses it for
    // want of privilege (see ThisThread::TryPriority).
    bool TryPriority(ThreadPriority::Priority priority);

    // Forced termination cannot be done safely (locks held by the thread
    // would stay held): always throws ThreadException (EOPNOTSUPP).
    void Terminate();

    const std::string& GetName() const noexcept { return m_Name; }
    COMModel GetCOMModel() const;
    void SetCOMModel(COMModel model);

    // Sets the process-wide default COM model and returns the previous one.
    static COMModel InitializeCOM(COMModel model) noexcept;
    static COMModel DefaultCOMModel() noexcept;
    // The model the wrapper chose for the calling thread; COM_NONE on a
    // thread that no Thread runs.
    static COMModel CurrentCOMModel() noexcept;

    bool operator==(const Thread& other) const { return Key() == other.Key(); }
    bool operator<(const Thread& other) const { return Key() < other.Key(); }

private:
    friend class ThisThread;
    struct Start;

    static void* Entry(void* start);
    void Wrapper();
    void ReportEscaped(const Vorsk::BaseException* exception, const std::exception* stdException) noexcept;
    // Whether the wrapper has finished, waiting up to `milliseconds`.
    bool WaitForEnd(std::uint32_t milliseconds) const;

    Vorsk::SmartPtr<Function> m_Function;
    ThreadId m_Id;
    bool m_Running = false;
    void* m_ReturnValue = nullptr;
    mutable CriticalSection m_Lock;
    COMModel m_COMModel = COM_NONE;
    const std::string m_Name;
    // Set by the wrapper when it has finished; manual-reset.
    EventHandle m_Ended;
    // A system thread was started and has not been joined yet.
    bool m_Joinable = false;

    static std::atomic<COMModel> s_COMModel;
};

} // namespace VorskThread
