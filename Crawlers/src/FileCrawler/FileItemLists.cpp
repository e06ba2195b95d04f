#include <Crawlers/FileItemLists.h>

#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <Platform/Utf8.h>
#include <VorskBase/VorskHandle.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

namespace Tolvan {

namespace FileCrawling {
namespace {

// Whether the bytes are well-formed UTF-8: the wide listing takes a byte
// that is not as the Latin-1 character of the same value, which names
// another file.
bool IsUtf8(const std::string& name)
{
    return Platform::NarrowToUtf8(Platform::WidenUtf8(name)) == name;
}

// The names of the folder's entries that cannot stand for themselves in
// the wide listing, and how many well-formed names give each wide name.
struct RawListing {
    std::vector<std::string> rejected;
    std::map<std::u16string, std::uint32_t> wellFormed;
};

// Reads the folder's raw names. A folder that refuses to be opened raises
// FileAccessDeniedException (the file layer's listing would list nothing).
RawListing ReadRawNames(const std::string& folder)
{
    RawListing listing;
    int descriptor;
    do
        descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        if (errno == EACCES || errno == EPERM) {
            Vorsk::SmartPtr<Vorsk::MessageInfo> info(new Vorsk::MessageInfo(
                VorskFile::FileMessages::MODULE, VorskFile::FileMessages::CANNOT_OPEN_READ, __FILE__, __LINE__));
            info->AddParameter(folder);
            info->SetLastError(static_cast<std::uint32_t>(errno));
            throw VorskFile::FileAccessDeniedException(info);
        }
        return listing;
    }
    DIR* stream = ::fdopendir(descriptor);
    if (stream == nullptr) {
        ::close(descriptor);
        return listing;
    }
    const Vorsk::FindHandle owner(stream);
    while (const struct dirent* entry = ::readdir(stream)) {
        const std::string name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (IsUtf8(name))
            ++listing.wellFormed[Platform::WidenUtf8(name)];
        else
            listing.rejected.push_back(folder + (folder.back() == '/' ? "" : "/") + name);
    }
    return listing;
}

} // namespace
} // namespace FileCrawling

// ---- PathList ----

PathList::PathList(const Path& folder, bool caseSensitive)
    : m_End(m_Items.end()), m_Folder(folder), m_CaseSensitive(caseSensitive)
{
}

PathList::~PathList() = default;

PathList::Position PathList::First(const std::atomic<bool>& stop)
{
    m_Items.clear();
    m_Rejected.clear();
    FileCrawling::RawListing raw = FileCrawling::ReadRawNames(Platform::NarrowToUtf8(m_Folder.FullPath()));
    m_Folder.GetFileListInterruptable(m_Items, stop, Path::PATH_DEFAULT_FILTER);
    if (!raw.rejected.empty()) {
        // Each wide name stays as often as well-formed names give it.
        std::erase_if(m_Items, [&raw](const Path& item) {
            std::uint32_t& left = raw.wellFormed[item.FileName()];
            if (left == 0)
                return true;
            --left;
            return false;
        });
        m_Rejected = std::move(raw.rejected);
    }
    std::sort(m_Items.begin(), m_Items.end(), VorskFile::PathComparatorT<char16_t>(m_CaseSensitive));
    m_End = m_Items.end();
    return m_Items.begin();
}

PathList::Position PathList::Clear()
{
    m_Items.clear();
    m_End = m_Items.end();
    return m_End;
}

bool PathList::Locate(const Path& target, Position& after, Position& last)
{
    const VorskFile::PathComparatorT<char16_t> less(m_CaseSensitive);
    const Position found = std::lower_bound(m_Items.begin(), m_End, target, less);
    last = m_Items.empty() ? m_End : m_End - 1;
    const bool equal = found != m_End && (m_CaseSensitive ? *found == target
                                                          : found->FullPathLowerCase() == target.FullPathLowerCase());
    after = equal ? found + 1 : found;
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
    if (m_Dispatcher == nullptr)
        return Clear();
    Fetch(m_ParentURI, stop);
    return m_Items.begin();
}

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
