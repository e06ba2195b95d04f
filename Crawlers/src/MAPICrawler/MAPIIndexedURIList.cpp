#include <Crawlers/MAPIIndexedURIList.h>

#include <CommandDispatcher/CommandDispatcherCallInterface.h>

#include <string_view>

namespace Tolvan {

MAPIIndexedURIList::MAPIIndexedURIList() = default;

MAPIIndexedURIList::MAPIIndexedURIList(CommandDispatcherCallInterface* dispatcher, const SourceKey& key,
                                       const std::u16string& parent, std::uint32_t count, Children children,
                                       bool caseSensitive)
    : m_Dispatcher(dispatcher), m_Parent(parent), m_Key(key), m_Count(count), m_Children(children),
      m_CaseSensitive(caseSensitive)
{
}

MAPIIndexedURIList::~MAPIIndexedURIList() = default;

void MAPIIndexedURIList::ReadPage(const std::u16string& start, const std::atomic<bool>& stop)
{
    m_Items.clear();
    std::u16string next;
    if (m_Children == FOLDERS)
        m_Dispatcher->GetChildDirectoriesFromURI(m_Key, start, m_CaseSensitive, stop, m_Count, m_Parent, next,
                                                 m_Items);
    else
        m_Dispatcher->GetChildFilesFromURI(m_Key, start, m_CaseSensitive, m_Children == MESSAGES_WITH_ATTACHMENTS,
                                           stop, m_Count, m_Parent, next, m_Items);
    m_Next = std::move(next);
}

MAPIIndexedURIList::Position MAPIIndexedURIList::First(const std::atomic<bool>& stop)
{
    if (m_Dispatcher != nullptr)
        ReadPage(m_Parent, stop);
    return m_Items.begin();
}

void MAPIIndexedURIList::Next(Position& position, const std::atomic<bool>& stop)
{
    ++position;
    if (position != m_Items.end() || m_Next.empty() || m_Dispatcher == nullptr)
        return;
    const std::u16string start = m_Next;
    ReadPage(start, stop);
    position = m_Items.begin();
}

MAPIIndexedURIList::Position MAPIIndexedURIList::Clear()
{
    m_Items.clear();
    m_Next.clear();
    return m_Items.end();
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
        collected.m_Items.push_back(*position);
        Next(position, stop);
    }
}

} // namespace Tolvan
