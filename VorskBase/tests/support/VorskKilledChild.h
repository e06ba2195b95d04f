#pragma once
// Child processes for kill tests: a child runs a workload and tells the
// parent, through a pipe, which transaction it begins and ends; it is
// killed with SIGKILL where the library's test crash hook (armed in the
// child) decides, or by the parent after a delay.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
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
// The child's files may stay locked a while after that: see below.
ChildOutcome RunChild(const std::function<void()>& arm, std::uint32_t delay,
                      const std::function<void(int descriptor)>& work);

// As RunChild, but the delay counts from the child's first message of
// `kind` (a child that first has to start something slow, such as an
// instance, is then killed in its workload, however loaded the machine).
// A child that ends before it sends one is waited for without a kill.
ChildOutcome RunChildFromMessage(const std::function<void()>& arm, std::uint32_t kind, std::uint32_t delay,
                                 const std::function<void(int descriptor)>& work);

// A child that had several threads and files mapped (trees of VorskBTree)
// can keep its file locks for tens of milliseconds after it was waited
// for: the kernel ends its address space, and with it the last reference
// to each mapped file and that file's flock, only after the wait returns.
// Waits until every regular file under `folder` can be locked exclusively,
// so that the parent's next open does not meet a dead child's lock; throws
// std::runtime_error after 10 seconds. The caller itself must hold no lock
// on a file under `folder`.
void WaitForReleasedFiles(const std::string& folder);

// The states a killed child leaves room for, from its messages: `first`
// the state after the transactions it finished (from `old`), `second` the
// one the transaction it was in would commit to (`first` when none).
// `make(index, state)` builds transaction `index` from `state`;
// `finish(state, transaction)` is the state a finished transaction leaves;
// `commit(state, transaction)` the state an interrupted one may reach.
// `nextIndex` becomes one past the last transaction begun.
template <class State, class Make, class Finish, class Commit>
std::pair<State, State> Outcomes(const std::vector<ChildMessage>& messages, State old, std::uint32_t& nextIndex,
                                 Make make, Finish finish, Commit commit)
{
    std::optional<decltype(make(0u, old))> open;
    for (const ChildMessage& at : messages) {
        auto transaction = make(at.index, old);
        if (at.kind == CHILD_BEGIN) {
            open = std::move(transaction);
            nextIndex = at.index + 1;
        } else {
            old = finish(old, transaction);
            open.reset();
        }
    }
    State next = open ? commit(old, *open) : old;
    return {std::move(old), std::move(next)};
}

// An unsigned number from the environment variable `name`, else `fallback`.
std::uint64_t EnvironmentNumber(const char* name, std::uint64_t fallback);

} // namespace Vorsk::Testing
