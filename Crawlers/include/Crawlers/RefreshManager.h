#pragma once
// Runs the refresh commands of one crawler: holds each by its key, queues
// them in execution order, starts them on a pool of executors up to the
// pool's size, lets a command of higher priority take the place of a
// running one of lower priority, and carries out stop, pause and resume
// per command, per source and for the whole manager.
//
// Containers (the data lock guards them):
//   command table  key -> command, every command held, one per key
//   queue          waiting and interrupted commands, in execution order
//   running table  key -> pool id of its executor
//   paused table   key -> command
//   waiting list   commands added under a key already held, in arrival
//                  order; each waits for its twin to finish
// Outside a pass of the loader, a held command is in exactly one of the
// queue, the running table and the paused table; waiting-list commands are
// not held.
//
// Threads: the callers', the loader "RefreshManager: CommandLoader", and
// the pool's executors. The loader starts queued commands only while the
// manager is started; it wakes at each signal and at the latest every 5 s.
//
// Locks: the control lock (held by the loader for a whole pass and by
// every control operation) before the data lock, and a command's state lock
// only inside the data lock or alone. Nobody waits for an executor while
// holding the data lock, and an executor takes only the data lock and its
// command's locks, so an executor can always settle while a control
// operation waits for it. A finished command's waiting twin is therefore
// held and queued by the executor within the same hold of the data lock.
//
// An error that escapes a command's work settles the command as finished,
// so that its key is released, and is handed to the command (WorkFailed).

#include <Crawlers/CommandKey.h>
#include <Crawlers/CrawlersExport.h>
#include <Crawlers/ExecuteOrderComparator.h>
#include <Crawlers/RefreshCommand.h>

#include <Tolvan/SourceKey.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskMem/VorskCriticalSection.h>
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskThread.h>
#include <VorskThread/VorskThreadPool.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <vector>

namespace Tolvan {

class CRAWLERS_EXPORT RefreshManager {
public:
    enum SourceAction : std::int32_t {
        ACTION_STOP = 0,
        ACTION_PAUSE = 1,
        ACTION_RESUME = 2,
    };
    enum State : std::int32_t {
        STATE_STOPPED = 0,
        STATE_PAUSED = 1,
        STATE_STARTED = 2,
    };
    // The loader's longest sleep.
    static constexpr std::uint32_t LOADER_PERIOD = 5000;

    // The pool "RefreshManager" of `threadCount` executors at `priority`.
    // Stopped; no loader yet.
    RefreshManager(VorskThread::ThreadPriority::Priority priority, std::uint32_t threadCount);
    // ShutDown.
    ~RefreshManager();

    RefreshManager(const RefreshManager&) = delete;
    RefreshManager& operator=(const RefreshManager&) = delete;

    // Holds and queues the command (a command whose status is paused goes
    // to the paused table), giving it the next order id when it has none.
    // Under a key already held: RefreshCommandAlreadyExistsException unless
    // `waitIfHeld`; then it replaces a waiting twin that it betters (same
    // recursive flag and it forces the refresh, or same force flag and it is
    // recursive), is dropped when such a twin does at least as much, or
    // joins the waiting list. The command dropped (the replaced twin, or
    // the new one) is discarded with its record (RefreshCommand::Discard).
    // Only twins that have not started (STATUS_WAITING) replace or drop one
    // another: a command rebuilt past waiting, which goes on mid-way, always
    // joins the list, and a fresh one always joins beside it.
    void AddCommand(const RefreshCommandPtr& command, bool waitIfHeld);
    // Finishes the command (cancelled) and its waiting twins, which are
    // dropped with their records ended the same way (cancelled, finished)
    // but not made their source's last refresh; waits for a running one to
    // return. A key not held does nothing.
    void StopCommand(const CommandKey& key);
    // Sets the command aside until ResumeCommand; waits for a running one to
    // return.
    void PauseCommand(const CommandKey& key);
    // A paused command goes back to the queue as interrupted.
    void ResumeCommand(const CommandKey& key);
    void StopSource(const SourceKey& key) { ExecuteActionOnSource(key, ACTION_STOP); }
    void PauseSource(const SourceKey& key) { ExecuteActionOnSource(key, ACTION_PAUSE); }
    void ResumeSource(const SourceKey& key) { ExecuteActionOnSource(key, ACTION_RESUME); }
    void ExecuteActionOnSource(const SourceKey& key, SourceAction action);
    // UpdateSource of every held and every waiting command of the source.
    void UpdateSource(const SourceKey& key);
    // New executor priority and pool size; when the pool shrinks below the
    // running commands, those last in execution order are interrupted.
    void ConfigChanged(VorskThread::ThreadPriority::Priority priority, std::uint32_t threadCount);

    // Started, or paused with `paused`; starts a new loader.
    void Start(bool paused);
    // Interrupts every running command and waits for them; nothing starts
    // until Resume.
    void Pause();
    void Resume();
    // Ends the loader and every executor; the interrupted commands stay
    // held.
    void ShutDown();

    bool SourceExists(const SourceKey& key) const;
    bool Empty() const;
    State GetState() const { return m_State; }

    // What the manager holds, for inspection: every held key, in which
    // container each is, and the commands held and waiting. Taken between
    // two passes of the loader (under both locks), where the invariants hold.
    struct Snapshot {
        std::vector<CommandKey> Held;
        std::vector<CommandKey> Queued;
        std::vector<CommandKey> Running;
        std::vector<CommandKey> Paused;
        std::vector<CommandKey> Waiting;
        std::vector<RefreshCommandPtr> HeldCommands;
        std::vector<RefreshCommandPtr> WaitingCommands;
    };
    Snapshot TakeSnapshot() const;

private:
    struct Executor;
    using Queue = std::multiset<RefreshCommandPtr, ExecuteOrderComparator>;

    void* LoaderLoop(void*);
    // One pass of the loader, under the control lock.
    void LoadCommands();
    // An executor's body: the work, then Settle, then the commit the work
    // asked for (RefreshCommand::AskForSettledCommit).
    void Run(const RefreshCommandPtr& command);
    // After the work returned (or failed).
    void Settle(const RefreshCommandPtr& command, bool failed);
    // Appends EVENT_FINISHED, sets the end date and STATUS_FINISHED.
    void EndRecord(const RefreshCommandPtr& command);
    // Under the data lock: EndRecord, a source refresh becomes its source's
    // last refresh, then releases the key and holds its first waiting twin.
    void Finish(const RefreshCommandPtr& command);
    // Under the data lock: holds and queues (or sets aside) a command whose
    // key is free.
    void Hold(const CommandKey& key, const RefreshCommandPtr& command);
    // Under the data lock.
    Queue::iterator FindToProcessCommand(const CommandKey& key);
    void ResumeHeld(const CommandKey& key);
    // Waits for the executors with these pool ids.
    void JoinExecutors(const std::vector<std::uint32_t>& ids);

    Vorsk::RefCount<VorskThread::Thread> m_Loader;
    std::map<CommandKey, RefreshCommandPtr> m_Commands;
    std::map<CommandKey, std::uint32_t> m_Running;
    Queue m_Queue;
    std::map<CommandKey, RefreshCommandPtr> m_Paused;
    std::list<RefreshCommandPtr> m_Waiting;
    VorskThread::EventSemaphore m_LoaderEvent{false, false};
    VorskThread::ThreadPool m_Pool;
    std::atomic<bool> m_Stop{false};
    std::uint32_t m_NextOrderID = 1;
    mutable VorskThread::CriticalSection m_DataLock{4000};
    mutable VorskThread::CriticalSection m_ControlLock{4000};
    VorskThread::EventSemaphore m_StartedEvent{false, false};
    std::atomic<State> m_State{STATE_STOPPED};
};

} // namespace Tolvan
