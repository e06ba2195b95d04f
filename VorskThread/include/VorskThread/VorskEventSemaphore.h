#pragma once
// One event, owned: the library's way to wait and signal between threads.

#include <VorskThread/VorskThreadExport.h>
#include <VorskThread/VorskEvent.h>

#include <cstdint>

namespace VorskThread {

class VORSKTHREAD_EXPORT EventSemaphore {
public:
    using WaitResults = VorskThread::WaitResults;

    // A new event. Throws ThreadException when it cannot be made.
    explicit EventSemaphore(bool manualReset = false, bool initialState = false);
    // Takes an event made elsewhere.
    explicit EventSemaphore(EventHandle handle) noexcept;
    virtual ~EventSemaphore();

    EventSemaphore(const EventSemaphore&) = delete;
    EventSemaphore& operator=(const EventSemaphore&) = delete;

    // Set, reset and pulse the event; on a closed object they throw
    // ThreadException.
    void Post();
    void Reset();
    void Pulse();
    // SIGNALED or TIMED_OUT (INFINITE waits without limit).
    WaitResults Wait(std::uint32_t milliseconds = INFINITE);
    // A zero-time wait: true unless it timed out. On a signalled auto-reset
    // event it consumes the signal.
    bool Posted();

    const EventHandle& Handle() const noexcept { return m_Event; }

    // Drops this object's handle; false when it held none.
    virtual bool Close() noexcept;
    bool IsValid() const noexcept { return m_Event != nullptr; }

private:
    Event& Checked() const;

    EventHandle m_Event;
};

} // namespace VorskThread
