#pragma once
// QueryHighlighterScheduler: the one highlighting scheduler of the process.
// It owns the highlighting settings (QueryHighlighterConfig.h) and runs
// highlighting jobs (QueryHighlighter.h) on the worker pool
// "QueryHighlighter", below normal priority.
//
// A request thread hands its job to HighlightDocument and waits for it. At
// most ThreadCount jobs run at once (1 while the count is 0, 64 at most); a
// new count takes effect between jobs: the next job that sees it waits for
// the pool to drain, then resizes it.
//
// The scheduler is created once, by the first GetInstance (the first caller
// builds it while any other waits), and lives until the process ends.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/QueryHighlighterConfig.h>

#include <VorskThread/VorskThreadPool.h>

#include <cstdint>
#include <mutex>

namespace Tolvan {

class QueryHighlighter;

class KEYWORDINDEXENGINE_EXPORT QueryHighlighterScheduler {
public:
    static constexpr const char* POOL_NAME = "QueryHighlighter";

    // The scheduler, created on first use.
    static QueryHighlighterScheduler* GetInstance();
    // Whether it exists.
    static bool IsCreated();

    // Waits for every running job.
    ~QueryHighlighterScheduler();
    QueryHighlighterScheduler(const QueryHighlighterScheduler&) = delete;
    QueryHighlighterScheduler& operator=(const QueryHighlighterScheduler&) = delete;

    const QueryHighlighterConfig& Config() const { return m_Config; }
    QueryHighlighterConfig& Config() { return m_Config; }

    // Runs the job on the pool and returns once it has finished; the job
    // records its own outcome.
    void HighlightDocument(QueryHighlighter& job);

    // The pool's limit on jobs at once.
    std::uint32_t ParallelJobs() const { return m_Pool.ParallelThreads(); }

    // The limit a thread count gives.
    static std::uint32_t ParallelJobsFor(std::uint32_t threadCount);

private:
    QueryHighlighterScheduler();

    // The pool's entry point: runs the job (a QueryHighlighter).
    static void* HighlightThreadFunction(void* job);

    VorskThread::ThreadPool m_Pool;
    QueryHighlighterConfig m_Config;
    // Serialises resizing the pool.
    std::mutex m_ResizeLock;
};

} // namespace Tolvan
