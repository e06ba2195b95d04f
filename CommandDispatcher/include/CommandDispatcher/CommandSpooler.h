#pragma once
// The command spool: every indexing command from the dispatcher's
// AddCommand until the indexing thread has applied it or it is dropped.
//
// Pending set: at most one command per key (source key, type code, URI),
// ordered by that key (source key, then the signed type code, then the URI
// in UTF-16 code units). A command is *current* while the pending entry of
// its key has its ID; every later step for a command that is no longer
// current (replaced, deleted, dropped) does nothing.
//
// Queues:
//   conversion queue   add commands waiting for a converting thread, by ID
//   attachment queue   (attachment command, buffer of streamed attachment
//                      documents) pairs, first in first out; converting
//                      threads draw internal add commands from its front
//                      and take waiting add commands in turn with them, so
//                      that the attachments of one document never keep the
//                      documents crawled meanwhile waiting
//   indexing queue     commands waiting for the indexing thread, applied
//                      strictly in ID order
// IDs come from the next command ID, which restarts at 0 whenever the
// pending set empties, so IDs order only the commands present together.
//
// Places: an add command of a source that is not stopped holds one
// conversion place from AddCommand until it is applied or dropped (its
// restricted mark), so crawler threads wait while `maximum` documents await
// conversion. StopSource, Stop and Start change the number of places.
// Internal add commands take an attachment place before they are queued
// for indexing and give it back when they are destroyed.
//
// Delete commands cancel the pending work they make pointless
// (CancelAffectedCommands): for a delete-URI or remove-document command of
// URI u, the add of u, the adds and internal adds of "u?...", and the
// attachment commands of u and of "u?..."; a delete-URI command also the
// adds, internal adds and attachment commands below "u/" (without
// `recursive` only those whose path after "u/", up to the first "?", has no
// further "/"); remove-older-than the add, internal add and attachment
// commands of its source retrieved before its date (an add whose document
// was not kept stays); remove-source every add, internal add and
// attachment command of its source. Update and delete commands are never
// cancelled this way.
//
// Cancelling a pending command (replaced, deleted or dropped) stops its
// running conversion, takes it out of the queues (its log entry is then
// cancelled, so it is never logged), drops its attachment pairs and gives
// its conversion place back.
//
// Locks, always taken in this order and released in reverse: pending,
// conversion queue, indexing queue, conversion registry, statistics. The
// first four are recursive (operations re-enter them). The stopped-sources
// lock is never held with them. Waits have no time limit; a crawler blocks
// in AddCommand holding no spool lock, and CommandConverted waits for an
// attachment place before it takes its locks. A command's log entry is
// marked waiting before the locks are taken, except a converted command's,
// marked under them once it is queued for indexing.
//
// Attachments: each crawled document has one attachment budget
// (AttachmentBudget.h) for all the documents found inside it, however deep,
// made before its first conversion with the spool's attachment bounds.
// When the spool makes an internal add command of an attachment document,
// the document's address must be an attachment address of the document it
// was found in (AttachmentAddress.h: that document's address, "?" and a
// part of its own) and the document must fit the budget at its level;
// a document refused for its address is dropped and logged, and the first
// that passes a bound ends the attachments of its pair (they are dropped),
// the bound logged once per crawled document. What came before stays.
//
// Shares: the converting threads are shared by the documents' owners
// (ConversionShares.h): while other documents wait, an ordinary account's
// documents hold at most half the threads, and a freed thread takes the
// waiting document of the owner with the fewest conversions in flight. A
// document held back waits only while another thread converts, so work
// queued is never left with every thread idle.

#include <CommandDispatcher/CommandDispatcherExport.h>
#include <CommandDispatcher/AddAttachmentCommand.h>
#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/ConversionShares.h>
#include <CommandDispatcher/ConvertingChannelCallInterface.h>
#include <ZorvoConverters/ZorvoAttachmentAllowance.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskMem/VorskCriticalSection.h>
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskReadWriteSemaphore.h>
#include <VorskThread/VorskSemaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace VorskFile {
class DiskBuffer;
}

namespace Tolvan {

// Documents waiting, per (physical index id, linked collection id).
struct COMMANDDISPATCHER_EXPORT PendingDocumentsCount {
    std::uint32_t waitingForConversion = 0;
    std::uint32_t waitingForIndexing = 0;
    bool operator==(const PendingDocumentsCount&) const = default;
};
using PendingDocumentsStatistics = std::map<std::pair<std::uint16_t, std::uint16_t>, PendingDocumentsCount>;

using CommandVector = Vorsk::RefCountVector<Command>;

class COMMANDDISPATCHER_EXPORT CommandSpooler {
public:
    // What the spool holds, in each structure's order (for monitoring and
    // tests).
    struct Contents {
        std::vector<CommandPtr> pending;
        std::vector<CommandPtr> conversionQueue;
        std::vector<CommandPtr> indexingQueue;
        std::vector<CommandPtr> attachmentQueue;
        std::uint32_t nextCommandID = 0;
        bool stopped = false;
    };

    // `spoolDirectory`: the folder of the spool files; `maximum`: documents
    // that may wait for conversion; `documentsLog` receives the commands'
    // entries, `systemLog` the spool's own progress entries.
    CommandSpooler(const std::string& spoolDirectory, std::uint32_t maximum,
                   Vorsk::SmartPtr<Vorsk::LogCallInterface> documentsLog,
                   Vorsk::SmartPtr<Vorsk::LogCallInterface> systemLog);
    ~CommandSpooler();

    CommandSpooler(const CommandSpooler&) = delete;
    CommandSpooler& operator=(const CommandSpooler&) = delete;

    // Running: `maximum` places of each kind. Stopped: twice as many, so
    // nobody waits for long, and the spool file keeps the documents.
    void Start();
    void Stop();
    bool IsStopped() const;

    // Takes a command: an add of a source not stopped first waits for a
    // conversion place (holding no spool lock); then the command replaces
    // the pending one of its key (and an add the pending attachment command
    // of its URI), a delete cancels what it makes pointless, and the
    // command gets the next ID and is queued.
    void AddCommand(const CommandPtr& command);

    // For a converting thread: waits until there is work or `stop` is set.
    // Returns an internal add command built from the front attachment pair
    // (already pending, to be converted by the caller at once), else the
    // waiting add command of lowest ID; null when `stop` is set. A thread
    // that finds no work waits alone: each command or attachment queued for
    // conversion wakes one waiting thread, and a thread that takes work
    // while more is queued wakes the next.
    AddCommandPtr GetNextCommandToConvert(VorskThread::EventSemaphore& stop);
    // The converting threads waiting in GetNextCommandToConvert now.
    std::size_t WaitingConverters() const;
    // A converting thread starts or stops taking work from the spool: the
    // threads the owners share.
    void ConvertingThreadJoined();
    void ConvertingThreadLeft();
    // Conversions of documents of the owner (Document::OwnerAccount)
    // handed to converting threads and not ended (for tests and
    // monitoring; the owners that are never held back count as one).
    std::uint32_t ConversionsInFlight(std::uint32_t owner) const;
    // Records which channel converts `command`, so that cancelling the
    // command stops that conversion.
    void ConversionStarted(const AddCommandPtr& command, const ConvertingChannelPtr& channel);
    // The command's document is converted: its attachments (the thread's
    // buffer, then the document's) become an attachment command queued
    // for conversion, and the command is queued for indexing, both in one
    // hold of the locks (the attachments are pending before an indexing
    // thread can take the command).
    void CommandConverted(const AddCommandPtr& command, Vorsk::BinaryStreamBuf& threadAttachments);
    // The conversion of `command` ended without result.
    void ConversionEnded(const AddCommandPtr& command);
    // Queues a current add command for conversion (`signal` false: the
    // calling converting thread converts it itself).
    void QueueForConversion(const AddCommandPtr& command, bool signal);

    // What every crawled document may attach in all; budgets made later
    // take them. The allowance's defaults until set.
    void SetAttachmentBounds(const ZorvoConvertersNS::AttachmentAllowance& bounds);
    ZorvoConvertersNS::AttachmentAllowance GetAttachmentBounds() const;
    // For the converting thread, before it converts the command's document:
    // what the conversion may attach, the share left of the command's
    // budget at its document's level. A command without budget gets one
    // first: a new one (a crawled document's, level 0; an internal add read
    // back from a spool file that saved no budget, its level counted from
    // its address). One read back with its saved budget resumes it.
    ZorvoConvertersNS::AttachmentAllowance AttachmentAllowanceOf(Tolvan::AddCommand& command) const;
    // The conversion of the command's document stopped its attachments at
    // `bound`: logged, naming the document, unless the bound was logged for
    // the same crawled document already.
    void AttachmentBoundReached(const Tolvan::AddCommand& command, ZorvoConvertersNS::AttachmentAllowance::Bound bound);

    // For the indexing thread: waits until a command can be applied or
    // `stop` is set; null when stopped. Commands come in ID order.
    CommandPtr GetNextCommandToIndex(VorskThread::EventSemaphore& stop);
    // The same, and when `batchable` holds for that command, the commands
    // queued right after it for which it holds too, up to `most` in all,
    // in ID order; empty when stopped.
    std::vector<CommandPtr> GetNextCommandsToIndex(VorskThread::EventSemaphore& stop, std::size_t most,
                                                   const std::function<bool(const Command&)>& batchable);
    // Commands taken for indexing and not applied go back to their places
    // in the queue (those still current).
    void ReturnCommandsToIndex(const std::vector<CommandPtr>& commands);
    // The command was applied to the index: it leaves the spool.
    void CommandIndexed(const CommandPtr& command);
    // Drops a current command (a failure, or a command the spool ends).
    void RemoveCommand(const CommandPtr& command);

    // Cancels every pending add, internal add and attachment command of the
    // source; nothing reaches the index.
    void RemovePendingCommands(const SourceKey& key);
    // Takes out the commands of the source that lost their data (read back
    // from a spool file written while running): adds and internal adds
    // without document, attachment commands without attachment data. The
    // first one of each URI (for internal adds and attachment commands,
    // the parent URI) is appended to `out`.
    void GetPendingCommands(const SourceKey& key, CommandVector& out);

    // A stopped source's adds do not wait for conversion places; crawlers
    // already waiting go on at once.
    void StopSource(const SourceKey& key);
    void SourceIsStopped(const SourceKey& key);

    // The pending add command of (key, URI), or null.
    AddCommandPtr FindPendingAddCommand(const SourceKey& key, const std::u16string& uri) const;
    // 1 when an add of `uri` or of "uri?..." is pending, 2 when one below
    // "uri/" is, else -1 (judged on the first pending add at or after uri).
    std::int32_t GetPendingDocumentType(const SourceKey& key, const std::u16string& uri) const;
    bool HasPendingChildren(const SourceKey& key, const std::u16string& uri, bool anyDepth) const;
    // The URIs of the pending add commands of the source that hold their
    // document, from `start` up to `end` (excluded; empty: no end), that
    // stand directly in `parent` (nothing after it, or after the "/" that
    // follows a parent without one, but a name; a part after
    // "?" does not count, and such URIs are left out without
    // `withAttachments`), in the pending set's order.
    std::vector<std::u16string> PendingChildFiles(const SourceKey& key, const std::u16string& start,
                                                  const std::u16string& end, const std::u16string& parent,
                                                  bool withAttachments) const;

    // The spool's part in the index's two-phase commit (see the spool file
    // below). Each holds the pending, conversion-queue and indexing-queue
    // locks throughout.
    //
    // Precommit writes every pending command to D/CDSpooledCommands.new
    // (D the spool directory, mode 0600) and makes it durable (the file and
    // its folder are synced) before it returns. Commit renames ".new" over
    // ".lst" durably; it reads ".lst" back only when the spool runs, holds
    // nothing and has not pre-committed since it was built (a file of an
    // earlier run: this run's own file is stale once its commands are
    // applied). Rollback deletes ".new" and, when nothing is pending, reads
    // ".lst" back. A ".lst" of another version fails Commit and Rollback
    // with CommandDispatcherException (message INVALID_VERSION), so that
    // the index does not start over commands it would lose. To recover by
    // hand, move the file away: the commands it holds are then lost, and
    // the crawlers find the documents again at their next refresh.
    //
    // Commit and Rollback return the number of commands read back into the
    // pending set (0 when ".lst" was not read or held none): work that was
    // waiting when the file was written and that no crawler will ask to
    // commit again (see CommandDispatcherCore).
    void Precommit();
    std::size_t Commit();
    std::size_t Rollback();
    // Reads the decompressed content of a spool file named `fileName` into
    // the pending set and queues (what Commit and Rollback read). Returns
    // the loaded commands that must take a conversion place.
    std::vector<CommandPtr> LoadSpoolRecords(Vorsk::BinaryStream& stream, const std::string& fileName);
    // Takes a conversion place for each command that is still current and
    // waiting for conversion, then signals the work there is. Called
    // without spool locks: a crawler may hold the place it needs.
    void TakeLoadedPlaces(const std::vector<CommandPtr>& commands);
    // The spool file names.
    std::string NewFileName() const;
    std::string ListFileName() const;
    static constexpr std::uint32_t SPOOL_FILE_VERSION = 20040315;

    PendingDocumentsStatistics GetPendingDocumentsStatistics() const;
    // The number of pending commands (waiting for conversion or for
    // indexing), read under the pending lock.
    std::size_t PendingCount() const;
    // Waits until no command is pending, at most `milliseconds`
    // (VorskThread::INFINITE: no limit); whether none is. Woken the moment
    // the last pending command leaves, by whatever took it out.
    bool WaitForNoPending(std::uint32_t milliseconds) const;
    std::uint32_t GetMaximumQueuedDocuments() const { return m_Maximum; }
    // A new maximum, and the limit of both kinds of places (twice the
    // maximum while the spool is stopped): a larger one lets waiting
    // crawlers go on at once, a smaller one takes effect as places come
    // back.
    void SetMaximumQueuedDocuments(std::uint32_t maximum);
    Contents GetContents() const;

    // The conversion places (for tests and monitoring).
    const VorskThread::Semaphore& ConversionPlaces() const { return m_ConversionPlaces; }
    const VorskThread::Semaphore& AttachmentPlaces() const { return m_AttachmentPlaces; }
    std::int32_t WaitingCrawlers() const { return m_WaitingCrawlers; }

private:
    // The pending lock's scope. At its end, the lock still held, it shows
    // in the no-pending event whether the pending set is empty, so that
    // every change of the set, wherever it is made, is seen by a waiter.
    class PendingScope {
    public:
        explicit PendingScope(const CommandSpooler& spooler) : m_Spooler(spooler), m_Lock(spooler.m_PendingLock) {}
        ~PendingScope() { m_Spooler.ShowPendingState(); }
        PendingScope(const PendingScope&) = delete;
        PendingScope& operator=(const PendingScope&) = delete;

    private:
        const CommandSpooler& m_Spooler;
        VorskThread::CriticalSectionLock m_Lock;
    };
    // Under the pending lock: sets or resets the no-pending event when
    // the set's emptiness changed since it was last shown.
    void ShowPendingState() const;

    // A search key in the pending set.
    struct CommandForFind {
        SourceKey key;
        std::int32_t type;
        const std::u16string& uri;
    };
    struct PendingOrder {
        using is_transparent = void;
        bool operator()(const CommandPtr& a, const CommandPtr& b) const;
        bool operator()(const CommandPtr& a, const CommandForFind& b) const;
        bool operator()(const CommandForFind& a, const CommandPtr& b) const;
    };
    struct IDOrder {
        bool operator()(const CommandPtr& a, const CommandPtr& b) const { return a->GetID() < b->GetID(); }
    };
    struct AttachmentWork {
        AddAttachmentCommandPtr command;
        std::unique_ptr<VorskFile::DiskBuffer> data;
    };
    using PendingSet = std::set<CommandPtr, PendingOrder>;
    using Queue = std::set<CommandPtr, IDOrder>;

    bool IsCurrent(const Command& command) const;
    // Callers hold the pending, conversion-queue and indexing-queue locks.
    void CancelPendingCommand(const CommandPtr& command);
    // Cancels the command and takes it out of the indexing queue when that
    // very object is queued there. The caller holds the indexing-queue lock.
    void DropFromIndexingQueue(const CommandPtr& command);
    void CancelAffectedCommands(const Command& deleteCommand);
    template <class Condition>
    void CancelScan(const SourceKey& key, std::int32_t type, const std::u16string& prefix, bool prefixTest,
                    Condition condition);
    // QueueForConversion's work once the command is marked; the caller
    // holds the pending and conversion-queue locks.
    void QueueCurrentForConversion(const AddCommandPtr& command, bool signal);
    // An internal add waits for its attachment place, before any spool lock.
    static void TakeAttachmentPlace(Command& command);
    // Queues a current command for indexing, once its attachment place is
    // taken; whether it was current. The caller holds the pending and
    // indexing-queue locks.
    bool QueueCurrentForIndexing(const CommandPtr& command);
    void GiveBackPlace(Command& command);
    // Adds `delta` to the conversion or indexing count of the key.
    void Count(const SourceKey& key, std::int32_t conversion, std::int32_t indexing);
    // Builds the next internal add command of the front attachment pair;
    // null when its document is refused or passes a bound (the pair is
    // dropped when nothing of it is left).
    AddCommandPtr NextAttachmentDocument();
    // The budget of an attachment command, given a new one when it has none.
    AttachmentBudgetPtr BudgetOf(AddAttachmentCommand& attachment) const;
    // A warning of the documents log about the attachments of the pair's
    // parent, `uri` the address it names.
    void LogAttachments(const AddAttachmentCommand& attachment, const std::u16string& uri,
                        const Vorsk::SmartPtr<Vorsk::MessageInfo>& comment) const;
    // Logs `bound` for the budget unless it was logged already.
    void LogBound(AttachmentBudget& budget, ZorvoConvertersNS::AttachmentAllowance::Bound bound,
                  const std::u16string& uri, const std::u16string& collection) const;
    std::unique_ptr<VorskFile::DiskBuffer> NewAttachmentBuffer() const;
    static std::uint32_t UnreadBytes(const Vorsk::BinaryStreamBuf& buffer);
    // Waits without limit for `stop` or `work`; false when `stop` is set.
    static bool WaitForWork(VorskThread::EventSemaphore& stop, VorskThread::EventSemaphore& work);
    // What a freed converting thread takes, the caller holding the
    // conversion-queue lock: the waiting add command the shares let start
    // (end() when none may), and whether the front attachment pair's
    // documents may start.
    struct WorkChoice {
        Queue::iterator document;
        bool attachment = false;
    };
    WorkChoice ChooseWork();
    // The conversion of `command` starts or ends on a converting thread;
    // the caller holds the conversion-queue lock.
    void ConversionHandedOut(const Tolvan::AddCommand& command);
    void ConversionLeft(const Command& command);
    static bool IsShared(const Command& command);
    // Takes a command out of the conversion queue.
    void EraseFromConversionQueue(Queue::iterator at);
    // Wakes the converting thread that waited last, when work is queued for
    // conversion and a thread waits; the caller holds the conversion-queue
    // lock.
    void WakeConverter();
    // Spool file parts; callers hold the three main locks.
    void SaveToFile();
    void SaveAttachmentQueue(Vorsk::BinaryStream& stream);
    // The attachment budgets the pending commands share (a stopped spool's
    // file), and their reading: `entries` are the commands read, by entry
    // (null for those dropped); each gets its saved budget, resumed with
    // the spool's bounds.
    void SaveBudgets(Vorsk::BinaryStream& stream) const;
    void LoadBudgets(Vorsk::BinaryStream& stream, const std::vector<CommandPtr>& entries,
                     const std::string& fileName);
    std::vector<CommandPtr> LoadFromFile();
    void LoadAttachmentQueue(Vorsk::BinaryStream& stream, bool stopped, const std::string& fileName);
    CommandPtr ReadCommand(Vorsk::BinaryStream& stream, const std::string& fileName);

    std::string m_SpoolDirectory;
    std::atomic<std::uint32_t> m_Maximum;
    VorskThread::Semaphore m_ConversionPlaces;
    VorskThread::Semaphore m_AttachmentPlaces;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_DocumentsLog;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_SystemLog;
    PendingDocumentsStatistics m_Statistics;
    mutable VorskThread::CriticalSection m_StatisticsLock{4000};
    // The wake events of the converting threads waiting for work, the last
    // to wait at the back (under the conversion-queue lock). One thread is
    // woken per piece of work, not every waiting thread at once.
    std::vector<VorskThread::EventSemaphore*> m_IdleConverters;
    // The threads' shares (under the conversion-queue lock), and the
    // commands in the conversion queue whose owner is held back by them.
    ConversionShares m_Shares;
    std::size_t m_SharedQueued = 0;
    VorskThread::EventSemaphore m_IndexingWork{true, false};
    mutable VorskThread::CriticalSection m_PendingLock{4000};
    // Set while the pending set is empty (as last shown, under the pending
    // lock).
    mutable VorskThread::EventSemaphore m_NoPending{true, true};
    mutable bool m_NoPendingShown = true;
    mutable VorskThread::CriticalSection m_ConversionQueueLock{4000};
    mutable VorskThread::CriticalSection m_IndexingQueueLock{4000};
    mutable VorskThread::CriticalSection m_RegistryLock{4000};
    std::map<const Command*, ConvertingChannelPtr> m_Registry;
    PendingSet m_Pending;
    Queue m_ConversionQueue;
    Queue m_IndexingQueue;
    std::uint32_t m_NextCommandID = 0;
    // Set when attachment work was drawn while add commands waited: the
    // next thread takes an add command (under the conversion-queue lock).
    bool m_ConversionTurn = false;
    mutable std::mutex m_BoundsLock;
    ZorvoConvertersNS::AttachmentAllowance m_AttachmentBounds;
    std::atomic<std::int32_t> m_WaitingCrawlers{0};
    std::set<SourceKey> m_StoppedSources;
    mutable VorskThread::ReadWriteSemaphore m_StoppedSourcesLock;
    std::deque<AttachmentWork> m_AttachmentQueue;
    std::atomic<bool> m_Stopped{false};
    // Whether this spool has pre-committed since it was built.
    bool m_PreCommitted = false;
};

} // namespace Tolvan
