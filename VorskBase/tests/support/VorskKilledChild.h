#pragma once
// Child processes for kill tests: a child runs a workload and tells the
// parent, through a pipe, which transaction it begins and ends; it is
// killed with SIGKILL where the library's test crash hook (armed in the
// child) decides, or by the parent after a delay.

#include <cstdint>
#include <functional>
#include <vector>

namespace Vorsk::Testing {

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

// Kills the calling process at once (for crash hooks).
[[noreturn]] void KillSelf();

// Forks; the child calls `arm` (installing a crash hook), then `work` with
// the pipe's descriptor, and exits 0 when it returns, 3 when it throws.
// With a `delay` in microseconds the parent kills it then. Waits for it.
ChildOutcome RunChild(const std::function<void()>& arm, std::uint32_t delay,
                      const std::function<void(int descriptor)>& work);

// An unsigned number from the environment variable `name`, else `fallback`.
std::uint64_t EnvironmentNumber(const char* name, std::uint64_t fallback);

} // namespace Vorsk::Testing
