#include <Crawlers/MAPIIndexedURIList.h>

#include <Crawlers/FileItemLists.h>

#include <string_view>

namespace Tolvan {

MAPIIndexedURIList::MAPIIndexedURIList() = default;

MAPIIndexedURIList::MAPIIndexedURIList(CommandDispatcherCallInterface* dispatcher, const SourceKey& key,
                                       const std::u16string& parent, std::uint32_t count, Children children,
                                       bool caseSensitive)
    : m_Pages(std::make_unique<IndexedURIList>(dispatcher, parent, key, count, children == FOLDERS,
                                               children == MESSAGES_WITH_ATTACHMENTS, caseSensitive))
{
}

MAPIIndexedURIList::~MAPIIndexedURIList() = default;

MAPIIndexedURIList::Position MAPIIndexedURIList::First(const std::atomic<bool>& stop)
{
    return m_Pages ? m_Pages->First(stop) : m_Collected.begin();
}

void MAPIIndexedURIList::Next(Position& position, const std::atomic<bool>& stop)
{
    if (m_Pages)
        m_Pages->Next(position, stop);
    else if (position != m_Collected.end())
        ++position;
}

bool MAPIIndexedURIList::IsEnd(const Position& position) const
{
    return m_Pages ? m_Pages->IsEnd(position) : position == m_Collected.end();
}

MAPIIndexedURIList::Position MAPIIndexedURIList::Clear()
{
    m_Collected.clear();
    return m_Pages ? m_Pages->Clear() : m_Collected.end();
}

void MAPIIndexedURIList::MovePast(Position& position, const std::u16string& uri, const std::atomic<bool>& stop)
{
    while (!IsEnd(position) && *position < uri)
        Next(position, stop);
    if (!IsEnd(position) && *position == uri)
        Next(position, stop);
}

void MAPIIndexedURIList::CollectBelow(Position& position, const std::u16string& prefix,
                                      MAPIIndexedURIList& collected, const std::atomic<bool>& stop)
{
    while (!IsEnd(position) && std::u16string_view(*position).starts_with(prefix)) {
        collected.m_Collected.push_back(*position);
        Next(position, stop);
    }
}

} // namespace Tolvan
