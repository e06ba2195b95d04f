#include "COMMonitor.h"

#include <InstanceHelper/CreateClientPipe.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/ResultDefaultCommand.h>

#include <VorskCOMHelper/VorskCOMApartment.h>

#include <VorskThread/VorskFunction.h>

#include <VorskCore/VorskUtilities.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>

#include <Platform/ComString.h>
#include <Platform/Utf8.h>

namespace KytoMonitor {

namespace MonitorDetail {

// The text of a BSTR (a null one is empty).
std::u16string TextOf(Platform::BSTR text)
{
    return std::u16string(text != nullptr ? text : u"", Platform::SysStringLen(text));
}

} // namespace MonitorDetail

std::string PipeHostOf(const std::u16string& server)
{
    std::string host = Platform::NarrowToUtf8(server);
    if (Vorsk::NoCase::IsEqual(host, "localhost"))
        host = VorskWindows::ClientNamedPipe::DEFAULT_HOST_NAME;
    return host;
}

const VorskCOM::DispatchTable& COMMonitor::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    static const VorskCOM::DispatchTable table{
        DispatchMethod<&IMonitor::Connect>(u"Connect", 1).Param(2, Platform::VT_BOOL),
        DispatchMethod<&IMonitor::Disconnect>(u"Disconnect", 2),
        DispatchGet<&IMonitor::get_Connected>(u"Connected", 3).Returns(Platform::VT_BOOL),
    };
    return table;
}

COMMonitor::COMMonitor() : m_Log(new Vorsk::LogToVoid()), m_StopEvent(true, false)
{
}

COMMonitor::~COMMonitor()
{
    std::unique_ptr<Platform::MessageWindow> closing;
    {
        std::lock_guard<std::recursive_mutex> lock(ObjectLock());
        if (m_Pipe)
            static_cast<void>(DisconnectLocked(closing));
    }
    // On another thread than the connecting one this waits for a message
    // being handled there, which needed the lock.
    closing.reset();
}

Platform::HRESULT COMMonitor::Connect(Platform::BSTR server, Platform::BSTR instance, Platform::VARIANT_BOOL impersonate,
                                      Platform::BSTR clientAddress)
{
    return Guard([&]() -> Platform::HRESULT {
        if (m_Pipe)
            return Platform::E_FAIL;
        VorskCOM::CheckPointer(server);
        VorskCOM::CheckPointer(instance);
        VorskCOM::CheckArgument(Platform::SysStringLen(server) > 0 && Platform::SysStringLen(instance) > 0);
        const bool declare = impersonate != Platform::VARIANT_FALSE;
        if (declare)
            VorskCOM::CheckArgument(clientAddress != nullptr && Platform::SysStringLen(clientAddress) > 0);

        const std::string host = PipeHostOf(MonitorDetail::TextOf(server));
        const std::string pipeName =
            Tolvan::InstanceMessages::NAMED_PIPE_NAME + Platform::NarrowToUtf8(MonitorDetail::TextOf(instance));
        const std::u16string client = MonitorDetail::TextOf(clientAddress);
        m_Limits = MonitorLimits::FromSettings();

        try {
            try {
                {
                    Tolvan::CreateClientPipe connector(Tolvan::CreatePipePool(), pipeName, host, declare, client,
                                                       &m_StopEvent);
                    m_Pipe = connector.GetClientPipe();
                }
                Vorsk::BinaryStream stream(*m_Pipe);
                // The connect record (a visible connection: the instance logs
                // it) and the request, each a message of its own.
                Tolvan::RequestConnect connect;
                connect.SetInvisible(false);
                stream << connect;
                m_Pipe->EndMessage();
                stream << MONITOR_REQUEST;
                m_Pipe->EndMessage();
                Tolvan::ResultDefaultCommand result;
                stream >> result;
                m_Pipe->EndMessage();
                std::u16string message;
                if (result.GetError(message)) {
                    m_Pipe = Vorsk::SmartPtr<VorskWindows::ClientNamedPipe>();
                    const Platform::HRESULT code = result.GetCode();
                    if (message.empty() && code != 0)
                        message = Vorsk::GetLastErrorMessage(code);
                    ReportError(message, code != 0 ? code : Platform::E_UNEXPECTED, 0, true);
                }
            } catch (const VorskWindows::NamedPipe::NamedPipeException& error) {
                m_Pipe = Vorsk::SmartPtr<VorskWindows::ClientNamedPipe>();
                ReportError(error.What(), Platform::E_FAIL, 0, true);
            }

            const std::uint64_t serial = ++m_Serial;
            const int made = Platform::MessageWindow::Create(
                [this, serial](std::uint32_t message, Platform::WPARAM, Platform::LPARAM lParam) {
                    WindowProcedure(serial, message, lParam);
                },
                m_Window);
            if (made != 0)
                throw VorskCOM::Exception(Platform::E_UNEXPECTED, nullptr);

            m_ListenThreadObject = Vorsk::RefCount<VorskThread::Thread>(
                new VorskThread::Thread("ListenThread", VorskThread::MakeFunction(this, &COMMonitor::Listen)));
            m_ListenThreadObject->SetCOMModel(VorskThread::Thread::COM_MULTI_THREADED);
            m_Listening = true;
            m_ListenThreadObject->Run();
        } catch (...) {
            // Whatever failed, the object is idle again.
            Abandon();
            throw;
        }
        return Platform::S_OK;
    });
}

void COMMonitor::Abandon() noexcept
{
    m_Listening = false;
    m_ListenThreadObject = Vorsk::RefCount<VorskThread::Thread>();
    // Made on this thread, so its destruction waits for nothing.
    m_Window.reset();
    m_Pipe = Vorsk::SmartPtr<VorskWindows::ClientNamedPipe>();
}

Platform::HRESULT COMMonitor::Disconnect()
{
    std::unique_ptr<Platform::MessageWindow> closing;
    const Platform::HRESULT result = Guard([&] { return DisconnectLocked(closing); });
    // Outside the lock: see COMMonitor.h.
    closing.reset();
    return result;
}

Platform::HRESULT COMMonitor::DisconnectLocked(std::unique_ptr<Platform::MessageWindow>& closing)
{
    if (!m_Pipe)
        return Platform::E_FAIL;
    try {
        // The listen thread's pending read ends; the last reference to the
        // thread waits for it.
        m_StopEvent.Post();
        m_ListenThreadObject = Vorsk::RefCount<VorskThread::Thread>();
        m_StopEvent.Reset();
    } catch (const VorskCOM::Exception&) {
        throw;
    } catch (...) {
        return Platform::E_UNEXPECTED;
    }
    // What waits for the window is never handled: no Disconnected.
    closing = std::move(m_Window);
    if (closing)
        closing->Close();
    {
        VorskThread::CriticalSectionLock pending(m_PendingLock);
        m_PendingNotifications.clear();
    }
    m_Pipe = Vorsk::SmartPtr<VorskWindows::ClientNamedPipe>();
    return Platform::S_OK;
}

Platform::HRESULT COMMonitor::get_Connected(Platform::VARIANT_BOOL* connected)
{
    return Guard([&] {
        VorskCOM::CheckPointer(connected);
        const bool running = !m_ListenThreadObject.IsNull() && m_Listening.load() && m_ListenThreadObject->Running();
        *connected = running ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        return Platform::S_OK;
    });
}

// ---- The listen thread ----

void* COMMonitor::Listen(void*)
{
    const Platform::HRESULT entered = VorskCOM::CoInitializeEx(nullptr, VorskCOM::COINIT_MULTITHREADED);
    // The pipe stays while this thread runs: Disconnect releases it only
    // after the thread has ended.
    VorskWindows::ClientNamedPipe& pipe = *m_Pipe;
    Vorsk::BinaryStream stream(pipe);
    MonitorStreamReader reader(
        stream, [&pipe] { pipe.EndMessage(); }, Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()), m_Limits);
    // Every way the loop ends is the end of the stream, told to the sinks
    // (a queue that cannot grow for want of memory ends it too).
    try {
        static_cast<void>(ListenLoop([&reader] { return reader.Next(); },
                                     [this](const Vorsk::SmartPtr<Vorsk::LogNotification>& notification) {
                                         return Queue(notification);
                                     },
                                     MAX_OTHER_FAILURES));
    } catch (...) {
    }
    // The entries still open are cancelled before the end is told, so that
    // a sink handling Disconnected finds them closed.
    try {
        reader.CancelOpenEntries();
    } catch (...) {
        // A log sink of nothing: cancelling cannot fail but by memory.
    }
    m_Listening = false;
    PostEnd();
    if (Platform::SUCCEEDED(entered))
        VorskCOM::CoUninitialize();
    return nullptr;
}

bool COMMonitor::Queue(const Vorsk::SmartPtr<Vorsk::LogNotification>& notification)
{
    VorskThread::CriticalSectionLock pending(m_PendingLock);
    // A connecting thread that does not pump would let the queue grow
    // without end: past the cap the stream is given up.
    if (m_PendingNotifications.size() >= m_Limits.maxPendingNotifications)
        return false;
    m_PendingNotifications.push_back(notification);
    if (!m_Window->Post(Platform::WM_USER, reinterpret_cast<Platform::WPARAM>(this),
                        reinterpret_cast<Platform::LPARAM>(notification.Get())))
        m_PendingNotifications.pop_back();
    return true;
}

void COMMonitor::PostEnd()
{
    VorskThread::CriticalSectionLock pending(m_PendingLock);
    m_Window->Post(Platform::WM_USER, reinterpret_cast<Platform::WPARAM>(this), 0);
}

// ---- The window ----

void COMMonitor::WindowProcedure(std::uint64_t serial, std::uint32_t message, Platform::LPARAM lParam)
{
    if (message != Platform::WM_USER)
        return;
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    // A message of a connection that has been disconnected meanwhile.
    if (serial != m_Serial || !m_Window || m_Window->IsClosed())
        return;
    Vorsk::SmartPtr<Vorsk::LogNotification> notification;
    Vorsk::SmartPtr<COMLogEntry> entryObject;
    const Vorsk::LogEntryCallInterface* entry = nullptr;
    if (lParam != 0) {
        {
            VorskThread::CriticalSectionLock pending(m_PendingLock);
            if (m_PendingNotifications.empty())
                return;
            notification = std::move(m_PendingNotifications.front());
            m_PendingNotifications.pop_front();
        }
        entry = notification->GetEntry().Get();
        if (const auto found = m_EntryObjects.find(entry); found != m_EntryObjects.end()) {
            entryObject = found->second;
        } else {
            COMLogEntry* created = nullptr;
            if (Platform::FAILED(COMLogEntry::CreateInstance(&created)))
                return;
            entryObject = Vorsk::SmartPtr<COMLogEntry>(created, false);
            entryObject->SetEntry(notification->GetEntry());
            m_EntryObjects.emplace(entry, entryObject);
        }
    }

    using Vorsk::LogNotification;
    const auto type = notification ? notification->GetNotification() : LogNotification::NOTIFY_NONE;
    ILogEntry* const argument = entryObject.Get();
    EventPoint().Fire<IMonitorEvents>([&](IMonitorEvents& sink) {
        if (!notification) {
            sink.Disconnected();
            return;
        }
        switch (type) {
        case LogNotification::NOTIFY_ADDED: sink.EntryAdded(argument); break;
        case LogNotification::NOTIFY_CLOSED: sink.EntryClosed(argument); break;
        case LogNotification::NOTIFY_CANCELLED: sink.EntryCancelled(argument); break;
        case LogNotification::NOTIFY_CHANGED: sink.EntryChanged(argument); break;
        default: break;
        }
    });
    // A closed or cancelled entry's object leaves the table, called or not.
    if (type == LogNotification::NOTIFY_CLOSED || type == LogNotification::NOTIFY_CANCELLED)
        m_EntryObjects.erase(entry);
}

} // namespace KytoMonitor
