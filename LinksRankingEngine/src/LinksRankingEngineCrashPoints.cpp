/*
 * Keeps one process-wide hook in an atomic pointer and calls it at each point reached; without a
 * hook a point does nothing.
 */
#include "LinksRankingEngineCrashPoints.h"

#include <atomic>

namespace LinksRankingEngineNS::Testing {

namespace {

std::atomic<CrashPointHook> g_LinksCrashHook{nullptr};

} // namespace

void SetCrashPointHook(CrashPointHook hook) noexcept
{
    g_LinksCrashHook.store(hook, std::memory_order_relaxed);
}

void ReachCrashPoint(CrashPoint point) noexcept
{
    // Loaded once, so a hook cleared in between cannot lead to a call through null.
    if (const CrashPointHook hook = g_LinksCrashHook.load(std::memory_order_relaxed))
        hook(point);
}

} // namespace LinksRankingEngineNS::Testing
