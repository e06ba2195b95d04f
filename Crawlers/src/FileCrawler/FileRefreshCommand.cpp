#include <Crawlers/FileRefreshCommand.h>

#include "FileCrawlerText.h"
#include "FileReach.h"

#include <Crawlers/FileCrawler.h>
#include <Crawlers/FileItemLists.h>
#include <Crawlers/FileURIDepth.h>

#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <Platform/Utf8.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskString.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <sys/stat.h>

#include <cerrno>
#include <optional>

namespace Tolvan {

namespace FileCrawling {
namespace {

constexpr std::uint32_t COMMAND_COMPRESSION_BUFFER = 65536;

// Holds the command's run lock, and lets it go for a moment between two
// items so that UpdateSource and the control operations get in.
class RunLockHolder {
public:
    explicit RunLockHolder(VorskThread::CriticalSection& lock) : m_Lock(lock) { m_Lock.Enter(); }
    ~RunLockHolder() { m_Lock.Leave(); }
    RunLockHolder(const RunLockHolder&) = delete;
    RunLockHolder& operator=(const RunLockHolder&) = delete;
    void Yield()
    {
        m_Lock.Leave();
        m_Lock.Enter();
    }

private:
    VorskThread::CriticalSection& m_Lock;
};

// A symbolic link: never descended, whatever it names.
bool IsLink(const VorskFile::PathT<char16_t>& path)
{
    struct stat status {};
    return ::lstat(Platform::NarrowFileName(path.FullPath()).c_str(), &status) == 0 && S_ISLNK(status.st_mode);
}

// The last name of a path.
std::string LastName(const VorskFile::PathT<char16_t>& path)
{
    std::string folder, name;
    SplitPath(Platform::NarrowFileName(path.FullPath()), folder, name);
    return name;
}

// Whether the link `name` of `folder` names a folder (it is never entered).
bool LinksToFolder(const Platform::WalkedFolder& folder, const std::string& name)
{
    struct stat status {};
    return ::fstatat(folder.Descriptor(), name.c_str(), &status, 0) == 0 && S_ISDIR(status.st_mode);
}

} // namespace
} // namespace FileCrawling

FileRefreshCommand::FileRefreshCommand(CommandType type, const FileInformationSource& source, const std::u16string& uri,
                                       std::uint32_t depth, std::uint32_t nbDocsToLoad,
                                       const std::vector<std::u16string>& otherStartingURIs, bool recursive,
                                       bool forceRefresh, bool commitAfterRefresh, FileCrawler* crawler,
                                       CommandDispatcherCallInterface* dispatcher,
                                       const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                                       const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog,
                                       const RecordPtr& record, std::int32_t lastDocumentWriteInterval, bool observer)
    : RefreshCommand(type, source.GetSourceKey(), uri, depth, nbDocsToLoad, otherStartingURIs, recursive,
                     forceRefresh, commitAfterRefresh,
                     type == URI_REFRESH ? URI_REFRESH_PRIORITY : static_cast<CommandPriority>(source.Priority()),
                     dispatcher, record, lastDocumentWriteInterval, 0, source.CaseSensitive()),
      m_Crawler(crawler), m_Source(source), m_Log(log), m_SecondLog(secondLog), m_Observer(observer),
      m_ZLib(new VorskCompression::ZLib(1, 8, 15)),
      m_Compressor(new VorskCompression::OCompressedBufferT<unsigned int>(nullptr, m_ZLib.get(),
                                                                         FileCrawling::COMMAND_COMPRESSION_BUFFER))
{
}

FileRefreshCommand::~FileRefreshCommand() = default;

void FileRefreshCommand::Restart()
{
    LastRefreshedDocument(std::u16string());
    Run();
}

void FileRefreshCommand::Execute()
{
    Run();
}

void FileRefreshCommand::UpdateSource()
{
    VorskThread::CriticalSectionLock run(RunLock());
    FileInformationSource current(m_Source);
    if (!m_Crawler->GetSource(GetSourceKey(), current))
        return;
    m_Source = current;
    if (Type() != URI_REFRESH)
        Priority(static_cast<CommandPriority>(m_Source.Priority()));
}

FileInformationSource FileRefreshCommand::GetSource()
{
    VorskThread::CriticalSectionLock run(RunLock());
    return m_Source;
}

SourceInfoDB::SourceInfoRecordPtr FileRefreshCommand::SourceRecord()
{
    VorskThread::CriticalSectionLock run(RunLock());
    return m_Source.GetSourceInfo();
}

void FileRefreshCommand::Discard()
{
    VorskThread::CriticalSectionLock run(RunLock());
    m_Crawler->RemoveRefreshInfo(m_Source, Record());
}

void FileRefreshCommand::WorkFailed(const std::exception_ptr& error) noexcept
{
    try {
        std::rethrow_exception(error);
    } catch (const Vorsk::BaseException& failure) {
        try {
            if (!m_Log.IsNull())
                m_Log->AddEntry(failure.What(), Vorsk::LogEntryCallInterface::ERROR);
        } catch (...) {
        }
    } catch (...) {
    }
}

void FileRefreshCommand::LogMessage(std::int32_t messageId, const std::u16string& parameter,
                                    Vorsk::LogEntryCallInterface::EntrySeverities severity) const
{
    if (!m_Log.IsNull())
        m_Log->AddEntry(FileCrawler::CatalogueText(messageId, parameter), severity);
}

void FileRefreshCommand::LogPassedOver(const std::u16string& text) const
{
    LogMessage(CrawlersMessages::NAME_NOT_ADDRESSABLE, text, Vorsk::LogEntryCallInterface::WARNING);
}

bool FileRefreshCommand::CoveredByOtherStart(const std::u16string& uri) const
{
    const std::vector<std::u16string>& others = OtherStartingURIs();
    std::uint32_t depth = 0;
    return GetURIDepth(uri, others, m_Source.Recursive(), m_Source.CrawlingDepth(), depth, CaseSensitive()) !=
               others.end() &&
           depth >= 1;
}

void FileRefreshCommand::Run()
{
    FileCrawling::RunLockHolder run(RunLock());
    m_Groups = std::make_unique<Platform::AccountGroups>();
    const std::atomic<bool>& stop = StopRequested();
    const VorskNetwork::URI uri(URI(), true, true);
    Path path;
    uri.GetPath(path);

    if (ForceRefresh())
        PurgeFilteredURIs();

    if (path.IsFile()) {
        if (!stop &&
            m_Crawler->ProcessFile(path, uri, m_Source, ForceRefresh(), m_Observer, stop, m_Compressor.get()))
            LastRefreshedDocument(URI());
    } else if (path.IsDirectory() && FileCrawling::IsLink(path)) {
        // The file layer lists nothing through a link: walking it would
        // remove what the index holds below it.
        if (!stop)
            LogMessage(CrawlersMessages::REFRESH_INVALID_URI, URI(), Vorsk::LogEntryCallInterface::ERROR);
    } else if (path.IsDirectory()) {
        std::vector<Folder> stack;
        std::u16string resume;
        RebuildStack(path, stack, resume);
        while (!stack.empty() && !stop) {
            run.Yield();
            const Folder folder = stack.back();
            stack.pop_back();
            ProcessFolder(folder, stack, resume);
        }
    } else if (!stop) {
        if (Type() == URI_REFRESH) {
            // Gone from disk: the document, or what the index holds below it.
            CommandDispatcherCallInterface* dispatcher = Dispatcher();
            if (dispatcher->DocumentIsIndexed(GetSourceKey(), URI(), CaseSensitive()))
                RemoveDocument(URI(), GetSourceKey());
            else if (dispatcher->HasChildren(GetSourceKey(), URI().back() == u'/' ? URI() : URI() + u"/",
                                             CaseSensitive(), true))
                m_Crawler->DeleteURIs(URI(), GetSourceKey(), true, CaseSensitive());
        } else {
            LogMessage(CrawlersMessages::REFRESH_INVALID_URI, URI(), Vorsk::LogEntryCallInterface::ERROR);
        }
    }

    if (CommitAfterRefresh())
        CommitOnceSettled();
}

void FileRefreshCommand::PurgeFilteredURIs()
{
    const std::atomic<bool>& stop = StopRequested();
    std::u16string start = u"file://";
    std::vector<std::u16string> batch;
    do {
        batch.clear();
        std::u16string next;
        Dispatcher()->GetURIsFromSource(GetSourceKey(), start, false, stop, NbDocsToLoad(), next, batch);
        for (const std::u16string& indexed : batch) {
            if (!m_Source.IsURIAllowed(indexed))
                m_Crawler->DeleteURI(GetSourceKey(), indexed, Recursive(), false);
        }
        start = next;
    } while (!start.empty());
    Dispatcher()->CommitCurrentTransaction();
}

void FileRefreshCommand::RebuildStack(const Path& path, std::vector<Folder>& stack, std::u16string& resume)
{
    const std::atomic<bool>& stop = StopRequested();
    const bool caseSensitive = CaseSensitive();
    std::uint32_t level = Depth();
    std::u16string base = URI();
    std::u16string last = LastRefreshedDocument();
    if (!caseSensitive) {
        base = Vorsk::ToLower(base);
        last = Vorsk::ToLower(last);
    }
    if (last.empty()) {
        stack.push_back({path, level, nullptr});
        return;
    }
    if (stop)
        return;
    // The pieces after the command's URI: folder names, then the file name.
    std::vector<std::u16string> pieces;
    if (FileCrawling::StartsWith(last, base)) {
        std::u16string piece;
        for (std::size_t at = base.size(); at <= last.size(); ++at) {
            if (at == last.size() || last[at] == u'/') {
                if (!piece.empty())
                    pieces.push_back(piece);
                piece.clear();
            } else {
                piece += last[at];
            }
        }
    }
    // A saved document outside the command's URI (or the URI itself):
    // the walk starts again from the beginning.
    if (pieces.empty()) {
        stack.push_back({path, level, nullptr});
        return;
    }
    const std::vector<std::u16string> names(pieces.begin(), pieces.end() - 1);
    if (!m_Source.Recursive() && !names.empty())
        return;

    Path current = path;
    Platform::WalkedFolder::Ptr currentFolder;
    Platform::WalkedFolder::Ptr parentFolder;
    if (FileCrawling::ReachFolder(m_Source, Platform::NarrowFileName(current.FullPath()), *m_Groups, currentFolder) != 0)
        return;
    for (const std::u16string& name : names) {
        if (stop)
            return;
        RunLock().Leave();
        RunLock().Enter();
        ++level;
        if (m_Source.CrawlingDepth() != 0 && level > m_Source.CrawlingDepth())
            return;
        PathList list(currentFolder, caseSensitive);
        try {
            list.First(stop);
        } catch (const VorskFile::FileAccessDeniedException&) {
            if (!m_Observer)
                LogMessage(CrawlersMessages::FILE_ACCESS_DENIED, current.FullPath(),
                           Vorsk::LogEntryCallInterface::WARNING);
            continue;
        } catch (const VorskFile::CannotListAllFilesException& error) {
            if (!m_Log.IsNull())
                m_Log->AddEntry(error.What(), Vorsk::LogEntryCallInterface::WARNING);
            continue;
        }
        // The pieces are the saved address's: the list is looked up by the
        // addresses of its items.
        std::u16string folderText = VorskNetwork::URI(current, true, true).GetUnescapedURI();
        if (!caseSensitive)
            folderText = Vorsk::ToLower(folderText);
        const std::u16string target = folderText + (folderText.back() == u'/' ? u"" : u"/") + name;
        PathList::Position after;
        PathList::Position lastItem;
        const bool found = list.Locate(target, after, lastItem);
        if (!list.IsEnd(lastItem)) {
            // The folders that follow the target, the next one on top.
            for (PathList::Position item = lastItem; !stop; --item) {
                if (item < after)
                    break;
                if (list.KindOf(item) == PathList::Kind::FOLDER)
                    stack.push_back({*item, level, currentFolder});
                if (item == after)
                    break;
            }
        }
        if (!found)
            return;
        const PathList::Position named = after - 1;
        if (list.KindOf(named) != PathList::Kind::FOLDER)
            return;
        Platform::WalkedFolder::Ptr next;
        if (currentFolder->OpenFolder(list.Name(named), *m_Groups, next) != 0)
            return;
        current = *named;
        parentFolder = std::move(currentFolder);
        currentFolder = std::move(next);
    }
    stack.push_back({current, level, parentFolder});
    resume = last;
}

Platform::WalkedFolder::Ptr FileRefreshCommand::OpenFolder(const Folder& folder, const std::u16string& folderURI)
{
    Platform::WalkedFolder::Ptr opened;
    std::string link;
    int error;
    if (folder.parent) {
        const std::string name = FileCrawling::LastName(folder.path);
        error = folder.parent->OpenFolder(name, *m_Groups, opened);
        if (error == ELOOP)
            link = folder.parent->PathOf(name);
    } else {
        error = FileCrawling::ReachFolder(m_Source, Platform::NarrowFileName(folder.path.FullPath()), *m_Groups,
                                          opened, &link);
    }
    if (error == 0)
        return opened;
    const SourceKey key = GetSourceKey();
    const bool caseSensitive = CaseSensitive();
    if (error == ELOOP || error == ENOENT || error == ENOTDIR) {
        // Replaced by a link (what it names is not the source's), or gone:
        // what the index holds below it goes.
        if (error == ELOOP)
            LogMessage(CrawlersMessages::LINK_NOT_FOLLOWED, Platform::WidenFileName(link),
                       Vorsk::LogEntryCallInterface::WARNING);
        if (Dispatcher()->HasChildren(key, folderURI + u"/", caseSensitive, true))
            m_Crawler->DeleteURIs(folderURI, key, true, caseSensitive);
    } else if (error == EACCES || error == EPERM) {
        if (!m_Observer)
            LogMessage(CrawlersMessages::FILE_ACCESS_DENIED, folder.path.FullPath(),
                       Vorsk::LogEntryCallInterface::WARNING);
    }
    return nullptr;
}

void FileRefreshCommand::ProcessFolder(const Folder& folder, std::vector<Folder>& stack, std::u16string& resume)
{
    const std::atomic<bool>& stop = StopRequested();
    const bool caseSensitive = CaseSensitive();
    const SourceKey key = GetSourceKey();
    CommandDispatcherCallInterface* dispatcher = Dispatcher();
    const std::u16string folderURI = VorskNetwork::URI(folder.path, true, true).GetUnescapedURI();

    if (folder.level > 1 && !m_Source.IsURIAllowed(folderURI)) {
        if (dispatcher->HasChildren(key, folderURI + u"/", caseSensitive, true))
            m_Crawler->DeleteURIs(folderURI, key, true, caseSensitive);
        return;
    }
    const std::uint32_t depth = m_Source.CrawlingDepth();
    const bool inDepth = m_Source.Recursive() ? depth == 0 || folder.level <= depth : folder.level == 1;

    const Platform::WalkedFolder::Ptr opened = OpenFolder(folder, folderURI);
    if (!opened)
        return;
    PathList list(opened, caseSensitive);
    PathList::Position item;
    try {
        item = list.First(stop);
    } catch (const VorskFile::FileAccessDeniedException&) {
        if (!m_Observer)
            LogMessage(CrawlersMessages::FILE_ACCESS_DENIED, folder.path.FullPath(),
                       Vorsk::LogEntryCallInterface::WARNING);
        return;
    } catch (const VorskFile::CannotListAllFilesException& error) {
        if (!m_Log.IsNull())
            m_Log->AddEntry(error.What(), Vorsk::LogEntryCallInterface::WARNING);
        return;
    }
    IndexedURIList files(dispatcher, folderURI, key, NbDocsToLoad(), false, false, caseSensitive);
    IndexedURIList::Position file = inDepth ? files.First(stop) : files.Clear();
    IndexedURIList folders(dispatcher, folderURI, key, NbDocsToLoad(), true, false, caseSensitive);
    IndexedURIList::Position known = folders.First(stop);

    if (!inDepth && dispatcher->HasChildren(key, folderURI + u"/", caseSensitive, false) &&
        !CoveredByOtherStart(folderURI))
        m_Crawler->DeleteURIs(folderURI, key, false, caseSensitive);

    bool resuming = !resume.empty();
    std::vector<Path> descend;
    for (; !list.IsEnd(item) && !stop; list.Next(item, stop)) {
        std::optional<VorskNetwork::URI> itemURI;
        try {
            itemURI.emplace(*item, true, true);
        } catch (const VorskNetwork::NetworkInvalidURIException&) {
            LogPassedOver(item->FullPath());
            continue;
        }
        // A name the address cannot carry (a backslash, a control character,
        // a trailing space...) would name another file.
        Path back;
        itemURI->GetPath(back);
        if (back.FullPath() != item->FullPath()) {
            LogPassedOver(item->FullPath());
            continue;
        }
        const std::u16string& text = itemURI->GetUnescapedURI();
        const std::u16string compare = caseSensitive ? text : Vorsk::ToLower(text);
        RunLock().Leave();
        RunLock().Enter();

        const PathList::Kind kind = list.KindOf(item);
        if (kind == PathList::Kind::FOLDER || (kind == PathList::Kind::LINK && FileCrawling::LinksToFolder(*opened, list.Name(item)))) {
            if (kind == PathList::Kind::LINK)
                continue;
            while (!folders.IsEnd(known) && *known < compare) {
                m_Crawler->DeleteURIs(*known, key, true, caseSensitive);
                folders.Next(known, stop);
            }
            if (!folders.IsEnd(known) && *known == compare) {
                descend.push_back(*item);
                folders.Next(known, stop);
            } else if (inDepth && Recursive()) {
                descend.push_back(*item);
            }
        } else if (inDepth) {
            while (!files.IsEnd(file) && *file < compare) {
                if (!resuming)
                    m_Crawler->RemoveDocument(*file, m_Source);
                files.Next(file, stop);
            }
            if (!resuming) {
                m_Crawler->ProcessFile(opened, list.Name(item), *m_Groups, *item, *itemURI, m_Source,
                                       ForceRefresh(), m_Observer, stop, m_Compressor.get());
                if (!stop)
                    LastRefreshedDocument(text);
            }
            if (!files.IsEnd(file) && *file == compare)
                files.Next(file, stop);
        }
        if (resuming && !(compare < resume)) {
            resuming = false;
            resume.clear();
        }
    }

    for (auto next = descend.rbegin(); next != descend.rend() && !stop; ++next)
        stack.push_back({*next, folder.level + 1, opened});

    if (inDepth) {
        for (; !files.IsEnd(file) && !stop; files.Next(file, stop)) {
            if (file->find(u'?') == std::u16string::npos)
                m_Crawler->RemoveDocument(*file, m_Source);
        }
    }
    RunLock().Leave();
    RunLock().Enter();
    for (; !folders.IsEnd(known) && !stop; folders.Next(known, stop))
        m_Crawler->DeleteURIs(*known, key, true, caseSensitive);
}

} // namespace Tolvan
