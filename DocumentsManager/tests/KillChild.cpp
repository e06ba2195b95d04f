#include "KillChild.h"

namespace DocumentsManagerNS::Testing {

namespace {

CrashPoint g_KillTarget = CrashPoint::COUNT;
std::uint32_t g_KillOccurrence = 0;
std::uint32_t g_KillSeen = 0;

void KillAtTarget(CrashPoint point)
{
    if (point == g_KillTarget && ++g_KillSeen == g_KillOccurrence)
        Vorsk::Testing::KillSelf();
}

} // namespace

ChildOutcome RunChild(CrashPoint point, std::uint32_t occurrence, std::uint32_t delay,
                      const std::function<void(int descriptor)>& work)
{
    const auto arm = [point, occurrence] {
        if (point == CrashPoint::COUNT)
            return;
        g_KillTarget = point;
        g_KillOccurrence = occurrence;
        g_KillSeen = 0;
        SetCrashPointHook(&KillAtTarget);
    };
    return Vorsk::Testing::RunChild(arm, delay, work);
}

} // namespace DocumentsManagerNS::Testing
