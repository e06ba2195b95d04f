#pragma once
// One unit of refresh work of a crawler: refresh a whole source, or one URI
// of it. A subclass supplies the work (Restart, Execute) and polls
// StopRequested; the refresh manager queues, orders, starts, pauses,
// interrupts and stops it. Every change of status, every event and both
// dates are mirrored at once into the command's refresh record in the
// source-information database, so that a refresh outlives a restart of the
// service: a record found paused rebuilds a paused command, one found in
// any state past waiting an interrupted command that continues after its
// last refreshed document. The last refreshed document and the custom data
// change often; they reach the record's store at most once per their write
// interval (the first time at once).
//
// Locks: the state lock guards order id, priority, status, the last
// refreshed document and every access to the record; the record's database
// lock is only ever taken inside it. The run lock is the subclasses': they
// hold it while they run or reload their settings. Stop requested is
// atomic, written under the state lock and read without it by the work.
//
// A record write that fails (the store's errors) reaches the caller; the
// in-memory status and last refreshed document have changed already.

#include <Crawlers/CrawlersExport.h>

#include <CrawlersEngine/CommandEventInfo.h>
#include <CrawlersEngine/SourceInfoDB.h>

#include <Tolvan/SourceKey.h>
#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskMem/VorskCriticalSection.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace Tolvan {

class CommandDispatcherCallInterface;

class CRAWLERS_EXPORT RefreshCommand : public Vorsk::RefCounted {
public:
    enum CommandType : std::int32_t {
        SOURCE_REFRESH = 1,
        URI_REFRESH = 2,
    };
    // Higher runs first. The file and mail-store crawlers give a URI
    // refresh URI_REFRESH_PRIORITY and a source refresh the source's
    // priority setting.
    using CommandPriority = std::int32_t;
    static constexpr CommandPriority URI_REFRESH_PRIORITY = 32;

    enum CommandStatus : std::int32_t {
        STATUS_WAITING = 0,     // created, never started
        STATUS_RUNNING = 1,     // an executor runs it
        STATUS_PAUSED = 2,      // kept aside until resumed
        STATUS_INTERRUPTED = 3, // stopped before its end; queued to continue
        STATUS_FINISHED = 4,    // done, or stopped for good
    };

    using RecordPtr = SourceInfoDB::RefreshInfoRecordPtr;

    // The record is required. The status comes from the record's: pending
    // gives STATUS_WAITING, paused STATUS_PAUSED, anything else
    // STATUS_INTERRUPTED; the last refreshed document is the record's.
    // Order id 0 (the manager gives one), stop not requested.
    RefreshCommand(CommandType type, const SourceKey& key, const std::u16string& uri, std::uint32_t depth,
                   std::uint32_t nbDocsToLoad, const std::vector<std::u16string>& otherStartingURIs, bool recursive,
                   bool forceRefresh, bool commitAfterRefresh, CommandPriority priority,
                   CommandDispatcherCallInterface* dispatcher, const RecordPtr& record,
                   std::int32_t lastDocumentWriteInterval, std::int32_t customDataWriteInterval, bool caseSensitive);
    ~RefreshCommand() override;

    RefreshCommand(const RefreshCommand&) = delete;
    RefreshCommand& operator=(const RefreshCommand&) = delete;

    // Runs the work from the beginning (the subclass clears the last
    // refreshed document first).
    virtual void Restart() = 0;
    // Runs the work on after the last refreshed document.
    virtual void Execute() = 0;
    // Reloads the source's current settings from the crawler.
    virtual void UpdateSource() = 0;
    // False keeps the command queued while the ones behind it start.
    virtual bool IsReadyToStart() const { return true; }
    // An error escaped Restart or Execute; the manager has settled the
    // command as finished. The base forgets it; a subclass logs it.
    virtual void WorkFailed(const std::exception_ptr& error) noexcept;
    // The time written to the record and used for the write intervals.
    virtual Vorsk::DateTime CurrentDateTime() const;
    // The status record of the command's source, whose last refresh a
    // source refresh becomes when it ends (the manager stores it); empty:
    // none (the base).
    virtual SourceInfoDB::SourceInfoRecordPtr SourceRecord();
    // The manager dropped the command before it ran, a waiting twin of its
    // key that has not started either doing at least as much: its record is
    // removed, so that it is neither left pending (rebuilt at each start)
    // nor ended (an ended run that never started would become its source's
    // last refresh, with no start date). The base removes it from
    // SourceRecord's source; nothing without one.
    virtual void Discard();

    const SourceKey& GetSourceKey() const { return m_SourceKey; }
    const std::u16string& URI() const { return m_URI; }
    std::uint32_t Depth() const { return m_Depth; }
    std::uint32_t NbDocsToLoad() const { return m_NbDocsToLoad; }
    const std::vector<std::u16string>& OtherStartingURIs() const { return m_OtherStartingURIs; }
    bool Recursive() const { return m_Recursive; }
    bool ForceRefresh() const { return m_ForceRefresh; }
    bool CommitAfterRefresh() const { return m_CommitAfterRefresh; }
    CommandType Type() const { return m_Type; }
    bool CaseSensitive() const { return m_CaseSensitive; }
    const RecordPtr& Record() const { return m_Record; }

    CommandPriority Priority() const;
    CommandStatus Status() const;
    // Stores the status and writes the record's status (finished is written
    // as ended).
    void Status(CommandStatus status);
    std::uint32_t OrderID() const;
    void OrderID(std::uint32_t id);
    std::u16string LastRefreshedDocument() const;
    // Priority, status and order id read together (ExecuteOrderComparator).
    struct ExecutionOrder {
        CommandPriority Priority;
        CommandStatus Status;
        std::uint32_t OrderID;
    };
    ExecutionOrder GetExecutionOrder() const;

    // The stop flag the work polls and hands to long index queries.
    const std::atomic<bool>& StopRequested() const { return m_StopRequested; }

    // Appends the event to the record and stores it.
    void AddEvent(const CommandEventInfo& event);
    void AddEvent(CommandEventInfo::EventType type);
    void StartDate(const Vorsk::DateTime& date);
    void EndDate(const Vorsk::DateTime& date);
    // Appends the record's custom data to `buffer`.
    void GetCustomData(Vorsk::BinaryStreamBufT<unsigned int>& buffer) const;

    // Raises stop, sets STATUS_PAUSED and appends EVENT_PAUSED.
    void Pause();
    // Raises stop; a running command becomes STATUS_INTERRUPTED with
    // EVENT_INTERRUPTED, any other keeps its status.
    void Interrupt();
    // Raises stop and appends EVENT_CANCELLED; the status stays.
    void Cancel();
    // Lowers stop.
    void Initialize();
    // The commit the run asked for (CommitOnceSettled), asked of the
    // dispatcher now, at most once per request. The manager calls it once
    // it has settled the run, so that the commit holds the record as the
    // run left it (ended, interrupted or paused), never still running.
    void AskForSettledCommit();

protected:
    void Priority(CommandPriority priority);
    // The run wants the index committed once it has settled: a refresh
    // that ends asks for the commit that holds its ended record (and its
    // source's last refresh). Asked of the dispatcher directly, the commit
    // could run before the manager stores the end, hold the record as
    // running and, after a kill, have it run again beside any refresh
    // asked for since.
    void CommitOnceSettled() { m_CommitOnceSettled = true; }
    // The custom data becomes what `buffer` holds from its read position.
    void SetCustomData(Vorsk::BinaryStreamBufT<unsigned int>& buffer);
    // The URI completed last, in the command and in the record.
    void LastRefreshedDocument(const std::u16string& uri);
    // Hands the dispatcher a remove-document command of the URI, without a
    // log entry.
    void RemoveDocument(const std::u16string& uri, const SourceKey& key) const;
    // The indexed folders directly under the URI, all of them.
    void GetIndexedFolders(const std::u16string& uri, const SourceKey& key, const std::atomic<bool>& stop,
                           std::vector<std::u16string>& folders) const;

    CommandDispatcherCallInterface* Dispatcher() const { return m_Dispatcher; }
    VorskThread::CriticalSection& RunLock() { return m_RunLock; }

private:
    // Under the state lock: true, and the next time moved on, when `next`
    // has come.
    bool WriteIsDue(Vorsk::DateTime& next, std::int32_t interval);

    const SourceKey m_SourceKey;
    std::uint32_t m_OrderID = 0;
    const CommandType m_Type;
    CommandPriority m_Priority;
    const std::int32_t m_LastDocumentWriteInterval;
    const std::int32_t m_CustomDataWriteInterval;
    CommandDispatcherCallInterface* const m_Dispatcher;
    const bool m_Recursive;
    const bool m_ForceRefresh;
    const bool m_CommitAfterRefresh;
    std::atomic<bool> m_StopRequested{false};
    std::atomic<bool> m_CommitOnceSettled{false};
    mutable VorskThread::CriticalSection m_StateLock{4000};
    VorskThread::CriticalSection m_RunLock{4000};
    Vorsk::DateTime m_NextLastDocumentWrite;
    Vorsk::DateTime m_NextCustomDataWrite;
    const std::u16string m_URI;
    const std::uint32_t m_Depth;
    const std::vector<std::u16string> m_OtherStartingURIs;
    const std::uint32_t m_NbDocsToLoad;
    const bool m_CaseSensitive;
    CommandStatus m_Status;
    RecordPtr m_Record;
    std::u16string m_LastRefreshedDocument;
};

using RefreshCommandPtr = Vorsk::SmartPtr<RefreshCommand>;

} // namespace Tolvan
