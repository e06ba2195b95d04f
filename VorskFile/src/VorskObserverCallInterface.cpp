#include <VorskFile/VorskDirectoryObserverCallInterface.h>
#include <VorskFile/VorskObserverCallInterface.h>

#include <VorskFile/VorskPath.h>

#include <VorskThread/VorskEventSemaphore.h>

#include <VorskMem/VorskCriticalSection.h>

#include "VorskThreadKeeper.h"

#include <deque>

namespace VorskFile {

namespace {

const char OBSERVER_THREAD_NAME[] = "Observer::ProcessEvents";

} // namespace

struct ObserverCallInterface::Queue {
    // Takes the first event; false when the queue is empty.
    bool Take(DeviceEvent& event)
    {
        VorskThread::CriticalSectionLock hold(lock);
        if (events.empty())
            return false;
        event = std::move(events.front());
        events.pop_front();
        return true;
    }

    bool Empty() const
    {
        VorskThread::CriticalSectionLock hold(lock);
        return events.empty();
    }

    // The thread's body: sleeps until woken, then drains the queue, until
    // its own stop event is set. Once that event is set it never touches
    // the receiver again, which may be gone.
    void* ProcessEvents(ObserverCallInterface& receiver, VorskThread::EventSemaphore& stop)
    {
        for (;;) {
            if (stop.Posted())
                return nullptr;
            wake.Wait(VorskThread::INFINITE);
            DeviceEvent event;
            while (!stop.Posted() && Take(event))
                Deliver(receiver, event);
        }
    }

    static void Deliver(ObserverCallInterface& receiver, const DeviceEvent& event)
    {
        const PathT<char16_t> path(event.path);
        switch (event.kind) {
        case DeviceEvent::MODIFIED:
            // A folder's change of rights narrows or widens its files'
            // readers: it is passed on as a file's is.
            if (path.IsFile() || path.IsDirectory())
                receiver.FileModified(path, event.observerId);
            break;
        case DeviceEvent::CREATED:
            if (path.IsDirectory())
                receiver.DirectoryCreated(path, event.observerId);
            else if (path.IsFile())
                receiver.FileCreated(path, event.observerId);
            break;
        case DeviceEvent::DELETED: receiver.PathDeleted(path, event.observerId); break;
        default: break;
        }
    }

    mutable VorskThread::CriticalSection lock{4000};
    std::deque<DeviceEvent> events;
    // Auto-reset: one signal covers every batch queued before the thread
    // wakes, since each wake drains the whole queue.
    VorskThread::EventSemaphore wake{false, false};
};

ObserverCallInterface::ObserverCallInterface()
    : m_Queue(std::make_shared<Queue>()), m_Thread(std::make_unique<Detail::ThreadKeeper>())
{
}

ObserverCallInterface::~ObserverCallInterface()
{
    Shutdown();
}

void ObserverCallInterface::Start()
{
    const bool started =
        m_Thread->Start(OBSERVER_THREAD_NAME, [queue = m_Queue, this](VorskThread::EventSemaphore& stop) {
            return queue->ProcessEvents(*this, stop);
        });
    // Events left from before reach the new thread.
    if (started && !m_Queue->Empty())
        m_Queue->wake.Post();
}

void ObserverCallInterface::Shutdown()
{
    m_Thread->Stop([this] { m_Queue->wake.Post(); });
}

void ObserverCallInterface::EventsOccurred(const std::vector<DeviceEvent>& events)
{
    {
        VorskThread::CriticalSectionLock hold(m_Queue->lock);
        m_Queue->events.insert(m_Queue->events.end(), events.begin(), events.end());
    }
    m_Queue->wake.Post();
}

DirectoryObserverCallInterface::~DirectoryObserverCallInterface() = default;

} // namespace VorskFile
