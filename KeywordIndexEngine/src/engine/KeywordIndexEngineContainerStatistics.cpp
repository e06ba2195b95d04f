// "KIEC: StatsThread" and the statistics it caches for the information
// requests, with the instance's small services on the container's stores.
//
// The thread refreshes at most once per 10 s (a caller that accepts cached
// figures does not make it gather them more often) and at least once per
// 5 minutes while nobody asks. Callers who need fresh figures reset the
// tick and wait for the next refresh; callers who accept cached ones wait
// up to 2 s. Nobody waits for a thread that has ended or is stopping, nor
// during a compaction, whose progress stands in the answer instead.

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <KeywordIndexEngine/FileSecurityCache.h>
#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineCallInterface.h>

#include "KIECStatisticsState.h"
#include "KIECTransactionState.h"
#include "KIECTreeLocks.h"
#include "OperationFailures.h"

#include <VorskCore/VorskDateTime.h>

#include <algorithm>
#include <ctime>

namespace Tolvan {

namespace KIECStatisticsDetail {
// The youngest cache a refresh replaces.
constexpr std::uint32_t REFRESH_MIN_AGE_MS = 10000;
// The thread's longest sleep.
constexpr std::uint32_t THREAD_LONGEST_SLEEP_MS = 300000;
// The longest wait of a caller that accepts cached figures.
constexpr std::uint32_t CACHED_WAIT_MS = 2000;
// How often a waiting caller looks whether the thread still runs.
constexpr std::uint32_t WAIT_SLICE_MS = 50;
} // namespace KIECStatisticsDetail

std::uint32_t KIECTickCount() noexcept
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000);
}

KIECStatisticsState* KeywordIndexEngineContainer::NewStatisticsState()
{
    return new KIECStatisticsState();
}

void KIECStatisticsStateDeleter::operator()(KIECStatisticsState* state) const noexcept
{
    delete state;
}

void KeywordIndexEngineContainer::StartStatisticsThread()
{
    KIECStatisticsState& statistics = *m_Statistics;
    statistics.Stopping = false;
    statistics.Running = true;
    Vorsk::RefCount<VorskThread::Thread> worker(new VorskThread::Thread(
        "KIEC: StatsThread", VorskThread::MakeFunction(this, &KeywordIndexEngineContainer::StatsThread)));
    statistics.Worker = worker;
    try {
        worker->Run();
    } catch (...) {
        statistics.Running = false;
        statistics.Worker = {};
        throw;
    }
}

void KeywordIndexEngineContainer::StopStatisticsThread()
{
    KIECStatisticsState& statistics = *m_Statistics;
    const Vorsk::RefCount<VorskThread::Thread> worker = statistics.Worker;
    if (worker.IsNull())
        return;
    statistics.Stopping = true;
    statistics.RequestEvent.Set();
    worker->Join(0);
    statistics.Worker = {};
}

void* KeywordIndexEngineContainer::StatsThread(void*)
{
    using namespace KIECStatisticsDetail;
    KIECStatisticsState& statistics = *m_Statistics;
    try {
        while (!statistics.Stopping.load()) {
            bool fresh;
            {
                VorskThread::CriticalSectionLock lock(statistics.StatisticsLock);
                fresh = statistics.LastTick != 0 && KIECTickCount() - statistics.LastTick < REFRESH_MIN_AGE_MS;
            }
            if (fresh) {
                statistics.ReadyEvent.Post();
            } else {
                // A fresh record each time: a slice removed since the last
                // refresh is no longer reported.
                KeywordIndexEngineStatistics record;
                RefreshStatistics(record);
                VorskThread::CriticalSectionLock lock(statistics.StatisticsLock);
                statistics.Cache = record;
                statistics.LastTick = KIECTickCount();
                ++statistics.Generation;
                statistics.ReadyEvent.Post();
            }
            statistics.RequestEvent.Wait(THREAD_LONGEST_SLEEP_MS);
        }
    } catch (...) {
        OperationFailures::LogCurrentException(m_Log.Get(), u" : KeywordIndexEngineContainer::StatsThread");
    }
    statistics.Running = false;
    statistics.ReadyEvent.Post();
    return nullptr;
}

void KeywordIndexEngineContainer::RefreshStatistics(KeywordIndexEngineStatistics& record)
{
    // The stores stay open under StateLock (Stop and compaction write it).
    VorskThread::ReadLockScope stateLock(m_StateLock);
    {
        VorskThread::ReadLockScope structure(m_StructureLock);
        for (const auto& [physicalID, index] : m_PhysicalIndexes)
            ForEachSlice(index, [&](KeywordIndexEngineCallInterface& slice) { slice.GetStatistics(record); });
    }
    KIECTransactionState& state = *m_Transaction;
    if (state.CachedDocuments)
        record.SetDocumentsManagerDiskSpaceUsed(state.CachedDocuments->GetSizeInBytes());
    if (state.LinkGraph)
        record.SetLinksRankingEngineDiskSpaceUsed(state.LinkGraph->GetSizeInBytes());
    std::uint64_t own = 0;
    if (!m_SecurityCache.IsNull())
        own += m_SecurityCache->GetDiskSpaceUsed();
    if (!m_URIStore.IsNull())
        own += m_URIStore->GetDiskSpaceUsed();
    record.SetContainerDiskSpaceUsed(own);
    record.SetShrinkCompletionPct(-1);
    record.SetCommitCompletionPct(-1);
    record.SetCachedStatistics(false);
    record.SetStatisticsDateTime(Vorsk::DateTime::GetCurrentDateTime());
}

void KeywordIndexEngineContainer::GetStatistics(KeywordIndexEngineStatistics& out, bool cachedOK) const
{
    using namespace KIECStatisticsDetail;
    OperationFailures::Logged(m_Log.Get(), u" : KeywordIndexEngineContainer::GetStatistics", [&] {
        KIECStatisticsState& statistics = *m_Statistics;
        if (!m_Shrinking) {
            std::uint64_t asked;
            {
                VorskThread::CriticalSectionLock lock(statistics.StatisticsLock);
                if (!cachedOK) {
                    statistics.LastTick = 0;
                    statistics.ReadyEvent.Reset();
                }
                asked = statistics.Generation;
            }
            statistics.RequestEvent.Set();
            const std::uint32_t started = KIECTickCount();
            for (;;) {
                if (!statistics.Running.load() || statistics.Stopping.load())
                    break;
                std::uint32_t wait = WAIT_SLICE_MS;
                if (cachedOK) {
                    const std::uint32_t waited = KIECTickCount() - started;
                    if (waited >= CACHED_WAIT_MS)
                        break;
                    wait = std::min(wait, CACHED_WAIT_MS - waited);
                }
                const bool ready = statistics.ReadyEvent.Wait(wait) == VorskThread::SIGNALED;
                bool refreshed;
                {
                    VorskThread::CriticalSectionLock lock(statistics.StatisticsLock);
                    refreshed = statistics.Generation != asked;
                }
                // A caller who accepts cached figures takes the first
                // signal; one who asked for fresh ones waits for a refresh
                // after its request, whoever took the signal.
                if (refreshed || (ready && cachedOK))
                    break;
            }
        }
        VorskThread::CriticalSectionLock lock(statistics.StatisticsLock);
        out = statistics.Cache;
        out.SetCachedStatistics(statistics.Cache.GetCachedStatistics());
        out.SetShrinkCompletionPct(ShrinkCompletionPct());
        statistics.Cache.SetCachedStatistics(true);
    });
}

std::uint32_t KeywordIndexEngineContainer::GetUnappliedTransactions() const
{
    std::uint32_t total = 0;
    VorskThread::ReadLockScope structure(m_StructureLock);
    for (const auto& [physicalID, index] : m_PhysicalIndexes)
        ForEachSlice(index, [&](KeywordIndexEngineCallInterface& slice) { total += slice.GetPendingTransactions(); });
    return total;
}

std::uint32_t KeywordIndexEngineContainer::GetNumberOfDocumentsInIndex() const
{
    VorskThread::ReadLockScope records(m_Transaction->URIStoreLock);
    if (m_URIStore.IsNull())
        throw KIEIndexNotStarted();
    return m_URIStore->GetNumberOfDocumentsInIndex();
}

void KeywordIndexEngineContainer::UpdateFileSecurityCache() const
{
    VorskThread::ReadLockScope stateLock(m_StateLock);
    if (m_SecurityCache.IsNull())
        throw KIEIndexNotStarted();
    m_SecurityCache->UpdateCache();
}

} // namespace Tolvan
