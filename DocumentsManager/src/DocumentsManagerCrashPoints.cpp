#include "DocumentsManagerCrashPoints.h"

#include <atomic>

namespace DocumentsManagerNS::Testing {

namespace {

std::atomic<CrashPointHook> g_DocumentsCrashHook{nullptr};

} // namespace

void SetCrashPointHook(CrashPointHook hook) noexcept
{
    g_DocumentsCrashHook.store(hook, std::memory_order_relaxed);
}

void ReachCrashPoint(CrashPoint point) noexcept
{
    if (const CrashPointHook hook = g_DocumentsCrashHook.load(std::memory_order_relaxed))
        hook(point);
}

} // namespace DocumentsManagerNS::Testing
