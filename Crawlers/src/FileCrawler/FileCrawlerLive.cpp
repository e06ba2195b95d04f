// The file crawler's live indexing: turning it on and off per source, and
// what each settled change of a watched folder does.

#include <Crawlers/FileCrawler.h>

#include <sys/stat.h>

#include "FileCrawlerText.h"
#include "RecordLock.h"

#include <Crawlers/CrawlerException.h>
#include <Crawlers/FileObserver.h>
#include <Crawlers/FileRefreshCommand.h>
#include <Crawlers/FileURIDepth.h>
#include <Crawlers/RefreshManagerException.h>

#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskFile/VorskPath.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>
#include <VorskWindows/VorskWindowsExceptions.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <algorithm>

namespace Tolvan {

namespace FileCrawling {
namespace {

// What GetIndexedDocumentType answers.
constexpr std::uint32_t LIVE_INDEXED_FILE = 1;
constexpr std::uint32_t LIVE_INDEXED_FOLDER = 2;

std::u16string FolderForm(const std::u16string& uri)
{
    return !uri.empty() && uri.back() == u'/' ? uri : uri + u"/";
}

// The depth of `uri` below the watched folder URI (exact comparison): 1 in
// the folder itself, one more per folder between, 0 outside.
std::uint32_t DepthBelowWatch(const std::u16string& uri, const std::u16string& folder)
{
    if (uri == folder)
        return 1;
    if (!StartsWith(uri, folder))
        return 0;
    return 1 + static_cast<std::uint32_t>(std::count(uri.begin() + static_cast<std::ptrdiff_t>(folder.size()),
                                                     uri.end(), u'/'));
}

bool InScope(std::uint32_t depth, const FileInformationSource& source)
{
    if (depth == 1)
        return true;
    return depth > 1 && source.Recursive() && (source.CrawlingDepth() == 0 || source.CrawlingDepth() >= depth);
}

void StoreLiveFlag(const FileInformationSource& source, bool live)
{
    const SourceInfoDB::SourceInfoRecordPtr& info = source.GetSourceInfo();
    if (info.IsNull())
        return;
    RecordLock lock(*info);
    info->IsLiveIndexingEnabled(live);
    info->Update(true);
}

} // namespace
} // namespace FileCrawling

void FileCrawler::EnableLiveIndexing(const SourceKey& key)
{
    const State state = m_State;
    if (state != RUNNING && state != PAUSED)
        return;
    VorskThread::ReadLockScope lock(m_SourceLock);
    const FileInformationSourcePtr source = FindSourceLocked(key);
    if (source.IsNull())
        throw InvalidInformationSourceException();
    VorskThread::CriticalSectionLock live(m_LiveSourceLock);
    if (m_LiveSources.count(key) != 0)
        return;
    const std::vector<std::u16string>& starts = source->StartingURIs();
    std::vector<std::u16string> failed;
    // Paused: the watches start at Resume.
    if (state == RUNNING) {
        for (const std::u16string& start : starts) {
            try {
                m_Observer->StartObserving(start, source->Recursive(), key);
            } catch (const VorskWindows::WindowsException& error) {
                Log(CatalogueText(CrawlersMessages::LIVE_INDEXING_FAILED_FOR_URL, {start, source->Name(), error.What()}),
                    Severity::ERROR);
                failed.push_back(start);
            }
        }
    }
    const bool on = failed.size() < starts.size();
    if (on)
        m_LiveSources.insert(key);
    FileCrawling::StoreLiveFlag(*source, on);
    if (failed.empty())
        return;
    std::u16string joined;
    for (const std::u16string& uri : failed)
        joined += (joined.empty() ? u"" : u" - ") + uri;
    throw FileCrawlerException(
        Vorsk::MakeMessage(CrawlersMessages::MODULE, CrawlersMessages::LIVE_INDEXING_FAILED, __FILE__, __LINE__, joined));
}

void FileCrawler::DisableLiveIndexing(const SourceKey& key)
{
    const State state = m_State;
    if (state != RUNNING && state != PAUSED)
        return;
    const FileInformationSourcePtr source = FindSource(key);
    if (source.IsNull())
        throw InvalidInformationSourceException();
    VorskThread::CriticalSectionLock live(m_LiveSourceLock);
    if (m_LiveSources.count(key) == 0)
        return;
    if (m_State == RUNNING)
        m_Observer->StopObserving(key);
    m_LiveSources.erase(key);
    FileCrawling::StoreLiveFlag(*source, false);
}

bool FileCrawler::IsLiveIndexingOn(const SourceKey& key)
{
    VorskThread::CriticalSectionLock live(m_LiveSourceLock);
    return m_LiveSources.count(key) != 0;
}

void FileCrawler::StartObserver()
{
    m_Observer->Start();
}

void FileCrawler::ShutDownObserver()
{
    m_Observer->ShutDown();
    VorskThread::CriticalSectionLock lock(m_LiveSourceLock);
    m_LiveSources.clear();
}

void FileCrawler::StopObservingLiveSources()
{
    VorskThread::CriticalSectionLock live(m_LiveSourceLock);
    for (const SourceKey& key : m_LiveSources)
        m_Observer->StopObserving(key);
}

void FileCrawler::StartObservingLiveSources()
{
    VorskThread::ReadLockScope lock(m_SourceLock);
    VorskThread::CriticalSectionLock live(m_LiveSourceLock);
    for (const SourceKey& key : m_LiveSources) {
        const FileInformationSourcePtr source = FindSourceLocked(key);
        if (source.IsNull())
            continue;
        for (const std::u16string& start : source->StartingURIs()) {
            try {
                m_Observer->StartObserving(start, source->Recursive(), key);
            } catch (const VorskWindows::WindowsException& error) {
                Log(CatalogueText(CrawlersMessages::LIVE_INDEXING_FAILED_FOR_URL, {start, source->Name(), error.What()}),
                    Severity::ERROR);
            }
        }
    }
}

void FileCrawler::AddFolderRefresh(const FileInformationSource& source, const std::u16string& folderURI,
                                   const std::u16string& watchedURI, std::uint32_t depth, bool waitIfHeld)
{
    const SourceInfoDB::RefreshInfoRecordPtr record = AddRefreshInfo(source, RefreshInfo::REFRESH_SOURCE);
    AddRefreshInfoCustomData(record, {folderURI, FileCrawling::FolderForm(watchedURI), true, false});
    std::vector<std::u16string> others;
    for (const std::u16string& start : source.StartingURIs()) {
        if (start != watchedURI)
            others.push_back(start);
    }
    const RefreshCommandPtr command(new FileRefreshCommand(RefreshCommand::URI_REFRESH, source, folderURI, depth,
                                                           m_DocumentsPerBatch, others, true, false, true, this,
                                                           m_Dispatcher, m_Log, m_SecondLog, record,
                                                           m_LastDocumentWriteInterval, true));
    try {
        m_RefreshManager.AddCommand(command, waitIfHeld);
    } catch (const RefreshCommandAlreadyExistsException&) {
        // The record stays pending: the next start rebuilds it.
        Log(CatalogueText(CrawlersMessages::SOURCE_ALREADY_REFRESHING, source.Name()), Severity::WARNING);
    }
}

void FileCrawler::RescanWatchedFolder(const SourceKey& key, const std::u16string& watchedURI)
{
    const FileInformationSourcePtr held = FindSource(key);
    if (held.IsNull())
        return;
    const FileInformationSource source(*held);
    AddFolderRefresh(source, watchedURI, watchedURI, 1, true);
}

bool FileCrawler::HandleObserverEvent(const Vorsk::SmartPtr<FileObserverEvent>& event, const SourceKey& key,
                                      const std::u16string& watchedURI, const std::atomic<bool>& stop)
{
    const FileInformationSourcePtr held = FindSource(key);
    if (held.IsNull())
        return false;
    const FileInformationSource source(*held);
    if (event->Type == FileObserverEvent::ERROR_OCCURED) {
        Log(CatalogueText(CrawlersMessages::OBSERVER_ERROR, {source.Name(), event->Text}), Severity::ERROR);
        Log(CatalogueText(CrawlersMessages::LIVE_INDEXING_DISABLED, source.Name()), Severity::WARNING);
        return true;
    }
    std::u16string text;
    try {
        const VorskNetwork::URI uri(event->Path, true, true);
        // A name the refresh walk passes over is passed over here too.
        VorskFile::PathT<char16_t> back;
        uri.GetPath(back);
        if (back.FullPath() != event->Path.FullPath())
            return false;
        text = uri.GetUnescapedURI();
        const std::u16string folder = FileCrawling::FolderForm(watchedURI);
        // The watched folder itself, or a folder above it, changed its mode,
        // owner or access list (the observer reports both as the watched
        // folder's change): the readers of everything below may have.
        if (event->Type == FileObserverEvent::FILE_MODIFIED && text + u"/" == folder) {
            AddFolderRefresh(source, folder, watchedURI, 1, false);
            return false;
        }
        if (!source.IsURIAllowed(text))
            return false;
        switch (event->Type) {
        case FileObserverEvent::FILE_MODIFIED: {
            // A folder whose mode or access list changed: the readers of
            // everything below it may have, and its refresh finds out.
            struct stat status {};
            const bool found = ::lstat(Platform::NarrowFileName(event->Path.FullPath()).c_str(), &status) == 0;
            if (found && S_ISDIR(status.st_mode)) {
                const std::u16string folderURI = text + u"/";
                const std::uint32_t depth = FileCrawling::DepthBelowWatch(folderURI, folder);
                if (FileCrawling::InScope(depth, source))
                    AddFolderRefresh(source, folderURI, watchedURI, depth, false);
                return false;
            }
            // A file of several names (hard links): the kernel tells only
            // the folder of the name changed, and the index knows no other
            // name of the file. The watched folder is refreshed: the file's
            // status change time, which every name shares, makes each of
            // its names there indexed again with the new rights and content.
            // Its names under other starting folders wait for their next
            // refresh.
            if (found && S_ISREG(status.st_mode) && status.st_nlink > 1)
                AddFolderRefresh(source, folder, watchedURI, 1, false);
            [[fallthrough]];
        }
        case FileObserverEvent::FILE_CREATED:
            if (FileCrawling::InScope(FileCrawling::DepthBelowWatch(text, folder), source))
                ProcessFile(event->Path, uri, source, false, true, stop, nullptr);
            return false;
        case FileObserverEvent::DIRECTORY_CREATED: {
            const std::u16string folderURI = text + u"/";
            const std::uint32_t depth = FileCrawling::DepthBelowWatch(folderURI, folder);
            if (FileCrawling::InScope(depth, source))
                AddFolderRefresh(source, folderURI, watchedURI, depth, false);
            return false;
        }
        case FileObserverEvent::PATH_DELETED: {
            // Made again since: the later change speaks for it.
            if (VorskFile::PathT<char16_t>(event->Path.FullPath()).Exists())
                return false;
            const std::uint32_t type = static_cast<std::uint32_t>(
                m_Dispatcher->GetIndexedDocumentType(key, text, source.CaseSensitive()));
            if (type == FileCrawling::LIVE_INDEXED_FILE || type == FileCrawling::LIVE_INDEXED_FOLDER)
                m_Dispatcher->AddCommand(CommandPtr(new DeleteURICommand(
                    key, text, source.CaseSensitive(), true,
                    LogMessage(type == FileCrawling::LIVE_INDEXED_FILE ? CrawlersMessages::REMOVE_DOCUMENT
                                                                       : CrawlersMessages::REMOVE_ALL_FROM,
                               text, Severity::NORMAL))));
            return false;
        }
        default: return false;
        }
    } catch (const VorskNetwork::NetworkInvalidURIException&) {
        return false;
    }
}

} // namespace Tolvan
