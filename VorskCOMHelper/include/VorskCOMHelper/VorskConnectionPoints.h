#pragma once
// Objects that fire events to connected sinks.
//
// ConnectableDispatchObject<T, CoClass, IThing, IThingEvents> is a dispatch
// object that is also a connection point container with one connection
// point, for IThingEvents. The kind of point follows the event interface:
//   - derived from IDispatch (a dispatch interface): a ConnectionPoint,
//     whose sinks are called through IDispatch::Invoke. Advise keeps the
//     sink's IDispatch: a sink that answers IThingEvents but not IDispatch
//     cannot be called so and is refused (CONNECT_E_CANNOTCONNECT, as for a
//     sink with neither);
//   - derived from IUnknown only (a custom interface): an
//     UnknownConnectionPoint, which keeps each sink's IUnknown as given and
//     asks it for IThingEvents each time it fires; a sink that does not
//     answer is skipped.
// A sink connects with Advise and gets a cookie (its slot + 1; a freed slot
// is used again); Unadvise disconnects it. Fire calls every sink connected
// when it starts, in slot order, outside the point's lock, so a sink may
// call back into the object or disconnect itself.

#include <VorskCOMHelper/VorskCOMHelperExport.h>
#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskBase/VorskSmartPtr.h>

#include <Platform/ComConnectionPoints.h>

#include <cstdint>
#include <mutex>
#include <type_traits>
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

// The connection point of a custom event interface (derived from IUnknown
// only): its count and identity are its container's. Advise takes any sink
// and keeps the IUnknown it is given; whether the sink has the event
// interface is asked at each Fire.
class VORSKCOMHELPER_EXPORT UnknownConnectionPoint final : public Platform::IConnectionPoint {
public:
    UnknownConnectionPoint(Platform::IConnectionPointContainer& container, Platform::REFIID eventIid) noexcept;
    ~UnknownConnectionPoint();

    UnknownConnectionPoint(const UnknownConnectionPoint&) = delete;
    UnknownConnectionPoint& operator=(const UnknownConnectionPoint&) = delete;

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    Platform::HRESULT GetConnectionInterface(Platform::IID* iid) override;
    Platform::HRESULT GetConnectionPointContainer(Platform::IConnectionPointContainer** container) override;
    Platform::HRESULT Advise(Platform::IUnknown* sink, std::uint32_t* cookie) override;
    Platform::HRESULT Unadvise(std::uint32_t cookie) override;
    Platform::HRESULT EnumConnections(Platform::IEnumConnections** connections) override;

    // The sinks connected now, in slot (cookie) order.
    std::vector<Vorsk::SmartPtr<Platform::IUnknown>> Sinks() const;

    // Asks each sink connected now, in slot order, for `EventInterface` and
    // calls `call(events)` with it for each that answers (the interface is
    // released afterwards). Answers how many sinks were called. What the
    // sinks answer is theirs; an exception of `call` passes on.
    template <class EventInterface, class Call>
    std::uint32_t Fire(Call&& call) const
    {
        std::uint32_t called = 0;
        for (const auto& sink : Sinks()) {
            EventInterface* events = nullptr;
            if (Platform::FAILED(sink->QueryInterface(m_EventIid, reinterpret_cast<void**>(&events))) ||
                events == nullptr)
                continue;
            Vorsk::SmartPtr<EventInterface> held(events, false);
            call(*events);
            ++called;
        }
        return called;
    }

private:
    Platform::IConnectionPointContainer& m_Container;
    Platform::IID m_EventIid;
    mutable std::mutex m_Mutex;
    // The cookie of a sink is its index + 1; a disconnected slot is null.
    std::vector<Vorsk::SmartPtr<Platform::IUnknown>> m_Sinks;
};

// The point a container keeps for `EventInterface`: a ConnectionPoint for a
// dispatch interface, an UnknownConnectionPoint for a custom one.
template <class EventInterface>
using ConnectionPointFor = std::conditional_t<std::is_base_of_v<Platform::IDispatch, EventInterface>, ConnectionPoint,
                                              UnknownConnectionPoint>;

// FindConnectionPoint and EnumConnectionPoints over one connection point.
VORSKCOMHELPER_EXPORT Platform::HRESULT FindSingleConnectionPoint(ConnectionPoint& point, Platform::REFIID eventIid,
                                                                  Platform::REFIID iid,
                                                                  Platform::IConnectionPoint** found) noexcept;
VORSKCOMHELPER_EXPORT Platform::HRESULT EnumSingleConnectionPoint(ConnectionPoint& point,
                                                                  Platform::IEnumConnectionPoints** points) noexcept;
VORSKCOMHELPER_EXPORT Platform::HRESULT FindSingleConnectionPoint(UnknownConnectionPoint& point,
                                                                  Platform::REFIID eventIid, Platform::REFIID iid,
                                                                  Platform::IConnectionPoint** found) noexcept;
VORSKCOMHELPER_EXPORT Platform::HRESULT EnumSingleConnectionPoint(UnknownConnectionPoint& point,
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
    ConnectionPointFor<EventInterface>& EventPoint() noexcept { return m_EventPoint; }
    const ConnectionPointFor<EventInterface>& EventPoint() const noexcept { return m_EventPoint; }

private:
    ConnectionPointFor<EventInterface> m_EventPoint;
};

} // namespace VorskCOM
