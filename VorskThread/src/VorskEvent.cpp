/*
 * Implements a waitable flag with manual or automatic reset, pulses, and waits on one or several
 * events. The state changes under the event's m_Mutex through MarkSignalled, which keeps an
 * optional eventfd in step. After Set or Pulse, Notify wakes the sleepers: threads in Wait through
 * m_Changed, and WaitMultiple calls through the Waiter each has registered. Since a pulse leaves
 * no signal behind, it is recorded separately, as a generation, a count of releases or an index in
 * the Waiter. Locks are taken in the order event first, Waiter second.
 */
#include <VorskThread/VorskEvent.h>

#include <VorskThread/VorskThreadException.h>

#include "VorskDeadline.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

namespace VorskThread {

using Detail::Deadline;
using Detail::MutexLock;

// One multiple-object wait: the events it watches poke it when they are
// set or pulsed, and it then looks at all of them again.
struct Event::Waiter {
    static constexpr std::uint32_t NO_PULSE = 0xFFFFFFFF;

    Waiter() { Detail::InitMonotonicCondition(&changed); }
    ~Waiter()
    {
        pthread_cond_destroy(&changed);
        pthread_mutex_destroy(&mutex);
    }

    void Poke(std::uint32_t index, bool pulse)
    {
        MutexLock lock(mutex);
        poked = true;
        if (pulse && (pulsed == NO_PULSE || index < pulsed))
            pulsed = index;
        pthread_cond_signal(&changed);
    }

    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed;
    bool poked = false;
    // The lowest index pulsed since the wait last looked.
    std::uint32_t pulsed = NO_PULSE;
};

EventHandle Event::Create(bool manualReset, bool initialState)
{
    Event* event = new (std::nothrow) Event(manualReset, initialState);
    if (event == nullptr)
        ThrowLastError(ENOMEM);
    return EventHandle(event);
}

Event::Event(bool manualReset, bool initialState) : m_ManualReset(manualReset), m_Signalled(initialState)
{
    pthread_mutex_init(&m_Mutex, nullptr);
    Detail::InitMonotonicCondition(&m_Changed);
}

Event::~Event()
{
    if (m_Descriptor >= 0)
        ::close(m_Descriptor);
    pthread_cond_destroy(&m_Changed);
    pthread_mutex_destroy(&m_Mutex);
}

// Called with m_Mutex held. Testing and clearing in one step lets a single thread win an
// auto-reset signal even when many were woken.
bool Event::TakeSignal()
{
    if (!m_Signalled)
        return false;
    if (!m_ManualReset)
        MarkSignalled(false);
    return true;
}

// Called with m_Mutex held and only when the state really changes, which keeps the counter at 0 or
// 1.
void Event::MarkSignalled(bool signalled)
{
    m_Signalled = signalled;
    if (m_Descriptor < 0)
        return;
    // The descriptor's counter is non-zero exactly while the event is
    // signalled: one write when it becomes so, one read to drain it.
    std::uint64_t value = 1;
    if (signalled) {
        [[maybe_unused]] const ssize_t written = ::write(m_Descriptor, &value, sizeof value);
    } else {
        [[maybe_unused]] const ssize_t read = ::read(m_Descriptor, &value, sizeof value);
    }
}

// Called with m_Mutex held, so m_Waiters cannot change under the loop and no registered Waiter can
// be destroyed meanwhile.
void Event::Notify(bool pulse, bool pulseTaken)
{
    pthread_cond_broadcast(&m_Changed);
    // An auto-reset pulse releases one thread: one in Wait when there is
    // one (`pulseTaken`), otherwise the first watching multiple-object wait.
    if (pulse && !m_ManualReset) {
        if (!pulseTaken && !m_Waiters.empty())
            m_Waiters.front().first->Poke(m_Waiters.front().second, true);
        return;
    }
    for (const auto& [waiter, index] : m_Waiters)
        waiter->Poke(index, pulse);
}

void Event::Set()
{
    MutexLock lock(m_Mutex);
    if (m_Signalled)
        return;
    MarkSignalled(true);
    Notify(false, false);
}

void Event::Reset()
{
    MutexLock lock(m_Mutex);
    if (m_Signalled)
        MarkSignalled(false);
}

void Event::Pulse()
{
    MutexLock lock(m_Mutex);
    bool taken = false;
    // Threads already waiting must get away even though the signal is cleared at once. For manual
    // reset, each compares m_PulseGeneration with the value it saw on entry. For auto reset,
    // releases are capped by the number waiting: with two waiters, a third pulse before either has
    // woken is not counted and goes to a multiple-object wait, if there is one.
    if (m_ManualReset) {
        ++m_PulseGeneration;
    } else if (m_PulseReleases < m_Waiting) {
        ++m_PulseReleases;
        taken = true;
    }
    if (m_Signalled)
        MarkSignalled(false);
    Notify(true, taken);
}

WaitResults Event::Wait(std::uint32_t milliseconds)
{
    MutexLock lock(m_Mutex);
    if (TakeSignal())
        return SIGNALED;
    if (milliseconds == 0)
        return TIMED_OUT;
    const Deadline deadline(milliseconds);
    const std::uint64_t generation = m_PulseGeneration;
    ++m_Waiting;
    WaitResults result = TIMED_OUT;
    bool expired = false;
    for (;;) {
        if (TakeSignal()) {
            result = SIGNALED;
            break;
        }
        if (m_ManualReset ? m_PulseGeneration != generation : m_PulseReleases > 0) {
            if (!m_ManualReset)
                --m_PulseReleases;
            result = SIGNALED;
            break;
        }
        // The limit is tested after the signal and the pulses, so one arriving just as the time
        // runs out still counts.
        if (expired)
            break;
        expired = !deadline.Wait(&m_Changed, &m_Mutex);
    }
    // A release left over when the last waiter goes, say because it took a signal instead, must
    // not free a later Wait.
    if (--m_Waiting == 0)
        m_PulseReleases = 0;
    return result;
}

int Event::Descriptor()
{
    MutexLock lock(m_Mutex);
    if (m_Descriptor < 0) {
        // The counter starts from the current state, since earlier changes were not written
        // anywhere. Later calls return the same descriptor, which the event closes in its
        // destructor.
        m_Descriptor = ::eventfd(m_Signalled ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_Descriptor < 0)
            ThrowLastError();
    }
    return m_Descriptor;
}

void Event::AddWaiter(Waiter* waiter, std::uint32_t index)
{
    MutexLock lock(m_Mutex);
    m_Waiters.emplace_back(waiter, index);
}

void Event::RemoveWaiter(Waiter* waiter, std::uint32_t index)
{
    MutexLock lock(m_Mutex);
    // One wait may register the same event under several indexes, so the pair is matched.
    const auto found = std::find(m_Waiters.begin(), m_Waiters.end(), std::make_pair(waiter, index));
    if (found != m_Waiters.end())
        m_Waiters.erase(found);
}

WaitResults Event::WaitMultiple(const EventHandle* events, std::uint32_t count, bool waitAll,
                                std::uint32_t milliseconds, std::uint32_t* index)
{
    if (count == 0)
        ThrowLastError(EINVAL);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!events[i])
            ThrowLastError(EBADF);
    }

    // Each distinct event once, in address order: the order in which a
    // wait for all locks them, so that two such waits never deadlock.
    std::vector<Event*> distinct;
    distinct.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        distinct.push_back(events[i].get());
    std::sort(distinct.begin(), distinct.end());
    // A repeated handle would make takeAll lock one mutex twice and hang.
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());

    // The mutexes are all held across the test and the taking, so either every signal is taken or
    // none is.
    const auto takeAll = [&distinct] {
        for (Event* event : distinct)
            pthread_mutex_lock(&event->m_Mutex);
        const bool all = std::all_of(distinct.begin(), distinct.end(), [](Event* e) { return e->m_Signalled; });
        if (all) {
            for (Event* event : distinct)
                event->TakeSignal();
        }
        for (auto it = distinct.rbegin(); it != distinct.rend(); ++it)
            pthread_mutex_unlock(&(*it)->m_Mutex);
        return all;
    };
    const auto takeAny = [events, count]() -> std::uint32_t {
        for (std::uint32_t i = 0; i < count; ++i) {
            MutexLock lock(events[i]->m_Mutex);
            if (events[i]->TakeSignal())
                return i;
        }
        return Waiter::NO_PULSE;
    };

    // The waiter is registered before the first look, so a change between
    // a look and the sleep that follows it still pokes it.
    Waiter waiter;
    // Declared after `waiter`, so it is destroyed first. RemoveWaiter takes each event's mutex, so
    // once it returns that event's Notify can no longer be using the waiter. `count` follows the
    // registrations made, which keeps the clean-up right if AddWaiter throws midway.
    struct Registration {
        const EventHandle* events;
        std::uint32_t count;
        Waiter* waiter;
        ~Registration()
        {
            for (std::uint32_t i = 0; i < count; ++i)
                events[i]->RemoveWaiter(waiter, i);
        }
    } registration{events, 0, &waiter};
    for (std::uint32_t i = 0; i < count; ++i) {
        events[i]->AddWaiter(&waiter, i);
        registration.count = i + 1;
    }

    const Deadline deadline(milliseconds);
    bool expired = milliseconds == 0;
    for (;;) {
        std::uint32_t pulsed;
        {
            // Cleared before the look, so a poke during it stays set and the sleep is skipped. The
            // lock is dropped again before an event is locked, because Notify holds an event's
            // mutex while it takes this one.
            MutexLock lock(waiter.mutex);
            waiter.poked = false;
            pulsed = std::exchange(waiter.pulsed, Waiter::NO_PULSE);
        }
        if (waitAll) {
            if (takeAll()) {
                if (index != nullptr)
                    *index = 0;
                return SIGNALED;
            }
        } else {
            std::uint32_t taken = takeAny();
            if (taken == Waiter::NO_PULSE)
                taken = pulsed;
            if (taken != Waiter::NO_PULSE) {
                if (index != nullptr)
                    *index = taken;
                return SIGNALED;
            }
        }
        if (expired)
            return TIMED_OUT;
        MutexLock lock(waiter.mutex);
        while (!waiter.poked && !expired)
            expired = !deadline.Wait(&waiter.changed, &waiter.mutex);
    }
}

} // namespace VorskThread
