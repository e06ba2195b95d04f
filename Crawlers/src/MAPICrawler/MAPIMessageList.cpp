#include <Crawlers/MAPIMessageList.h>

#include <algorithm>

namespace Tolvan {

MAPIMessageList::MAPIMessageList(const VorskMAPI::SessionPtr& session,
                                 const Vorsk::SmartPtr<VorskMAPI::Folder>& folder)
    : m_End(m_Items.end()), m_Session(session), m_Folder(folder)
{
}

MAPIMessageList::~MAPIMessageList() = default;

MAPIMessageList::Position MAPIMessageList::First(const std::atomic<bool>& stop)
{
    Clear();
    m_Folder->GetMessages(stop, m_Items);
    // Handles are sorted, not identifiers.
    if (!stop)
        std::stable_sort(m_Items.begin(), m_Items.end(),
                         [](const ItemVector::value_type& a, const ItemVector::value_type& b) { return *a < *b; });
    m_End = m_Items.end();
    return m_Items.begin();
}

void MAPIMessageList::Next(Position& position, const std::atomic<bool>& /*stop*/)
{
    ++position;
}

MAPIMessageList::Position MAPIMessageList::Clear()
{
    m_Items.clear();
    m_End = m_Items.end();
    return m_End;
}

MAPIMessageList::Position MAPIMessageList::PositionAfter(const VorskMAPI::EntryID& entryId)
{
    auto position = std::lower_bound(m_Items.begin(), m_End, entryId,
                                     [](const ItemVector::value_type& item, const VorskMAPI::EntryID& key) {
                                         return *item < key;
                                     });
    if (position != m_End && m_Session->CompareEntryIDs(**position, entryId))
        ++position;
    return position;
}

} // namespace Tolvan
