#pragma once
// COMMonitor, the monitor object ("KytoMonitor.Monitor.3.0", IMonitor): the
// one object a client creates from outside the server.
//
// Connect opens the instance's pipe, asks for its log stream (code 13) and
// starts "ListenThread", which reads the stream (MonitorStreamReader),
// keeps the notifications it read in a queue and posts one message per
// notification to a message window made on the connecting thread. When
// that thread pumps, the window's procedure takes each notification off the
// queue, finds or makes the entry's COMLogEntry and calls every advised
// IMonitorEvents sink under the object's lock. The end of the stream posts
// a message that fires Disconnected.
//
// States: idle (no pipe); connected (pipe, window, running thread); ended
// (the stream ended by itself: pipe and window held, thread finished,
// Connected false, Connect refused until Disconnect). Disconnect leads from
// connected or ended to idle and fires nothing: the window is closed with
// the messages still waiting in it.
//
// Locks: Connect, Disconnect, Connected and the window's procedure hold the
// object's lock (recursive), the sinks are called with it held. The listen
// thread takes only the queue's lock, never the object's, so Disconnect may
// wait for it under the object's lock. A window closed from another thread
// is destroyed after the object's lock is released, since its destruction
// waits for a message the owner thread may be handling (which needs that
// lock). The last release on any thread disconnects first; it must not be
// the release of a sink inside one of its own events.

#include "COMLogEntry.h"
#include "MonitorStreamReader.h"

#include <KytoMonitor/KytoMonitorIds.h>
#include <KytoMonitor/KytoMonitorInterfaces.h>

#include <VorskCOMHelper/VorskConnectionPoints.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskThread.h>

#include <VorskCore/VorskLogNotification.h>
#include <VorskCore/VorskLogToVoid.h>

#include <VorskMem/VorskCriticalSection.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <Platform/MessageWindow.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

namespace KytoMonitor {

// The host a Connect's server names for the pipe, in UTF-8: "localhost" in
// any letter case is this machine's ".", any other text passes unchanged.
KYTOMONITOR_EXPORT std::string PipeHostOf(const std::u16string& server);

class COMMonitor : public VorskCOM::ConnectableDispatchObject<COMMonitor, Monitor, IMonitor, IMonitorEvents, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    // The code of the request that asks for the log stream.
    static constexpr std::uint32_t MONITOR_REQUEST = 13;
    // Exceptions outside the library's tree that the listen thread lets
    // pass before it gives up on the stream.
    static constexpr std::uint32_t MAX_OTHER_FAILURES = 100;

    COMMonitor();
    ~COMMonitor();

    Platform::HRESULT Connect(Platform::BSTR server, Platform::BSTR instance, Platform::VARIANT_BOOL impersonate,
                              Platform::BSTR clientAddress) override;
    Platform::HRESULT Disconnect() override;
    Platform::HRESULT get_Connected(Platform::VARIANT_BOOL* connected) override;

private:
    // The listen thread's function.
    void* Listen(void* unused);
    // Appends `notification` to the queue and posts its message; false when
    // the queue is full.
    bool Queue(const Vorsk::SmartPtr<Vorsk::LogNotification>& notification);
    // Posts the end of the stream.
    void PostEnd();
    // The window's procedure; `serial` names the connection that made the
    // window.
    void WindowProcedure(std::uint64_t serial, std::uint32_t message, Platform::LPARAM lParam);
    // Disconnect's steps, under the object's lock; the closed window is
    // handed to `closing` to be destroyed once the lock is released.
    Platform::HRESULT DisconnectLocked(std::unique_ptr<Platform::MessageWindow>& closing);
    // Back to idle after a failed Connect.
    void Abandon() noexcept;

    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> m_Pipe;
    Vorsk::RefCount<VorskThread::Thread> m_ListenThreadObject;
    Vorsk::SmartPtr<Vorsk::LogToVoid> m_Log;
    std::unique_ptr<Platform::MessageWindow> m_Window;
    // One entry object per open local entry; used on the window's thread.
    std::map<const Vorsk::LogEntryCallInterface*, Vorsk::SmartPtr<COMLogEntry>> m_EntryObjects;
    VorskThread::EventSemaphore m_StopEvent;
    std::deque<Vorsk::SmartPtr<Vorsk::LogNotification>> m_PendingNotifications;
    VorskThread::CriticalSection m_PendingLock{4000};
    // The caps of the current connection's stream.
    MonitorLimits m_Limits;
    // The connection a window belongs to: a message of an earlier one that
    // was being handled when its window closed is dropped.
    std::uint64_t m_Serial = 0;
    // While the listen thread reads: cleared before the end is posted.
    std::atomic<bool> m_Listening{false};
};

} // namespace KytoMonitor
