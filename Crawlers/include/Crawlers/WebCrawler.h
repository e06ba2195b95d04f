#pragma once
// The web crawler ("WebCrawler"): crawls web sites and refreshes what it
// has seen of them.
//
// The crawler keeps its own four URI tables on disk (Crawlers/WebDB*.h) in
// the folder DBPath of its settings: what waits to be downloaded, what is
// in flight, the aliases found and the pages not indexed. Its dispatcher
// thread ("WebCrawler: DocumentDispatcherThread") selects documents per
// source, records each in the in-process table and hands them in batches
// to the downloader (Crawlers/WebDownloader.h), whose workers fetch them
// and report each outcome back through WebCrawlerCallInterface. A new or
// changed page becomes an add command for the command dispatcher and its
// links join the to-download table; nothing reaches the index but commands.
//
// Life cycle: created -> running (Start(false), Resume) <-> paused
// (Start(true), Pause) -> shut down (Shutdown, or destruction). The
// restart recovery (the documents that were in flight, the commands the
// dispatcher still holds) runs once in the crawler's life, when its work
// first starts. After Shutdown, Start, Pause, Resume, Shutdown and
// RefreshURI raise CrawlerShutdownedException.
//
// Sources: each registered source has a runtime record (Crawlers/ISInfo.h)
// through which every document in flight reaches it. ModifySource replaces
// the record and retires the old one; RemoveSource retires it for good.
// A refresh is mirrored in the source's refresh record in the
// source-information database; a refresh running when the crawler pauses
// or shuts down is suspended there and goes on at the next start.
//
// Two-phase commit: Lock takes every lock below and keeps it until Unlock,
// so PreCommit, Commit and Rollback see no document between tables.
//
// Lock order, outermost first: the commit lock, the sources lock, a
// source's record lock, its refresh lock, the pending documents lock, then
// the alias, not-indexed, to-download and in-process table locks, then the
// disk-space lock; a refresh record's database lock is taken last. The
// settings lock and the dispatcher lock are taken alone. The sources lock
// and the record locks are recursive reader-writer locks.

#include <Crawlers/CrawlerException.h>
#include <Crawlers/CrawlersExport.h>
#include <Crawlers/ISInfo.h>
#include <Crawlers/URIToFileMappingCache.h>
#include <Crawlers/WebConfig.h>
#include <Crawlers/WebCrawlerCallInterface.h>
#include <Crawlers/WebDownloader.h>
#include <Crawlers/WebRefreshInfo.h>

#include <Tolvan/TolvanException.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskMem/VorskCriticalSection.h>
#include <VorskThread/VorskEvent.h>
#include <VorskThread/VorskReadWriteSemaphore.h>
#include <VorskThread/VorskThread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

class CommandDispatcherCallInterface;
class DocumentDispatcherFunc;
class WebDBAlias;
class WebDBInProcess;
class WebDBNotIndexed;
class WebDBToDownloadURIs;

// The crawler was shut down (no text).
VORSK_DECLARE_EXCEPTION(CrawlerShutdownedException, Exception);

// Bounds of the crawler's work, in one place (tests lower them).
struct CRAWLERS_EXPORT WebCrawlerLimits {
    // Addresses one refresh of a source may queue in the to-download table;
    // links beyond are dropped with one WARNING entry per refresh.
    std::uint64_t maxQueuedURIs = 1000000;
    // The downloader's bounds of one document.
    WebDownloadLimits download;
};

// Whether the path of `uri` (in key form) is too deep or repeats a segment
// too often for the source: more than MaxPathDepth segments, or one segment
// text met more than MaxPathRepetition times (the query's '/' count for the
// depth; segments are compared exactly).
CRAWLERS_EXPORT bool ExceedsPathLimits(const WebCrawlerInformationSourcePtr& source, const std::u16string& uri);

class CRAWLERS_EXPORT WebCrawler : public WebCrawlerCallInterface {
public:
    using Limits = WebCrawlerLimits;
    using Severity = Vorsk::LogEntryCallInterface::EntrySeverities;
    using LogEntryPtr = Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>;

    static constexpr const char* DISPATCHER_THREAD_NAME = "WebCrawler: DocumentDispatcherThread";

    // Reads the settings (a WebCrawlerConfig record), creates the database
    // folder when it is missing, opens the four tables there and starts the
    // downloader. Raises the settings' version errors, the tables' version
    // errors, VorskFile::FileNotCreatedException (message 3) for an empty
    // DBPath or one that names a file, and WebCrawlerException (message 23)
    // when the downloader or a table is missing. The dispatcher is not
    // owned and outlives the crawler.
    WebCrawler(CommandDispatcherCallInterface* dispatcher, Vorsk::BinaryStreamT<unsigned int>& config,
               const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
               const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog, const Limits& limits = Limits());
    // Shuts the crawler down unless that was done.
    ~WebCrawler() override;
    WebCrawler(const WebCrawler&) = delete;
    WebCrawler& operator=(const WebCrawler&) = delete;

    // The crawlers factory's creator.
    static CrawlerPtr Create(Vorsk::BinaryStreamT<unsigned int>& config, CommandDispatcherCallInterface* dispatcher,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog);
    // "WebCrawler".
    static std::string CrawlerID();

    // ---- CrawlerCallInterface ------------------------------------------------------------
    std::string ID() const override { return CrawlerID(); }
    // The interface names one scheme: http (https is served as well).
    VorskNetwork::URI::SCHEME_TYPE GetSupportedSchemeType() const override { return VorskNetwork::URI::SCHEME_HTTP; }
    // The tables' size as the dispatcher last computed it.
    std::uint64_t GetDiskSpaceUsed() override;
    // New settings reach the running downloader and the dispatcher thread;
    // the tables are opened once and stay (a new DBPath only changes the
    // folder the crawler reports).
    void ConfigChanged(Vorsk::BinaryStreamT<unsigned int>& config) override;
    void Pause() override;
    void Resume() override;
    void Start(bool paused) override;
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
    // Builds the web source from the source and the web settings its Data
    // writes (a stream that ends early raises the end-of-data error); a
    // refresh left running or suspended in its refresh record goes on, and
    // one left pending (asked for, its record given back by the
    // source-information database after a rollback) begins again.
    void AddSource(const InformationSourcePtr& source) override;
    void ModifySource(const InformationSourcePtr& source) override;
    void RemoveSource(const SourceKey& key) override;
    // The web crawler has no live indexing.
    void EnableLiveIndexing(const SourceKey&) override {}
    void DisableLiveIndexing(const SourceKey&) override {}
    // Begins a refresh of an idle source, on the source's pending record
    // when one waits (a request given back after a crash), else on a new
    // record; the source's earlier record becomes its last refresh.
    void RefreshSource(const SourceKey& key, bool forceRefresh) override;
    void StopRefresh(const SourceKey& key) override;
    void PauseRefresh(const SourceKey& key) override;
    void ResumeRefresh(const SourceKey& key) override;

    // ---- WebCrawlerCallInterface (the download workers' reports) -------------------------
    void AddDownloadedDocument(const WebDocumentPtr& document, Vorsk::LogEntryCloser& closer) override;
    void DeleteDocument(const WebDocumentPtr& document, bool gone) override;
    void DocumentIsAlias(const WebDocumentPtr& document) override;
    void DocumentNotChanged(const WebDocumentPtr& document) override;
    void DownloadAborted(const WebDocumentPtr& document) override;
    bool IsDocumentSupported(const WebDocumentPtr& document) override;
    bool NeedToDownload(const ISInfoPtr& info, const std::u16string& uri, bool& isAlias) override;
    void UnsupportedDocumentType(const WebDocumentPtr& document) override;
    // Moves the document and `holder` to the source's current record; an
    // empty holder after the call means the source is gone.
    void UpdateDocumentISInfo(const WebDocumentPtr& document, ISInfoReadLocker& holder) const override;

    // ---- Own operations -------------------------------------------------------------------
    // Ends the source's refresh and empties its to-download records.
    void StopSource(const SourceKey& key);
    // An open entry on the crawler's log: the catalogue text of the message
    // with every "%1" replaced by `uri`, and `uri` as its "uri" field.
    LogEntryPtr LogMessage(std::int32_t messageId, const std::u16string& uri, Severity severity) const;
    // Recomputes the tables' disk space.
    void UpdateDiskSpaceUsed();
    // The scope test of the source over a URI in key form.
    bool IsSupported(const WebCrawlerInformationSourcePtr& source, const std::u16string& keyURI) const;
    // A document of the scope that the source's filter does not allow.
    bool IsOutsideDocument(const WebCrawlerInformationSourcePtr& source, const WebDocument& document) const;
    // Prepares a web document for indexing: file name fields, the source's
    // settings, access rights, the links field and the server name alias.
    void SetupTolvanDocument(const WebCrawlerInformationSourcePtr& source, WebDocument& document) const;

    // ---- Inspection ----------------------------------------------------------------------
    WebCrawlerConfig GetConfig() const;
    // The database folder, without its final separator.
    std::string DBFolder() const;
    std::int32_t NbActiveSources() const { return m_NbActiveSources; }
    // The source's current record; empty when the key is not registered.
    ISInfoPtr GetISInfo(const SourceKey& key) const;
    // The dispatcher thread's name; empty while it does not run.
    std::string DispatcherThreadName() const;
    // Copies of the documents waiting to be handed to the downloader.
    WebDocumentVector PendingDocuments() const;
    const Vorsk::SmartPtr<WebDownloader>& GetDownloader() const { return m_Downloader; }
    const Limits& GetLimits() const { return m_Limits; }
    // Calls `visit` with the four tables while holding their locks.
    using TableVisitor = std::function<void(WebDBAlias&, WebDBInProcess&, WebDBNotIndexed&, WebDBToDownloadURIs&)>;
    void VisitTables(const TableVisitor& visit);

private:
    friend class DocumentDispatcherFunc;
    using WebDocumentList = WebDocumentVector;

    // Lock + refresh lock of one source, kept from Lock to Unlock.
    struct LockedSource {
        ISInfoReadLockerPtr reader;
        Vorsk::SmartPtr<ISInfoRefreshLocker> refresher;
    };

    // ---- Life cycle (WebCrawler.cpp) ----
    void ApplyConfig(const WebCrawlerConfig& config);
    void StartDispatcher();
    void StopDispatcher();
    // Runs the restart recovery unless it ran.
    void RecoverOnce();
    // A document the recovery queued again; the same ended (true when it
    // was the last of them).
    void NoteRecovered(const WebDocumentPtr& document);
    bool RecoveredEnded(const SourceKey& key, const std::u16string& uri);
    // The recovered documents of a removed source will not end.
    bool ForgetRecovered(const SourceKey& key);
    void ReCreateInProcessDocument();
    void ReplayCommands();
    // Status 3 with event 6 for the refreshes of the sources in state 1 or 2.
    void SuspendRefreshes();
    // Status 1 with event 5 for the suspended refreshes (status 3) of the
    // sources in state 1 or 2 (any state with `anyState`).
    void ResumeSuspendedRefreshes(bool anyState);
    // The source's record, read-locked; throws InvalidInformationSourceException.
    ISInfoReadLockerPtr FindSource(const SourceKey& key) const;
    // The source's record, write-locked (taken under the sources lock);
    // throws InvalidInformationSourceException.
    Vorsk::SmartPtr<ISInfoWriteLocker> LockSourceForWriting(const SourceKey& key) const;
    // Stores a changed refresh record between its database lock and unlock,
    // with the source's status record when one is given.
    static void StoreRefreshRecord(const SourceInfoDB::RefreshInfoRecordPtr& record,
                                   const SourceInfoDB::SourceInfoRecordPtr& sourceRecord = {});
    // The source's current record (under the sources lock); empty when none.
    ISInfoPtr FindISInfo(const SourceKey& key) const;
    WebCrawlerInformationSourcePtr BuildSource(const InformationSourcePtr& source) const;
    // AddSource's work under the sources lock: the source held, its refresh
    // taken up from its record. When a pending record waits for
    // RefreshSource to begin it, whether it is forced.
    std::optional<bool> AddSourceLocked(const WebCrawlerInformationSourcePtr& source);
    void SignalDispatcher();
    bool HasDispatcher() const;

    // ---- Document flow (WebCrawlerDocumentFlow.cpp) ----
    // Erases the in-process record of (key, uri) and wakes the dispatcher.
    void EndDocument(const SourceKey& key, const std::u16string& uri);
    // Hands the dispatcher the removal of an indexed document, logged as
    // "Remove document" naming `named`.
    void RemoveFromIndex(const SourceKey& key, const std::u16string& uri, bool caseSensitive,
                         const std::u16string& named);
    // Adds the document's alias or not-indexed record; a record too large is
    // logged (message 51) and not stored. Table lock held by the caller.
    void AddAliasRecord(const WebDocumentPtr& document);
    void AddNotIndexedRecord(const WebDocumentPtr& document);
    void LogRecordTooLarge(const std::u16string& dbName, const std::u16string& uri) const;
    // Notes the document as the refresh's last one, and stores the refresh
    // progress at most once per 10 s and per source.
    void NoteRefreshProgress(const WebDocumentPtr& document, const std::u16string& uri);
    // A message 50 entry ("Document filtered in "%1": %2") when verbose.
    void LogFiltered(const WebCrawlerInformationSource& source, const std::u16string& uri) const;
    // Whether the URI, lower-cased unless the source is case-sensitive, is
    // allowed by the filter, or outside crawling admits it.
    static bool IsAllowed(const WebCrawlerInformationSource& source, const std::u16string& uri);
    static std::u16string KeyForm(const WebCrawlerInformationSource& source, const std::u16string& uri);

    // ---- Link following (WebCrawlerLinks.cpp) ----
    void AddURIsToDownload(const ISInfoPtr& info, const WebDocument& page);

    // ---- Refresh scheduling (WebCrawlerRefresh.cpp) ----
    std::uint32_t GetDocumentsToDownload(const ISInfoReadLocker& locker, std::uint32_t max, bool fullRefresh,
                                         WebDocumentList& documents);
    std::uint32_t GetDocumentsToRefresh(const ISInfoReadLocker& locker, std::uint32_t max,
                                        WebDocumentList& documents);
    // A document the running refresh handed back (DownloadAborted), as the
    // revisit or the crawl first made it: from the alias table, the index
    // or the not-indexed table when one holds it (with what they keep of
    // it), else new. The alias and not-indexed locks held by the caller.
    WebDocumentPtr HandedBackDocument(const ISInfoReadLocker& locker, const std::u16string& uri,
                                      const std::u16string& caption, std::uint32_t depth, std::uint32_t refreshMode);
    std::pair<std::uint32_t, bool> GetAliasToRefresh(const ISInfoReadLocker& locker, std::uint32_t max,
                                                     WebRefreshInfo& cursor, WebDocumentList& documents);
    std::pair<std::uint32_t, bool> GetIndexedDocsToRefresh(const ISInfoReadLocker& locker, std::uint32_t max,
                                                           WebRefreshInfo& cursor, WebDocumentList& documents);
    std::pair<std::uint32_t, bool> GetNotIndexedDocsToRefresh(const ISInfoReadLocker& locker, std::uint32_t max,
                                                              WebRefreshInfo& cursor, WebDocumentList& documents);
    // Records a selected document in the in-process table and appends it;
    // false (message 51 logged) when the record is too large. In-process
    // lock held by the caller.
    bool RecordSelected(const WebDocumentPtr& document, WebDocumentList& documents);
    // Ends the source's refresh (the dispatcher found nothing left).
    void FinishRefresh(const ISInfoReadLocker& locker);
    // The source's cursor (refresh lock held); an unreadable one restarts
    // the revisit, logged at ERROR.
    WebRefreshInfo ReadCursor(ISInfo& info) const;
    static void WriteCursor(ISInfo& info, const WebRefreshInfo& cursor);
    // The revisit walk of the alias or the not-indexed table.
    template <class Table, class Select>
    std::pair<std::uint32_t, bool> RevisitTable(Table& table, VorskThread::CriticalSection& tableLock,
                                                const ISInfoReadLocker& locker, std::uint32_t max,
                                                WebRefreshInfo& cursor, WebDocumentList& documents,
                                                const Select& select);

    // ---- Members ----
    mutable VorskThread::CriticalSection m_AliasLock{4000};
    VorskThread::CriticalSection m_CommitLock{4000};
    WebCrawlerConfig m_Config;
    mutable VorskThread::ReadWriteSemaphore m_ConfigLock;
    std::uint64_t m_DiskSpaceUsed = 0;
    mutable VorskThread::CriticalSection m_DiskSpaceLock{4000};
    std::unique_ptr<VorskThread::Thread> m_DispatcherThread;
    Vorsk::SmartPtr<DocumentDispatcherFunc> m_DispatcherFunction;
    // Whether the dispatcher thread runs, read without the dispatcher lock:
    // a refresh request that holds a source's lock must not wait for a
    // Pause that waits for the dispatcher, which waits for that lock.
    std::atomic<bool> m_DispatcherRunning{false};
    mutable VorskThread::CriticalSection m_PendingDocumentsLock{4000};
    VorskThread::Event m_DispatcherEvent{false, false};
    mutable VorskThread::CriticalSection m_InProcessLock{4000};
    std::map<SourceKey, ISInfoPtr> m_Sources;
    std::atomic<std::int32_t> m_NbActiveSources{0};
    mutable VorskThread::CriticalSection m_NotIndexedLock{4000};
    std::unique_ptr<WebDBAlias> m_AliasDB;
    std::string m_DBFolder;
    std::unique_ptr<WebDBInProcess> m_InProcessDB;
    CommandDispatcherCallInterface* m_CommandDispatcher;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_SecondLog;
    std::unique_ptr<WebDBNotIndexed> m_NotIndexedDB;
    std::unique_ptr<WebDBToDownloadURIs> m_ToDownloadDB;
    std::atomic<bool> m_Shutdowned{false};
    URIToFileMappingCache m_URIMappings;
    mutable VorskThread::ReadWriteSemaphore m_SourcesLock;
    mutable VorskThread::CriticalSection m_DispatcherLock{4000};
    mutable VorskThread::CriticalSection m_ToDownloadLock{4000};
    WebDocumentList m_PendingDocuments;
    std::vector<LockedSource> m_LockedSources;
    // Whether the restart recovery has run.
    bool m_Recovered = false;
    // The documents the recovery queued again (source, original address)
    // that have not ended yet: once the last ends, a commit is asked for,
    // since no refresh of an idle source would ask for one.
    std::set<std::pair<SourceKey, std::u16string>> m_RecoveredDocuments;
    std::mutex m_RecoveredLock;
    Limits m_Limits;
    // Last: destroyed first, so no worker outlives what it calls back.
    Vorsk::SmartPtr<WebDownloader> m_Downloader;
};

} // namespace Tolvan
