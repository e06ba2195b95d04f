#include <KeywordIndexEngine/QueryHighlighterScheduler.h>

#include <KeywordIndexEngine/QueryHighlighter.h>

#include <VorskThread/VorskFunction.h>

#include <algorithm>
#include <atomic>

namespace Tolvan {

namespace SchedulerDetail {

// Set while the scheduler exists.
std::atomic<bool> g_SchedulerCreated{false};

} // namespace SchedulerDetail

QueryHighlighterScheduler* QueryHighlighterScheduler::GetInstance()
{
    // Built once: the first caller constructs it while any other caller
    // waits. Being a local static, it is destroyed at exit before the
    // objects that existed before it, which it may use.
    static QueryHighlighterScheduler instance;
    return &instance;
}

bool QueryHighlighterScheduler::IsCreated()
{
    return SchedulerDetail::g_SchedulerCreated.load();
}

QueryHighlighterScheduler::QueryHighlighterScheduler()
    : m_Pool(POOL_NAME, 1, VorskThread::ThreadPriority::BELOW_NORMAL)
{
    SchedulerDetail::g_SchedulerCreated.store(true);
}

QueryHighlighterScheduler::~QueryHighlighterScheduler()
{
    m_Pool.Join();
    SchedulerDetail::g_SchedulerCreated.store(false);
}

std::uint32_t QueryHighlighterScheduler::ParallelJobsFor(std::uint32_t threadCount)
{
    // A pool of no thread would run nothing, and its callers would wait
    // for ever.
    return std::clamp<std::uint32_t>(threadCount, 1, VorskThread::ThreadPool::MAX_PARALLEL_THREADS);
}

void QueryHighlighterScheduler::HighlightDocument(QueryHighlighter& job)
{
    std::uint32_t threadCount = 0;
    {
        QueryHighlighterConfigReadLock lock(m_Config);
        threadCount = m_Config.ThreadCount();
    }
    const std::uint32_t parallel = ParallelJobsFor(threadCount);
    if (parallel != m_Pool.ParallelThreads()) {
        std::lock_guard<std::mutex> resize(m_ResizeLock);
        if (parallel != m_Pool.ParallelThreads()) {
            m_Pool.Join();
            m_Pool.ParallelThreads(parallel);
        }
    }
    const std::uint32_t id =
        m_Pool.AddFunction(VorskThread::MakeCallable([&job](void*) { return HighlightThreadFunction(&job); }));
    m_Pool.Join(id);
}

void* QueryHighlighterScheduler::HighlightThreadFunction(void* job)
{
    static_cast<QueryHighlighter*>(job)->HighlightDocument();
    return nullptr;
}

} // namespace Tolvan
