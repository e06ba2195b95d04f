#pragma once
// Child processes for the kill tests: a child runs a workload and tells
// the parent, through a pipe, which transaction it begins and ends; it is
// killed with SIGKILL at a numbered crash point or after a delay.

#include "../src/DocumentsManagerCrashPoints.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace DocumentsManagerNS::Testing {

enum : std::uint32_t { CHILD_BEGIN = 1, CHILD_END = 2 };

struct ChildMessage {
    std::uint32_t kind;
    std::uint32_t index;
};

struct ChildOutcome {
    bool killed = false;
    bool failed = false; // exited otherwise than with 0
    std::vector<ChildMessage> messages;
};

// Sends a message from the child (ends it when the pipe is gone).
void Tell(int descriptor, std::uint32_t kind, std::uint32_t index);

// Forks; the child kills itself at the `occurrence`th time it reaches
// `point` (COUNT: never) and runs `work` with the pipe's descriptor; it
// exits 0 when `work` returns and 3 when it throws. With a `delay` in
// microseconds the parent kills it then. Waits for the child.
ChildOutcome RunChild(CrashPoint point, std::uint32_t occurrence, std::uint32_t delay,
                      const std::function<void(int descriptor)>& work);

// The seed of the kill tests (KYTO_DOCUMENTS_SEED, else `fallback`) and
// their number of rounds (KYTO_DOCUMENTS_SOAK, else 1).
std::uint64_t KillSeed(std::uint64_t fallback);
std::uint32_t KillRounds();

} // namespace DocumentsManagerNS::Testing
