#pragma once
// A bounded pool of named worker threads that run counted functions.
//
// Functions run first in, first out, each once, with a null argument.
// Workers are created one at a time as work needs them, up to the pool's
// maximum (at most 64), are named "Worker: " and the pool's name, sleep
// while there is nothing to do and never end by idleness: a worker ends
// when the pool is destroyed or when the maximum has been lowered below
// the number of workers. A function that throws counts as completed; its
// exception goes to the process's GlobalNotifications with the worker's
// name, and a new worker replaces the one it ended.
//
// Destroying the pool refuses new functions but runs every queued one
// first; ClearFunctionsToRun or RetrieveUnRunFunctions drop them.
//
// Locks are taken in the order queue lock, pool lock, threads lock, then a
// worker thread's own lock; functions run with none of them held.

#include <VorskThread/VorskThreadExport.h>
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThread.h>

#include <VorskBase/VorskInterlockedCounter.h>
#include <VorskBase/VorskRefCount.h>

#include <VorskMem/VorskCriticalSection.h>

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace VorskThread {

class VORSKTHREAD_EXPORT ThreadPool {
public:
    // Passed to Join: every pending function. Never given out as an id.
    static constexpr std::uint32_t ALL_FUNCTIONS = 0xFFFFFFFF;
    static constexpr std::uint32_t MAX_PARALLEL_THREADS = 64;

    // Creates no thread.
    ThreadPool(const std::string& name, std::uint32_t parallelThreads,
               ThreadPriority::Priority priority = ThreadPriority::NORMAL);
    ~ThreadPool();

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // Queues `function` and returns its id (0 first). Throws
    // ThreadException (with no text) once the pool is being destroyed.
    std::uint32_t AddFunction(const Vorsk::SmartPtr<Function>& function);
    // Waits until the function `id` (or every pending function, for
    // ALL_FUNCTIONS) has completed or been dropped; returns at once for an
    // id that is not pending.
    void Join(std::uint32_t id = ALL_FUNCTIONS);

    std::uint32_t NbFunctionsToRun() const;
    // Drops every queued function; each counts as completed.
    void ClearFunctionsToRun();
    // Appends the queued functions to `functions` in queue order, then
    // drops them as ClearFunctionsToRun does.
    void RetrieveUnRunFunctions(std::vector<Vorsk::SmartPtr<Function>>& functions);

    std::uint32_t ParallelThreads() const;
    // Sets the maximum (at most 64); a raise starts at once the workers
    // the queued functions can use.
    void ParallelThreads(std::uint32_t count);
    ThreadPriority::Priority Priority() const;
    // Sets the priority of every running worker and of later ones.
    void Priority(ThreadPriority::Priority priority);
    // All workers allowed exist and none is idle.
    bool IsFull() const;
    // The workers that exist and have not left their loop.
    std::uint32_t WorkerCount() const;
    const std::string& ThreadPoolName() const noexcept { return m_Name; }

    // The worker loop, run by every worker thread; `startEvent` is the
    // EventSemaphore CreateWorkerThreads waits on.
    void* operator()(void* startEvent);

private:
    struct FunctionInfo;
    using FunctionInfoPtr = Vorsk::RefCount<FunctionInfo>;

    void CreateWorkerThreads(std::uint32_t count);
    // Under the threads lock: forgets the workers whose thread has ended.
    void CleanupDeadThreads();
    // Marks `info` completed: out of the pending list, completion set.
    void Complete(const FunctionInfoPtr& info);
    // Drops the queued functions, handing them to `functions` when given.
    void DropQueued(std::vector<Vorsk::SmartPtr<Function>>* functions);

    // Guarded by the queue lock.
    std::uint32_t m_LastId = 0xFFFFFFFF;
    std::list<FunctionInfoPtr> m_Pending;
    std::list<FunctionInfoPtr> m_Queue;
    // Guarded by the pool lock.
    std::uint32_t m_Maximum;
    std::uint32_t m_WorkerCount = 0;
    ThreadPriority::Priority m_Priority;
    bool m_Stopping = false;
    bool m_DeadWorkers = false;
    // Guarded by the threads lock.
    std::vector<Vorsk::RefCount<Thread>> m_Workers;

    mutable CriticalSection m_QueueLock;
    mutable CriticalSection m_PoolLock;
    mutable CriticalSection m_ThreadsLock;
    // Auto-reset: wakes one idle worker.
    EventSemaphore m_Work;
    // Auto-reset: set by each worker that leaves its loop.
    EventSemaphore m_Ended;
    const std::string m_Name;
    // Workers waiting for work.
    Vorsk::InterlockedCounter m_Idle;
};

} // namespace VorskThread
