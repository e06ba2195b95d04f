/*
 * Plays the monitor, its connection point container and the connection point in one fake object,
 * so a single reference count covers the three roles. The wrapper makes a fake through
 * CreateMonitorObject and keeps a reference of its own in made, so a test can still read the call
 * counters after the fake's other holders have let go. Advise leaves the client's sink in the
 * fake; Fire and End call that sink directly on the caller's thread, until Unadvise gives it back.
 */
#pragma once
// A scripted monitor for the main form's tests: IMonitor objects that
// connect or refuse as told and whose events the test fires by hand, entry
// objects whose values the test sets, and the wrapper that makes them.

#include "KytoMonitor.h"

#include <Platform/ComConnectionPoints.h>
#include <Platform/ComNoTypeInfo.h>
#include <Platform/ComString.h>
#include <Platform/Utf8.h>

#include <atomic>
#include <string>
#include <vector>

namespace KytoConsole::Testing {

// Counted COM objects of the tests.
template <class... Interfaces>
class TCounted : public Interfaces... {
public:
    virtual ~TCounted() = default;
    std::uint32_t AddRef() override { return ++m_Count; }
    std::uint32_t Release() override
    {
        // The result of the decrement is kept because m_Count is gone after the delete, and
        // because only the caller that brings it to zero may delete.
        const std::uint32_t count = --m_Count;
        if (count == 0)
            delete this;
        return count;
    }
    std::uint32_t Count() const noexcept { return m_Count; }

private:
    // Starts at zero, so whoever creates an object must take the first reference. On an object
    // nobody holds, an AddRef and Release pair goes 0, 1, 0 and deletes it.
    std::atomic<std::uint32_t> m_Count{0};
};

class TFakeLogEntry : public TCounted<Platform::NoTypeInfo<ILogEntry>> {
public:
    std::u16string comment;
    std::int32_t severity = 0;
    double dateTime = 0;
    double progress = 0;
    bool closed = false;
    // A failing read of the comment (E_FAIL).
    bool failing = false;

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override
    {
        if (iid == Platform::IID_IUnknown || iid == Platform::IID_IDispatch || iid == KytoMonitor::IID_ILogEntry) {
            *object = static_cast<ILogEntry*>(this);
            AddRef();
            return Platform::S_OK;
        }
        *object = nullptr;
        return Platform::E_NOINTERFACE;
    }
    Platform::HRESULT get_Closed(Platform::VARIANT_BOOL* value) override
    {
        *value = closed ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        return Platform::S_OK;
    }
    Platform::HRESULT get_Field(Platform::BSTR, Platform::BSTR* value) override
    {
        *value = Platform::SysAllocString(u"");
        return Platform::S_OK;
    }
    Platform::HRESULT get_Severity(std::int32_t* value) override
    {
        *value = severity;
        return Platform::S_OK;
    }
    Platform::HRESULT get_DateTime(Platform::DATE* value) override
    {
        *value = dateTime;
        return Platform::S_OK;
    }
    Platform::HRESULT get_Duration(double* value) override
    {
        *value = 0;
        return Platform::S_OK;
    }
    Platform::HRESULT get_Progress(double* value) override
    {
        *value = progress;
        return Platform::S_OK;
    }
    Platform::HRESULT get_Comment(Platform::BSTR* value) override
    {
        // A failing read returns before value is written, so the caller must not use or free what
        // it finds there.
        if (failing)
            return Platform::E_FAIL;
        *value = Platform::SysAllocStringLen(comment.data(), static_cast<std::uint32_t>(comment.size()));
        return Platform::S_OK;
    }
};

// A monitor object that connects when `refuse` is false; the test fires
// the advised sink's events.
class TFakeMonitor : public TCounted<Platform::NoTypeInfo<IMonitor>, Platform::IConnectionPointContainer,
                                    Platform::IConnectionPoint> {
public:
    bool refuse = false;
    bool connected = false;
    std::u16string server;
    std::u16string instance;
    IMonitorEvents* sink = nullptr;
    int connects = 0;
    int disconnects = 0;

    // The events, as the monitor's window would deliver them.
    void Fire(std::uint8_t kind, ILogEntry* entry)
    {
        if (sink == nullptr)
            return;
        // Kinds 0, 1 and 2 have their own event and every other value, 3 for instance, means
        // EntryChanged. The entry is passed on without an AddRef, so the caller must hold it
        // during the call.
        switch (kind) {
        case 0: sink->EntryAdded(entry); break;
        case 1: sink->EntryClosed(entry); break;
        case 2: sink->EntryCancelled(entry); break;
        default: sink->EntryChanged(entry); break;
        }
    }
    // The stream ends by itself.
    void End()
    {
        // Cleared before the sink is told, so a handler that asks get_Connected already sees
        // false; a Disconnect made from the handler is counted but returns E_FAIL.
        connected = false;
        if (sink != nullptr)
            sink->Disconnected();
    }

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override
    {
        // Each interface is a separate base with its own pointer, so the casts are needed to give
        // the right one. IUnknown is answered through IMonitor alone, since COM tells objects
        // apart by that pointer and it must be the same each time.
        if (iid == Platform::IID_IUnknown || iid == Platform::IID_IDispatch || iid == KytoMonitor::IID_IMonitor)
            *object = static_cast<IMonitor*>(this);
        else if (iid == Platform::IID_IConnectionPointContainer)
            *object = static_cast<Platform::IConnectionPointContainer*>(this);
        else if (iid == Platform::IID_IConnectionPoint)
            *object = static_cast<Platform::IConnectionPoint*>(this);
        else {
            *object = nullptr;
            return Platform::E_NOINTERFACE;
        }
        AddRef();
        return Platform::S_OK;
    }
    std::uint32_t AddRef() override { return TCounted::AddRef(); }
    std::uint32_t Release() override { return TCounted::Release(); }
    // IMonitor.
    Platform::HRESULT Connect(Platform::BSTR serverName, Platform::BSTR instanceName, Platform::VARIANT_BOOL,
                              Platform::BSTR) override
    {
        // Counted, and the names stored, before refuse is looked at, so a refused attempt leaves
        // its traces too.
        ++connects;
        server.assign(serverName, Platform::SysStringLen(serverName));
        instance.assign(instanceName, Platform::SysStringLen(instanceName));
        if (refuse)
            return Platform::E_FAIL;
        connected = true;
        return Platform::S_OK;
    }
    Platform::HRESULT Disconnect() override
    {
        // Counts the call even when it fails for want of a connection. The sink stays advised and
        // hears nothing; End is the way to send Disconnected.
        ++disconnects;
        if (!connected)
            return Platform::E_FAIL;
        connected = false;
        return Platform::S_OK;
    }
    Platform::HRESULT get_Connected(Platform::VARIANT_BOOL* value) override
    {
        *value = connected ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        return Platform::S_OK;
    }
    // IConnectionPointContainer.
    Platform::HRESULT EnumConnectionPoints(Platform::IEnumConnectionPoints**) override { return Platform::E_NOTIMPL; }
    Platform::HRESULT FindConnectionPoint(Platform::REFIID iid, Platform::IConnectionPoint** point) override
    {
        if (iid != KytoMonitor::IID_IMonitorEvents) {
            *point = nullptr;
            return Platform::CONNECT_E_NOCONNECTION;
        }
        *point = static_cast<Platform::IConnectionPoint*>(this);
        AddRef();
        return Platform::S_OK;
    }
    // IConnectionPoint.
    Platform::HRESULT GetConnectionInterface(Platform::IID* iid) override
    {
        *iid = KytoMonitor::IID_IMonitorEvents;
        return Platform::S_OK;
    }
    Platform::HRESULT GetConnectionPointContainer(Platform::IConnectionPointContainer**) override
    {
        return Platform::E_NOTIMPL;
    }
    Platform::HRESULT Advise(Platform::IUnknown* unknown, std::uint32_t* cookie) override
    {
        void* events = nullptr;
        if (unknown->QueryInterface(KytoMonitor::IID_IMonitorEvents, &events) != Platform::S_OK)
            return Platform::CONNECT_E_CANNOTCONNECT;
        // QueryInterface has already added the reference kept here, so there is no AddRef;
        // Unadvise releases it.
        sink = static_cast<IMonitorEvents*>(events);
        *cookie = 7;
        return Platform::S_OK;
    }
    Platform::HRESULT Unadvise(std::uint32_t cookie) override
    {
        // A second Unadvise finds sink null and fails here, so the reference is not released
        // twice.
        if (cookie != 7 || sink == nullptr)
            return Platform::CONNECT_E_NOCONNECTION;
        sink->Release();
        sink = nullptr;
        return Platform::S_OK;
    }
    Platform::HRESULT EnumConnections(Platform::IEnumConnections**) override { return Platform::E_NOTIMPL; }
};

// The wrapper over fake monitors; every object it made stays reachable.
class TScriptedKytoMonitor : public TKytoMonitor {
public:
    ~TScriptedKytoMonitor() override
    {
        // Comes first, while made still holds its references, so the fakes stay alive for whatever
        // the wrapper does to them on disconnecting.
        Disconnect();
        for (TFakeMonitor* monitor : made)
            monitor->Release();
    }
    TFakeMonitor* Last() const { return made.empty() ? nullptr : made.back(); }

    // Copied into each fake as it is made and not reset afterwards. Fakes that exist already
    // follow their own refuse.
    bool refuseNext = false;
    std::vector<TFakeMonitor*> made;

protected:
    TComPtr<IMonitor> CreateMonitorObject() override
    {
        auto* monitor = new TFakeMonitor();
        monitor->AddRef();
        monitor->refuse = refuseNext;
        made.push_back(monitor);
        return TComPtr<IMonitor>(monitor);
    }
};

} // namespace KytoConsole::Testing
