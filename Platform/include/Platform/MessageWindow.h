#pragma once
// Message windows: the hidden windows through which a worker thread hands
// work to the thread that made the window, as the platform's posted window
// messages did.
//
// Each thread that makes a window has one message queue; every window of
// the thread posts into it, so the thread's loop drains them all in the
// order they were posted. A window is made on the thread that will handle
// its messages (its owner). Any thread may Post to it. The owner's loop
// watches the queue's event descriptor (ThreadEventDescriptor, an eventfd
// that is readable while messages wait: a GUI loop watches it with its
// socket notifier, a plain loop polls it) and calls PumpPending, which
// calls each window's procedure for its messages, on the owner thread, in
// posting order. Messages are handled nowhere else: a thread that does not
// pump never sees them.
//
// Closing a window (Close, or its destruction) from any thread drops its
// waiting messages and every later one; Post then answers false. The
// destructor on another thread than the owner also waits until a message
// of the window that the owner is handling at that moment has been
// handled, so that what the procedure uses may be destroyed afterwards:
// destroy a window from another thread without holding a lock that its
// procedure takes. The owner may close or destroy a window from inside its
// procedure.

#include <Platform/PlatformExport.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace Platform {

// The first message number free for a program's own use.
inline constexpr std::uint32_t WM_USER = 0x0400;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;

class PLATFORM_EXPORT MessageWindow {
public:
    // Called on the owner thread for each message; what escapes it is
    // dropped (a procedure should let nothing escape).
    using Procedure = std::function<void(std::uint32_t message, WPARAM wParam, LPARAM lParam)>;

    // A window of the calling thread (made with the thread's queue, if the
    // thread had none): 0, or an errno value (EMFILE, ENOMEM...) with
    // `window` left empty.
    static int Create(Procedure procedure, std::unique_ptr<MessageWindow>& window);

    // Closes the window (see above).
    ~MessageWindow();
    MessageWindow(const MessageWindow&) = delete;
    MessageWindow& operator=(const MessageWindow&) = delete;

    // Queues the message for the owner; false once the window is closed or
    // when the queue cannot take it (no memory).
    bool Post(std::uint32_t message, WPARAM wParam, LPARAM lParam) noexcept;
    // From any thread: no message of the window is handled afterwards, but
    // one being handled at this moment runs to its end.
    void Close() noexcept;
    bool IsClosed() const noexcept;
    // The kernel id of the owner thread, and whether the caller is it.
    std::uint32_t OwnerThread() const noexcept;
    bool IsOwnerThread() const noexcept;

    // ---- The calling thread's queue ----
    // The queue's eventfd, made with the queue on first use; -1 when it
    // cannot be made. Watch it for reading; PumpPending resets it.
    static int ThreadEventDescriptor() noexcept;
    // Handles the messages that wait in the calling thread's queue now
    // (those posted while it runs are left for the next call, which the
    // descriptor announces); answers how many procedures were called. A
    // procedure may pump again (a nested loop): messages still go out in
    // posting order.
    static std::size_t PumpPending() noexcept;
    // How many messages wait in the calling thread's queue now (those of
    // closed windows excepted).
    static std::size_t PendingCount() noexcept;
    // Waits until a message waits in the calling thread's queue, at most
    // `milliseconds` (negative: no limit); true when one does.
    static bool WaitForPending(int milliseconds) noexcept;

    struct State;
    struct Queue;

private:
    MessageWindow(std::shared_ptr<State> state, std::shared_ptr<Queue> queue) noexcept;

    std::shared_ptr<State> m_State;
    std::shared_ptr<Queue> m_Queue;
};

} // namespace Platform
