#pragma once
// Objects that fire events to connected sinks.
//
// ConnectableDispatchObject<T, CoClass, IThing, IThingEvents> is a dispatch
// object that is also a connection point container with one connection
// point, for IThingEvents (a dispatch interface: sinks are called through
// IDispatch::Invoke). A sink connects with Advise, which asks it for
// IThingEvents and, failing that, for IDispatch (CONNECT_E_CANNOTCONNECT
// when it has neither), and gets a cookie; Unadvise disconnects it.
// Fire calls every sink connected when it starts, outside any lock, so a
// sink may call back into the object or disconnect itself.

#include <VorskCOMHelper/VorskCOMHelperExport.h>
#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskBase/VorskSmartPtr.h>

#include <Platform/ComConnectionPoints.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace VorskCOM {

// The connection point: its count and identity are its container's.
class VORSKCOMHELPER_EXPORT ConnectionPoint final : public Platform::IConnectionPoint {
public:
    ConnectionPoint(Platform::IConnectionPointContainer& container, Platform::REFIID eventIid) noexcept;
    ~ConnectionPoint();

    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    Platform::HRESULT GetConnectionInterface(Platform::IID* iid) override;
    Platform::HRESULT GetConnectionPointContainer(Platform::IConnectionPointContainer** container) override;
    Platform::HRESULT Advise(Platform::IUnknown* sink, std::uint32_t* cookie) override;
    Platform::HRESULT Unadvise(std::uint32_t cookie) override;
    Platform::HRESULT EnumConnections(Platform::IEnumConnections** connections) override;

    // The sinks connected now, in cookie order.
    std::vector<Vorsk::SmartPtr<Platform::IDispatch>> Sinks() const;
    // Calls method `id` of every sink with `arguments` (in parameter order;
    // each sink gets its own copies). Answers how many sinks were called
    // successfully; the sinks' failures are not reported otherwise.
    std::uint32_t Fire(Platform::DISPID id, const Platform::VARIANT* arguments = nullptr,
                       std::uint32_t count = 0) const;

private:
    Platform::IConnectionPointContainer& m_Container;
    Platform::IID m_EventIid;
    mutable std::mutex m_Mutex;
    // The cookie of a sink is its index + 1; a disconnected slot is null.
    std::vector<Vorsk::SmartPtr<Platform::IDispatch>> m_Sinks;
};

// FindConnectionPoint and EnumConnectionPoints over one connection point.
VORSKCOMHELPER_EXPORT Platform::HRESULT FindSingleConnectionPoint(ConnectionPoint& point, Platform::REFIID eventIid,
                                                                  Platform::REFIID iid,
                                                                  Platform::IConnectionPoint** found) noexcept;
VORSKCOMHELPER_EXPORT Platform::HRESULT EnumSingleConnectionPoint(ConnectionPoint& point,
                                                                  Platform::IEnumConnectionPoints** points) noexcept;

template <class T, class CoClass, class Interface, class EventInterface, unsigned Major = 3, unsigned Minor = 0>
class ConnectableDispatchObject : public DispatchObject<T, CoClass, Interface, Major, Minor>,
                                  public Platform::IConnectionPointContainer {
public:
    using InterfaceFaces =
        Faces<Interface, Platform::IDispatch, Platform::ISupportErrorInfo, Platform::IConnectionPointContainer>;

    ConnectableDispatchObject() : m_EventPoint(*this, UuidOf<EventInterface>()) {}

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override = 0;
    std::uint32_t AddRef() override = 0;
    std::uint32_t Release() override = 0;

    Platform::HRESULT EnumConnectionPoints(Platform::IEnumConnectionPoints** points) override
    {
        return EnumSingleConnectionPoint(m_EventPoint, points);
    }
    Platform::HRESULT FindConnectionPoint(Platform::REFIID iid, Platform::IConnectionPoint** point) override
    {
        return FindSingleConnectionPoint(m_EventPoint, UuidOf<EventInterface>(), iid, point);
    }

protected:
    ConnectionPoint& EventPoint() noexcept { return m_EventPoint; }

private:
    ConnectionPoint m_EventPoint;
};

} // namespace VorskCOM
