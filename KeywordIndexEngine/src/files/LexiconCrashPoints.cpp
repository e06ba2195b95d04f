/*
 * Holds one process-wide atomic function pointer that the setter swaps and each reached point
 * calls.
 */
#include "LexiconCrashPoints.h"

#include <atomic>

namespace Tolvan::Testing {

namespace {

std::atomic<LexiconCrashPointHook> g_LexiconCrashHook{nullptr};

} // namespace

void SetLexiconCrashPointHook(LexiconCrashPointHook hook) noexcept
{
    // Relaxed order publishes the pointer alone, not data written before it.
    g_LexiconCrashHook.store(hook, std::memory_order_relaxed);
}

void ReachLexiconCrashPoint(LexiconCrashPoint point) noexcept
{
    // One load serves test and call, so a concurrent removal cannot null it in between.
    if (const LexiconCrashPointHook hook = g_LexiconCrashHook.load(std::memory_order_relaxed))
        hook(point);
}

} // namespace Tolvan::Testing
