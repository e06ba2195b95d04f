/*
 * Keeps a list of events that threads can post singly and wait on together, for any or for all.
 * m_Events and m_ManualReset run in parallel and change together under the write lock. The events
 * are created manual-reset whatever the caller asked for; the request is kept in m_ManualReset,
 * and Wait does the resetting itself once it knows which events were signalled. Wait holds the
 * read lock throughout, so posting goes on meanwhile, while Add, Remove and Clear block until it
 * returns.
 */
#include <VorskThread/VorskMultiEventSemaphore.h>

#include <VorskThread/VorskThreadException.h>

#include <cerrno>

namespace VorskThread {

MultiEventSemaphore::MultiEventSemaphore(std::uint32_t count, bool waitAll, bool manualReset, bool initialState)
    : m_WaitAll(waitAll)
{
    m_Events.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i)
        m_Events.push_back(Event::Create(true, initialState));
    m_ManualReset.assign(count, manualReset);
}

MultiEventSemaphore::~MultiEventSemaphore() = default;

Event& MultiEventSemaphore::At(std::uint32_t index) const
{
    // Callers hold m_Lock, since the reference is good only while the list cannot change.
    if (index >= m_Events.size())
        ThrowLastError(EINVAL);
    return *m_Events[index];
}

EventHandle MultiEventSemaphore::Add(bool manualReset, bool initialState)
{
    WriteLockScope lock(m_Lock);
    EventHandle event = Event::Create(true, initialState);
    m_Events.push_back(event);
    m_ManualReset.push_back(manualReset);
    return event;
}

void MultiEventSemaphore::Remove(std::uint32_t index)
{
    WriteLockScope lock(m_Lock);
    if (index >= m_Events.size())
        ThrowLastError(EINVAL);
    m_Events.erase(m_Events.begin() + index);
    m_ManualReset.erase(m_ManualReset.begin() + index);
}

void MultiEventSemaphore::Clear()
{
    WriteLockScope lock(m_Lock);
    m_Events.clear();
    m_ManualReset.clear();
}

void MultiEventSemaphore::Post(std::uint32_t index)
{
    ReadLockScope lock(m_Lock);
    At(index).Set();
}

void MultiEventSemaphore::Reset(std::uint32_t index)
{
    ReadLockScope lock(m_Lock);
    At(index).Reset();
}

void MultiEventSemaphore::Pulse(std::uint32_t index)
{
    ReadLockScope lock(m_Lock);
    At(index).Pulse();
}

bool MultiEventSemaphore::Posted(std::uint32_t index)
{
    ReadLockScope lock(m_Lock);
    // The events are manual-reset: a zero-time wait only tests.
    return At(index).Wait(0) == SIGNALED;
}

EventHandle MultiEventSemaphore::Handle(std::uint32_t index) const
{
    ReadLockScope lock(m_Lock);
    // Called for its range check alone.
    At(index);
    return m_Events[index];
}

std::uint32_t MultiEventSemaphore::Size() const
{
    ReadLockScope lock(m_Lock);
    return static_cast<std::uint32_t>(m_Events.size());
}

void MultiEventSemaphore::WaitAll(bool waitAll)
{
    WriteLockScope lock(m_Lock);
    m_WaitAll = waitAll;
}

bool MultiEventSemaphore::WaitAll() const
{
    ReadLockScope lock(m_Lock);
    return m_WaitAll;
}

WaitResults MultiEventSemaphore::Wait(std::vector<std::uint32_t>& indexes, std::uint32_t milliseconds)
{
    ReadLockScope lock(m_Lock);
    const auto count = static_cast<std::uint32_t>(m_Events.size());
    std::uint32_t first = 0;
    // With an empty list WaitMultiple throws EINVAL, before `indexes` is touched.
    const WaitResults result = Event::WaitMultiple(m_Events.data(), count, m_WaitAll, milliseconds, &first);
    indexes.clear();
    if (result != SIGNALED)
        return result;
    // In this mode `indexes` stays empty, as success already means all.
    if (m_WaitAll) {
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!m_ManualReset[i])
                m_Events[i]->Reset();
        }
        return result;
    }
    // No signalled event was found below `first`, so the scan starts there and picks up the others
    // that are signalled too: with events 1 and 3 posted, `first` is 1 and both are reported.
    for (std::uint32_t i = first; i < count; ++i) {
        if (m_Events[i]->Wait(0) == SIGNALED) {
            indexes.push_back(i);
            if (!m_ManualReset[i])
                m_Events[i]->Reset();
        }
    }
    return result;
}

} // namespace VorskThread
