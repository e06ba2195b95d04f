#pragma once
// The crawlers engine: owns one crawler of each kind, routes every source
// operation to the crawler that serves the source, keeps each source's
// status and refresh history in the source-information database, and is
// the index's one commit participant for the crawlers, the database and the
// command dispatcher.
//
// Commit order: Lock, PreCommit and Commit run on every crawler (in
// ascending identifier order), then the database (refresh tree, then
// source tree), then the dispatcher; Rollback and Unlock start with the
// dispatcher. Lock takes the engine's commit lock, after the crawlers'
// Locks, and holds it until the matching Unlock: one thread at a time is
// between Lock and Unlock (the compaction's and the commit's alike), and
// that thread may nest them. The engine's lock is its own, since a
// crawler's Lock may do nothing: a depth shared between threads would let
// one thread's Unlock count down another's Lock and end still holding the
// database. The outermost Lock locks the database until the matching last
// Unlock, on the same thread, and takes a snapshot of every routed source's
// status, from which GetSourceInfo answers meanwhile: a status of the
// commit's start, while the commit's own thread changes records. Every
// other thread's update waits for the database, so the snapshot is gone
// before the database is unlocked: whatever an update stored, the next
// read shows.
//
// Locks: the crawlers' locks, then the commit lock, then the database lock
// before the snapshot lock; the disk-space lock innermost. The routing and crawler tables have no lock: the caller keeps
// AddSource, RemoveSource and Shutdown apart from every other operation.
//
// A crawler identifier without a crawler (unknown to the factory, without a
// configuration stream, or asked for after Shutdown) raises
// CrawlersEngineException "Invalid Crawler ID: %1"; an unrouted source key
// raises InvalidSourceException, nothing changed.

#include <CrawlersEngine/CrawlerCallInterface.h>
#include <CrawlersEngine/CrawlersEngineCallInterface.h>
#include <CrawlersEngine/CrawlersEngineConfig.h>
#include <CrawlersEngine/CrawlersEngineExport.h>
#include <CrawlersEngine/CrawlersFactoryCallInterface.h>
#include <CrawlersEngine/SourceInfo.h>
#include <CrawlersEngine/SourceInfoDB.h>

#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskMem/VorskCriticalSection.h>
#include <VorskThread/VorskReadWriteSemaphore.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

namespace Tolvan {

class CRAWLERSENGINE_EXPORT CrawlersEngine : public CrawlersEngineCallInterface {
public:
    using LogPtr = Vorsk::SmartPtr<Vorsk::LogCallInterface>;

    // Copies the configuration, opens the database on its path and creates
    // one crawler per identifier the factory gives, in its order, each with
    // its stream, the dispatcher and the two logs (which are not kept).
    CrawlersEngine(const Vorsk::RefCount<CrawlersFactoryCallInterface>& factory,
                   const CrawlersEngineConfigCallInterface& config,
                   const Vorsk::RefCount<CommandDispatcherCallInterface>& dispatcher, const LogPtr& firstLog,
                   const LogPtr& secondLog);
    // Releases the crawlers first (they hold records of the database and a
    // pointer to the dispatcher), then the database. Shutdown is not called.
    ~CrawlersEngine() override;

    CrawlersEngine(const CrawlersEngine&) = delete;
    CrawlersEngine& operator=(const CrawlersEngine&) = delete;

    bool IsShutdowned() const { return m_Shutdown; }
    bool IsCrawlersShutdowned() const { return m_CrawlersShutdown; }

    // Each crawler with a stream in the new configuration gets it; the
    // database stays where it was opened.
    void ConfigChanged(const CrawlersEngineConfigCallInterface& config) override;
    // The crawlers' disk space plus the database's as last read (by
    // AddSource creating a record, RemoveSource, PreCommit or Rollback).
    std::uint64_t GetDiskSpaceUsed() override;
    void Pause() override;
    // Nothing while indexing is disabled.
    void Resume() override;
    void Start(bool flag) override;
    void StartCrawler(const std::string& crawlerID, bool flag) override;
    void ShutdownCrawlers() override;
    // Releases every crawler.
    void Shutdown() override;

    void Commit() override;
    void Lock() override;
    void PreCommit(const ProcessedDocumentSet& documents) override;
    void Rollback() override;
    void Unlock() override;

    void AddDocument(const Vorsk::SmartPtr<Document>& document, const std::string& contentType, bool recursive,
                     bool forceAdd, bool commit) override;
    bool DeleteURI(const SourceKey& key, const std::u16string& uri, bool recursive, bool commit) override;
    void RefreshURI(const SourceKey& key, const std::u16string& uri, bool recursive, bool forceRefresh,
                    bool commit) override;
    // Hands the source its stored record (created when missing), then the
    // source to its crawler, then routes it. Before the crawler sees the
    // source's refresh records, the refreshes asked for it that a rollback
    // took away (asked for after the last commit of a process that died)
    // are stored again as pending records (SourceInfoDB::
    // RestoreRefreshRequests), so that the crawler starts them. A key
    // already routed raises InvalidSourceException after the crawler's
    // call, the route unchanged.
    void AddSource(const InformationSourcePtr& source) override;
    // Hands a routed source its stored record and the source to the crawler
    // its CrawlerID names.
    void ModifySource(const InformationSourcePtr& source) override;
    // The crawler's RemoveSource, then the route, then every stored record
    // of the source.
    void RemoveSource(const SourceKey& key) override;
    // The stored status and refresh history; while locked, the snapshot's
    // for a routed source. Nothing stored: NoSourceInfoAvailableException.
    void GetSourceInfo(const SourceKey& key, SourceInfo& out) override;
    void EnableLiveIndexing(const SourceKey& key) override;
    void DisableLiveIndexing(const SourceKey& key) override;
    void RefreshSource(const SourceKey& key, bool forceRefresh) override;
    void StopRefresh(const SourceKey& key) override;
    void PauseRefresh(const SourceKey& key) override;
    void ResumeRefresh(const SourceKey& key) override;

    // The database, for the instance's own reads (under its LockDB).
    SourceInfoDB& GetSourceInfoDB() { return m_DB; }

private:
    void CreateAllCrawlers(const LogPtr& firstLog, const LogPtr& secondLog);
    CrawlerPtr CreateCrawler(const std::string& crawlerID, const LogPtr& firstLog, const LogPtr& secondLog);
    CrawlerPtr GetCrawler(const std::string& crawlerID) const;
    // The crawler that serves a routed source.
    CrawlerPtr RoutedCrawler(const SourceKey& key) const;
    void UpdateDiskSpaceUsed();
    // Ends the outermost Lock: drops the snapshot, unlocks the database and
    // leaves the commit lock.
    void ReleaseOutermostLock();
    // The stored status and refresh infos of a source, the database locked
    // by the caller; false when nothing is stored.
    bool ReadSourceInfo(const SourceKey& key, SourceInfo& out);

    CrawlersEngineConfig m_Config;
    VorskThread::ReadWriteSemaphore m_ConfigLock;
    std::map<std::string, CrawlerPtr> m_Crawlers;
    std::map<SourceKey, SourceInfo> m_Snapshot;
    std::map<SourceKey, std::string> m_Routing;
    Vorsk::RefCount<CommandDispatcherCallInterface> m_Dispatcher;
    Vorsk::RefCount<CrawlersFactoryCallInterface> m_Factory;
    SourceInfoDB m_DB;
    VorskThread::CriticalSection m_SnapshotLock{4000};
    std::uint64_t m_DBDiskSpace = 0;
    VorskThread::CriticalSection m_DiskSpaceLock{4000};
    std::atomic<bool> m_SnapshotTaken{false};
    std::atomic<bool> m_CrawlersShutdown{false};
    std::atomic<bool> m_Shutdown{false};
    // Held from Lock to the matching Unlock, recursive for its owner. A
    // commit or a compaction holds it for its whole run: a thread that
    // waits for it sleeps at once rather than spinning.
    VorskThread::CriticalSection m_CommitLock{0};
    // How deep the commit lock's owner has nested Lock; read and written
    // by that owner alone.
    std::int32_t m_LockDepth = 0;
};

} // namespace Tolvan
