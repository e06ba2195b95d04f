#pragma once
// The document store's kill tests: children killed at a numbered crash
// point of the store or after a delay (VorskKilledChild.h).

#include "../src/DocumentsManagerCrashPoints.h"

#include "VorskKilledChild.h"
#include "VorskSoak.h"

namespace DocumentsManagerNS::Testing {

using Vorsk::Testing::CHILD_BEGIN;
using Vorsk::Testing::CHILD_END;
using Vorsk::Testing::ChildMessage;
using Vorsk::Testing::ChildOutcome;
using Vorsk::Testing::Tell;

// Forks a child that kills itself at the `occurrence`th time it reaches
// `point` (COUNT: never) while it runs `work`; with a `delay` the parent
// kills it then.
ChildOutcome RunChild(CrashPoint point, std::uint32_t occurrence, std::uint32_t delay,
                      const std::function<void(int descriptor)>& work);

// KYTO_DOCUMENTS_SEED, else `fallback`; one round, or under KYTO_SOAK=1
// KYTO_DOCUMENTS_SOAK rounds, else 10.
inline std::uint64_t KillSeed(std::uint64_t fallback)
{
    return Vorsk::Testing::EnvironmentNumber("KYTO_DOCUMENTS_SEED", fallback);
}
inline std::uint32_t KillRounds()
{
    const auto rounds = Vorsk::Testing::SoakNumber("KYTO_DOCUMENTS_SOAK", 1, 10);
    return rounds > 0 ? static_cast<std::uint32_t>(rounds) : 1;
}

} // namespace DocumentsManagerNS::Testing
