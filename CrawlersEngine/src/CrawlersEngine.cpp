/*
 * Runs the crawlers a factory offers and the database that keeps their sources' state, and takes
 * both through a commit together with the command dispatcher. Creation fills a map from crawler ID
 * to crawler; adding a source fills a second map from source key to crawler ID, and later calls
 * for that source go through both. A commit runs as Lock, PreCommit, Commit or Rollback, then
 * Unlock. In between the database stays locked, and readers of source information get a snapshot
 * taken at Lock.
 */
#include <CrawlersEngine/CrawlersEngine.h>

#include <CrawlersEngine/CrawlersEngineException.h>
#include <WemboCrawlersEngine/WemboCrawlersEngineMessageIds.h>

#include <VorskBase/VorskMessageInfo.h>

#include <utility>
#include <vector>

namespace Tolvan {

namespace {

// Holds the database lock (of the database or one of its records) for a scope.
class DBLockScope {
public:
    explicit DBLockScope(SourceInfoDBLock& lock) : m_Lock(lock) { m_Lock.LockDB(); }
    ~DBLockScope() { m_Lock.UnlockDB(); }
    DBLockScope(const DBLockScope&) = delete;
    DBLockScope& operator=(const DBLockScope&) = delete;

private:
    SourceInfoDBLock& m_Lock;
};

class ReadLockScope {
public:
    explicit ReadLockScope(VorskThread::ReadWriteSemaphore& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
    ~ReadLockScope() { m_Lock.ReadUnlock(); }
    ReadLockScope(const ReadLockScope&) = delete;
    ReadLockScope& operator=(const ReadLockScope&) = delete;

private:
    VorskThread::ReadWriteSemaphore& m_Lock;
};

class WriteLockScope {
public:
    explicit WriteLockScope(VorskThread::ReadWriteSemaphore& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
    ~WriteLockScope() { m_Lock.WriteUnlock(); }
    WriteLockScope(const WriteLockScope&) = delete;
    WriteLockScope& operator=(const WriteLockScope&) = delete;

private:
    VorskThread::ReadWriteSemaphore& m_Lock;
};

[[noreturn]] void ThrowInvalidCrawler(const std::string& crawlerID)
{
    throw CrawlersEngineException(Vorsk::MakeMessage(CrawlersEngineMessages::MODULE,
                                                     CrawlersEngineMessages::INVALID_CRAWLER_ID, __FILE__, __LINE__,
                                                     crawlerID));
}

} // namespace

// m_DB is built from the path m_Config gives, so the class has to declare m_Config ahead of m_DB:
// members are initialised in declaration order, whatever this list says.
CrawlersEngine::CrawlersEngine(const Vorsk::RefCount<CrawlersFactoryCallInterface>& factory,
                               const CrawlersEngineConfigCallInterface& config,
                               const Vorsk::RefCount<CommandDispatcherCallInterface>& dispatcher,
                               const LogPtr& firstLog, const LogPtr& secondLog)
    : m_Config(config), m_Dispatcher(dispatcher), m_Factory(factory), m_DB(m_Config.GetDBPath())
{
    CreateAllCrawlers(firstLog, secondLog);
}

CrawlersEngine::~CrawlersEngine()
{
    // The crawlers go first, while the database and the dispatcher they were created with are
    // still alive.
    m_Crawlers.clear();
}

void CrawlersEngine::CreateAllCrawlers(const LogPtr& firstLog, const LogPtr& secondLog)
{
    std::vector<std::string> ids;
    m_Factory->GetAllCrawlerID(ids);
    for (const std::string& id : ids) {
        if (!m_Crawlers.contains(id))
            CreateCrawler(id, firstLog, secondLog);
    }
}

CrawlerPtr CrawlersEngine::CreateCrawler(const std::string& crawlerID, const LogPtr& firstLog,
                                         const LogPtr& secondLog)
{
    // The read lock is held until the factory returns, so ConfigChanged cannot replace m_Config
    // while a crawler is being built from it.
    const ReadLockScope configuration(m_ConfigLock);
    const CrawlerConfigStream stream = m_Config.GetCrawlerConfig(crawlerID);
    if (stream.IsNull())
        ThrowInvalidCrawler(crawlerID);
    const CrawlerPtr crawler = m_Factory->CreateCrawler(crawlerID, *stream, m_Dispatcher.Get(), firstLog, secondLog);
    if (crawler.IsNull())
        ThrowInvalidCrawler(crawlerID);
    return m_Crawlers.emplace(crawlerID, crawler).first->second;
}

CrawlerPtr CrawlersEngine::GetCrawler(const std::string& crawlerID) const
{
    const auto found = m_Crawlers.find(crawlerID);
    if (found == m_Crawlers.end())
        ThrowInvalidCrawler(crawlerID);
    return found->second;
}

// Goes from source key to crawler ID, then from crawler ID to crawler. A source that was not
// added, or was removed, throws InvalidSourceException; a missing crawler throws from GetCrawler.
CrawlerPtr CrawlersEngine::RoutedCrawler(const SourceKey& key) const
{
    const auto route = m_Routing.find(key);
    if (route == m_Routing.end())
        throw InvalidSourceException();
    return GetCrawler(route->second);
}

// Renews the cached size that GetDiskSpaceUsed adds in. AddSource and RemoveSource call this with
// the database already locked, so LockDB has to nest on one thread.
void CrawlersEngine::UpdateDiskSpaceUsed()
{
    std::uint64_t used = 0;
    {
        const DBLockScope database(m_DB);
        used = m_DB.GetDiskSpaceUsed();
    }
    const VorskThread::CriticalSectionLock diskSpace(m_DiskSpaceLock);
    m_DBDiskSpace = used;
}

// ---- Crawler control ----------------------------------------------------------------

void CrawlersEngine::ConfigChanged(const CrawlersEngineConfigCallInterface& config)
{
    const WriteLockScope configuration(m_ConfigLock);
    m_Config = config;
    for (const auto& [id, crawler] : m_Crawlers) {
        // A crawler the new configuration does not mention gets no call and keeps the settings it
        // has.
        if (const CrawlerConfigStream stream = m_Config.GetCrawlerConfig(id))
            crawler->ConfigChanged(*stream);
    }
}

// Adds the cached database size instead of asking the database, whose lock is held for the length
// of a commit. Crawlers using 100 and 50 with 30 cached give 180.
std::uint64_t CrawlersEngine::GetDiskSpaceUsed()
{
    std::uint64_t used = 0;
    for (const auto& [id, crawler] : m_Crawlers)
        used += crawler->GetDiskSpaceUsed();
    const VorskThread::CriticalSectionLock diskSpace(m_DiskSpaceLock);
    return used + m_DBDiskSpace;
}

void CrawlersEngine::Pause()
{
    for (const auto& [id, crawler] : m_Crawlers)
        crawler->Pause();
}

void CrawlersEngine::Resume()
{
    {
        // The lock covers just the test and is released before the crawlers are called. With
        // indexing disabled, paused crawlers stay paused.
        const ReadLockScope configuration(m_ConfigLock);
        if (m_Config.GetIndexingDisabled())
            return;
    }
    for (const auto& [id, crawler] : m_Crawlers)
        crawler->Resume();
}

void CrawlersEngine::Start(bool flag)
{
    for (const auto& [id, crawler] : m_Crawlers)
        crawler->Start(flag);
}

void CrawlersEngine::StartCrawler(const std::string& crawlerID, bool flag)
{
    GetCrawler(crawlerID)->Start(flag);
}

void CrawlersEngine::ShutdownCrawlers()
{
    for (const auto& [id, crawler] : m_Crawlers)
        crawler->Shutdown();
    m_CrawlersShutdown = true;
}

// Empties the crawler map, after which GetCrawler finds no ID and throws. ShutdownCrawlers walks
// that map, so it has to run before this.
void CrawlersEngine::Shutdown()
{
    m_Crawlers.clear();
    m_Shutdown = true;
}

// ---- Commit protocol ----------------------------------------------------------------

void CrawlersEngine::Lock()
{
    for (const auto& [id, crawler] : m_Crawlers)
        crawler->Lock();
    m_CommitLock.Enter();
    // Calls may nest on the thread that holds m_CommitLock. The first takes the database and the
    // snapshot, deeper ones lock just the dispatcher: after two Locks the depth is 2, the first
    // Unlock brings it to 1 and the second releases the database.
    if (++m_LockDepth != 1) {
        try {
            m_Dispatcher->Lock();
        } catch (...) {
            --m_LockDepth;
            m_CommitLock.Leave();
            throw;
        }
        return;
    }
    // Held until the matching last Unlock: crawler updates wait while the
    // commit runs.
    m_DB.LockDB();
    try {
        {
            const VorskThread::CriticalSectionLock snapshot(m_SnapshotLock);
            // Set before the snapshot is filled: a reader that sees the flag waits on
            // m_SnapshotLock until the loop is done.
            m_SnapshotTaken = true;
            for (const auto& [key, crawlerID] : m_Routing) {
                SourceInfo info;
                if (ReadSourceInfo(key, info))
                    m_Snapshot.emplace(key, std::move(info));
            }
        }
        m_Dispatcher->Lock();
    } catch (...) {
        // A Lock that fails is not followed by Unlock: what it took goes.
        ReleaseOutermostLock();
        throw;
    }
}

void CrawlersEngine::ReleaseOutermostLock()
{
    // The snapshot goes while the database is still locked: an update that
    // waited for the lock is answered once stored, and the next read, on
    // any thread, must show it, not the state before the commit.
    {
        const VorskThread::CriticalSectionLock snapshot(m_SnapshotLock);
        m_SnapshotTaken = false;
        m_Snapshot.clear();
    }
    m_DB.UnlockDB();
    --m_LockDepth;
    m_CommitLock.Leave();
}

void CrawlersEngine::PreCommit(const ProcessedDocumentSet& documents)
{
    UpdateDiskSpaceUsed();
    for (const auto& [id, crawler] : m_Crawlers)
        crawler->PreCommit(documents);
    m_DB.PreCommit();
    m_Dispatcher->Precommit();
}

void CrawlersEngine::Commit()
{
    for (const auto& [id, crawler] : m_Crawlers)
        crawler->Commit();
    m_DB.Commit();
    m_Dispatcher->Commit();
}

void CrawlersEngine::Rollback()
{
    // Runs in the reverse order of Commit, so the crawlers roll back when the database already
    // has. The size is measured again because the one cached in PreCommit may no longer hold.
    m_Dispatcher->Rollback();
    m_DB.Rollback();
    UpdateDiskSpaceUsed();
    for (const auto& [id, crawler] : m_Crawlers)
        crawler->Rollback();
}

void CrawlersEngine::Unlock()
{
    m_Dispatcher->Unlock();
    // The depth can be read here because this thread still holds m_CommitLock from its Lock. The
    // crawlers, locked first, are unlocked last.
    if (m_LockDepth == 1) {
        ReleaseOutermostLock();
    } else {
        --m_LockDepth;
        m_CommitLock.Leave();
    }
    for (const auto& [id, crawler] : m_Crawlers)
        crawler->Unlock();
}

// ---- Sources ----------------------------------------------------------------------

void CrawlersEngine::AddDocument(const Vorsk::SmartPtr<Document>& document, const std::string& contentType,
                                 bool recursive, bool forceAdd, bool commit)
{
    RoutedCrawler(document->GetSourceKey())->AddDocument(document, contentType, recursive, forceAdd, commit);
}

bool CrawlersEngine::DeleteURI(const SourceKey& key, const std::u16string& uri, bool recursive, bool commit)
{
    return RoutedCrawler(key)->DeleteURI(key, uri, recursive, commit);
}

void CrawlersEngine::RefreshURI(const SourceKey& key, const std::u16string& uri, bool recursive, bool forceRefresh,
                                bool commit)
{
    RoutedCrawler(key)->RefreshURI(key, uri, recursive, forceRefresh, commit);
}

void CrawlersEngine::AddSource(const InformationSourcePtr& source)
{
    const SourceKey key = source->GetSourceKey();
    {
        const DBLockScope database(m_DB);
        // An existing record is reused, so a source keeps its stored state when it is added again.
        SourceInfoDB::SourceInfoRecordPtr record = m_DB.GetSourceInfo(key);
        if (record.IsNull()) {
            record = m_DB.CreateSourceInfo(key);
            UpdateDiskSpaceUsed();
        }
        // The refreshes asked for the source that the start's rollback took
        // away come back pending, before its crawler looks at its records.
        m_DB.RestoreRefreshRequests(key);
        source->SetSourceInfo(record);
    }
    GetCrawler(source->CrawlerID())->AddSource(source);
    // The route is entered after the crawler has taken the source, so an exception from the
    // crawler leaves no route behind.
    if (!m_Routing.emplace(key, source->CrawlerID()).second)
        throw InvalidSourceException();
}

void CrawlersEngine::ModifySource(const InformationSourcePtr& source)
{
    const SourceKey key = source->GetSourceKey();
    if (!m_Routing.contains(key))
        throw InvalidSourceException();
    {
        const DBLockScope database(m_DB);
        source->SetSourceInfo(m_DB.GetSourceInfo(key));
    }
    GetCrawler(source->CrawlerID())->ModifySource(source);
}

void CrawlersEngine::RemoveSource(const SourceKey& key)
{
    // The crawler goes first, as it is found through the route. If it throws, the route and the
    // stored record both stay.
    RoutedCrawler(key)->RemoveSource(key);
    m_Routing.erase(key);
    const DBLockScope database(m_DB);
    m_DB.RemoveSourceInfo(key);
    UpdateDiskSpaceUsed();
}

// The caller holds the database lock. A source's refresh records lie next to one another in
// ascending number: for source (1, 2, 3) with refreshes 4 and 7 the loop adds 4, then 7, and ends
// before a record of (1, 2, 4). False means there is no stored record, and out is left alone.
bool CrawlersEngine::ReadSourceInfo(const SourceKey& key, SourceInfo& out)
{
    CustomDataRecord<SourceInfoData> stored;
    if (!m_DB.SourceMap().Lookup(key, stored))
        return false;
    out = static_cast<const SourceInfoData&>(stored);
    for (auto position = m_DB.FirstRefreshOf(key); m_DB.IsRefreshOf(position, key); ++position)
        out.AddRefreshInfo(RefreshInfoPtr(new RefreshInfo(position->second)));
    return true;
}

void CrawlersEngine::GetSourceInfo(const SourceKey& key, SourceInfo& out)
{
    // During a commit the snapshot answers without waiting for the database. If it lacks the
    // source, or is cleared between this test and the lock, the search finds nothing and the call
    // goes on to the database lock.
    if (m_SnapshotTaken) {
        const VorskThread::CriticalSectionLock snapshot(m_SnapshotLock);
        const auto found = m_Snapshot.find(key);
        if (found != m_Snapshot.end()) {
            out = found->second;
            return;
        }
    }
    const DBLockScope database(m_DB);
    if (!ReadSourceInfo(key, out))
        throw NoSourceInfoAvailableException();
}

// This and the calls after it leave the work to the source's crawler; an unknown source throws
// before a crawler is reached.
void CrawlersEngine::EnableLiveIndexing(const SourceKey& key)
{
    RoutedCrawler(key)->EnableLiveIndexing(key);
}

void CrawlersEngine::DisableLiveIndexing(const SourceKey& key)
{
    RoutedCrawler(key)->DisableLiveIndexing(key);
}

void CrawlersEngine::RefreshSource(const SourceKey& key, bool forceRefresh)
{
    RoutedCrawler(key)->RefreshSource(key, forceRefresh);
}

void CrawlersEngine::StopRefresh(const SourceKey& key)
{
    RoutedCrawler(key)->StopRefresh(key);
}

void CrawlersEngine::PauseRefresh(const SourceKey& key)
{
    RoutedCrawler(key)->PauseRefresh(key);
}

void CrawlersEngine::ResumeRefresh(const SourceKey& key)
{
    RoutedCrawler(key)->ResumeRefresh(key);
}

} // namespace Tolvan
