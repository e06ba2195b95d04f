/*
 * Connects to a monitor object over COM and passes its events to the OnLogEntry and OnDisconnected
 * handlers. Connect makes a new object, connects it and then subscribes this one to its events;
 * Disconnect undoes this in reverse order. Entry events all pass through Fire. Failing COM calls
 * become exceptions through OleCheck, while exceptions from handlers are stopped before they reach
 * the caller of the event.
 */
#include "KytoMonitor.h"

#include "OleSysError.h"

#include <Pavex/PavexErrorReport.h>

#include <Platform/ComConnectionPoints.h>
#include <Platform/ComString.h>
#include <Platform/Utf8.h>

namespace KytoConsole {

namespace {

// The monitor's connection point for IMonitorEvents.
TComPtr<Platform::IConnectionPoint> EventsPoint(IMonitor& monitor)
{
    TComPtr<Platform::IConnectionPointContainer> container;
    OleCheck(monitor.QueryInterface(Platform::IID_IConnectionPointContainer,
                                    reinterpret_cast<void**>(container.Receive())));
    TComPtr<Platform::IConnectionPoint> point;
    OleCheck(container->FindConnectionPoint(KytoMonitor::IID_IMonitorEvents, point.Receive()));
    return point;
}

// A BSTR freed at the end of its scope.
class TBstr {
public:
    explicit TBstr(const std::u16string& text) : m_Text(Platform::SysAllocStringLen(text.data(), text.size())) {}
    ~TBstr() { Platform::SysFreeString(m_Text); }
    // Not copyable: two holders would free the same string.
    TBstr(const TBstr&) = delete;
    TBstr& operator=(const TBstr&) = delete;
    Platform::BSTR Get() const noexcept { return m_Text; }

private:
    Platform::BSTR m_Text;
};

} // namespace

TKytoMonitor::TKytoMonitor() = default;

TKytoMonitor::~TKytoMonitor()
{
    // An exception leaving a destructor would end the program, so a failing Disconnect is stopped
    // here.
    Pavex::Guarded("TKytoMonitor.Destroy", [this] { Disconnect(); });
}

TComPtr<IMonitor> TKytoMonitor::CreateMonitorObject()
{
    return CoMonitor::Create();
}

void TKytoMonitor::Connect(const std::string& server)
{
    // A COM failure, also one while leaving the former connection, is not reported to the caller:
    // the object is dropped and IsConnected returns false.
    try {
        Disconnect();
        m_MonitorObject = CreateMonitorObject();
        // Named variables, so that both strings live until the call has returned.
        const TBstr serverName(Platform::WidenUtf8(server.empty() ? std::string(DEFAULT_SERVER) : server));
        const TBstr instanceName(INSTANCE_NAME);
        OleCheck(m_MonitorObject->Connect(serverName.Get(), instanceName.Get(), Platform::VARIANT_FALSE, nullptr));
        // A successful call does not prove a connection, so the object is asked before
        // subscribing.
        if (ObjectConnected())
            OleCheck(EventsPoint(*m_MonitorObject)->Advise(static_cast<IMonitorEvents*>(this), &m_Connection));
    } catch (const EOleSysError&) {
        m_MonitorObject.Reset();
    }
}

void TKytoMonitor::Disconnect()
{
    // The pointer is tested first because ObjectConnected uses it unchecked.
    if (!m_MonitorObject || !ObjectConnected())
        return;
    // Unsubscribing comes first, while the connection is still up and m_Connection still names the
    // subscription. The object itself is kept until the next Connect replaces it.
    OleCheck(EventsPoint(*m_MonitorObject)->Unadvise(m_Connection));
    OleCheck(m_MonitorObject->Disconnect());
}

bool TKytoMonitor::IsConnected()
{
    return m_MonitorObject && ObjectConnected();
}

bool TKytoMonitor::ObjectConnected()
{
    Platform::VARIANT_BOOL connected = Platform::VARIANT_FALSE;
    OleCheck(m_MonitorObject->get_Connected(&connected));
    return connected != Platform::VARIANT_FALSE;
}

Platform::HRESULT TKytoMonitor::QueryInterface(Platform::REFIID iid, void** object)
{
    if (object == nullptr)
        return Platform::E_POINTER;
    // No reference is counted here, because AddRef and Release do nothing.
    if (iid == Platform::IID_IUnknown || iid == KytoMonitor::IID_IMonitorEvents) {
        *object = static_cast<IMonitorEvents*>(this);
        return Platform::S_OK;
    }
    *object = nullptr;
    return Platform::E_NOINTERFACE;
}

std::uint32_t TKytoMonitor::AddRef()
{
    // A constant: references do not keep this object alive. Its owner decides its lifetime, which
    // is why the destructor has to unsubscribe.
    return 0xFFFFFFFFu;
}

std::uint32_t TKytoMonitor::Release()
{
    return 0xFFFFFFFFu;
}

// Kinds are 0 added, 1 closed, 2 cancelled and 3 changed. The result is S_OK even without a
// handler or when the handler raises.
Platform::HRESULT TKytoMonitor::Fire(std::uint8_t kind, ILogEntry* entry)
{
    // What a handler raises stops here: the monitor's window procedure
    // takes no exception.
    if (OnLogEntry)
        Pavex::Guarded("TKytoMonitor.OnLogEntry", [&] { OnLogEntry(*this, kind, entry); });
    return Platform::S_OK;
}

Platform::HRESULT TKytoMonitor::EntryAdded(ILogEntry* entry)
{
    return Fire(0, entry);
}

Platform::HRESULT TKytoMonitor::EntryClosed(ILogEntry* entry)
{
    return Fire(1, entry);
}

Platform::HRESULT TKytoMonitor::EntryCancelled(ILogEntry* entry)
{
    return Fire(2, entry);
}

Platform::HRESULT TKytoMonitor::EntryChanged(ILogEntry* entry)
{
    return Fire(3, entry);
}

Platform::HRESULT TKytoMonitor::Disconnected()
{
    // Only tells the handler; the monitor object and m_Connection stay as they are.
    if (OnDisconnected)
        Pavex::Guarded("TKytoMonitor.OnDisconnected", [&] { OnDisconnected(*this); });
    return Platform::S_OK;
}

} // namespace KytoConsole
