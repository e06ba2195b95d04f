#pragma once
// The inner object of the command dispatcher. It owns the command spool,
// the converter pool and the indexing thread, keeps its own reference to
// the keyword index container, starts and stops the three together,
// receives the outcome of every command from the converting threads and
// the indexing thread, and turns requests to commit the index into one
// delayed commit.
//
// Delayed commit: CommitCurrentTransaction (re)arms a one-shot timer of
// `commitDelay` milliseconds, so a burst of requests gives one commit that
// long after the last of them. When the timer fires the container's
// CommitCurrentTransaction runs at once, on the timer's thread, if no
// command is pending; otherwise the commit is remembered and made by
// CommandIndexed as soon as the indexing thread has applied the last
// pending command (a dropped command does not commit). A new request
// forgets a remembered one. StopIndexing disables the timer: a timer armed
// before it never commits; a request after it arms the timer again.
//
// The delay is 0 by default: the wait ends as soon as nothing more is
// queued, so a crawled document is searchable once it is applied and not
// seconds later. A burst of requests still costs little: the container's
// transaction thread folds the commits it is woken for while one runs.
//
// While a remembered commit waits for pending commands (the end of a
// crawl, with its slowest conversions still under way), the indexing
// thread also commits what it has applied so far once it has applied at
// least BUSY_COMMIT_DOCUMENTS commands since its last commit and the
// index's readers have applied every transaction committed before: the
// readers take in the earlier documents while the last ones convert, so
// the final commit and what the readers do after it stay small, and a
// slow flow of documents does not commit each one. Without a remembered
// request nothing commits early.
//
// Commands read back from the spool file (what a stop, a forced shutdown
// or a crash left waiting, read when the container starts and settles its
// last commit) are remembered as a commit request, as if one had been made
// while they were pending: no crawler asks for their commit again (a
// refresh that had ended before the stop is not run again), so without it
// they would be applied and then wait for the container's own periodic
// commit before anything of them could be searched. They are read back
// before indexing starts, so the request is in place before the indexing
// thread can apply the last of them.
//
// Locks, in this order: the commit lock (serialises the re-arming), the
// timer lock (guards "commit requested" and "timer disabled"), then the
// spool's pending lock. CommandIndexed reads the spool before it takes the
// timer lock and calls the container's CommitCurrentTransaction, which
// only wakes the container's transaction thread, with the timer lock held.
//
// Destruction first disables and deletes the commit timer (waiting for a
// callback that runs), then ends the indexing thread and the converter
// pool, so that no callback or thread reaches a core that is going.

#include <CommandDispatcher/CommandDispatcherExport.h>
#include <CommandDispatcher/CommandSpooler.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskMem/VorskCriticalSection.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace Tolvan {

class ConverterManager;
class ConvertersConfig;
class IndexerManager;
class KeywordIndexEngineContainer;
class OneShotTimer;

class COMMANDDISPATCHER_EXPORT CommandDispatcherCore {
public:
    static constexpr std::uint32_t COMMIT_DELAY = 0;
    // Commands applied since the indexing thread's last commit before it
    // commits early (see above).
    static constexpr std::uint32_t BUSY_COMMIT_DOCUMENTS = 32;

    // What CommandFailed does with a command.
    enum FailureAction : std::int32_t {
        // The command is dropped.
        DROP = 0,
        // The index (1) or the disk (2) is full: every converting thread
        // stops, then the command is dropped.
        INDEX_FULL = 1,
        DISK_FULL = 2,
        // The add command waits for conversion again, keeping its ID.
        RETRY_CONVERSION = 3,
        // The add command gives way to a remove-document command of its
        // URI, applied like any delete; its own entry is kept and logged.
        REMOVE_DOCUMENT = 4,
        RETRY_STOPPED_CONVERSION = 5,
        // The conversion ended and the add command is dropped.
        DROP_CONVERTED = 6,
        // Applying the command failed: it is dropped.
        APPLY_FAILED = 7,
    };

    // Builds the spool (`spoolDirectory`, `maximumQueued` documents waiting
    // for conversion), the converter pool (with the global conversion
    // configuration `converters`) and the indexing thread's owner. Nothing
    // runs yet.
    CommandDispatcherCore(const std::string& spoolDirectory, Vorsk::SmartPtr<KeywordIndexEngineContainer> container,
                          const ConvertersConfig& converters, Vorsk::SmartPtr<Vorsk::LogCallInterface> documentsLog,
                          Vorsk::SmartPtr<Vorsk::LogCallInterface> systemLog, std::uint32_t maximumQueued,
                          std::uint32_t commitDelay = COMMIT_DELAY);
    virtual ~CommandDispatcherCore();

    CommandDispatcherCore(const CommandDispatcherCore&) = delete;
    CommandDispatcherCore& operator=(const CommandDispatcherCore&) = delete;

    // Enables the commit timer and starts the spool, the converter pool and
    // the indexing thread.
    void StartIndexing();
    // Disables and deletes the commit timer, stops the spool (releasing
    // the crawlers that wait for a conversion place), the converter pool
    // and the indexing thread; returns once the threads have ended.
    void StopIndexing();
    // Stops the spool only.
    void ReleaseCrawlers();
    // Restarts the commit delay (see above).
    void CommitCurrentTransaction();

    // The spool's part in the index's two-phase commit (the dispatcher's
    // Precommit, Commit and Rollback). Commands that Commit or Rollback
    // read back from the spool file are remembered as a commit request
    // (see above).
    void PrecommitSpool();
    void CommitSpool();
    void RollbackSpool();

    // From the converting threads: the command's document is converted.
    void CommandConverted(const AddCommandPtr& command, Vorsk::BinaryStreamBuf& threadAttachments);
    // From the indexing thread: the command was applied.
    void CommandIndexed(const CommandPtr& command);
    // The command could not be converted or applied; `action` says what
    // becomes of it. Unless it is REMOVE_DOCUMENT the command's entry is
    // cancelled first. Actions outside 0 to 7 do nothing.
    void CommandFailed(const CommandPtr& command, std::int32_t action);

    CommandSpooler& GetSpooler() { return m_Spooler; }
    const CommandSpooler& GetSpooler() const { return m_Spooler; }
    ConverterManager& GetConverterManager() { return *m_Converters; }
    IndexerManager& GetIndexerManager() { return *m_Indexer; }
    // Whether a commit waits for the last pending command.
    bool IsCommitRequested() const;
    // Whether the commit timer is armed.
    bool IsCommitTimerArmed() const;

protected:
    // The commit itself: the container's CommitCurrentTransaction.
    virtual void CommitIndex();
    // What the destructor does first: disables and deletes the commit
    // timer (waiting for a running callback), then ends the indexing
    // thread and the converter pool. A derived class that overrides
    // CommitIndex calls it from its own destructor, before its members go.
    // Repeating it does nothing.
    void Shutdown();

private:
    // The timer's callback, on the timer's thread.
    void CommitTimerExpired();
    // From the indexing thread with commands still pending: the early
    // commit of a remembered request (see above).
    void CommitWhileBusy();
    // `readBack` commands came back from the spool file: a commit is
    // remembered for them.
    void RememberCommitOfReadBack(std::size_t readBack);

    CommandSpooler m_Spooler;
    std::unique_ptr<ConverterManager> m_Converters;
    std::unique_ptr<IndexerManager> m_Indexer;
    Vorsk::SmartPtr<KeywordIndexEngineContainer> m_Container;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_SystemLog;
    mutable VorskThread::CriticalSection m_TimerLock{4000};
    bool m_CommitRequested = false;
    // Commands applied since the indexing thread last committed.
    std::uint32_t m_AppliedSinceCommit = 0;
    std::unique_ptr<OneShotTimer> m_CommitTimer;
    bool m_TimerDisabled = false;
    VorskThread::CriticalSection m_CommitLock{4000};
    const std::uint32_t m_CommitDelay;
};

} // namespace Tolvan
