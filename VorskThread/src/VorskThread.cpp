/*
 * Runs a Function on a pthread and lets others wait for its end and read its result. Run starts
 * Entry, which records the id, names the thread and lets Run return; Wrapper then calls the
 * function, and its Finish object stores the result, clears m_Running and sets m_Ended. m_Lock
 * guards that state. m_Running tells whether a run is in progress, m_Joinable whether a pthread
 * remains to be reaped, which can stay true long after the function has ended.
 */
#include <VorskThread/VorskThread.h>

#include <VorskThread/VorskThisThread.h>
#include <VorskThread/VorskThreadException.h>

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskGlobalNotifications.h>
#include <VorskBase/VorskNotificationContext.h>
#include <VorskBase/VorskSEHInit.h>

#include <Platform/ThreadIdentity.h>

#include <cxxabi.h>

#include <cerrno>
#include <exception>
#include <utility>

namespace VorskThread {

std::atomic<Thread::COMModel> Thread::s_COMModel{Thread::COM_NONE};

namespace {

thread_local Thread::COMModel t_COMModel = Thread::COM_NONE;

} // namespace

Function::~Function() = default;

// What Run hands to the new thread; it lives on Run's stack until the new
// thread has set `started`.
struct Thread::Start {
    Thread* thread;
    EventHandle started;
};

Thread::Thread(const std::string& name, const Vorsk::SmartPtr<Function>& function)
    : m_Function(function), m_Lock(4000), m_Name(name), m_Ended(Event::Create(true, false))
{
}

Thread::~Thread()
{
    bool joinable;
    pthread_t handle;
    {
        CriticalSectionLock lock(m_Lock);
        // Taking the flag in one step under the lock means a pthread is reaped once, here or in
        // Run. The join below waits for a function that is still running, so the members it uses
        // stay alive until it ends.
        joinable = std::exchange(m_Joinable, false);
        handle = m_Id.handle();
    }
    if (joinable) {
        // A thread that destroys its own object cannot wait for itself.
        if (pthread_equal(handle, pthread_self()))
            pthread_detach(handle);
        else
            pthread_join(handle, nullptr);
    }
    CriticalSectionLock lock(m_Lock);
    m_ReturnValue = nullptr;
}

void Thread::Run()
{
    Start start{this, Event::Create(false, false)};
    bool joinPrevious;
    pthread_t previous;
    {
        CriticalSectionLock lock(m_Lock);
        // One object runs one thread at a time; m_Running is raised in the same locked step, so
        // two simultaneous calls cannot both start.
        if (m_Running)
            ThrowLastError(EBUSY);
        joinPrevious = std::exchange(m_Joinable, false);
        previous = m_Id.handle();
        m_Ended->Reset();
        m_Running = true;
        m_ReturnValue = nullptr;
    }
    // The thread run before has finished its wrapper; reap it.
    if (joinPrevious)
        pthread_join(previous, nullptr);

    pthread_t handle;
    const int error = pthread_create(&handle, nullptr, &Thread::Entry, &start);
    if (error != 0) {
        {
            CriticalSectionLock lock(m_Lock);
            m_Running = false;
        }
        // No Entry will run to end this attempt, so anyone already waiting for the end is let go
        // here.
        m_Ended->Set();
        ThrowLastError(error);
    }
    {
        CriticalSectionLock lock(m_Lock);
        m_Joinable = true;
    }
    // Waiting here keeps `start` valid for Entry and makes Id, Key and Handle describe the new
    // thread as soon as Run returns.
    start.started->Wait(INFINITE);
}

void* Thread::Entry(void* argument)
{
    auto* start = static_cast<Start*>(argument);
    Thread* self = start->thread;
    // Run returns, and `start` goes, as soon as the event is set: keep the
    // event alive until then.
    const EventHandle started = start->started;
    {
        CriticalSectionLock lock(self->m_Lock);
        self->m_Id = ThreadId(Platform::CurrentThreadId(), pthread_self());
    }
    // Named before Run returns, so whoever lists the threads right after
    // sees this one under its name.
    if (!self->m_Name.empty())
        Platform::SetCurrentThreadName(self->m_Name.c_str());
    started->Set();
    self->Wrapper();
    return nullptr;
}

void Thread::Wrapper()
{
    const Vorsk::SEHInit faults;

    // The object's own model wins over the process-wide default. It is read once, so SetCOMModel
    // affects a thread already past this point only at its next Run.
    COMModel model = GetCOMModel();
    if (model == COM_NONE)
        model = s_COMModel.load();
    t_COMModel = model;

    // Runs however the function ends, also when the thread is unwound by
    // pthread_exit.
    struct Finish {
        Thread* thread;
        void* result = nullptr;
        ~Finish()
        {
            t_COMModel = COM_NONE;
            Platform::SetCurrentThreadName(nullptr);
            {
                // Result and flag change together, so whoever sees the flag cleared also finds the
                // result. It is null unless the function returned normally. m_Ended is set
                // afterwards, so a waiter it releases finds both in place.
                CriticalSectionLock lock(thread->m_Lock);
                thread->m_ReturnValue = result;
                thread->m_Running = false;
            }
            thread->m_Ended->Set();
        }
    } finish{this};

    try {
        finish.result = CallFunction();
    } catch (abi::__forced_unwind&) {
        // The unwinding started by pthread_exit or cancellation must go on; the C library aborts
        // the process if a handler swallows it.
        throw;
    } catch (const std::exception& exception) {
        ReportEscaped(nullptr, &exception);
    } catch (const Vorsk::BaseException& exception) {
        ReportEscaped(&exception, nullptr);
    } catch (...) {
        // Two null pointers stand for an exception of some other type.
        ReportEscaped(nullptr, nullptr);
    }
}

void Thread::ReportEscaped(const Vorsk::BaseException* exception, const std::exception* stdException) noexcept
{
    try {
        const Vorsk::NotificationContext context(m_Name, exception, stdException, nullptr);
        Vorsk::GlobalNotifications::GetNotificationInterface()->UnhandledException(context);
    } catch (...) {
        // A failing report must not take the process with it.
    }
}

void* Thread::CallFunction()
{
    return (*m_Function)(nullptr);
}

bool Thread::WaitForEnd(std::uint32_t milliseconds) const
{
    return m_Ended->Wait(milliseconds) == SIGNALED;
}

bool Thread::Join(std::uint32_t milliseconds)
{
    return ThisThread::WaitForThread(*this, milliseconds);
}

bool Thread::Exists() const
{
    {
        CriticalSectionLock lock(m_Lock);
        if (!m_Running)
            return false;
    }
    // Waits outside the lock, because Finish needs it to end the run. A thread that finishes
    // within the millisecond already counts as gone.
    return !WaitForEnd(1);
}

bool Thread::Running() const
{
    CriticalSectionLock lock(m_Lock);
    return m_Running;
}

void* Thread::ReturnValue() const
{
    CriticalSectionLock lock(m_Lock);
    return m_ReturnValue;
}

pthread_t Thread::Handle() const
{
    CriticalSectionLock lock(m_Lock);
    return m_Id.handle();
}

ThreadId Thread::Id() const
{
    CriticalSectionLock lock(m_Lock);
    return m_Id;
}

std::uint32_t Thread::Key() const
{
    CriticalSectionLock lock(m_Lock);
    return m_Id.threadKey();
}

ThreadPriority::Priority Thread::Priority() const
{
    CriticalSectionLock lock(m_Lock);
    if (!m_Running)
        ThrowLastError(ESRCH);
    // m_Lock stays held across the call: Finish needs it, so the running thread cannot exit and
    // leave its id to another. The same goes for the two setters below.
    return ThisThread::Priority(&m_Id);
}

void Thread::Priority(ThreadPriority::Priority priority)
{
    CriticalSectionLock lock(m_Lock);
    if (!m_Running)
        ThrowLastError(ESRCH);
    ThisThread::Priority(priority, &m_Id);
}

bool Thread::TryPriority(ThreadPriority::Priority priority)
{
    CriticalSectionLock lock(m_Lock);
    if (!m_Running)
        ThrowLastError(ESRCH);
    return ThisThread::TryPriority(priority, &m_Id);
}

void Thread::Terminate()
{
    ThrowLastError(EOPNOTSUPP);
}

Thread::COMModel Thread::GetCOMModel() const
{
    CriticalSectionLock lock(m_Lock);
    return m_COMModel;
}

void Thread::SetCOMModel(COMModel model)
{
    CriticalSectionLock lock(m_Lock);
    m_COMModel = model;
}

Thread::COMModel Thread::InitializeCOM(COMModel model) noexcept
{
    // Returns the default it replaces; threads whose model is already settled keep theirs.
    return s_COMModel.exchange(model);
}

Thread::COMModel Thread::DefaultCOMModel() noexcept
{
    return s_COMModel.load();
}

Thread::COMModel Thread::CurrentCOMModel() noexcept
{
    return t_COMModel;
}

} // namespace VorskThread
