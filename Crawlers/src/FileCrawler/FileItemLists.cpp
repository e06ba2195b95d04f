/*
 * Supplies two lists of a folder's children: PathList holds what is on disk, IndexedURIList what
 * the index holds. PathList reads the whole folder in First and sorts it by key, which lets Locate
 * search it. IndexedURIList keeps one batch at a time, and its Next fetches the following one.
 * Both renew m_End whenever m_Items changes, since that invalidates iterators; a position from an
 * earlier listing or batch must not be used again.
 */
#include <Crawlers/FileItemLists.h>

#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <Platform/Utf8.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskString.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace Tolvan {

namespace FileCrawling {
namespace {

// Raises the listing failure `error` of `folder`: FileAccessDeniedException
// for a folder that refuses to be read (a listing of nothing would read as
// a folder emptied), CannotListAllFilesException otherwise.
void ListingFailed(const std::string& folder, int error)
{
    if (error == EACCES || error == EPERM) {
        Vorsk::SmartPtr<Vorsk::MessageInfo> info(new Vorsk::MessageInfo(
            VorskFile::FileMessages::MODULE, VorskFile::FileMessages::CANNOT_OPEN_READ, __FILE__, __LINE__));
        info->AddParameter(folder);
        info->SetLastError(static_cast<std::uint32_t>(error));
        throw VorskFile::FileAccessDeniedException(info);
    }
    VorskFile::PathTThrow::ThrowError(VorskFile::PathTThrow::CANNOT_LIST_ALL_FILES, folder, std::string(), error);
}

// What the walk compares an item by: its address as the index holds it.
std::u16string KeyOf(const VorskFile::PathT<char16_t>& path, bool caseSensitive)
{
    std::u16string key;
    try {
        key = VorskNetwork::URI(path, true, true).GetUnescapedURI();
    } catch (const VorskNetwork::NetworkInvalidURIException&) {
        // No address names it: the walk passes it over, wherever it sorts.
        key = path.FullPath();
    }
    // The fallback path is lowered too when case is ignored. Targets given to Locate must have the
    // same form, or equal names will not meet.
    return caseSensitive ? key : Vorsk::ToLower(key);
}

} // namespace
} // namespace FileCrawling

// ---- PathList ----

PathList::PathList(Platform::WalkedFolder::Ptr folder, bool caseSensitive)
    : m_End(m_Items.end()), m_Folder(std::move(folder)), m_CaseSensitive(caseSensitive)
{
}

PathList::~PathList() = default;

// Clearing comes first, so a listing that fails leaves an empty list with a valid m_End, not the
// items of the previous one.
PathList::Position PathList::First(const std::atomic<bool>& stop)
{
    Clear();
    std::vector<Platform::WalkedFolder::Entry> listed;
    const int error = m_Folder->List(listed, &stop);
    // A listing that failed part way is no listing: what the index holds
    // below the folder stays.
    if (error != 0)
        FileCrawling::ListingFailed(m_Folder->Path(), error);
    std::vector<Path> paths;
    paths.reserve(listed.size());
    // Sorting pairs of key and index spares moving paths, names and kinds about. Equal keys fall
    // back on the index: with case ignored, A.txt listed at 0 and a.txt listed at 1 share a key,
    // and A.txt stays first.
    std::vector<std::pair<std::u16string, std::size_t>> order;
    order.reserve(listed.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        paths.emplace_back(Platform::WidenFileName(m_Folder->PathOf(listed[i].name)));
        order.emplace_back(FileCrawling::KeyOf(paths.back(), m_CaseSensitive), i);
    }
    std::sort(order.begin(), order.end());
    m_Items.reserve(order.size());
    m_Keys.reserve(order.size());
    m_Names.reserve(order.size());
    m_Kinds.reserve(order.size());
    // Each index occurs once, so nothing is moved from twice. The four vectors stay parallel: the
    // same offset means the same item in each, which Locate relies on.
    for (auto& [key, index] : order) {
        m_Items.push_back(std::move(paths[index]));
        m_Keys.push_back(std::move(key));
        m_Names.push_back(std::move(listed[index].name));
        m_Kinds.push_back(listed[index].kind);
    }
    m_End = m_Items.end();
    return m_Items.begin();
}

PathList::Position PathList::Clear()
{
    m_Items.clear();
    m_Keys.clear();
    m_Names.clear();
    m_Kinds.clear();
    m_End = m_Items.end();
    return m_End;
}

// Finds where the walk goes on after `target`. With keys a, c, e: target c returns true with
// `after` at e, target d returns false with `after` also at e, and target z returns false with
// `after` at m_End. `last` is the final item, or m_End for an empty list, where stepping back
// would be invalid.
bool PathList::Locate(const std::u16string& target, Position& after, Position& last)
{
    const auto found = std::lower_bound(m_Keys.begin(), m_Keys.end(), target);
    const Position item = m_Items.begin() + (found - m_Keys.begin());
    last = m_Items.empty() ? m_End : m_End - 1;
    const bool equal = found != m_Keys.end() && *found == target;
    after = equal ? item + 1 : item;
    return equal;
}

// ---- IndexedURIList ----

IndexedURIList::IndexedURIList(CommandDispatcherCallInterface* dispatcher, const std::u16string& parentURI,
                               const SourceKey& key, std::uint32_t batchSize, bool directories,
                               bool withAttachments, bool caseSensitive)
    : m_End(m_Items.end()), m_Dispatcher(dispatcher), m_ParentURI(parentURI), m_SourceKey(key),
      m_BatchSize(batchSize), m_Directories(directories), m_WithAttachments(withAttachments),
      m_CaseSensitive(caseSensitive)
{
}

IndexedURIList::~IndexedURIList() = default;

// Replaces the current batch with the one beginning at `start` and keeps the address from which to
// continue; Next takes an empty one as the end of the children.
void IndexedURIList::Fetch(const std::u16string& start, const std::atomic<bool>& stop)
{
    m_Items.clear();
    std::u16string next;
    if (m_Directories)
        m_Dispatcher->GetChildDirectoriesFromURI(m_SourceKey, start, m_CaseSensitive, stop, m_BatchSize, m_ParentURI,
                                                 next, m_Items);
    else
        m_Dispatcher->GetChildFilesFromURI(m_SourceKey, start, m_CaseSensitive, m_WithAttachments, stop, m_BatchSize,
                                           m_ParentURI, next, m_Items);
    m_NextURI = next;
    m_End = m_Items.end();
}

IndexedURIList::Position IndexedURIList::First(const std::atomic<bool>& stop)
{
    // Without a dispatcher the list simply reads as empty.
    if (m_Dispatcher == nullptr)
        return Clear();
    Fetch(m_ParentURI, stop);
    return m_Items.begin();
}

// Makes the batches look like one list. In a batch of three, the third step leaves it and, if
// m_NextURI is set, lands on the first item of the next. If that batch is empty, begin equals
// m_End and the walk ends.
void IndexedURIList::Next(Position& position, const std::atomic<bool>& stop)
{
    if (position == m_End)
        return;
    if (++position != m_End)
        return;
    if (m_NextURI.empty())
        return;
    const std::u16string start = m_NextURI;
    Fetch(start, stop);
    position = m_Items.begin();
}

IndexedURIList::Position IndexedURIList::Clear()
{
    m_Items.clear();
    m_NextURI.clear();
    m_End = m_Items.end();
    return m_End;
}

} // namespace Tolvan
