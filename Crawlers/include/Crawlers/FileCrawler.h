#pragma once
// The file crawler ("FILECRAWLER2.0"): indexes the folders of local disks
// and mounted shares that its sources' file URIs name.
//
// The crawlers engine drives it through CrawlerCallInterface. Nothing is
// walked on a calling thread: refreshes become FileRefreshCommands that the
// refresh manager runs on its workers, each file of the walk goes through
// ProcessFile, and documents and removals reach the index only as commands
// handed to the dispatcher. Two threads of its own run while the crawler
// holds at least one source and is running or paused: the start pass
// ("FileCrawler: StartCrawler"), which indexes again from disk what the
// dispatcher still held when the service stopped (and asks for a commit
// of it), then rebuilds the refreshes the records left unfinished; and the
// missed-file thread ("FileCrawler: IndexMissedFile"), which retries the
// files another program held locked, after 60 s, then 120 s, 240 s... up
// to one day.
//
// Indexing one file (ProcessFile): a file is excluded when the source's
// address filter refuses its URI, it is hidden (a name starting with '.')
// and hidden files are not indexed, its type's action is "ignore", it is
// not a regular file (FIFOs, sockets and devices are never opened), or it
// is a symbolic link to a file outside every starting folder of the source;
// an excluded file that the index holds is removed. Otherwise it is indexed
// when forced, new, modified, when its type's action changed, or when its
// access rights changed (with IndexSecurity). Its rights are who the kernel
// lets read it: the read right of its access list or mode and the search
// right of every folder from the file system's root down to it
// (Platform/KernelReaders.h), so that a folder made private hides what is
// below it at the next refresh. Folders are reached by descriptors from
// the source's starting folders, never through a link (Platform/
// WalkedFolder.h); a file's rights, date and content come from the one
// descriptor it is read through. Files are opened for reading
// only, with O_NOATIME where the kernel allows; otherwise, with
// PreserveLastAccessDate, the access time read before the copy is put back
// with futimens when the copy changed it. A file another process holds
// locked (flock, as the file layer's sharing modes are) is a sharing
// violation: it joins the missed-file list, once per path and source.
//
// Settings stream: FileCrawlerConfig's 8 bytes (priority, thread count).
//
// Life cycle: created (0) -> running (1) or paused (2) by Start, once;
// 1 <-> 2 by Pause and Resume; any -> shut down (3) by Shutdown or the
// destructor, for good.
//
// Locks, always taken in this order: source-change, start/stop, source
// table, live-source, missed-file, then a source-information record's
// database lock. AddSource starts the threads before it takes the table's
// write lock; no lock of the crawler is held while the refresh manager
// waits for its workers. The stop flag and the state are atomics read
// without a lock.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/FileCrawlerConfig.h>
#include <Crawlers/FileInformationSource.h>
#include <Crawlers/RefreshManager.h>

#include <CrawlersEngine/CrawlerCallInterface.h>
#include <CrawlersEngine/RefreshInfo.h>
#include <CrawlersEngine/SourceInfoDB.h>

#include <Tolvan/ExtensionSettings.h>
#include <Tolvan/SecurityAccess.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskMem/VorskCriticalSection.h>
#include <VorskSecurity/VorskFileAccessRights.h>
#include <VorskSecurity/VorskNetworkID.h>
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskReadWriteSemaphore.h>
#include <VorskThread/VorskThread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Vorsk {
class LogEntryCloser;
}

namespace VorskFile {
template <class C>
class PathT;
template <class T>
class CFileT;
} // namespace VorskFile

namespace VorskCompression {
template <class T>
class OCompressedBufferT;
}

namespace VorskNetwork {
class URI;
}

namespace Platform {
class AccountGroups;
class KernelReaders;
class WalkedFolder;
} // namespace Platform

namespace Tolvan {

namespace FileCrawling {
class CrawledFile;
}

class CommandDispatcherCallInterface;
class Document;
class FileObserver;
struct FileObserverEvent;
struct FileRefreshCustomData;

// A file that could not be read because another program held it: retried
// by the missed-file thread once its next try has come.
struct CRAWLERS_EXPORT MissedFileRecord : public Vorsk::RefCounted {
    MissedFileRecord(const std::u16string& path, const FileInformationSource& source,
                     const ExtensionSettings& settings, const SecurityAccess& rights, bool quietAccessDenial,
                     bool indexed);
    ~MissedFileRecord() override;

    // The first delay, and the longest: one day.
    static constexpr std::int32_t FIRST_RETRY_DELAY = 60;
    static constexpr std::int32_t LONGEST_RETRY_DELAY = 86400;

    // Same path and same source ID.
    bool SameFile(const MissedFileRecord& other) const;

    std::u16string Path;
    FileInformationSourcePtr Source;
    ExtensionSettings Settings;
    SecurityAccess Rights;
    // Seconds.
    std::int32_t RetryDelay = FIRST_RETRY_DELAY;
    // 0: due at once.
    Vorsk::DateTime NextTry;
    bool QuietAccessDenial;
    bool Indexed;
};

using MissedFileRecordPtr = Vorsk::SmartPtr<MissedFileRecord>;

class CRAWLERS_EXPORT FileCrawler : public CrawlerCallInterface {
public:
    enum State : std::uint32_t { CREATED = 0, RUNNING = 1, PAUSED = 2, SHUT_DOWN = 3 };
    using Severity = Vorsk::LogEntryCallInterface::EntrySeverities;

    // The number of documents a refresh command loads per batch, as the
    // crawlers factory builds the crawler.
    static constexpr std::uint32_t FACTORY_DOCUMENTS_TO_LOAD = 500;
    // Seconds between two stores of a refresh's last refreshed document.
    static constexpr std::int32_t LAST_DOCUMENT_WRITE_INTERVAL = 5;
    // How long the missed-file thread sleeps between two rounds (ms).
    static constexpr std::uint32_t MISSED_FILE_PERIOD = 60000;

    // Reads the settings stream (a short one raises the stream's
    // end-of-data error). The dispatcher is not owned and outlives the
    // crawler.
    FileCrawler(CommandDispatcherCallInterface* dispatcher, Vorsk::BinaryStreamT<unsigned int>& config,
                const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog, std::uint32_t documentsPerBatch);
    FileCrawler(CommandDispatcherCallInterface* dispatcher, const FileCrawlerConfig& config,
                const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog, std::uint32_t documentsPerBatch);
    // Stops the threads and forgets the sources, unless shut down already.
    ~FileCrawler() override;
    FileCrawler(const FileCrawler&) = delete;
    FileCrawler& operator=(const FileCrawler&) = delete;

    // The crawlers factory's creator: the crawler with FACTORY_DOCUMENTS_TO_LOAD.
    static CrawlerPtr Create(Vorsk::BinaryStreamT<unsigned int>& config, CommandDispatcherCallInterface* dispatcher,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog);

    // "FILECRAWLER2.0".
    static std::string CrawlerID();

    // ---- CrawlerCallInterface ----
    std::string ID() const override { return CrawlerID(); }
    VorskNetwork::URI::SCHEME_TYPE GetSupportedSchemeType() const override { return VorskNetwork::URI::SCHEME_FILE; }
    std::uint64_t GetDiskSpaceUsed() override { return 0; }
    // Ignored once shut down; a short stream raises the end-of-data error
    // and changes nothing.
    void ConfigChanged(Vorsk::BinaryStreamT<unsigned int>& config) override;
    void Pause() override;
    void Resume() override;
    void Start(bool paused) override;
    void Shutdown() override;

    // The file crawler keeps no store of its own: these do nothing.
    void Commit() override {}
    void Lock() override {}
    void PreCommit(const ProcessedDocumentSet& /*documents*/) override {}
    void Rollback() override {}
    void Unlock() override {}
    void AddDocument(const Vorsk::SmartPtr<Document>& /*document*/, const std::string& /*contentType*/,
                     bool /*recursive*/, bool /*forceAdd*/, bool /*commit*/) override
    {
    }

    // Queues the removal of the indexed document at the URI, or of the
    // documents below it (all of them with `recursive`, else those directly
    // in it) when it names an indexed folder; true when a removal was
    // queued. False outside running and paused, or for a key not held.
    bool DeleteURI(const SourceKey& key, const std::u16string& uri, bool recursive, bool commit) override;
    void RefreshURI(const SourceKey& key, const std::u16string& uri, bool recursive, bool forceRefresh,
                    bool commit) override;
    // A FileInformationSource built from the source (its flags read from the
    // source's custom data) under its key; InformationSourceAlreadyExistsException
    // when the key is held. Starts the threads for the first source of a
    // running or paused crawler; asks for no new refresh. A source taken up
    // once the start pass has run (a source the configuration's replay adds
    // at start) has its stored refreshes rebuilt then, as that pass does:
    // the source-information database may have given back one asked for
    // before a crash.
    void AddSource(const InformationSourcePtr& source) override;
    // Replaces the source of that key (InvalidInformationSourceException
    // when none); what the index holds under a starting URI it drops is
    // removed. The refresh commands of the source reload it.
    void ModifySource(const InformationSourcePtr& source) override;
    // Stops the source's work and forgets it (its missed files too); the
    // documents stay in the index. The last source stops the threads.
    void RemoveSource(const SourceKey& key) override;
    void EnableLiveIndexing(const SourceKey& key) override;
    void DisableLiveIndexing(const SourceKey& key) override;
    void RefreshSource(const SourceKey& key, bool forceRefresh) override;
    void StopRefresh(const SourceKey& key) override;
    void PauseRefresh(const SourceKey& key) override;
    void ResumeRefresh(const SourceKey& key) override;

    // ---- For the refresh commands, the observer and the tests ----
    CommandDispatcherCallInterface* GetCommandDispatcher() const { return m_Dispatcher; }
    std::uint32_t NbDocsToLoad() const { return m_DocumentsPerBatch; }
    State GetState() const { return m_State.load(); }
    FileCrawlerConfig GetConfig();
    RefreshManager& GetRefreshManager() { return m_RefreshManager; }
    // Whether the threads run.
    bool IsStarted() const { return m_Started.load(); }
    // Returns once the refresh manager holds no command, looking every 2 s.
    void WaitRefresh();
    // A copy of the source held for the key; false when none.
    bool GetSource(const SourceKey& key, FileInformationSource& out) const;
    FileInformationSourcePtr FindSource(const SourceKey& key) const;

    // Queues one DeleteURICommand (message 30) when the index holds a
    // folder at the URI: its whole subtree with `recursive`, else what lies
    // directly in it.
    void DeleteURIs(const std::u16string& uri, const SourceKey& key, bool recursive, bool caseSensitive);
    // Queues the removal of an indexed document, logged with message 43.
    void RemoveDocument(const std::u16string& uri, const FileInformationSource& source);

    // ---- Indexing one file ----
    // Decides whether the file is (re)indexed and queues its add command
    // (true), or its removal when it is excluded (false). Errors are
    // logged; the call returns false. `compressor`, when given, is reused
    // for the content (a refresh command's own). The file's folder is
    // reached from the source's starting folder that holds it, by
    // descriptors (a folder on the way replaced by a link is logged and
    // passes nothing: the document of the path is removed); the file is
    // opened in it without following a link, and its rights, its date and
    // its content all come from that one open file.
    bool ProcessFile(const VorskFile::PathT<char16_t>& path, const VorskNetwork::URI& uri,
                     const FileInformationSource& source, bool forceRefresh, bool observer,
                     const std::atomic<bool>& stop, VorskCompression::OCompressedBufferT<unsigned int>* compressor);
    // The same for the file `name` of a folder the caller holds open (the
    // refresh walk's); `path` is its path, `groups` the account database
    // the walk asks.
    bool ProcessFile(const std::shared_ptr<const Platform::WalkedFolder>& folder, const std::string& name,
                     Platform::AccountGroups& groups, const VorskFile::PathT<char16_t>& path,
                     const VorskNetwork::URI& uri, const FileInformationSource& source, bool forceRefresh,
                     bool observer, const std::atomic<bool>& stop,
                     VorskCompression::OCompressedBufferT<unsigned int>* compressor);
    // Reads the file into a document and queues its add command (true).
    // Failures end in false: an access denial is logged (unless `quiet`)
    // and removes an indexed document, a sharing violation adds a missed
    // file (unless `noRetry`), another file error removes an indexed
    // document, and a raised stop flag queues nothing. With IndexSecurity
    // the document's rights are those of the file opened, not `rights`.
    bool IndexDocument(const VorskFile::PathT<char16_t>& path, const VorskNetwork::URI& uri,
                       const FileInformationSource& source, const ExtensionSettings& settings,
                       const SecurityAccess& rights, Vorsk::LogEntryCloser& entry, bool noRetry, bool quiet,
                       bool indexed, const std::atomic<bool>& stop,
                       VorskCompression::OCompressedBufferT<unsigned int>* compressor);
    // The identities the kernel lets read the file (Platform/KernelReaders.h:
    // its read right and the search right of every folder above it),
    // allowed and denied, each bound to the path's server; identities that
    // cannot be resolved are left out. The file's folder is opened as a
    // starting folder, the file in it without following a link. Raises
    // SecurityException when the rights cannot be read.
    void GetFileSecurityAccess(const std::u16string& fullPath, SecurityAccess& rights) const;
    // The stored form of readers: their identities bound to `server`.
    static void GetFileSecurityAccess(const Platform::KernelReaders& readers, const std::u16string& server,
                                      SecurityAccess& rights);
    static void GetFileSecurityAccess(const std::vector<VorskSecurity::FileAccessRights::AccessRights>& entries,
                                      const std::u16string& server, SecurityAccess& rights);
    // Fills the source's custom fields and the title from the property
    // sets stored in the file's named streams.
    void ExtractNTFSMetaData(VorskFile::CFileT<std::uint64_t>& file, Document& document,
                             const FileInformationSource& source) const;
    // The filter, hidden-file and not-content-indexed tests, and the
    // regular-file and link tests (the file's folder reached as
    // ProcessFile reaches it).
    bool IsExcluded(const VorskFile::PathT<char16_t>& path, const std::u16string& uri,
                    const FileInformationSource& source) const;
    // The filter, hidden-file and not-content-indexed tests alone; `name`
    // is the path's last name.
    bool IsExcludedByName(const VorskFile::PathT<char16_t>& path, const std::string& name, const std::u16string& uri,
                          const FileInformationSource& source) const;
    // The settings of the file's type: key "." + the lower-cased extension.
    void GetExtensionSettingsForFile(const VorskFile::PathT<char16_t>& path, const FileInformationSource& source,
                                     ExtensionSettings& settings) const;
    // The world identity on this computer: what a document without access
    // rights of its own carries.
    static const VorskSecurity::NetworkID& DefaultIdentity();

    // ---- The missed-file list ----
    // The time the missed-file rounds go by; the system's clock unless a
    // test sets another.
    using Clock = std::function<Vorsk::DateTime()>;
    void SetClock(Clock clock);
    Vorsk::DateTime Now() const;
    // One round on the calling thread: every record whose next try has come
    // is indexed again; the others, and those that fail again (with their
    // delay doubled), go back into the list.
    void RetryMissedFiles();
    // A copy of the list.
    std::vector<MissedFileRecordPtr> MissedFiles() const;
    // Forgets the missed files of the source.
    void DropMissedFiles(const SourceKey& key);

    // ---- Live indexing ----
    // What one settled change does: a created or modified file is processed,
    // a new folder refreshed (a URI refresh with a refresh record of type 1),
    // a deleted path removed; changes the source's filter refuses or outside
    // the watched folder's reach are dropped. A watch error is logged; the
    // result true asks the caller to turn the source's live indexing off
    // once its delivery is over.
    bool HandleObserverEvent(const Vorsk::SmartPtr<FileObserverEvent>& event, const SourceKey& key,
                             const std::u16string& watchedURI, const std::atomic<bool>& stop);
    // The rescan of a watched starting folder after changes were lost,
    // queued with leave to wait.
    void RescanWatchedFolder(const SourceKey& key, const std::u16string& watchedURI);
    bool IsLiveIndexingOn(const SourceKey& key);
    FileObserver& GetObserver() { return *m_Observer; }

    // ---- Log entries ----
    // An open entry of the crawler log: the "CRAWLERS" text `messageId` with
    // every "%1" replaced by `text` (a "%1" inside `text` stays), and the
    // URI field set to `text`. The command that carries it closes it.
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> LogMessage(std::int32_t messageId, const std::u16string& text,
                                                             Vorsk::LogEntryCallInterface::EntrySeverities severity) const;
    // A closed one-line entry of the crawler log.
    void Log(const std::u16string& text, Vorsk::LogEntryCallInterface::EntrySeverities severity) const;
    // The "CRAWLERS" text `messageId` with "%1", "%2"... replaced, left to
    // right; inserted texts are not searched again.
    static std::u16string CatalogueText(std::int32_t messageId, const std::vector<std::u16string>& parameters);
    static std::u16string CatalogueText(std::int32_t messageId, const std::u16string& parameter);

    const Vorsk::SmartPtr<Vorsk::LogCallInterface>& GetLog() const { return m_Log; }
    const Vorsk::SmartPtr<Vorsk::LogCallInterface>& GetSecondLog() const { return m_SecondLog; }

    // The store interval of the refresh commands made from now on (seconds;
    // LAST_DOCUMENT_WRITE_INTERVAL unless a test sets another).
    void SetLastDocumentWriteInterval(std::int32_t seconds) { m_LastDocumentWriteInterval = seconds; }

    // The crawler's stop flag, raised while its threads end.
    const std::atomic<bool>& StopFlag() const { return m_Stop; }

    // Removes a refresh record of the source whose command will never run
    // (refused, or dropped by the refresh manager for a waiting twin).
    void RemoveRefreshInfo(const FileInformationSource& source, const SourceInfoDB::RefreshInfoRecordPtr& record);

private:
    using SourceMap = std::map<SourceKey, FileInformationSourcePtr>;

    FileInformationSourcePtr FindSourceLocked(const SourceKey& key) const;
    void CheckSource(const SourceKey& key) const;
    std::vector<SourceKey> SourceKeys() const;

    void InternalStart();
    void InternalStop();
    void* StartThread(void*);
    void* IndexMissedFile(void*);
    // Indexes again from disk the files of the commands the dispatcher
    // hands back for the source; whether it handed back any.
    bool ExecutePendingDocumentCommands(const FileInformationSource& source);
    void AddMissedFile(const MissedFileRecordPtr& record);
    // What one read of a file came to.
    enum class IndexOutcome { QUEUED, FAILED, IN_USE, STOPPED };
    // IndexDocument's work, telling a file in use and a stop apart: the
    // file reached and opened anew.
    IndexOutcome IndexPath(const VorskFile::PathT<char16_t>& path, const VorskNetwork::URI& uri,
                           const FileInformationSource& source, const ExtensionSettings& settings,
                           const SecurityAccess& rights, Vorsk::LogEntryCloser& entry, bool noRetry, bool quiet,
                           bool indexed, const std::atomic<bool>& stop,
                           VorskCompression::OCompressedBufferT<unsigned int>* compressor);
    // The same for a file opened already (OpenForIndexing).
    IndexOutcome IndexFile(FileCrawling::CrawledFile& file, const VorskFile::PathT<char16_t>& path,
                           const VorskNetwork::URI& uri, const FileInformationSource& source,
                           const ExtensionSettings& settings, const SecurityAccess& rights,
                           Vorsk::LogEntryCloser& entry, bool noRetry, bool quiet, bool indexed,
                           const std::atomic<bool>& stop,
                           VorskCompression::OCompressedBufferT<unsigned int>* compressor);
    // Opens the file `name` of `folder` to be read: a regular file, or the
    // regular file a link names inside one of the source's starting
    // folders (reached from that folder by descriptors); null for anything
    // else (nothing stays open). Its readers into `readers` when given
    // (for a link, those who may reach both the link and the file). The
    // file layer's exceptions pass on.
    std::unique_ptr<FileCrawling::CrawledFile> OpenForIndexing(const std::shared_ptr<const Platform::WalkedFolder>& folder,
                                                               const std::string& name,
                                                               const FileInformationSource& source,
                                                               Platform::AccountGroups& groups, bool keepAccessTime,
                                                               Platform::KernelReaders* readers) const;
    // Rebuilds the source's stored refreshes and turns its stored live
    // indexing on again (the start pass). A refresh whose twin (same key) is
    // held already waits for the twin to end, then runs.
    void RestartRefreshCommand(const FileInformationSource& source);
    // Under the start/stop lock and the source table's read lock:
    // RestartRefreshCommand, once per source and start of the threads.
    void RestartRefreshesOnce(const FileInformationSource& source);
    // A new refresh record of the source (its finished ones erased first,
    // the last finished source refresh kept as its last refresh
    // information); InvalidInformationSourceException for a source without
    // a source-information record.
    SourceInfoDB::RefreshInfoRecordPtr AddRefreshInfo(const FileInformationSource& source,
                                                      RefreshInfo::RefreshType type);
    void AddRefreshInfoCustomData(const SourceInfoDB::RefreshInfoRecordPtr& record, const FileRefreshCustomData& data);
    // Status finished with EVENT_FINISHED: the next request erases it.
    void FinishRecord(const SourceInfoDB::RefreshInfoRecordPtr& record);
    // A refresh of a folder of a live source, with its record of type 1.
    void AddFolderRefresh(const FileInformationSource& source, const std::u16string& folderURI,
                          const std::u16string& watchedURI, std::uint32_t depth, bool waitIfHeld);
    // The file observer's part of the life cycle: started and shut down with
    // the threads, the watches of the live sources stopped by Pause and
    // started again by Resume.
    void StartObserver();
    void ShutDownObserver();
    void StopObservingLiveSources();
    void StartObservingLiveSources();

    FileCrawlerConfig m_Config;
    RefreshManager m_RefreshManager;
    CommandDispatcherCallInterface* m_Dispatcher;
    VorskThread::ReadWriteSemaphore m_ConfigLock;
    SourceMap m_Sources;
    mutable VorskThread::ReadWriteSemaphore m_SourceLock;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_SecondLog;
    std::atomic<bool> m_Stop{false};
    VorskThread::EventSemaphore m_MissedFileEvent{false, false};
    mutable VorskThread::CriticalSection m_MissedFileLock{4000};
    std::vector<MissedFileRecordPtr> m_MissedFiles;
    // How often each source's missed files were dropped: a round puts back
    // no record of a source dropped while it ran.
    std::map<SourceKey, std::uint32_t> m_MissedFileDrops;
    Vorsk::RefCount<VorskThread::Thread> m_MissedFileThread;
    Vorsk::SmartPtr<FileObserver> m_Observer;
    std::set<SourceKey> m_LiveSources;
    VorskThread::CriticalSection m_LiveSourceLock{4000};
    std::atomic<State> m_State{CREATED};
    const std::uint32_t m_DocumentsPerBatch;
    Vorsk::RefCount<VorskThread::Thread> m_StartThread;
    std::atomic<bool> m_Started{false};
    VorskThread::CriticalSection m_SourceChangeLock{4000};
    VorskThread::CriticalSection m_StartStopLock{4000};
    mutable VorskThread::CriticalSection m_ClockLock{4000};
    Clock m_Clock;
    std::atomic<std::int32_t> m_LastDocumentWriteInterval{LAST_DOCUMENT_WRITE_INTERVAL};
    // The refresh records made by this crawler object, whose commands it
    // queued itself: the start pass, which may run meanwhile, leaves them
    // alone. Read and written under the records' database lock.
    std::set<std::pair<SourceKey, std::uint32_t>> m_RecordsMade;
    // The sources whose stored refreshes were rebuilt since the threads
    // started (by the start pass or by AddSource); under the start/stop
    // lock.
    std::set<SourceKey> m_RefreshesRebuilt;
};

using FileCrawlerPtr = Vorsk::SmartPtr<FileCrawler>;

} // namespace Tolvan
