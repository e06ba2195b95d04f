/*
 * Turns crawler records into read-only automation objects. COMRefreshInfo::Initialize copies the
 * plain fields, then makes a COMEvents and passes it the record's events, and that makes one
 * COMEvent for each. Initialize is meant for a new object: COMEvents appends without clearing, and
 * a kind or state out of range leaves the member as it was. Times are kept as 32-bit seconds and
 * become DATEs when a getter passes them through VariantTimeOfSeconds.
 */
#include "COMRefreshInfo.h"

#include <KytoAdmin/AdminHelpers.h>

#include <VorskCore/VorskDateTime.h>

#include <mutex>

namespace KytoAdmin {

// Day 25569 is 1970-01-01, so 43200 seconds give 25569.5 and -43200 give 25568.5. The lowest
// 32-bit value still lands near 713.9; the result stays above zero, where the fraction of a DATE
// simply adds to the day.
Platform::DATE VariantTimeOfSeconds(std::int32_t seconds) noexcept
{
    // The function is noexcept, so an exception leaving it would end the process; the plain
    // arithmetic takes over instead.
    try {
        return Vorsk::DateTime(seconds).AsVariantTimeUTC();
    } catch (...) {
        // Days since 1899-12-30, as the conversion would give them.
        return 25569.0 + static_cast<double>(seconds) / 86400.0;
    }
}

// ---- COMEvent ----

const VorskCOM::DispatchTable& COMEvent::Table()
{
    // A DATE is a double underneath, so VT_DATE is named to keep callers from getting a bare
    // number.
    static const VorskCOM::DispatchTable table{
        VorskCOM::DispatchGet<&IEvent::get_Date>(u"Date", 1).Returns(Platform::VT_DATE),
        VorskCOM::DispatchGet<&IEvent::get_Type>(u"Type", 2),
    };
    return table;
}

void COMEvent::Initialize(const Tolvan::CommandEventInfo& event)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_Date = event.Date.UTCTime();
    const std::uint32_t kind = event.Type;
    // Kinds 1 to 8 are stored as 0 to 7, so kind 3 reads as 2. A kind of 0 or 9 leaves the initial
    // 0, which callers cannot tell from kind 1.
    if (kind >= 1 && kind <= 8)
        m_Type = static_cast<std::int32_t>(kind) - 1;
}

Platform::HRESULT COMEvent::get_Date(Platform::DATE* date)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(date);
        *date = VariantTimeOfSeconds(m_Date);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMEvent::get_Type(std::int32_t* type)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(type);
        *type = m_Type;
        return Platform::S_OK;
    });
}

// ---- COMEvents ----

const VorskCOM::DispatchTable& COMEvents::Table()
{
    // The empty list means that the events add no members to the standard collection ones.
    static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<IEvents>(1), {});
    return table;
}

void COMEvents::Initialize(const std::vector<Tolvan::CommandEventInfo>& events)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    for (const Tolvan::CommandEventInfo& event : events) {
        COMEvent* created = nullptr;
        VorskCOM::Check(COMEvent::CreateInstance(&created));
        const Vorsk::SmartPtr<COMEvent> held(created, false);
        // The event joins the collection before it is filled; the lock taken above covers both
        // steps.
        m_coll.push_back(held);
        held->Initialize(event);
    }
}

// ---- COMRefreshInfo ----

const VorskCOM::DispatchTable& COMRefreshInfo::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IRefreshInfo::get_Type>(u"Type", 1),
        DispatchGet<&IRefreshInfo::get_StartDate>(u"StartDate", 2).Returns(Platform::VT_DATE),
        DispatchGet<&IRefreshInfo::get_EndDate>(u"EndDate", 3).Returns(Platform::VT_DATE),
        DispatchGet<&IRefreshInfo::get_State>(u"State", 4),
        DispatchGet<&IRefreshInfo::get_Text>(u"Text", 5),
        DispatchGet<&IRefreshInfo::get_Duration>(u"Duration", 6),
        DispatchGet<&IRefreshInfo::get_Events>(u"Events", 7),
    };
    return table;
}

void COMRefreshInfo::Initialize(const Tolvan::RefreshInfo& record)
{
    // Held to the end of the method, over the plain fields and the filling of the events.
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_StartDate = record.GetStartDate().UTCTime();
    m_EndDate = record.GetEndDate().UTCTime();
    m_Text = record.GetLastRefreshedDocument();
    // The figure is fixed here, so for a run still in progress later reads of the duration do not
    // grow.
    m_Duration = static_cast<std::int32_t>(record.GetDuration());
    const std::uint32_t type = record.GetRefreshType();
    // Types 1 to 3 are stored as 0 to 2; 0 or 4 leaves the initial 0, the same as type 1.
    if (type >= 1 && type <= 3)
        m_Type = static_cast<std::int32_t>(type) - 1;
    const std::uint32_t state = record.GetStatus();
    // Unlike the type, the state is not shifted: 0 to 5 are stored as they are, and 6 or more
    // leaves the initial 0.
    if (state <= 5)
        m_State = static_cast<std::int32_t>(state);
    COMEvents* created = nullptr;
    VorskCOM::Check(COMEvents::CreateInstance(&created));
    // The member owns the collection before it is filled. A record without events gives an empty
    // collection, not a null one.
    m_Events = Vorsk::SmartPtr<COMEvents>(created, false);
    m_Events->Initialize(record.GetEvents());
}

Platform::HRESULT COMRefreshInfo::get_Type(std::int32_t* type)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(type);
        *type = m_Type;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMRefreshInfo::get_StartDate(Platform::DATE* date)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(date);
        *date = VariantTimeOfSeconds(m_StartDate);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMRefreshInfo::get_EndDate(Platform::DATE* date)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(date);
        *date = VariantTimeOfSeconds(m_EndDate);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMRefreshInfo::get_State(std::int32_t* state)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(state);
        *state = m_State;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMRefreshInfo::get_Text(Platform::BSTR* text)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(text);
        // The length is passed along, so null characters inside the text survive. An empty text
        // gives a BSTR of length zero, so a null result can be read as lack of memory. The caller
        // frees the string.
        const Platform::BSTR copy = Platform::SysAllocStringLen(m_Text.data(), static_cast<std::uint32_t>(m_Text.size()));
        if (copy == nullptr)
            ThrowError(Platform::E_OUTOFMEMORY);
        *text = copy;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMRefreshInfo::get_Duration(std::int32_t* seconds)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(seconds);
        *seconds = m_Duration;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMRefreshInfo::get_Events(IEvents** events)
{
    return MethodBoundary(*this, [&] {
        VorskCOM::CheckPointer(events);
        *events = nullptr;
        // Before Initialize there is no collection, and the caller gets null with S_OK. Afterwards
        // each read hands out the same collection with a reference added, which the caller must
        // release.
        if (!m_Events.IsNull()) {
            IEvents* face = m_Events.Get();
            face->AddRef();
            *events = face;
        }
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
