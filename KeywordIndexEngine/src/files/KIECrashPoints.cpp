/*
 * Keeps one process-wide hook in an atomic pointer and calls it at each point reached; relaxed
 * ordering publishes the pointer alone, not data written before it.
 */
#include "KIECrashPoints.h"

#include <atomic>

namespace Tolvan::Testing {

namespace {

std::atomic<KIECrashPointHook> g_KIECrashHook{nullptr};

} // namespace

void SetKIECrashPointHook(KIECrashPointHook hook) noexcept
{
    g_KIECrashHook.store(hook, std::memory_order_relaxed);
}

void ReachKIECrashPoint(KIECrashPoint point) noexcept
{
    if (const KIECrashPointHook hook = g_KIECrashHook.load(std::memory_order_relaxed))
        hook(point);
}

} // namespace Tolvan::Testing
