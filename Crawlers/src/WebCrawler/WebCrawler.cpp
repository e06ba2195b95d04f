// The web crawler's life: construction and settings, start, pause, resume
// and shutdown with the dispatcher thread, the two-phase commit, the
// registration of sources and the restart recovery.

#include <Crawlers/WebCrawler.h>

#include "WebCrawlerText.h"
#include "WebDocumentDispatcher.h"
#include "WebSourceInfoLock.h"

#include <Crawlers/WebDBAlias.h>
#include <Crawlers/WebDBInProcess.h>
#include <Crawlers/WebDBNotIndexed.h>
#include <Crawlers/WebDBToDownloadURIs.h>

#include <CommandDispatcher/AddAttachmentCommand.h>
#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <CommandDispatcher/InternalAddCommand.h>
#include <CommandDispatcher/UpdateCommand.h>
#include <CrawlersEngine/CrawlersFactoryCallInterface.h>
#include <Platform/Utf8.h>
#include <Tolvan/DocumentInformation.h>
#include <Tolvan/LoggingFields.h>
#include <VorskBTree/VorskBTreeExceptions.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

VORSK_DEFINE_EXCEPTION(Tolvan::CrawlerShutdownedException)

namespace Tolvan {

namespace {

// Cache of the to-download table, KiB.
constexpr std::uint32_t TO_DOWNLOAD_CACHE_KIB = 512;

// The folder of a database path: without its final separators.
std::string FolderOf(const std::string& dbPath)
{
    // Keeps at least one character, so the root stays a path: "/var/db//" becomes "/var/db" and
    // "/" stays "/".
    std::string folder = dbPath;
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    return folder;
}

} // namespace

// ---- Construction and settings ---------------------------------------------------------------

WebCrawler::WebCrawler(CommandDispatcherCallInterface* dispatcher, Vorsk::BinaryStreamT<unsigned int>& config,
                       const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                       const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog, const Limits& limits)
    : m_CommandDispatcher(dispatcher), m_Log(log), m_SecondLog(secondLog), m_Limits(limits)
{
    // A constructor that throws never reaches the destructor, so whatever was started has to be
    // shut down here first.
    try {
        ConfigChanged(config);
    } catch (...) {
        Shutdown();
        throw;
    }
    if (m_Downloader.IsNull() || !m_AliasDB || !m_InProcessDB || !m_NotIndexedDB || !m_ToDownloadDB) {
        Shutdown();
        throw WebCrawlerException(VORSK_MESSAGE(CrawlersMessages::MODULE, CrawlersMessages::INVALID_WEB_CRAWLER_CONFIG));
    }
}

WebCrawler::~WebCrawler()
{
    // Shutdown throws when called a second time, and an exception leaving a destructor ends the
    // process, hence the test.
    if (!m_Shutdowned)
        Shutdown();
    m_CommandDispatcher = nullptr;
}

CrawlerPtr WebCrawler::Create(Vorsk::BinaryStreamT<unsigned int>& config, CommandDispatcherCallInterface* dispatcher,
                              const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                              const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog)
{
    return CrawlerPtr(new WebCrawler(dispatcher, config, log, secondLog));
}

std::string WebCrawler::CrawlerID()
{
    return CrawlersFactoryCallInterface::WEB_CRAWLER;
}

void WebCrawler::ConfigChanged(Vorsk::BinaryStreamT<unsigned int>& stream)
{
    // Reading into a local object means a bad stream throws before any setting of the crawler
    // changes.
    WebCrawlerConfig config;
    stream >> config;
    ApplyConfig(config);
}

// Serves both the first set-up from the constructor and later changes. The folder is checked or
// created first, then the tables are opened if they are not yet, and then the dispatcher thread
// and the downloader learn of the new settings.
void WebCrawler::ApplyConfig(const WebCrawlerConfig& config)
{
    {
        VorskThread::WriteLockScope lock(m_ConfigLock);
        m_Config = config;
    }
    const std::string& path = config.DBPath();
    const auto invalidPath = [&] {
        return VorskFile::FileNotCreatedException(
            VORSK_MESSAGE(CrawlersMessages::MODULE, CrawlersMessages::INVALID_PATH, Platform::WidenUtf8(path)));
    };
    // An empty path would name the working or the root folder.
    if (path.empty())
        throw invalidPath();
    const std::string folder = FolderOf(path);
    std::error_code error;
    const auto status = std::filesystem::status(folder, error);
    // Something other than a folder under that name, such as a plain file, cannot be used.
    if (std::filesystem::exists(status) && !std::filesystem::is_directory(status))
        throw invalidPath();
    // create_directories can report false although the folder is there, for instance when another
    // process made it in between, so the folder is looked at once more before giving up.
    if (!std::filesystem::is_directory(status) && !std::filesystem::create_directories(folder, error) &&
        !std::filesystem::is_directory(folder, error))
        throw invalidPath();
    {
        // The order alias, not-indexed, to-download, in-process is the one used wherever several
        // table locks are held together, as in Lock and VisitTables. Taking them in another order
        // could deadlock.
        VorskThread::CriticalSectionLock alias(m_AliasLock);
        VorskThread::CriticalSectionLock notIndexed(m_NotIndexedLock);
        VorskThread::CriticalSectionLock toDownload(m_ToDownloadLock);
        VorskThread::CriticalSectionLock inProcess(m_InProcessLock);
        // The tables are opened once: a later path or cache size changes
        // only the folder reported.
        const std::string tables = folder + "/";
        // Each table has its own test, so if opening one of them throws, a later call opens just
        // those still missing. The configured cache is split in halves between the alias and
        // not-indexed tables.
        if (!m_AliasDB)
            m_AliasDB = std::make_unique<WebDBAlias>(tables, config.DBCacheSize() / 2);
        if (!m_InProcessDB)
            m_InProcessDB = std::make_unique<WebDBInProcess>(tables);
        if (!m_NotIndexedDB)
            m_NotIndexedDB = std::make_unique<WebDBNotIndexed>(tables, config.DBCacheSize() / 2);
        if (!m_ToDownloadDB)
            m_ToDownloadDB = std::make_unique<WebDBToDownloadURIs>(tables, TO_DOWNLOAD_CACHE_KIB);
        m_DBFolder = folder;
    }
    {
        VorskThread::CriticalSectionLock lock(m_DispatcherLock);
        // Reaches only a thread that is already running; StartDispatcher reads the priority from
        // the stored settings for a new one.
        if (m_DispatcherThread)
            m_DispatcherThread->Priority(config.CrawlerThreadsPriority());
    }
    // Comes last because the downloader is given this crawler, whose tables must be open by then.
    // Later calls keep the same downloader and pass it the new settings.
    if (!m_Downloader.IsNull())
        m_Downloader->ConfigChanged(config.DownloaderConfig());
    else
        m_Downloader = Vorsk::SmartPtr<WebDownloader>(
            new WebDownloader(this, config.DownloaderConfig(), m_Log, m_SecondLog, m_Limits.download));
}

WebCrawlerConfig WebCrawler::GetConfig() const
{
    VorskThread::ReadLockScope lock(m_ConfigLock);
    return m_Config;
}

std::string WebCrawler::DBFolder() const
{
    // ApplyConfig writes the folder while holding the table locks, so the alias lock is enough to
    // read it.
    VorskThread::CriticalSectionLock lock(m_AliasLock);
    return m_DBFolder;
}

// ---- Start, pause, resume, shutdown -------------------------------------------------------------

bool WebCrawler::HasDispatcher() const
{
    return m_DispatcherRunning;
}

std::string WebCrawler::DispatcherThreadName() const
{
    VorskThread::CriticalSectionLock lock(m_DispatcherLock);
    return m_DispatcherThread ? m_DispatcherThread->GetName() : std::string();
}

void WebCrawler::SignalDispatcher()
{
    m_DispatcherEvent.Set();
}

void WebCrawler::StartDispatcher()
{
    // Read before m_DispatcherLock is taken, so the settings lock and the dispatcher lock are not
    // nested.
    const VorskThread::ThreadPriority::Priority priority = GetConfig().CrawlerThreadsPriority();
    VorskThread::CriticalSectionLock lock(m_DispatcherLock);
    // A second call finds the thread and does nothing, so there is one dispatcher thread at most.
    if (m_DispatcherThread)
        return;
    m_DispatcherFunction = Vorsk::SmartPtr<DocumentDispatcherFunc>(new DocumentDispatcherFunc(this));
    m_DispatcherThread = std::make_unique<VorskThread::Thread>(
        DISPATCHER_THREAD_NAME, Vorsk::SmartPtr<VorskThread::Function>(m_DispatcherFunction.Get()));
    m_DispatcherThread->Run();
    m_DispatcherThread->Priority(priority);
    m_DispatcherRunning = true;
}

// Waits for the dispatcher thread to end while holding m_DispatcherLock. Code run by that thread
// must therefore not take this lock, which rules out DispatcherThreadName, or neither side would
// get on.
void WebCrawler::StopDispatcher()
{
    VorskThread::CriticalSectionLock lock(m_DispatcherLock);
    if (!m_DispatcherThread)
        return;
    // Cleared before the wait, so HasDispatcher already answers no while the thread is ending.
    m_DispatcherRunning = false;
    m_DispatcherFunction->Stop();
    // The thread object's destruction waits for the thread to end.
    m_DispatcherThread.reset();
    // The function object is let go only after the thread that runs it is gone.
    m_DispatcherFunction = Vorsk::SmartPtr<DocumentDispatcherFunc>();
}

void WebCrawler::RecoverOnce()
{
    // The recovery queues every document that was in flight: run again, it
    // would queue those still waiting in the downloader a second time.
    if (m_Recovered)
        return;
    // Set before the work, so the recovery is not tried again even if it throws half-way.
    m_Recovered = true;
    ReCreateInProcessDocument();
    ReplayCommands();
}

// Does nothing when the dispatcher already runs. A paused start does the recovery but creates no
// dispatcher, so HasDispatcher stays false and a later Resume gets past its own test.
void WebCrawler::Start(bool paused)
{
    if (m_Shutdowned)
        throw CrawlerShutdownedException();
    if (HasDispatcher())
        return;
    RecoverOnce();
    if (paused) {
        // The suspended refreshes stay suspended until Resume runs them.
        m_Downloader->Pause();
        return;
    }
    // Takes in every interrupted refresh whatever the source's state, unlike Resume. The records
    // are set running before the dispatcher starts to work on them.
    ResumeSuspendedRefreshes(true);
    StartDispatcher();
}

void WebCrawler::Pause()
{
    if (m_Shutdowned)
        throw CrawlerShutdownedException();
    if (!HasDispatcher())
        return;
    // The downloader is held first, then the dispatcher is stopped, and only then are the running
    // refreshes marked as interrupted, when the dispatcher can no longer work on them.
    m_Downloader->Pause();
    StopDispatcher();
    SuspendRefreshes();
}

void WebCrawler::Resume()
{
    if (m_Shutdowned)
        throw CrawlerShutdownedException();
    if (HasDispatcher())
        return;
    // Needed here as well: the crawler may be resumed without Start having been called. After a
    // Start it does nothing.
    RecoverOnce();
    // Undoes Pause in reverse: refreshes are marked running, the dispatcher starts, and the
    // downloader is let go last.
    ResumeSuspendedRefreshes(false);
    StartDispatcher();
    m_Downloader->Resume();
}

void WebCrawler::Shutdown()
{
    // The exchange lets one caller through even if two arrive together; the other gets the
    // exception. From here on Start, Pause and Resume throw.
    if (m_Shutdowned.exchange(true))
        throw CrawlerShutdownedException();
    // The dispatcher ends before the downloader is shut down. Documents the downloader had not
    // processed are then collected into m_PendingDocuments.
    StopDispatcher();
    if (!m_Downloader.IsNull()) {
        m_Downloader->Shutdown();
        VorskThread::CriticalSectionLock lock(m_PendingDocumentsLock);
        m_Downloader->GetUnprocessedDocuments(m_PendingDocuments);
    }
    SuspendRefreshes();
}

// Marks the record of each refreshing source as interrupted and stores it. Locks go from the
// source map to the source's state to its refresh, the same nesting as in ResumeSuspendedRefreshes
// and Lock.
void WebCrawler::SuspendRefreshes()
{
    const Vorsk::DateTime now = Vorsk::DateTime::GetCurrentDateTime();
    VorskThread::ReadLockScope sources(m_SourcesLock);
    for (const auto& [key, info] : m_Sources) {
        const ISInfoReadLocker reader(info);
        if (info->state != ISInfo::Refreshing && info->state != ISInfo::FullRefreshing)
            continue;
        const ISInfoRefreshLocker refresher(info);
        const SourceInfoDB::RefreshInfoRecordPtr& record = info->refreshRecord;
        // A record that is already interrupted is passed over, so it does not get a second event
        // for the same pause.
        if (record.IsNull() || record->GetStatus() == RefreshInfo::REFRESH_INTERRUPTED)
            continue;
        record->SetStatus(RefreshInfo::REFRESH_INTERRUPTED);
        record->AddEvent({CommandEventInfo::EVENT_INTERRUPTED, now});
        StoreRefreshRecord(record);
    }
}

// The counterpart of SuspendRefreshes: records that are interrupted become running again and get
// an event. With anyState false, only sources whose state says they are refreshing are looked at.
void WebCrawler::ResumeSuspendedRefreshes(bool anyState)
{
    const Vorsk::DateTime now = Vorsk::DateTime::GetCurrentDateTime();
    VorskThread::ReadLockScope sources(m_SourcesLock);
    for (const auto& [key, info] : m_Sources) {
        const ISInfoReadLocker reader(info);
        if (!anyState && info->state != ISInfo::Refreshing && info->state != ISInfo::FullRefreshing)
            continue;
        const ISInfoRefreshLocker refresher(info);
        const SourceInfoDB::RefreshInfoRecordPtr& record = info->refreshRecord;
        if (record.IsNull() || record->GetStatus() != RefreshInfo::REFRESH_INTERRUPTED)
            continue;
        record->SetStatus(RefreshInfo::REFRESH_RUNNING);
        record->AddEvent({CommandEventInfo::EVENT_RESUMED, now});
        StoreRefreshRecord(record);
    }
}

// ---- Two-phase commit ----------------------------------------------------------------------

void WebCrawler::Lock()
{
    // Begins a commit: Lock, then PreCommit, then Commit or Rollback, then Unlock. m_CommitLock
    // comes first and keeps a second commit away from m_LockedSources.
    m_CommitLock.Enter();
    // Held until Unlock, so no source can be added, replaced or removed between the two phases.
    m_SourcesLock.ReadLock();
    // Each source is held in state and refresh, so the records PreCommit stores do not change
    // under it.
    for (const auto& [key, info] : m_Sources) {
        LockedSource held;
        held.reader = ISInfoReadLockerPtr(new ISInfoReadLocker(info));
        held.refresher = Vorsk::SmartPtr<ISInfoRefreshLocker>(new ISInfoRefreshLocker(info));
        m_LockedSources.push_back(std::move(held));
    }
    m_AliasLock.Enter();
    m_NotIndexedLock.Enter();
    m_ToDownloadLock.Enter();
    m_InProcessLock.Enter();
}

// Expects the locks taken by Lock. This is the phase that may fail: everything that has to be
// written is prepared here, before Commit touches the first table.
void WebCrawler::PreCommit(const ProcessedDocumentSet& documents)
{
    for (const ProcessedDocument& document : documents) {
        // Documents that were not added to the index are noted in the not-indexed table, once per
        // source and address.
        if (document.added || m_NotIndexedDB->Find(document.sourceKey, document.uri))
            continue;
        try {
            m_NotIndexedDB->Add(document.sourceKey, document.uri, document.uriCaption, document.crc, document.depth);
        } catch (const VorskBTree::BTreeRecordTooLargeException&) {
            // A record too big for the table is logged and left out; one such address must not
            // stop the whole commit.
            LogRecordTooLarge(m_NotIndexedDB->DBName(), document.uri);
        }
    }
    const Vorsk::DateTime now = Vorsk::DateTime::GetCurrentDateTime();
    for (const LockedSource& held : m_LockedSources) {
        ISInfo& info = **held.reader;
        const SourceInfoDB::SourceInfoRecordPtr& sourceRecord = info.source->GetSourceInfo();
        if (!sourceRecord.IsNull()) {
            const SourceInfoLockScope locked(*sourceRecord);
            sourceRecord->Update(true);
        }
        if (!info.refreshRecord.IsNull()) {
            StoreRefreshRecord(info.refreshRecord);
            info.lastPreCommit = now;
        }
    }
    // All four tables are prepared before any is committed, so a failure in one still lets
    // Rollback take back the others.
    m_AliasDB->PreCommit();
    m_InProcessDB->PreCommit();
    m_NotIndexedDB->PreCommit();
    m_ToDownloadDB->PreCommit();
}

void WebCrawler::Commit()
{
    m_AliasDB->Commit();
    m_InProcessDB->Commit();
    m_NotIndexedDB->Commit();
    m_ToDownloadDB->Commit();
}

void WebCrawler::Rollback()
{
    m_AliasDB->Rollback();
    m_InProcessDB->Rollback();
    m_NotIndexedDB->Rollback();
    m_ToDownloadDB->Rollback();
}

void WebCrawler::Unlock()
{
    // The holds on the sources go first, while the map is still locked and m_CommitLock still
    // keeps the next commit off this list. The table locks follow in reverse order, and
    // m_CommitLock goes last.
    m_LockedSources.clear();
    m_SourcesLock.ReadUnlock();
    m_InProcessLock.Leave();
    m_ToDownloadLock.Leave();
    m_NotIndexedLock.Leave();
    m_AliasLock.Leave();
    m_CommitLock.Leave();
}

// ---- Sources ---------------------------------------------------------------------------------

WebCrawlerInformationSourcePtr WebCrawler::BuildSource(const InformationSourcePtr& source) const
{
    // The web settings travel as the source's custom data, which its Data
    // writes.
    VorskFile::MemoryBuffer customData;
    {
        // The inner scope ends the writing stream before the buffer is set back to its start and
        // read.
        Vorsk::BinaryStream out(customData);
        source->Data(out);
    }
    customData.SeekG(0);
    Vorsk::BinaryStream in(customData);
    return WebCrawlerInformationSourcePtr(new WebCrawlerInformationSource(*source, in));
}

// Gives a null pointer for an unknown key. The pointer keeps the info alive after the map lock is
// gone, but the source may be modified or removed meanwhile; the info's retired field then tells.
ISInfoPtr WebCrawler::FindISInfo(const SourceKey& key) const
{
    VorskThread::ReadLockScope lock(m_SourcesLock);
    const auto found = m_Sources.find(key);
    return found == m_Sources.end() ? ISInfoPtr() : found->second;
}

ISInfoPtr WebCrawler::GetISInfo(const SourceKey& key) const
{
    return FindISInfo(key);
}

void WebCrawler::StoreRefreshRecord(const SourceInfoDB::RefreshInfoRecordPtr& record,
                                    const SourceInfoDB::SourceInfoRecordPtr& sourceRecord)
{
    // The record is locked while it is written; the source's own record is written too when one is
    // passed.
    const SourceInfoLockScope locked(*record);
    record->Update(true);
    if (!sourceRecord.IsNull())
        sourceRecord->Update(true);
}

Vorsk::SmartPtr<ISInfoWriteLocker> WebCrawler::LockSourceForWriting(const SourceKey& key) const
{
    VorskThread::ReadLockScope lock(m_SourcesLock);
    const auto found = m_Sources.find(key);
    if (found == m_Sources.end())
        throw InvalidInformationSourceException();
    // The source is locked while the map is still held, so it cannot be replaced or removed
    // between the lookup and the lock. This also means that waiting here for a busy source holds
    // up whoever wants to change the map.
    return Vorsk::SmartPtr<ISInfoWriteLocker>(new ISInfoWriteLocker(found->second));
}

// Like LockSourceForWriting, but shared: several callers can hold the same source for reading. An
// unknown key throws instead of giving an empty holder.
ISInfoReadLockerPtr WebCrawler::FindSource(const SourceKey& key) const
{
    VorskThread::ReadLockScope lock(m_SourcesLock);
    const auto found = m_Sources.find(key);
    if (found == m_Sources.end())
        throw InvalidInformationSourceException();
    return ISInfoReadLockerPtr(new ISInfoReadLocker(found->second));
}

void WebCrawler::AddSource(const InformationSourcePtr& compact)
{
    // The source is built before the map is locked, so the write lock covers only the
    // registration.
    const WebCrawlerInformationSourcePtr source = BuildSource(compact);
    const SourceKey key = source->GetSourceKey();
    // A refresh asked for that no commit held before the last process
    // ended: whether it is forced.
    std::optional<bool> requested;
    {
        VorskThread::WriteLockScope lock(m_SourcesLock);
        requested = AddSourceLocked(source);
    }
    // It begins again as it began then, on its pending record: the tables,
    // the cursor and the documents it had queued went back with the
    // index's rollback.
    if (requested)
        RefreshSource(key, *requested);
}

// Registers a source under the caller's write lock on the map and takes up the refresh its stored
// record describes. The result is empty when no refresh is pending; otherwise it says whether the
// refresh to ask for is a forced one.
std::optional<bool> WebCrawler::AddSourceLocked(const WebCrawlerInformationSourcePtr& source)
{
    const SourceKey key = source->GetSourceKey();
    if (m_Sources.count(key) != 0)
        throw InformationSourceAlreadyExistsException();
    std::uint32_t state = ISInfo::Idle;
    SourceInfoDB::RefreshInfoRecordPtr kept;
    bool wake = false;
    std::optional<bool> requested;
    const SourceInfoDB::SourceInfoRecordPtr& sourceRecord = source->GetSourceInfo();
    if (!sourceRecord.IsNull()) {
        const SourceInfoLockScope locked(*sourceRecord);
        // This crawler makes its records running: a pending one is a
        // request the source-information database gave back.
        SourceInfoDB::RefreshInfoRecords records;
        sourceRecord->GetRefreshInfoRecords(records);
        for (const SourceInfoDB::RefreshInfoRecordPtr& record : records) {
            // One forced request is enough: an ordinary and a forced pending record together give
            // true, two ordinary ones give false.
            if (record->GetStatus() == RefreshInfo::REFRESH_PENDING)
                requested =
                    requested.value_or(false) || record->GetRefreshType() == RefreshInfo::REFRESH_SOURCE_FORCED;
        }
        {
            const SourceInfoDB::RefreshInfoRecordPtr first = sourceRecord->GetFirstRefreshInfoRecord();
            if (!first.IsNull()) {
                switch (first->GetStatus()) {
                // A refresh that was running or interrupted goes on: its record is kept, the
                // source gets the matching refreshing state and the dispatcher is woken. Any type
                // other than REFRESH_SOURCE counts as a full refresh.
                case RefreshInfo::REFRESH_RUNNING:
                case RefreshInfo::REFRESH_INTERRUPTED:
                    kept = first;
                    state = first->GetRefreshType() == RefreshInfo::REFRESH_SOURCE ? ISInfo::Refreshing
                                                                                   : ISInfo::FullRefreshing;
                    wake = true;
                    break;
                // A paused refresh keeps its record but does not wake the dispatcher. With other
                // statuses the source starts idle.
                case RefreshInfo::REFRESH_PAUSED:
                    kept = first;
                    state = ISInfo::RefreshPaused;
                    break;
                default:
                    break;
                }
            }
            if (!kept.IsNull()) {
                WebRefreshInfo cursor;
                // The start date is taken over only if the stored cursor can be read; the refresh
                // being continued keeps its own date, not that of the restart.
                if (cursor.Read(sourceRecord->CustomData()))
                    source->RefreshStartDate(cursor.StartDate);
            }
        }
    }
    if (!source->URIToFileMappings().empty())
        m_URIMappings.SetMappings(key, source->URIToFileMappings(), source->CaseSensitive());
    const ISInfoPtr info(new ISInfo(state, kept, source));
    if (!kept.IsNull()) {
        // What the refresh queued before the restart still counts.
        VorskThread::CriticalSectionLock toDownload(m_ToDownloadLock);
        info->queuedURIs = m_ToDownloadDB->GetNbURIsForSource(key);
    }
    m_Sources.emplace(key, info);
    // Counts every source that is not paused, idle ones included. StopSource and RemoveSource rely
    // on this meaning.
    if (state != ISInfo::RefreshPaused)
        ++m_NbActiveSources;
    if (wake)
        SignalDispatcher();
    return requested;
}

// Replaces the source's info by a new one with the new settings, while state, refresh record,
// counters and cursor move over. A running refresh thus goes on, and m_NbActiveSources needs no
// change.
void WebCrawler::ModifySource(const InformationSourcePtr& compact)
{
    const WebCrawlerInformationSourcePtr source = BuildSource(compact);
    const SourceKey key = source->GetSourceKey();
    VorskThread::WriteLockScope lock(m_SourcesLock);
    const auto found = m_Sources.find(key);
    if (found == m_Sources.end())
        throw InvalidInformationSourceException();
    if (source->URIToFileMappings().empty())
        m_URIMappings.RemoveMappings(key);
    else
        m_URIMappings.SetMappings(key, source->URIToFileMappings(), source->CaseSensitive());
    // A copy, not a reference: the map entry is erased below while the old info is still read and
    // locked.
    const ISInfoPtr old = found->second;
    const ISInfoWriteLocker writer(old);
    // Tells code that still holds the old pointer that it is out of date. It is set under the
    // write lock, so no reader is in the middle of using the info.
    old->retired = ISInfo::Modified;
    source->RefreshStartDate(old->source->RefreshStartDate());
    const ISInfoRefreshLocker refresher(old);
    m_Sources.erase(found);
    const ISInfoPtr info(new ISInfo(old->state, old->refreshRecord, source));
    // The counters are read one by one while the old info is locked for state and refresh, and
    // must all be copied before the new info is put in the map, where others can find it.
    info->queuedURIs = old->queuedURIs.load();
    info->queueLimitLogged = old->queueLimitLogged.load();
    info->cursor = old->cursor;
    m_Sources.emplace(key, info);
}

// Stops the source, takes it out of the map and then clears its records from the alias,
// not-indexed and to-download tables. An unknown key throws before anything is changed.
void WebCrawler::RemoveSource(const SourceKey& key)
{
    {
        VorskThread::WriteLockScope lock(m_SourcesLock);
        const auto found = m_Sources.find(key);
        if (found == m_Sources.end())
            throw InvalidInformationSourceException();
        const ISInfoPtr info = found->second;
        const ISInfoWriteLocker writer(info);
        // StopSource takes the map lock and this info's write lock once more on the same thread,
        // so the call counts on both locks letting their holder in again.
        StopSource(key);
        // Right for a paused source too: it was not counted, StopSource adds it when it leaves the
        // paused state, and this takes it off again, a net change of 0.
        --m_NbActiveSources;
        info->retired = ISInfo::Removed;
        m_Sources.erase(key);
    }
    {
        // The map lock is gone by now and the table locks are taken one at a time, so no nesting
        // order applies. The in-process table is not cleared here; ReCreateInProcessDocument
        // erases records whose source is gone.
        VorskThread::CriticalSectionLock lock(m_AliasLock);
        m_AliasDB->Erase(key);
    }
    {
        VorskThread::CriticalSectionLock lock(m_NotIndexedLock);
        m_NotIndexedDB->Erase(key);
    }
    {
        VorskThread::CriticalSectionLock lock(m_ToDownloadLock);
        m_ToDownloadDB->Erase(key);
    }
    m_URIMappings.RemoveMappings(key);
    // If the removed source held the last recovered documents, none is left whose end could report
    // the recovery as over, so the transaction is committed here.
    if (ForgetRecovered(key))
        m_CommandDispatcher->CommitCurrentTransaction();
}

// Ends the source's refresh and empties its download queue. The command dispatcher is told before
// the work and again after it.
void WebCrawler::StopSource(const SourceKey& key)
{
    m_CommandDispatcher->StopSource(key);
    ISInfoPtr info;
    {
        VorskThread::ReadLockScope lock(m_SourcesLock);
        const auto found = m_Sources.find(key);
        if (found == m_Sources.end())
            throw InvalidInformationSourceException();
        // Copying the pointer lets the map lock go before the wait for the source's write lock.
        info = found->second;
    }
    bool stopped = false;
    {
        const ISInfoWriteLocker writer(info);
        const std::uint32_t former = info->state;
        // For an idle source there is no record to close and no commit at the end, but its queue
        // is still cleared and the dispatcher is still told.
        if (former != ISInfo::Idle) {
            info->state = ISInfo::Idle;
            const ISInfoRefreshLocker refresher(info);
            const SourceInfoDB::RefreshInfoRecordPtr record = info->refreshRecord;
            if (!record.IsNull()) {
                const Vorsk::DateTime now = Vorsk::DateTime::GetCurrentDateTime();
                record->SetEndDate(now);
                record->SetStatus(RefreshInfo::REFRESH_STOPPED);
                record->AddEvent({CommandEventInfo::EVENT_STOPPED, now});
                // Stored before the info lets go of it: once refreshRecord is empty, PreCommit no
                // longer writes this record.
                StoreRefreshRecord(record);
            }
            info->refreshRecord = SourceInfoDB::RefreshInfoRecordPtr();
            // Paused sources are left out of the count, so one that becomes idle has to be added.
            if (former == ISInfo::RefreshPaused)
                ++m_NbActiveSources;
            stopped = true;
        }
    }
    {
        VorskThread::CriticalSectionLock lock(m_ToDownloadLock);
        // Done after the state has become idle, so that addresses are cleared from a source no
        // longer marked as refreshing.
        m_ToDownloadDB->Erase(key);
    }
    m_CommandDispatcher->SourceIsStopped(key);
    if (stopped)
        m_CommandDispatcher->CommitCurrentTransaction();
}

// ---- Restart recovery --------------------------------------------------------------------------

void WebCrawler::ReCreateInProcessDocument()
{
    // Turns each record of the in-process table, a document that was in flight when the last
    // process ended, back into a pending document. The table locks are nested in the usual order,
    // after the map and the pending list.
    VorskThread::ReadLockScope sources(m_SourcesLock);
    VorskThread::CriticalSectionLock pending(m_PendingDocumentsLock);
    VorskThread::CriticalSectionLock alias(m_AliasLock);
    VorskThread::CriticalSectionLock notIndexed(m_NotIndexedLock);
    VorskThread::CriticalSectionLock inProcess(m_InProcessLock);
    // Refreshes asked before the first start already queued their starting
    // addresses: their records are not rebuilt a second time.
    std::set<std::pair<SourceKey, std::u16string>> queued;
    for (const WebDocumentPtr& document : m_PendingDocuments)
        queued.emplace(document->GetSourceKey(), document->OriginalURI());
    // The header does not advance: kept records are stepped over with ++at, and after an erase the
    // loop relies on Erase leaving the iterator on the next record.
    for (WebDBInProcess::Iterator at = m_InProcessDB->Begin(); at != m_InProcessDB->End();) {
        WebDBKey stored;
        WebDBInProcess::DocumentInfo value;
        try {
            // Both parts are copied inside the try because reading a damaged record throws here.
            stored = at->first;
            value = at->second;
        } catch (const Vorsk::Exception& error) {
            // A damaged record would fail every start: it goes, logged.
            if (m_Log)
                m_Log->AddEntry(u"An in-process record that cannot be read was erased: " + error.What(),
                                Vorsk::LogEntryCallInterface::ERROR);
            m_InProcessDB->Erase(at);
            continue;
        }
        const SourceKey key = stored.Source;
        const auto found = m_Sources.find(key);
        // The source is no longer registered, so nothing could take the document up; its record is
        // erased.
        if (found == m_Sources.end()) {
            m_InProcessDB->Erase(at);
            continue;
        }
        const ISInfoPtr& info = found->second;
        const std::u16string uri = Platform::WidenUtf8(stored.URI);
        if (queued.count({key, uri}) != 0) {
            ++at;
            continue;
        }
        Vorsk::DateTime date;
        DocumentInformation information;
        bool indexed = false;
        // The former date comes from wherever the document was known: the alias table or the
        // index. If the lookup fails, the date stays at its default value and the document is
        // queued all the same.
        if (value.Origin == WebDocument::ORIGIN_ALIAS_TABLE) {
            WebDBAlias::AliasIterator record;
            if (m_AliasDB->Find(key, uri, record))
                date = record->second.ModifiedDate;
        } else if (value.Origin == WebDocument::ORIGIN_INDEX) {
            indexed = m_CommandDispatcher->GetDocumentInformation(key, uri, info->source->CaseSensitive(), false,
                                                                   information);
            if (indexed)
                date = information.GetModifiedDate();
        }
        const WebDocumentPtr document(new WebDocument(uri, date, info, static_cast<std::uint32_t>(value.RefreshMode),
                                                      static_cast<std::uint32_t>(value.Origin), value.Depth));
        document->URICaption(Platform::WidenUtf8(value.URICaption));
        // The index also gives the former checksum, tag and flags, so the new download can be
        // compared with what is indexed.
        if (indexed) {
            document->CRC(information.GetCRC());
            document->ETag(information.GetETag());
            document->PreviousIsReference(information.GetIsReference());
            document->PreviousConversionFailed(information.GetConversionFailed());
        }
        m_PendingDocuments.push_back(document);
        // Noted so that RecoveredEnded can tell when the last recovered document is done.
        NoteRecovered(document);
        ++at;
    }
}

void WebCrawler::NoteRecovered(const WebDocumentPtr& document)
{
    const std::lock_guard<std::mutex> lock(m_RecoveredLock);
    m_RecoveredDocuments.emplace(document->GetSourceKey(), document->OriginalURI());
}

// True only for the call that removes the last recovered document. With two noted, the end of the
// first gives false and that of the second true; a repeat, or a document never noted, erases
// nothing and gives false.
bool WebCrawler::RecoveredEnded(const SourceKey& key, const std::u16string& uri)
{
    const std::lock_guard<std::mutex> lock(m_RecoveredLock);
    return m_RecoveredDocuments.erase({key, uri}) != 0 && m_RecoveredDocuments.empty();
}

// Drops all recovered documents of one source. As in RecoveredEnded, the answer is true only if
// something was dropped and nothing is left, so an already empty set does not report an end again.
bool WebCrawler::ForgetRecovered(const SourceKey& key)
{
    const std::lock_guard<std::mutex> lock(m_RecoveredLock);
    return std::erase_if(m_RecoveredDocuments, [&key](const auto& document) { return document.first == key; }) != 0 &&
           m_RecoveredDocuments.empty();
}

// Goes through the commands still pending for each source. Additions are downloaded afresh as
// pending documents, removals are handed back unchanged, and updates are rebuilt. The continue
// statements in the switch go on to the next command and skip the document built below it.
void WebCrawler::ReplayCommands()
{
    VorskThread::ReadLockScope sources(m_SourcesLock);
    for (const auto& [key, info] : m_Sources) {
        const ISInfoReadLocker reader(info);
        const bool caseSensitive = info->source->CaseSensitive();
        CommandDispatcherCallInterface::PendingCommands commands;
        m_CommandDispatcher->GetPendingCommands(key, commands);
        for (const CommandPtr& command : commands) {
            std::u16string uri;
            std::u16string caption;
            std::uint32_t depth = 0;
            switch (command->GetType()) {
            case Command::ADD: {
                const auto& add = static_cast<const AddCommand&>(*command);
                uri = add.GetOriginalCasingURI();
                caption = add.GetURICaption();
                depth = add.GetDepth();
                break;
            }
            case Command::ADD_ATTACHMENT: {
                const auto& add = static_cast<const AddAttachmentCommand&>(*command);
                uri = add.GetOriginalCasingURI();
                caption = add.GetURICaption();
                depth = add.GetDepth();
                break;
            }
            case Command::INTERNAL_ADD: {
                // The parent is fetched again.
                const auto& add = static_cast<const InternalAddCommand&>(*command);
                uri = add.GetParentURI();
                caption = add.GetParentURICaption();
                depth = add.GetDepth();
                break;
            }
            case Command::REMOVE_DOCUMENT:
            case Command::REMOVE_OLDER_THAN:
            case Command::REMOVE_SOURCE:
                // A removal needs no content, so the stored command can be used again as it is.
                m_CommandDispatcher->AddCommand(command);
                continue;
            case Command::UPDATE: {
                const auto& update = static_cast<const UpdateCommand&>(*command);
                DocumentInformation information;
                // An update changes a document already in the index, so it is repeated only if the
                // document is still there.
                if (m_CommandDispatcher->GetDocumentInformation(key, update.GetOriginalCasingURI(), caseSensitive,
                                                                false, information))
                    m_CommandDispatcher->AddCommand(CommandPtr(
                        new UpdateCommand(key, update.GetOriginalCasingURI(), caseSensitive, update.GetDeleteCount(),
                                          update.GetModifiedDate(), LogEntryPtr())));
                continue;
            }
            default:
                continue;
            }
            // The default date stands for no known earlier version, and unlike in
            // ReCreateInProcessDocument no checksum or tag is filled in.
            const WebDocumentPtr document(new WebDocument(uri, Vorsk::DateTime(), info,
                                                          WebDocument::REFRESH_MODE_CRAWLED,
                                                          WebDocument::ORIGIN_INDEX, depth));
            document->URICaption(caption);
            VorskThread::CriticalSectionLock pending(m_PendingDocumentsLock);
            VorskThread::CriticalSectionLock toDownload(m_ToDownloadLock);
            VorskThread::CriticalSectionLock inProcess(m_InProcessLock);
            // The document is already in flight: either the recovery before this has queued it, or
            // an earlier command has. Several attachments of one parent lead to the same address
            // and so to a single download.
            if (m_InProcessDB->Find(key, uri))
                continue;
            try {
                m_InProcessDB->Add(document);
            } catch (const VorskBTree::BTreeRecordTooLargeException&) {
                // Without an in-process record the document could not be found again after another
                // restart, so it is logged and not queued.
                LogRecordTooLarge(m_InProcessDB->DBName(), uri);
                continue;
            }
            m_PendingDocuments.push_back(document);
            NoteRecovered(document);
        }
    }
}

// ---- Log, disk space, inspection ---------------------------------------------------------------

WebCrawler::LogEntryPtr WebCrawler::LogMessage(std::int32_t messageId, const std::u16string& uri,
                                               Severity severity) const
{
    // The address appears in the message text and also as a field of its own on the entry.
    const LogEntryPtr entry(new Vorsk::LogEntry(m_Log, WebText::With(messageId, uri), severity));
    entry->SetField(LoggingFields::FIELD_CRAWLER_URI, uri);
    return entry;
}

void WebCrawler::LogRecordTooLarge(const std::u16string& dbName, const std::u16string& uri) const
{
    if (m_Log)
        m_Log->AddEntry(WebText::With(CrawlersMessages::RECORD_TOO_LARGE, dbName, uri),
                        Vorsk::LogEntryCallInterface::ERROR);
}

// Adds up the sizes of the four tables and keeps the sum. The table locks are needed for this, so
// the call waits while a commit holds them.
void WebCrawler::UpdateDiskSpaceUsed()
{
    VorskThread::CriticalSectionLock alias(m_AliasLock);
    VorskThread::CriticalSectionLock notIndexed(m_NotIndexedLock);
    VorskThread::CriticalSectionLock toDownload(m_ToDownloadLock);
    VorskThread::CriticalSectionLock inProcess(m_InProcessLock);
    VorskThread::CriticalSectionLock disk(m_DiskSpaceLock);
    m_DiskSpaceUsed = m_AliasDB->GetDiskSpaceUsed() + m_NotIndexedDB->GetDiskSpaceUsed() +
                      m_ToDownloadDB->GetDiskSpaceUsed() + m_InProcessDB->GetDiskSpaceUsed();
}

std::uint64_t WebCrawler::GetDiskSpaceUsed()
{
    // Returns the sum of the last UpdateDiskSpaceUsed without touching the tables, so it need not
    // wait for a commit but may be behind the real size.
    VorskThread::CriticalSectionLock lock(m_DiskSpaceLock);
    return m_DiskSpaceUsed;
}

WebDocumentVector WebCrawler::PendingDocuments() const
{
    VorskThread::CriticalSectionLock lock(m_PendingDocumentsLock);
    // Returns a copy of the list made under the lock; the list may change right after, while the
    // documents themselves are shared pointers to the same objects.
    return m_PendingDocuments;
}

void WebCrawler::VisitTables(const TableVisitor& visit)
{
    VorskThread::CriticalSectionLock alias(m_AliasLock);
    VorskThread::CriticalSectionLock notIndexed(m_NotIndexedLock);
    VorskThread::CriticalSectionLock toDownload(m_ToDownloadLock);
    VorskThread::CriticalSectionLock inProcess(m_InProcessLock);
    // The visitor runs with all four table locks held. It must not keep the references after it
    // returns, and a slow one holds up commits and other users of the tables.
    visit(*m_AliasDB, *m_InProcessDB, *m_NotIndexedDB, *m_ToDownloadDB);
}

} // namespace Tolvan
