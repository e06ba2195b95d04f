/*
 * Wraps one Event handle as a semaphore object: posting, resetting, pulsing and waiting go through
 * Checked, which raises EBADF once Close has dropped the handle, and are then forwarded to the
 * Event.
 */
#include <VorskThread/VorskEventSemaphore.h>

#include <VorskThread/VorskThreadException.h>

#include <cerrno>
#include <utility>

namespace VorskThread {

EventSemaphore::EventSemaphore(bool manualReset, bool initialState)
    : m_Event(Event::Create(manualReset, initialState))
{
}

EventSemaphore::EventSemaphore(EventHandle handle) noexcept : m_Event(std::move(handle)) {}

EventSemaphore::~EventSemaphore() = default;

Event& EventSemaphore::Checked() const
{
    if (!m_Event)
        ThrowLastError(EBADF);
    return *m_Event;
}

void EventSemaphore::Post()
{
    Checked().Set();
}

void EventSemaphore::Reset()
{
    Checked().Reset();
}

void EventSemaphore::Pulse()
{
    Checked().Pulse();
}

WaitResults EventSemaphore::Wait(std::uint32_t milliseconds)
{
    return Checked().Wait(milliseconds);
}

bool EventSemaphore::Posted()
{
    // A zero-time wait returns at once, but on an auto-reset event it takes the signal it finds.
    return Checked().Wait(0) != TIMED_OUT;
}

bool EventSemaphore::Close() noexcept
{
    if (!m_Event)
        return false;
    m_Event.reset();
    return true;
}

} // namespace VorskThread
