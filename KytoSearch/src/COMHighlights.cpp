/*
 * Wraps a list of text spans as COM objects that clients can read but not change. A producer calls
 * Create with its list, which makes an empty collection and has SetHighlights turn each span into
 * its own element. Filling takes no lock, so it must be finished before the collection is shared.
 */
#include "COMHighlights.h"

#include "SearchValues.h"

namespace KytoSearch {

// ---- COMHighlight ----

const VorskCOM::DispatchTable& COMHighlight::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IHighlight::get_Offset>(u"Offset", 1),
        DispatchGet<&IHighlight::get_Length>(u"Length", 2),
    };
    return table;
}

Vorsk::SmartPtr<COMHighlight> COMHighlight::Create()
{
    return MakeObject<COMHighlight>();
}

void COMHighlight::Set(std::uint32_t offset, std::uint32_t length) noexcept
{
    // A value above 2147483647 turns negative here: 4294967295 reads back as -1.
    m_Offset = static_cast<std::int32_t>(offset);
    m_Length = static_cast<std::int32_t>(length);
}

Platform::HRESULT COMHighlight::get_Offset(std::int32_t* offset)
{
    return MethodBoundary(ObjectLock(), [&] { return PutValue(offset, m_Offset); });
}

Platform::HRESULT COMHighlight::get_Length(std::int32_t* length)
{
    return MethodBoundary(ObjectLock(), [&] { return PutValue(length, m_Length); });
}

// ---- COMHighlights ----

const VorskCOM::DispatchTable& COMHighlights::Table()
{
    static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<IHighlights>(), {});
    return table;
}

Vorsk::SmartPtr<COMHighlights> COMHighlights::Create()
{
    return MakeObject<COMHighlights>();
}

Vorsk::SmartPtr<COMHighlights> COMHighlights::Create(const Tolvan::HighlightList& highlights)
{
    Vorsk::SmartPtr<COMHighlights> collection = Create();
    collection->SetHighlights(highlights);
    return collection;
}

void COMHighlights::SetHighlights(const Tolvan::HighlightList& highlights)
{
    // Existing elements count too, since the call appends: 3 present and 2 new ask for room for 5.
    const std::size_t wanted = m_coll.size() + highlights.size();
    if (m_coll.capacity() < wanted)
        m_coll.reserve(wanted);
    for (const Tolvan::Highlight& highlight : highlights) {
        Vorsk::SmartPtr<COMHighlight> element = COMHighlight::Create();
        // The span is set before the element joins the collection, so no element is stored with
        // placeholder zeros.
        element->Set(highlight.position, highlight.length);
        m_coll.push_back(std::move(element));
    }
}

} // namespace KytoSearch
