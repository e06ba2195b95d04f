#include <Crawlers/MAPIFolderList.h>

#include <VorskMAPI/VorskMAPIExceptions.h>

#include <algorithm>

namespace Tolvan {

namespace {

// Any of the flag bits 0x08 to 0x80 in the first byte: an identifier that
// is not a plain long-term one.
bool IsShortTerm(const VorskMAPI::EntryID& entryId)
{
    return entryId.Size() > 0 && reinterpret_cast<const std::uint8_t*>(entryId.GetEntryID())[0] >= 8;
}

bool FolderBefore(const VorskMAPI::EntryIDAndStringVector::value_type& a,
                  const VorskMAPI::EntryIDAndStringVector::value_type& b)
{
    return a->first < b->first;
}

} // namespace

MAPIFolderList::MAPIFolderList(const VorskMAPI::SessionPtr& session, const Vorsk::SmartPtr<VorskMAPI::Folder>& folder)
    : m_End(m_Items.end()), m_Session(session), m_Folder(folder)
{
}

MAPIFolderList::~MAPIFolderList() = default;

MAPIFolderList::Position MAPIFolderList::First(const std::atomic<bool>& stop)
{
    Clear();
    m_Folder->GetSubFolders(stop, m_Items);
    ReplaceShortTermIdentifiers(stop);
    // Handles are sorted, not identifiers.
    if (!stop)
        std::stable_sort(m_Items.begin(), m_Items.end(), FolderBefore);
    m_End = m_Items.end();
    return m_Items.begin();
}

void MAPIFolderList::ReplaceShortTermIdentifiers(const std::atomic<bool>& stop)
{
    for (auto& item : m_Items) {
        if (stop)
            return;
        if (!IsShortTerm(item->first))
            continue;
        try {
            VorskMAPI::EntryID own;
            m_Folder->OpenSubFolder(item->first).GetEntryID(own);
            if (!own.IsEmpty())
                item->first = own;
        } catch (const VorskMAPI::MAPICOMException&) {
            // The table's identifier still names the folder for this walk.
        } catch (const VorskMAPI::MAPIException&) {
        }
    }
}

void MAPIFolderList::Next(Position& position, const std::atomic<bool>& /*stop*/)
{
    ++position;
}

MAPIFolderList::Position MAPIFolderList::Clear()
{
    m_Items.clear();
    m_End = m_Items.end();
    return m_End;
}

MAPIFolderList::Position MAPIFolderList::Find(const VorskMAPI::EntryID& entryId, bool& found, Position& last)
{
    last = m_Items.empty() ? m_End : m_End - 1;
    auto position = std::lower_bound(m_Items.begin(), m_End, entryId,
                                     [](const ItemVector::value_type& item, const VorskMAPI::EntryID& key) {
                                         return item->first < key;
                                     });
    found = position != m_End && m_Session->CompareEntryIDs((*position)->first, entryId);
    return found ? position + 1 : position;
}

} // namespace Tolvan
