#pragma once
// TKytoMonitor: the console's side of the monitor object. It makes the
// object by its class id, connects it to instance "default" of a server,
// listens on the object's connection point with its own IMonitorEvents and
// turns each callback into an event of its own: OnLogEntry with the kind
// (0 added, 1 closed, 2 cancelled, 3 changed) and the entry object, and
// OnDisconnected when the stream ended by itself.
//
// The events arrive on the thread that connected, while it pumps its
// message windows (the console's Qt loop does). The wrapper is not counted:
// its AddRef and Release answer all bits set and count nothing, since its
// owner alone decides its lifetime; the entry object is handed on without a
// reference of the wrapper's (a handler that keeps it takes its own).

#include "KytoMonitor_TLB.h"

#include <cstdint>
#include <functional>
#include <string>

namespace KytoConsole {

class TKytoMonitor : public IMonitorEvents {
public:
    using TLogEntryEvent = std::function<void(TKytoMonitor& sender, std::uint8_t kind, ILogEntry* entry)>;
    using TNotifyEvent = std::function<void(TKytoMonitor& sender)>;

    // The instance the console watches on every server.
    static constexpr char16_t INSTANCE_NAME[] = u"default";
    static constexpr char DEFAULT_SERVER[] = "localhost";

    TKytoMonitor();
    // Disconnects first.
    virtual ~TKytoMonitor();
    TKytoMonitor(const TKytoMonitor&) = delete;
    TKytoMonitor& operator=(const TKytoMonitor&) = delete;

    // Disconnects, makes a new monitor object and connects it to `server`
    // ("localhost" when empty); advises the events once it is connected. A
    // COM failure on the way (class not registered, connection refused...)
    // leaves no monitor object: ask IsConnected afterwards. Other errors
    // pass on.
    void Connect(const std::string& server);
    // Unadvises and disconnects when the object is connected; nothing
    // otherwise. The object is kept until the next Connect.
    void Disconnect();
    // Whether there is an object and it answers Connected true.
    bool IsConnected();

    TLogEntryEvent OnLogEntry;
    TNotifyEvent OnDisconnected;

    // The current monitor object (null before the first Connect and after
    // a failed one) and the advise cookie.
    IMonitor* MonitorObject() const noexcept { return m_MonitorObject.Get(); }
    std::uint32_t Connection() const noexcept { return m_Connection; }

    // IUnknown: IMonitorEvents and IUnknown, nothing counted.
    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    // IMonitorEvents.
    Platform::HRESULT EntryAdded(ILogEntry* entry) override;
    Platform::HRESULT EntryClosed(ILogEntry* entry) override;
    Platform::HRESULT EntryCancelled(ILogEntry* entry) override;
    Platform::HRESULT EntryChanged(ILogEntry* entry) override;
    Platform::HRESULT Disconnected() override;

protected:
    // Makes the monitor object (CoMonitor; tests put a scripted one here).
    virtual TComPtr<IMonitor> CreateMonitorObject();

private:
    bool ObjectConnected();
    Platform::HRESULT Fire(std::uint8_t kind, ILogEntry* entry);

    TComPtr<IMonitor> m_MonitorObject;
    std::uint32_t m_Connection = 0;
};

} // namespace KytoConsole
