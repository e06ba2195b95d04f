#include <VorskCOMHelper/VorskConnectionPoints.h>

#include <algorithm>
#include <atomic>
#include <new>

namespace VorskCOM {

namespace ConnectionDetail {

// The connections of a point's slots (null slots skipped), each holding a
// reference for the enumerator.
template <class Sink>
std::vector<Platform::CONNECTDATA> Connections(const std::vector<Vorsk::SmartPtr<Sink>>& sinks)
{
    std::vector<Platform::CONNECTDATA> items;
    for (std::size_t i = 0; i < sinks.size(); ++i) {
        if (sinks[i].IsNull())
            continue;
        items.push_back({nullptr, static_cast<std::uint32_t>(i + 1)});
        sinks[i]->AddRef();
        items.back().pUnk = sinks[i].Get();
    }
    return items;
}

// The slot Advise fills: the first free one, else a new one at the end.
template <class Sink>
std::uint32_t Occupy(std::vector<Vorsk::SmartPtr<Sink>>& sinks, Vorsk::SmartPtr<Sink> sink)
{
    auto free = std::find_if(sinks.begin(), sinks.end(), [](const auto& slot) { return slot.IsNull(); });
    if (free == sinks.end())
        free = sinks.insert(sinks.end(), Vorsk::SmartPtr<Sink>());
    *free = std::move(sink);
    return static_cast<std::uint32_t>(free - sinks.begin()) + 1;
}

void HandOut(const Platform::CONNECTDATA& item, Platform::CONNECTDATA& out)
{
    out = item;
    if (out.pUnk != nullptr)
        out.pUnk->AddRef();
}

void HandOut(Platform::IConnectionPoint* item, Platform::IConnectionPoint*& out)
{
    out = item;
    item->AddRef();
}

void Drop(Platform::CONNECTDATA& item)
{
    if (item.pUnk != nullptr)
        item.pUnk->Release();
}

void Drop(Platform::IConnectionPoint*) {}

// An enumerator over a snapshot of items (each holding a reference when it
// is an interface), handing each out with a reference for the caller. It
// keeps `owner` alive.
template <class Enumerator, class Item>
class SnapshotEnumerator final : public Enumerator {
public:
    SnapshotEnumerator(const Platform::IID& iid, std::vector<Item> items, Platform::IUnknown* owner)
        : m_Iid(iid), m_Items(std::move(items)), m_Owner(owner)
    {
    }
    ~SnapshotEnumerator()
    {
        for (Item& item : m_Items)
            Drop(item);
    }

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override
    {
        if (object == nullptr)
            return Platform::E_POINTER;
        if (iid == Platform::IID_IUnknown || iid == m_Iid) {
            *object = static_cast<Enumerator*>(this);
            AddRef();
            return Platform::S_OK;
        }
        *object = nullptr;
        return Platform::E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++m_References; }
    std::uint32_t Release() override
    {
        const std::uint32_t count = --m_References;
        if (count == 0)
            delete this;
        return count;
    }
    Platform::HRESULT Next(std::uint32_t count, Item* out, std::uint32_t* fetched) override
    {
        if (out == nullptr && count > 0)
            return Platform::E_POINTER;
        std::uint32_t done = 0;
        for (; done < count && m_Position < m_Items.size(); ++done, ++m_Position)
            HandOut(m_Items[m_Position], out[done]);
        if (fetched != nullptr)
            *fetched = done;
        return done == count ? Platform::S_OK : Platform::S_FALSE;
    }
    Platform::HRESULT Skip(std::uint32_t count) override
    {
        const std::size_t left = m_Items.size() - m_Position;
        m_Position += std::min<std::size_t>(count, left);
        return count <= left ? Platform::S_OK : Platform::S_FALSE;
    }
    Platform::HRESULT Reset() override
    {
        m_Position = 0;
        return Platform::S_OK;
    }
    Platform::HRESULT Clone(Enumerator** copy) override
    {
        if (copy == nullptr)
            return Platform::E_POINTER;
        std::vector<Item> items(m_Items.size());
        for (std::size_t i = 0; i < items.size(); ++i)
            HandOut(m_Items[i], items[i]);
        auto* clone = new (std::nothrow) SnapshotEnumerator(m_Iid, std::move(items), m_Owner.Get());
        if (clone == nullptr)
            return Platform::E_OUTOFMEMORY;
        clone->m_Position = m_Position;
        clone->AddRef();
        *copy = clone;
        return Platform::S_OK;
    }

private:
    std::atomic<std::uint32_t> m_References{0};
    Platform::IID m_Iid;
    std::vector<Item> m_Items;
    Vorsk::SmartPtr<Platform::IUnknown> m_Owner;
    std::size_t m_Position = 0;
};

using ConnectionsEnumerator = SnapshotEnumerator<Platform::IEnumConnections, Platform::CONNECTDATA>;
using PointsEnumerator = SnapshotEnumerator<Platform::IEnumConnectionPoints, Platform::IConnectionPoint*>;

} // namespace ConnectionDetail

ConnectionPoint::ConnectionPoint(Platform::IConnectionPointContainer& container, Platform::REFIID eventIid) noexcept
    : m_Container(container), m_EventIid(eventIid)
{
}

ConnectionPoint::~ConnectionPoint() = default;

Platform::HRESULT ConnectionPoint::QueryInterface(Platform::REFIID iid, void** object)
{
    if (object == nullptr)
        return Platform::E_POINTER;
    if (iid == Platform::IID_IUnknown || iid == Platform::IID_IConnectionPoint) {
        *object = static_cast<Platform::IConnectionPoint*>(this);
        AddRef();
        return Platform::S_OK;
    }
    *object = nullptr;
    return Platform::E_NOINTERFACE;
}

std::uint32_t ConnectionPoint::AddRef()
{
    return m_Container.AddRef();
}

std::uint32_t ConnectionPoint::Release()
{
    return m_Container.Release();
}

Platform::HRESULT ConnectionPoint::GetConnectionInterface(Platform::IID* iid)
{
    if (iid == nullptr)
        return Platform::E_POINTER;
    *iid = m_EventIid;
    return Platform::S_OK;
}

Platform::HRESULT ConnectionPoint::GetConnectionPointContainer(Platform::IConnectionPointContainer** container)
{
    if (container == nullptr)
        return Platform::E_POINTER;
    m_Container.AddRef();
    *container = &m_Container;
    return Platform::S_OK;
}

Platform::HRESULT ConnectionPoint::Advise(Platform::IUnknown* sink, std::uint32_t* cookie)
{
    if (sink == nullptr || cookie == nullptr)
        return Platform::E_POINTER;
    *cookie = 0;
    // Sinks are called through IDispatch::Invoke, so what is kept is the
    // sink's IDispatch, never the pointer it gives for the event interface:
    // a sink that answers the event interface without IDispatch has nothing
    // the point can call.
    Platform::IDispatch* dispatch = nullptr;
    if (Platform::FAILED(sink->QueryInterface(Platform::IID_IDispatch, reinterpret_cast<void**>(&dispatch))) ||
        dispatch == nullptr)
        return Platform::CONNECT_E_CANNOTCONNECT;
    Vorsk::SmartPtr<Platform::IDispatch> held(dispatch, false);
    try {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto free = std::find_if(m_Sinks.begin(), m_Sinks.end(), [](const auto& slot) { return slot.IsNull(); });
        if (free == m_Sinks.end())
            free = m_Sinks.insert(m_Sinks.end(), Vorsk::SmartPtr<Platform::IDispatch>());
        *free = std::move(held);
        *cookie = static_cast<std::uint32_t>(free - m_Sinks.begin()) + 1;
    } catch (const std::bad_alloc&) {
        return Platform::E_OUTOFMEMORY;
    }
    return Platform::S_OK;
}

Platform::HRESULT ConnectionPoint::Unadvise(std::uint32_t cookie)
{
    Vorsk::SmartPtr<Platform::IDispatch> released;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (cookie == 0 || cookie > m_Sinks.size() || m_Sinks[cookie - 1].IsNull())
            return Platform::CONNECT_E_NOCONNECTION;
        released = std::move(m_Sinks[cookie - 1]);
    }
    // The sink is released outside the lock: it may call back.
    return Platform::S_OK;
}

Platform::HRESULT ConnectionPoint::EnumConnections(Platform::IEnumConnections** connections)
{
    if (connections == nullptr)
        return Platform::E_POINTER;
    *connections = nullptr;
    try {
        std::vector<Platform::CONNECTDATA> items;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            for (std::size_t i = 0; i < m_Sinks.size(); ++i) {
                if (m_Sinks[i].IsNull())
                    continue;
                m_Sinks[i]->AddRef();
                items.push_back({m_Sinks[i].Get(), static_cast<std::uint32_t>(i + 1)});
            }
        }
        auto* created = new ConnectionDetail::ConnectionsEnumerator(Platform::IID_IEnumConnections, std::move(items),
                                                                    &m_Container);
        created->AddRef();
        *connections = created;
        return Platform::S_OK;
    } catch (const std::bad_alloc&) {
        return Platform::E_OUTOFMEMORY;
    }
}

std::vector<Vorsk::SmartPtr<Platform::IDispatch>> ConnectionPoint::Sinks() const
{
    std::vector<Vorsk::SmartPtr<Platform::IDispatch>> sinks;
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const auto& sink : m_Sinks)
        if (!sink.IsNull())
            sinks.push_back(sink);
    return sinks;
}

std::uint32_t ConnectionPoint::Fire(Platform::DISPID id, const Platform::VARIANT* arguments, std::uint32_t count) const
{
    std::uint32_t called = 0;
    for (const auto& sink : Sinks()) {
        // Each sink gets its own copies, last parameter first.
        std::vector<Platform::VARIANT> copies(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            Platform::VariantInit(&copies[i]);
            Platform::VariantCopy(&copies[i], &arguments[count - 1 - i]);
        }
        Platform::DISPPARAMS parameters = {copies.empty() ? nullptr : copies.data(), nullptr, count, 0};
        Platform::VARIANT result;
        Platform::VariantInit(&result);
        if (Platform::SUCCEEDED(sink->Invoke(id, Platform::IID_NULL, Platform::LOCALE_USER_DEFAULT,
                                             Platform::DISPATCH_METHOD, &parameters, &result, nullptr, nullptr)))
            ++called;
        Platform::VariantClear(&result);
        for (Platform::VARIANT& copy : copies)
            Platform::VariantClear(&copy);
    }
    return called;
}

// ---- UnknownConnectionPoint ----

UnknownConnectionPoint::UnknownConnectionPoint(Platform::IConnectionPointContainer& container,
                                               Platform::REFIID eventIid) noexcept
    : m_Container(container), m_EventIid(eventIid)
{
}

UnknownConnectionPoint::~UnknownConnectionPoint() = default;

Platform::HRESULT UnknownConnectionPoint::QueryInterface(Platform::REFIID iid, void** object)
{
    if (object == nullptr)
        return Platform::E_POINTER;
    if (iid == Platform::IID_IUnknown || iid == Platform::IID_IConnectionPoint) {
        *object = static_cast<Platform::IConnectionPoint*>(this);
        AddRef();
        return Platform::S_OK;
    }
    *object = nullptr;
    return Platform::E_NOINTERFACE;
}

std::uint32_t UnknownConnectionPoint::AddRef()
{
    return m_Container.AddRef();
}

std::uint32_t UnknownConnectionPoint::Release()
{
    return m_Container.Release();
}

Platform::HRESULT UnknownConnectionPoint::GetConnectionInterface(Platform::IID* iid)
{
    if (iid == nullptr)
        return Platform::E_POINTER;
    *iid = m_EventIid;
    return Platform::S_OK;
}

Platform::HRESULT UnknownConnectionPoint::GetConnectionPointContainer(Platform::IConnectionPointContainer** container)
{
    if (container == nullptr)
        return Platform::E_POINTER;
    m_Container.AddRef();
    *container = &m_Container;
    return Platform::S_OK;
}

Platform::HRESULT UnknownConnectionPoint::Advise(Platform::IUnknown* sink, std::uint32_t* cookie)
{
    if (sink == nullptr || cookie == nullptr)
        return Platform::E_POINTER;
    *cookie = 0;
    try {
        Vorsk::SmartPtr<Platform::IUnknown> held(sink);
        std::lock_guard<std::mutex> lock(m_Mutex);
        *cookie = ConnectionDetail::Occupy(m_Sinks, std::move(held));
    } catch (const std::bad_alloc&) {
        return Platform::E_OUTOFMEMORY;
    }
    return Platform::S_OK;
}

Platform::HRESULT UnknownConnectionPoint::Unadvise(std::uint32_t cookie)
{
    Vorsk::SmartPtr<Platform::IUnknown> released;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (cookie == 0 || cookie > m_Sinks.size() || m_Sinks[cookie - 1].IsNull())
            return Platform::CONNECT_E_NOCONNECTION;
        released = std::move(m_Sinks[cookie - 1]);
    }
    // The sink is released outside the lock: it may call back.
    return Platform::S_OK;
}

Platform::HRESULT UnknownConnectionPoint::EnumConnections(Platform::IEnumConnections** connections)
{
    if (connections == nullptr)
        return Platform::E_POINTER;
    *connections = nullptr;
    try {
        std::vector<Platform::CONNECTDATA> items;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            items = ConnectionDetail::Connections(m_Sinks);
        }
        auto* created = new ConnectionDetail::ConnectionsEnumerator(Platform::IID_IEnumConnections, std::move(items),
                                                                    &m_Container);
        created->AddRef();
        *connections = created;
        return Platform::S_OK;
    } catch (const std::bad_alloc&) {
        return Platform::E_OUTOFMEMORY;
    }
}

std::vector<Vorsk::SmartPtr<Platform::IUnknown>> UnknownConnectionPoint::Sinks() const
{
    std::vector<Vorsk::SmartPtr<Platform::IUnknown>> sinks;
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const auto& sink : m_Sinks)
        if (!sink.IsNull())
            sinks.push_back(sink);
    return sinks;
}

// ---- Containers of one point ----

namespace ConnectionDetail {

Platform::HRESULT FindPoint(Platform::IConnectionPoint& point, Platform::REFIID eventIid, Platform::REFIID iid,
                            Platform::IConnectionPoint** found) noexcept
{
    if (found == nullptr)
        return Platform::E_POINTER;
    *found = nullptr;
    if (!(iid == eventIid))
        return Platform::CONNECT_E_NOCONNECTION;
    point.AddRef();
    *found = &point;
    return Platform::S_OK;
}

Platform::HRESULT EnumPoint(Platform::IConnectionPoint& point, Platform::IEnumConnectionPoints** points) noexcept
{
    if (points == nullptr)
        return Platform::E_POINTER;
    *points = nullptr;
    Platform::IConnectionPointContainer* container = nullptr;
    point.GetConnectionPointContainer(&container);
    auto* created = new (std::nothrow) ConnectionDetail::PointsEnumerator(
        Platform::IID_IEnumConnectionPoints, std::vector<Platform::IConnectionPoint*>{&point}, container);
    container->Release();
    if (created == nullptr)
        return Platform::E_OUTOFMEMORY;
    created->AddRef();
    *points = created;
    return Platform::S_OK;
}

} // namespace ConnectionDetail

Platform::HRESULT FindSingleConnectionPoint(ConnectionPoint& point, Platform::REFIID eventIid, Platform::REFIID iid,
                                            Platform::IConnectionPoint** found) noexcept
{
    return ConnectionDetail::FindPoint(point, eventIid, iid, found);
}

Platform::HRESULT EnumSingleConnectionPoint(ConnectionPoint& point, Platform::IEnumConnectionPoints** points) noexcept
{
    return ConnectionDetail::EnumPoint(point, points);
}

Platform::HRESULT FindSingleConnectionPoint(UnknownConnectionPoint& point, Platform::REFIID eventIid,
                                            Platform::REFIID iid, Platform::IConnectionPoint** found) noexcept
{
    return ConnectionDetail::FindPoint(point, eventIid, iid, found);
}

Platform::HRESULT EnumSingleConnectionPoint(UnknownConnectionPoint& point,
                                            Platform::IEnumConnectionPoints** points) noexcept
{
    return ConnectionDetail::EnumPoint(point, points);
}

} // namespace VorskCOM
