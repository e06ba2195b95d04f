/*
 * Runs added functions on a limited number of worker threads that are started on demand. An added
 * function enters both a queue of work to start and a list of functions not yet completed; workers
 * take from the queue, while joiners wait on entries copied from the list. An auto-reset event
 * wakes one idle worker at a time, which passes the signal on when more is queued. Where locks
 * nest, the order is queue, pool, threads, and new code has to keep it to avoid a deadlock. After
 * destruction begins, workers still take what is queued before they heed the stop.
 */
#include <VorskThread/VorskThreadPool.h>

#include <VorskThread/VorskThisThread.h>
#include <VorskThread/VorskThreadException.h>

#include <algorithm>

namespace VorskThread {

// One added function, shared between the pool and its joiners, which may
// keep it after the pool has let it go.
struct ThreadPool::FunctionInfo {
    // The completion event is manual reset, so it releases every joiner, including one that begins
    // to wait after the function is done.
    FunctionInfo(const Vorsk::SmartPtr<Function>& function, std::uint32_t id)
        : function(function), id(id), completion(true, false)
    {
    }

    // Released as soon as the function has returned.
    Vorsk::SmartPtr<Function> function;
    const std::uint32_t id;
    // The worker running it; 0 while it does not run. Under the queue lock.
    std::uint32_t runningThread = 0;
    // Set once, when the function has completed or been dropped.
    EventSemaphore completion;
};

ThreadPool::ThreadPool(const std::string& name, std::uint32_t parallelThreads, ThreadPriority::Priority priority)
    : m_Maximum(std::min(parallelThreads, MAX_PARALLEL_THREADS)),
      m_Priority(priority),
      m_QueueLock(4000),
      m_PoolLock(4000),
      m_ThreadsLock(4000),
      m_Work(false, false),
      m_Ended(false, false),
      m_Name(name)
{
}

// Repeats the wake-up and the check until each worker thread has ended. A function still running
// holds the destructor up for as long as it takes.
ThreadPool::~ThreadPool()
{
    for (;;) {
        m_Ended.Reset();
        {
            CriticalSectionLock pool(m_PoolLock);
            m_Stopping = true;
            // The posts can merge into one, as the event does not count; a stopping worker then
            // wakes the next at the end of operator().
            for (std::uint32_t i = 0; i < m_WorkerCount; ++i)
                m_Work.Post();
        }
        bool allEnded = true;
        {
            CriticalSectionLock threads(m_ThreadsLock);
            for (auto worker = m_Workers.rbegin(); worker != m_Workers.rend(); ++worker) {
                if (!ThisThread::WaitForThread(**worker, 100)) {
                    allEnded = false;
                    break;
                }
            }
        }
        if (allEnded)
            break;
        m_Ended.Wait(1000);
    }
    // Releasing a worker joins its (ended) system thread.
    std::vector<Vorsk::RefCount<Thread>> workers;
    {
        CriticalSectionLock threads(m_ThreadsLock);
        workers.swap(m_Workers);
    }
}

// Queues the function and returns the id that Join accepts. A worker is added only if the maximum
// allows it and fewer workers are idle than functions queued: with 1 idle and 2 queued one is
// started, with 2 idle none.
std::uint32_t ThreadPool::AddFunction(const Vorsk::SmartPtr<Function>& function)
{
    {
        // Checked in a scope of its own, because the pool lock must not be held while the queue
        // lock is taken below.
        CriticalSectionLock pool(m_PoolLock);
        if (m_Stopping)
            throw ThreadException();
    }
    std::uint32_t id;
    bool needWorker;
    {
        CriticalSectionLock queue(m_QueueLock);
        // The all-functions id is never given out, also after the ids wrap.
        if (++m_LastId == ALL_FUNCTIONS)
            m_LastId = 0;
        id = m_LastId;
        FunctionInfoPtr info(new FunctionInfo(function, id));
        m_Pending.push_back(info);
        m_Queue.push_back(info);
        m_Work.Post();

        CriticalSectionLock pool(m_PoolLock);
        needWorker = m_WorkerCount < m_Maximum && m_Idle.GetValue() < static_cast<std::int32_t>(m_Queue.size());
        if (m_DeadWorkers) {
            CriticalSectionLock threads(m_ThreadsLock);
            CleanupDeadThreads();
            m_DeadWorkers = false;
        }
    }
    if (needWorker)
        CreateWorkerThreads(1);
    return id;
}

void ThreadPool::CleanupDeadThreads()
{
    // Going from the back keeps the indexes still to be visited valid after an erase.
    for (auto worker = m_Workers.size(); worker-- > 0;) {
        if (!m_Workers[worker]->Exists())
            m_Workers.erase(m_Workers.begin() + static_cast<std::ptrdiff_t>(worker));
    }
}

void ThreadPool::CreateWorkerThreads(std::uint32_t count)
{
    EventSemaphore start(false, false);
    for (std::uint32_t i = 0; i < count; ++i) {
        CriticalSectionLock pool(m_PoolLock);
        // Another thread may have started a worker since this one was
        // decided on (a replacement and an AddFunction at once): the
        // maximum holds all the same.
        if (m_WorkerCount >= m_Maximum)
            return;
        CriticalSectionLock threads(m_ThreadsLock);
        start.Reset();
        Vorsk::RefCount<Thread> worker(
            new Thread("Worker: " + m_Name, Vorsk::SmartPtr<Function>(new FunctionT_<FunctionPointerWrapper_<ThreadPool*>>(
                                                 this, static_cast<void*>(&start)))));
        // Registered and counted before it runs; if Run throws, both are undone, so that no place
        // stays taken by a thread that never started.
        m_Workers.push_back(worker);
        ++m_WorkerCount;
        try {
            worker->Run();
        } catch (...) {
            m_Workers.pop_back();
            --m_WorkerCount;
            throw;
        }
        // The worker has a pointer to this local event, so it must be done with it before this
        // function returns. It also has to post before taking the pool lock, which is held here.
        start.Wait(INFINITE);
        // A worker inherits the priority of the thread that made it. Making
        // it the pool's is best effort: raising it may need a privilege this
        // process lacks, which must not keep the work from running.
        try {
            worker->Priority(m_Priority);
        } catch (const ThreadException&) {
        }
    }
}

// Removal and post happen under the queue lock, so Join either finds the entry and is released by
// the post, or does not find it and has nothing to wait for.
void ThreadPool::Complete(const FunctionInfoPtr& info)
{
    CriticalSectionLock queue(m_QueueLock);
    const auto found = std::find_if(m_Pending.begin(), m_Pending.end(),
                                    [&info](const FunctionInfoPtr& pending) { return pending.Get() == info.Get(); });
    if (found != m_Pending.end())
        m_Pending.erase(found);
    info->completion.Post();
    info->runningThread = 0;
}

void* ThreadPool::operator()(void* startEvent)
{
    static_cast<EventSemaphore*>(startEvent)->Post();
    void* result = nullptr;
    for (;;) {
        FunctionInfoPtr info;
        {
            CriticalSectionLock queue(m_QueueLock);
            if (!m_Queue.empty()) {
                info = m_Queue.front();
                m_Queue.pop_front();
                info->runningThread = ThisThread::Key();
                // The work event does not count: when more is queued, pass
                // the wake-up on to another idle worker.
                if (!m_Queue.empty())
                    m_Work.Post();
            }
        }
        if (info) {
            try {
                result = (*info->function)(nullptr);
            } catch (...) {
                info->function.Reset();
                Complete(info);
                {
                    // The place is given up before a replacement is asked for: with a maximum of
                    // 1, CreateWorkerThreads would otherwise find 1 >= 1 and start nothing. The
                    // rethrow skips the code after the loop, so flag and event are set here.
                    CriticalSectionLock pool(m_PoolLock);
                    --m_WorkerCount;
                    m_DeadWorkers = true;
                    m_Ended.Post();
                }
                CreateWorkerThreads(1);
                throw;
            }
            info->function.Reset();
            Complete(info);
            CriticalSectionLock pool(m_PoolLock);
            if (m_WorkerCount > m_Maximum) {
                --m_WorkerCount;
                break;
            }
            continue;
        }
        {
            CriticalSectionLock pool(m_PoolLock);
            // Reached only with nothing found in the queue, which is why a stop does not discard
            // waiting functions.
            if (m_Stopping || m_WorkerCount > m_Maximum) {
                --m_WorkerCount;
                break;
            }
        }
        ++m_Idle;
        // A post that falls between the queue check and this wait is not lost: the event stays set
        // and the wait returns at once.
        m_Work.Wait(INFINITE);
        --m_Idle;
    }
    CriticalSectionLock pool(m_PoolLock);
    m_DeadWorkers = true;
    m_Ended.Post();
    // The work event wakes one worker at a time: a stopping worker wakes
    // the next.
    if (m_Stopping)
        m_Work.Post();
    return result;
}

// Waits for what is pending at the time of the call; later additions are not included. An unknown
// or completed id returns at once. A pool function must not join itself, as its completion is
// posted only after it returns.
void ThreadPool::Join(std::uint32_t id)
{
    std::vector<FunctionInfoPtr> waited;
    {
        CriticalSectionLock queue(m_QueueLock);
        for (const FunctionInfoPtr& info : m_Pending) {
            if (id == ALL_FUNCTIONS || info->id == id)
                waited.push_back(info);
        }
    }
    // Waited on without the queue lock, which Complete needs in order to post.
    for (const FunctionInfoPtr& info : waited)
        info->completion.Wait(INFINITE);
}

std::uint32_t ThreadPool::NbFunctionsToRun() const
{
    CriticalSectionLock queue(m_QueueLock);
    return static_cast<std::uint32_t>(m_Queue.size());
}

// Empties the queue without running it; functions already running have left it and go on. Joiners
// of a dropped function are released as if it had completed.
void ThreadPool::DropQueued(std::vector<Vorsk::SmartPtr<Function>>* functions)
{
    CriticalSectionLock queue(m_QueueLock);
    for (const FunctionInfoPtr& info : m_Queue) {
        if (functions != nullptr)
            functions->push_back(info->function);
        const auto found = std::find_if(m_Pending.begin(), m_Pending.end(),
                                        [&info](const FunctionInfoPtr& pending) { return pending.Get() == info.Get(); });
        if (found != m_Pending.end())
            m_Pending.erase(found);
        info->completion.Post();
    }
    m_Queue.clear();
}

void ThreadPool::ClearFunctionsToRun()
{
    DropQueued(nullptr);
}

void ThreadPool::RetrieveUnRunFunctions(std::vector<Vorsk::SmartPtr<Function>>& functions)
{
    DropQueued(&functions);
}

std::uint32_t ThreadPool::ParallelThreads() const
{
    CriticalSectionLock pool(m_PoolLock);
    return m_Maximum;
}

// Raising the maximum starts at most one worker per queued function: from 2 to 5 with 2 workers
// and 4 queued gives min(5 - 2, 4) = 3. Lowering it stops nobody here; surplus workers leave after
// their current function or on their next wake-up.
void ThreadPool::ParallelThreads(std::uint32_t count)
{
    count = std::min(count, MAX_PARALLEL_THREADS);
    // Read before the pool lock is taken, to keep the lock order.
    const std::uint32_t queued = NbFunctionsToRun();
    std::uint32_t toStart = 0;
    {
        CriticalSectionLock pool(m_PoolLock);
        const std::uint32_t previous = m_Maximum;
        m_Maximum = count;
        if (count > previous && count > m_WorkerCount)
            toStart = std::min(count - m_WorkerCount, queued);
    }
    if (toStart != 0)
        CreateWorkerThreads(toStart);
}

ThreadPriority::Priority ThreadPool::Priority() const
{
    CriticalSectionLock pool(m_PoolLock);
    return m_Priority;
}

void ThreadPool::Priority(ThreadPriority::Priority priority)
{
    CriticalSectionLock pool(m_PoolLock);
    if (priority == m_Priority)
        return;
    {
        CriticalSectionLock threads(m_ThreadsLock);
        for (const Vorsk::RefCount<Thread>& worker : m_Workers) {
            if (worker->Running())
                worker->Priority(priority);
        }
    }
    m_Priority = priority;
}

bool ThreadPool::IsFull() const
{
    CriticalSectionLock pool(m_PoolLock);
    return m_WorkerCount == m_Maximum && m_Idle.GetValue() == 0;
}

std::uint32_t ThreadPool::WorkerCount() const
{
    CriticalSectionLock pool(m_PoolLock);
    return m_WorkerCount;
}

} // namespace VorskThread
