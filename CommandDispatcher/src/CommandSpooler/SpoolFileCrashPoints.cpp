/*
 * Keeps the one process-wide hook that the spool's crash points call; while none is set, reaching
 * a point does nothing.
 */
#include "SpoolFileCrashPoints.h"

#include <atomic>

namespace Tolvan::Testing {

namespace {

std::atomic<SpoolCrashPointHook> g_SpoolCrashHook{nullptr};

} // namespace

void SetSpoolCrashPointHook(SpoolCrashPointHook hook) noexcept
{
    g_SpoolCrashHook.store(hook, std::memory_order_relaxed);
}

void ReachSpoolCrashPoint(SpoolCrashPoint point) noexcept
{
    if (const SpoolCrashPointHook hook = g_SpoolCrashHook.load(std::memory_order_relaxed))
        hook(point);
}

} // namespace Tolvan::Testing
