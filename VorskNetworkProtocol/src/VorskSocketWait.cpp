/*
 * Turns a relative time-out into a fixed point on the steady clock and waits in poll until that
 * point, so a wait that a signal interrupts resumes with the time left instead of starting anew.
 * Both wait loops work out the remaining time again on each pass. They differ in how they end: one
 * returns false at the deadline and leaves the error to its caller, the other raises the time-out
 * or the wake itself.
 */
#include "VorskSocketWait.h"

#include <poll.h>

#include <cerrno>

namespace VorskNetwork::Detail {

namespace {

// poll's time-out for the time left until `deadline` (-1: none); 0 once it
// has passed. A long wait is taken in steps that poll's int can hold.
int PollTimeout(const SocketDeadline& deadline)
{
    if (!deadline)
        return -1;
    // Rounded up, since 0.4 ms left would otherwise become 0 and end WaitForSocket's wait before
    // its deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return 0;
    return left.count() > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left.count());
}

bool HasPassed(const SocketDeadline& deadline)
{
    return deadline && std::chrono::steady_clock::now() >= *deadline;
}

} // namespace

SocketDeadline DeadlineAfter(std::int32_t milliseconds)
{
    if (milliseconds <= 0)
        return std::nullopt;
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

SocketDeadline Earlier(const SocketDeadline& first, const SocketDeadline& second)
{
    if (!first)
        return second;
    if (!second)
        return first;
    return *first < *second ? first : second;
}

bool WaitForSocket(int handle, short events, const SocketDeadline& deadline, SocketCall call)
{
    for (;;) {
        const int timeout = PollTimeout(deadline);
        if (timeout == 0 && deadline)
            return false;
        pollfd entry{handle, events, 0};
        const int ready = ::poll(&entry, 1, timeout);
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            VORSK_THROW_SOCKET_ERROR(call, errno);
    }
}

void WaitWatched(int handle, short events, int wakeHandle, const SocketDeadline& deadline, SocketCall call)
{
    for (;;) {
        const int timeout = PollTimeout(deadline);
        pollfd entries[2] = {{handle, events, 0}, {wakeHandle, POLLIN, 0}};
        const int ready = ::poll(entries, wakeHandle >= 0 ? 2 : 1, timeout);
        if (ready < 0) {
            if (errno != EINTR)
                VORSK_THROW_SOCKET_ERROR(call, errno);
            continue;
        }
        if (entries[0].revents != 0)
            return;
        if (wakeHandle >= 0 && entries[1].revents != 0)
            VORSK_THROW_SOCKET_ERROR(call, ECANCELED);
        // A poll that returns 0 is not yet a time-out: a wait cut to 0x7FFFFFFF ms goes round
        // again until the clock confirms the deadline.
        if (HasPassed(deadline))
            VORSK_THROW_SOCKET_ERROR(call, ETIMEDOUT);
    }
}

} // namespace VorskNetwork::Detail
